// The open and save file choosers, as the core asks for them. The ui
// implements the interface with its file dialogs; tests script the answers.
#pragma once

#include <string>
#include <vector>

struct FileFilter {
  std::string name;      // shown, such as "Airflow Files (*.pfw)"
  std::string patterns;  // ";"-separated, such as "*.pfw;*.flw"; matched without case
};

struct FileChooserRequest {
  bool bSave = false;
  std::string defaultExtension;  // added to a typed name that has none ("pfw")
  std::vector<FileFilter> filters;
  bool bOverwritePrompt = false;  // save: ask before replacing a file
  bool bFileMustExist = false;    // open: only existing files
  bool bPathMustExist = false;    // the folder of the chosen file must exist
  bool bHideReadOnly = false;     // no "open as read-only" box
  std::string initialFolder;
  std::string proposedName;  // file name offered in the name field
};

class IFileChooser {
 public:
  virtual ~IFileChooser() = default;
  // True when the user confirmed a file: fileName is its name without
  // folder, pathName its full path. False when cancelled.
  virtual bool Choose(const FileChooserRequest& request, std::string& fileName,
                      std::string& pathName) = 0;
};

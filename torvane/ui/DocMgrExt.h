// The document manager's file prompt: the Open and Save As dialogs of
// documents start in the program's document folder.
#pragma once

#include <string>

class IFileChooser;

class CDocManagerExt {
 public:
  // An empty folder leaves the dialogs where the chooser puts them.
  explicit CDocManagerExt(std::string initialFolder = std::string())
      : m_strInitialFolder(std::move(initialFolder)) {}

  const std::string& GetInitialFolder() const { return m_strInitialFolder; }

  // Asks for a document file ("Torvane Files (*.tvn)", "All Files (*.*)",
  // default extension tvn; Save asks before replacing a file). fileName is
  // offered and receives the chosen path; false when cancelled.
  bool DoPromptFileName(IFileChooser& chooser, std::string& fileName, bool bOpen) const;

 private:
  std::string m_strInitialFolder;
};

// The folder "TorvaneFiles (.TVN)" of the program folder, made when missing;
// when the program folder may not be written, a per-user one under the
// user's data folder. Empty when neither can be made.
std::string EnsureDocumentFolder(const std::string& appDirectory);

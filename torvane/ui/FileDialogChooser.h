// The file chooser of the program: a QFileDialog for the core's requests
// (document Open and Save As, airflow files).
#pragma once

#include <QString>

#include "Misc/FileChooser.h"

class QWidget;

class CFileDialogChooser final : public IFileChooser {
 public:
  explicit CFileDialogChooser(QWidget* pParent = nullptr) : m_pParent(pParent) {}
  bool Choose(const FileChooserRequest& request, std::string& fileName,
              std::string& pathName) override;

  // Qt's form of a filter: the shown name without its pattern part, then the
  // patterns; "*.*" becomes "*", so that it matches every name.
  static QString ToNameFilter(const FileFilter& filter);

 private:
  QWidget* m_pParent;
};

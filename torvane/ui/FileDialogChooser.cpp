/*
 * Runs a non-native Qt file dialog configured from a chooser request, and converts the request's
 * filters into Qt name filters. Choose reports success only when a file was accepted and, when the
 * request requires it, that file's folder exists.
 */
#include "FileDialogChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

QString CFileDialogChooser::ToNameFilter(const FileFilter& filter) {
  QString name = QString::fromStdString(filter.name).trimmed();
  // Traced: "All Files (*.*)" with pattern "*.*" trims the name to "All Files" and gives "All
  // Files (*)". A name whose only parenthesis is at index 0 is kept whole.
  const qsizetype open = name.lastIndexOf(QLatin1Char('('));
  if (open > 0 && name.endsWith(QLatin1Char(')'))) name = name.left(open).trimmed();
  QStringList patterns;
  for (const QString& pattern :
       QString::fromStdString(filter.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString p = pattern.trimmed();
    patterns << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
  }
  return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool CFileDialogChooser::Choose(const FileChooserRequest& request, std::string& fileName,
                                std::string& pathName) {
  QFileDialog dialog(m_pParent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving, or opening without requiring an existing file, lets the user type any name.
  dialog.setFileMode(request.bSave || !request.bFileMustExist ? QFileDialog::AnyFile
                                                              : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.bOverwritePrompt);
  // Patterns are matched without regard to case, as the file system of
  // the documents' first home did.
  QStringList filters;
  for (const FileFilter& filter : request.filters) filters << ToNameFilter(filter);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  if (!request.initialFolder.empty())
    dialog.setDirectory(QString::fromStdString(request.initialFolder));
  if (!request.proposedName.empty())
    dialog.selectFile(QString::fromStdString(request.proposedName));
  // The outputs are written only on success; fileName receives just the last component of the
  // chosen path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString path = dialog.selectedFiles().first();
  if (request.bPathMustExist && !QFileInfo(path).absoluteDir().exists()) return false;
  pathName = path.toStdString();
  fileName = QFileInfo(path).fileName().toStdString();
  return true;
}

// The log viewer tool: the whole log of the last update run in a resizable
// window, or a line saying that there is none.
#pragma once

#include <QDialog>

#include <string>

class CReadOnlyEdit;
class QPushButton;

class CLogViewerDlg : public QDialog {
 public:
  static constexpr int kEditId = 1087;
  static constexpr int kOkId = 1020;
  static constexpr int kMinimumWidth = 400;
  static constexpr int kMinimumHeight = 250;

  explicit CLogViewerDlg(QWidget* parent = nullptr);

  int DoModal();
  void reject() override;

  QWidget* GetControl(int id) const;
  // The log file of the application that the settings name.
  static std::string GetLogFilePath();
  // The file's text up to its first NUL; none when it cannot be read.
  static bool ReadLogText(const std::string& path, std::string& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();

  CReadOnlyEdit* m_edit = nullptr;
  QPushButton* m_ok = nullptr;
};

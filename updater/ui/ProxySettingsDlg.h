// The proxy settings tool: a direct connection, the system's detection,
// manual HTTP and FTP proxies or a configuration script's address, saved in
// the settings file on OK. Its context menu opens the about box.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QRadioButton;

class CProxySettingsDlg : public QDialog {
 public:
  static constexpr int kDirectId = 1073;
  static constexpr int kAutoDetectId = 1074;
  static constexpr int kManualId = 1075;
  static constexpr int kAutoConfigId = 1076;
  static constexpr int kAutoConfigUrlId = 1077;
  static constexpr int kHttpLabelId = 1078;
  static constexpr int kFtpLabelId = 1079;
  static constexpr int kHttpId = 1080;
  static constexpr int kFtpId = 1081;
  static constexpr int kOkId = 1020;
  static constexpr int kCancelId = 1043;
  // The context menu's "About Updater..." command.
  static constexpr int kAboutCommand = 16;

  explicit CProxySettingsDlg(QWidget* parent = nullptr);

  // IDOK after saving, IDCANCEL (Cancel, Escape, close box) without.
  int DoModal();
  void reject() override;

  // Selects the proxy type's radio button as a click would.
  void OnRadio(int id);
  void OnOK();
  // Every system command: 16 to 31 open the about box.
  void OnSysCommand(int command);

  QWidget* GetControl(int id) const;
  // The keyword of the checked radio button; "autodetect" when none is.
  std::string GetCheckedType() const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QRadioButton* Radio(int id) const;
  QLineEdit* Edit(int id) const;
};

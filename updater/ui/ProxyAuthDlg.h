// The proxy credentials dialog, and the answer it gives to a transfer whose
// proxy wants credentials that the settings do not hold. OK keeps the user
// name and password for the run and, with "Save credentials", stores the
// user name and the sealed password in the settings file; the typed password
// is never shown or logged.
#pragma once

#include <QDialog>

#include <functional>
#include <mutex>
#include <string>

#include "engine/ProxyCredentialsRequest.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class CProxyAuthDlg : public QDialog {
 public:
  static constexpr int kExplanationId = 1001;
  static constexpr int kTitleId = 1009;
  static constexpr int kBitmapId = 1057;
  static constexpr int kUserNameLabelId = 1039;
  static constexpr int kPasswordLabelId = 1040;
  static constexpr int kUserNameId = 1041;
  static constexpr int kPasswordId = 1042;
  static constexpr int kSaveId = 1090;
  static constexpr int kOkId = 1020;
  static constexpr int kCancelId = 1043;

  // The explanation's height in the layout before the fitting.
  static constexpr int kExplanationHeight = 10;
  static constexpr int kWidth = 340;

  // `mayStore` is asked on OK; when it says no (the asking transfer gave
  // up), nothing is stored. Its store runs while it holds its own lock.
  using StoreGate = std::function<bool(const std::function<void()>& store)>;
  explicit CProxyAuthDlg(QWidget* parent = nullptr, StoreGate gate = {});

  int DoModal();
  void reject() override;
  void OnOK();

  QWidget* GetControl(int id) const;
  // The login name of the user running Updater.
  static std::string GetDefaultUserName();

 private:
  void Fit();
  void StoreCredentials();

  StoreGate m_gate;
  QLabel* m_explanation = nullptr;
  QLineEdit* m_userName = nullptr;
  QLineEdit* m_password = nullptr;
  QCheckBox* m_save = nullptr;
};

// Asks the user on the main thread while the transfer waits; "no
// credentials" without a display or once the transfer's stop event is
// signalled (a cancelled run).
class CProxyCredentialsRequest : public IProxyCredentialsRequest {
 public:
  bool RequestProxyCredentials(const std::string& proxyServer, const CStopEvent& stop) override;
};

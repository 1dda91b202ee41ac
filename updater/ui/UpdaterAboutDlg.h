// The about box: Updater's version (the version block of its own program
// file, empty without one), its maker's line and web address.
#pragma once

#include <QDialog>

class CHyperLink;
class QLineEdit;
class QLabel;

class CUpdaterAboutDlg : public QDialog {
 public:
  static constexpr int kBannerId = 1016;
  static constexpr int kMakerId = 1028;
  static constexpr int kVersionLabelId = 1018;
  static constexpr int kVersionId = 1023;
  static constexpr int kWebLinkId = 1025;
  static constexpr int kOkId = 1020;

  explicit CUpdaterAboutDlg(QWidget* parent = nullptr);

  int DoModal();
  void reject() override;

  QWidget* GetControl(int id) const;
};

/*
 * Edits the proxy type and addresses kept in the settings and saves them on OK. A table maps each
 * type's settings keyword to its radio button, its text and up to two edits it enables. OnRadio is
 * the only place buttons are checked: the constructor calls it for the stored type and each click
 * calls it, so exactly one button is checked and only that type's edits are enabled. OnOK reads
 * the checked type and every edit back into the settings and saves them. A context menu with one
 * item opens the about box through OnSysCommand.
 */
#include "ui/ProxySettingsDlg.h"

#include <cstdio>

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "engine/UpdaterPresenter.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "ui/ControlIds.h"
#include "ui/DeferredDelete.h"
#include "ui/UpdaterAboutDlg.h"
#include "ui/UpdaterBitmaps.h"

using ControlIds::ToQString;
using ControlIds::WithId;

namespace {

// The proxy types: the settings' keyword, its radio button and text, and
// the edits it enables.
struct SProxyType {
  const char* keyword;
  int radio;
  int text;
  // A 0 entry means no edit; no control has id 0, so it never matches one of kEditIds.
  int edits[2];
};

constexpr SProxyType kTypes[] = {
    {"directconnection", CProxySettingsDlg::kDirectId, 10161, {0, 0}},
    {"autodetect", CProxySettingsDlg::kAutoDetectId, 10162, {0, 0}},
    {"manual",
     CProxySettingsDlg::kManualId,
     10163,
     {CProxySettingsDlg::kHttpId, CProxySettingsDlg::kFtpId}},
    {"autoconfigurl",
     CProxySettingsDlg::kAutoConfigId,
     10166,
     {CProxySettingsDlg::kAutoConfigUrlId, 0}},
};

// Every edit any type can enable; OnRadio sets each of them on or off for the chosen type.
constexpr int kEditIds[] = {CProxySettingsDlg::kHttpId, CProxySettingsDlg::kFtpId,
                            CProxySettingsDlg::kAutoConfigUrlId};

constexpr int kWidth = 380;
constexpr int kHeight = 236;

}  // namespace

CProxySettingsDlg::CProxySettingsDlg(QWidget* parent) : QDialog(parent) {
  setWindowIcon(UpdaterBitmaps::GetBigWindowIcon());
  setWindowTitle(ToQString(LoadLanguageString(10160)));
  // No maximise, minimise or sizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWidth, kHeight);

  // One top per table entry, in table order; the manual type's edits sit between 60 and 140, and
  // the script address edit below at 164.
  const int radioTops[] = {12, 36, 60, 140};
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    auto* radio = WithId(new QRadioButton(ToQString(LoadLanguageString(kTypes[i].text)), this),
                         kTypes[i].radio);
    // The buttons are checked by OnRadio, not by Qt's exclusive group.
    radio->setAutoExclusive(false);
    // Each radio button spans the dialog's width less a 12-pixel margin on each side.
    radio->setGeometry(12, radioTops[i], kWidth - 24, 20);
    const int id = kTypes[i].radio;
    connect(radio, &QRadioButton::clicked, this, [this, id] { OnRadio(id); });
  }
  auto* httpLabel = WithId(new QLabel(ToQString(LoadLanguageString(10164)), this), kHttpLabelId);
  httpLabel->setGeometry(36, 86, 80, 20);
  auto* ftpLabel = WithId(new QLabel(ToQString(LoadLanguageString(10165)), this), kFtpLabelId);
  ftpLabel->setGeometry(36, 112, 80, 20);

  const CSettings& settings = CSettings::GetInstance();
  auto* http = WithId(new QLineEdit(ToQString(settings.GetProxyHttp()), this), kHttpId);
  http->setGeometry(120, 84, kWidth - 132, 22);
  auto* ftp = WithId(new QLineEdit(ToQString(settings.GetProxyFtp()), this), kFtpId);
  ftp->setGeometry(120, 110, kWidth - 132, 22);
  auto* url =
      WithId(new QLineEdit(ToQString(settings.GetProxyAutoConfigUrl()), this), kAutoConfigUrlId);
  url->setGeometry(36, 164, kWidth - 48, 22);

  auto* ok = WithId(new QPushButton(ToQString(LoadLanguageString(10001)), this), kOkId);
  ok->setGeometry(kWidth - 180, kHeight - 36, 80, 24);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  auto* cancel = WithId(new QPushButton(ToQString(LoadLanguageString(10002)), this), kCancelId);
  cancel->setGeometry(kWidth - 92, kHeight - 36, 80, 24);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  // The settings keep the type lower-cased; anything else is the detection.
  int selected = kAutoDetectId;
  for (const SProxyType& type : kTypes) {
    if (settings.GetProxyType() == type.keyword) selected = type.radio;
  }
  OnRadio(selected);
}

int CProxySettingsDlg::DoModal() {
  CModalLoopScope scope;
  return exec();
}

void CProxySettingsDlg::reject() {
  done(IDCANCEL);
}

QWidget* CProxySettingsDlg::GetControl(int id) const {
  return ControlIds::Find(*this, id);
}

QRadioButton* CProxySettingsDlg::Radio(int id) const {
  return static_cast<QRadioButton*>(GetControl(id));
}

QLineEdit* CProxySettingsDlg::Edit(int id) const {
  return static_cast<QLineEdit*>(GetControl(id));
}

// Unchecks every other type and checks the given one, then enables only that type's edits.
// Example: kManualId enables the HTTP and FTP edits and disables the script address; kDirectId
// disables all three. An id not in the table unchecks every button and leaves the edits as they
// were.
void CProxySettingsDlg::OnRadio(int id) {
  for (const SProxyType& type : kTypes) {
    if (type.radio != id) {
      Radio(type.radio)->setChecked(false);
      continue;
    }
    Radio(type.radio)->setChecked(true);
    for (int edit : kEditIds) {
      const bool enabled = edit == type.edits[0] || edit == type.edits[1];
      Edit(edit)->setEnabled(enabled);
    }
  }
}

// Checks the buttons in table order and returns the first checked one's keyword.
std::string CProxySettingsDlg::GetCheckedType() const {
  for (const SProxyType& type : kTypes) {
    if (static_cast<QRadioButton*>(GetControl(type.radio))->isChecked()) return type.keyword;
  }
  return "autodetect";
}

void CProxySettingsDlg::OnOK() {
  CSettings& settings = CSettings::GetInstance();
  settings.SetProxyType(GetCheckedType());
  // Every edit as typed, the disabled ones as well.
  settings.SetProxyHttp(Edit(kHttpId)->text().toStdString());
  settings.SetProxyFtp(Edit(kFtpId)->text().toStdString());
  settings.SetProxyAutoConfigUrl(Edit(kAutoConfigUrlId)->text().toStdString());
  // A non-empty string from SaveProxySettings is the failure text; it is only logged, and the
  // dialog still closes with IDOK while the settings keep the new values.
  if (const std::string failure = settings.SaveProxySettings(""); !failure.empty())
    PrintOwn("Updater: the proxy settings were not saved: " + failure);
  done(IDOK);
}

void CProxySettingsDlg::OnSysCommand(int command) {
  // The range is inclusive, 16 to 31; any other command does nothing.
  if (command >= kAboutCommand && command <= 31) {
    CUpdaterAboutDlg about;
    about.DoModal();
  }
}

// Builds a one-item menu each time; its icon has separate pixmaps for the off and on states.
void CProxySettingsDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QIcon mark;
  mark.addPixmap(QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutItem)),
                 QIcon::Normal, QIcon::Off);
  mark.addPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutItemChecked)),
      QIcon::Normal, QIcon::On);
  QAction* about = menu.addAction(mark, ToQString(LoadLanguageString(10059) + "..."));
  about->setData(kAboutCommand);
  // Escape or a click outside gives a null action, so nothing runs.
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen) OnSysCommand(chosen->data().toInt());
}

/*
 * Shows a modal dialog that asks for the proxy user name and password and puts them in the
 * settings for the run. The constructor lays out fixed positions and then lets Fit grow the
 * explanation to the height its text needs, moving everything below it down. OK passes the store
 * through the optional gate before closing, so the caller decides whether storing may still
 * happen. With "save" checked, the user name and the sealed password are also written to the
 * settings file. CProxyCredentialsRequest runs the dialog on the main thread for a waiting
 * transfer and reports whether OK was chosen.
 */
#include "ui/ProxyAuthDlg.h"

#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <memory>
#include <vector>

#include "engine/TransferControl.h"
#include "engine/UpdaterPresenter.h"
#include "foundation/Language.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/DataProtection.h"
#include "platform/IniFile.h"
#include "ui/ControlIds.h"
#include "ui/DeferredDelete.h"
#include "ui/QtPump.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdaterBitmaps.h"

using ControlIds::ToQString;
using ControlIds::WithId;

namespace {

constexpr int kBitmapHeight = 58;
constexpr int kMargin = 12;
constexpr int kExplanationTop = 70;
// Where the controls below the explanation begin before the fitting.
constexpr int kBelowTop = kExplanationTop + CProxyAuthDlg::kExplanationHeight + 12;
constexpr int kHeight = kBelowTop + 122;

}  // namespace

CProxyAuthDlg::CProxyAuthDlg(QWidget* parent, StoreGate gate)
    : QDialog(parent), m_gate(std::move(gate)) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowIcon(UpdaterBitmaps::GetBigWindowIcon());
  const QString title = ToQString(LoadLanguageString(10084));
  setWindowTitle(title);

  auto* bitmap = WithId(new QLabel(this), kBitmapId);
  bitmap->setPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapProxyAuthTitle)));
  // The bitmap is one pixel wider than the dialog and stretched to 58 pixels high; the title text
  // is drawn over it and leaves 50 pixels free at the right.
  bitmap->setGeometry(0, 0, kWidth + 1, kBitmapHeight);
  bitmap->setScaledContents(true);
  auto* titleText =
      WithId(new CTransparentStatic(this, StaticStyle::SS_CENTERIMAGE | StaticStyle::SS_NOPREFIX),
             kTitleId);
  QFont titleFont = font();
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  titleFont.setStyleStrategy(QFont::PreferQuality);
  titleText->setFont(titleFont);
  titleText->SetText(title);
  titleText->setGeometry(kMargin, 0, kWidth - 2 * kMargin - 50, kBitmapHeight);

  m_explanation = WithId(new QLabel(ToQString(LoadLanguageString(10081)), this), kExplanationId);
  m_explanation->setWordWrap(true);
  m_explanation->setTextFormat(Qt::PlainText);
  m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_explanation->setGeometry(kMargin, kExplanationTop, kWidth - 2 * kMargin, kExplanationHeight);

  auto* userLabel =
      WithId(new QLabel(ToQString(LoadLanguageString(10082)), this), kUserNameLabelId);
  userLabel->setGeometry(kMargin, kBelowTop + 2, 90, 20);
  m_userName = WithId(new QLineEdit(this), kUserNameId);
  m_userName->setGeometry(108, kBelowTop, kWidth - 108 - kMargin, 22);
  auto* passwordLabel =
      WithId(new QLabel(ToQString(LoadLanguageString(10083)), this), kPasswordLabelId);
  passwordLabel->setGeometry(kMargin, kBelowTop + 30, 90, 20);
  m_password = WithId(new QLineEdit(this), kPasswordId);
  m_password->setEchoMode(QLineEdit::Password);
  m_password->setGeometry(108, kBelowTop + 28, kWidth - 108 - kMargin, 22);
  m_save = WithId(new QCheckBox(ToQString(LoadLanguageString(10169)), this), kSaveId);
  m_save->setChecked(false);
  m_save->setGeometry(108, kBelowTop + 56, kWidth - 108 - kMargin, 20);

  auto* ok = WithId(new QPushButton(ToQString(LoadLanguageString(10001)), this), kOkId);
  ok->setGeometry(kWidth - 180, kBelowTop + 86, 80, 24);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  auto* cancel = WithId(new QPushButton(ToQString(LoadLanguageString(10002)), this), kCancelId);
  cancel->setGeometry(kWidth - 92, kBelowTop + 86, 80, 24);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  // Laid out one pixel wider than it shows.
  setFixedSize(kWidth, kHeight);
  // Fit runs after setFixedSize, because it adds its shift to the current height.
  Fit();

  // An empty name leaves the field blank and the focus where Qt puts it; a found name moves the
  // focus to the password, the only field still to be typed.
  const std::string proposed = GetDefaultUserName();
  if (!proposed.empty()) {
    m_userName->setText(ToQString(proposed));
    m_password->setFocus();
  }
}

// Sizes the explanation to its wrapped text at its fixed width, using a 100000-pixel-high box so
// the height is never cut off. Example: if the text needs 40 pixels, shift is 30, every control
// whose top is at or below the explanation's old bottom (79) moves down 30, and the dialog grows
// from 214 to 244. A shorter text gives a negative shift and moves them up. The bitmap and title
// start above 79 and stay put.
void CProxyAuthDlg::Fit() {
  const QRect bounds = m_explanation->geometry();
  const QFontMetrics metrics(m_explanation->font());
  const int needed = metrics
                         .boundingRect(QRect(0, 0, bounds.width(), 100000), Qt::TextWordWrap,
                                       m_explanation->text())
                         .height();
  m_explanation->setGeometry(bounds.x(), bounds.y(), bounds.width(), needed);
  const int shift = needed - kExplanationHeight;
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child != m_explanation && child->y() >= bounds.bottom())
      child->move(child->x(), child->y() + shift);
  }
  setFixedSize(width(), height() + shift);
}

// The scope is kept for the whole exec, so it covers the dialog's nested event loop.
int CProxyAuthDlg::DoModal() {
  CModalLoopScope scope;
  return exec();
}

// Escape, the close box and Cancel all end here, so every way out without OK gives IDCANCEL.
void CProxyAuthDlg::reject() {
  done(IDCANCEL);
}

QWidget* CProxyAuthDlg::GetControl(int id) const {
  return ControlIds::Find(*this, id);
}

// Looks up the effective user's entry with a 16384-byte buffer; a failed lookup, no entry or a
// null name all give an empty string.
std::string CProxyAuthDlg::GetDefaultUserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {};
  return found->pw_name ? found->pw_name : "";
}

// With a gate, the gate decides whether the store runs and its answer is not looked at; the dialog
// closes with IDOK either way.
void CProxyAuthDlg::OnOK() {
  if (m_gate) {
    m_gate([this] { StoreCredentials(); });
  } else {
    StoreCredentials();
  }
  done(IDOK);
}

// The settings always get both values for the run; only the file write depends on the check box.
void CProxyAuthDlg::StoreCredentials() {
  const std::string userName = m_userName->text().toStdString();
  const std::string password = m_password->text().toStdString();
  CSettings& settings = CSettings::GetInstance();
  settings.SetProxyUserName(userName);
  settings.SetProxyPassword(password);
  if (!m_save->isChecked()) return;
  // Write failures are not reported: the credentials still hold for the run.
  const std::string file = CPaths::GetInstance().GetUpdaterFolder() + CSettings::kSettingsFileName;
  platform::WritePrivateProfileText(file, "PROXY", "username", userName);
  // Only ever sealed; a password that cannot be sealed is not stored.
  if (const auto sealed = platform::CDataProtection().Protect(password))
    platform::WritePrivateProfileText(file, "PROXY", "password", *sealed);
}

bool CProxyCredentialsRequest::RequestProxyCredentials(const std::string&, const CStopEvent& stop) {
  // The dialog stores only while this thread still waits for it, so the
  // transfer never reads the credentials as they change.
  struct SGate {
    std::mutex mutex;
    bool open = true;
  };
  // The gate is shared, because the lambda copies it into a dialog that can still be showing after
  // Ask has returned on a cancel.
  auto gate = std::make_shared<SGate>();
  CProxyAuthDlg::StoreGate storeGate = [gate](const std::function<void()>& store) {
    std::lock_guard lock(gate->mutex);
    if (!gate->open) return false;
    store();
    return true;
  };
  // Ask is given 0 as its fallback, and the stop event as its cancel test, which Ask polls while
  // it waits; a dialog result of IDOK maps to 1 and anything else to 0.
  const int answer = CMainThreadRequests::GetInstance().Ask(
      [storeGate]() -> std::unique_ptr<QDialog> {
        return std::make_unique<CProxyAuthDlg>(nullptr, storeGate);
      },
      [](QDialog&, int result) { return result == IDOK ? 1 : 0; }, 0,
      [&stop] { return stop.IsSet(); });
  // Closing takes the same mutex as the gate, so a store already in progress finishes first, and
  // an OK after this point stores nothing.
  std::lock_guard lock(gate->mutex);
  gate->open = false;
  return answer == 1;
}

/*
 * Keeps one notification-area icon in step with the state held by CSystemTray and passes every
 * visible change to an ITrayHost, by default a QSystemTrayIcon wrapper. Create decides once
 * whether the host is usable; after a failed Create every operation returns false. While the icon
 * is hidden, picture and tooltip changes are only stored. Animation runs on a QTimer, stepping
 * through icon numbers and restoring the saved picture when it ends.
 */
#include "ui/SystemTray.h"

#include <QSystemTrayIcon>

#include "platform/TextEncoding.h"
#include "ui/UpdaterBitmaps.h"

namespace {

// Keeps fieldSize - 1 bytes, leaving room for the terminating byte each field counts. For the
// title field, at most 63 bytes are kept.
QString Cut(const std::string& text, size_t fieldSize) {
  const std::string_view kept = platform::CutUtf8(text, fieldSize - 1);
  return QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

class CQtTrayHost : public ITrayHost {
 public:
  bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  bool SupportsMessages() const override { return QSystemTrayIcon::supportsMessages(); }
  void SetVisible(bool visible) override { m_icon.setVisible(visible); }
  void SetIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
  void SetToolTip(const QString& text) override { m_icon.setToolTip(text); }
  void ShowMessage(const QString& title, const QString& text, int kind, int milliseconds) override {
    // Kind 2 maps to a warning and 3 to an error; every other value, 1 among them, shows as
    // information.
    const QSystemTrayIcon::MessageIcon icon = kind == NIIF_WARNING ? QSystemTrayIcon::Warning
                                              : kind == NIIF_ERROR ? QSystemTrayIcon::Critical
                                                                   : QSystemTrayIcon::Information;
    m_icon.showMessage(title, text, icon, milliseconds);
  }
  void SetClickHandler(std::function<void(uint32_t)> handler) override {
    // Drops any earlier connection, so only the latest handler receives clicks.
    QObject::disconnect(m_connection);
    m_connection =
        QObject::connect(&m_icon, &QSystemTrayIcon::activated,
                         [handler = std::move(handler)](QSystemTrayIcon::ActivationReason reason) {
                           // Each activation becomes the mouse message the owner expects: the
                           // context click becomes right-button up and the single click becomes
                           // left-button up. Other reasons are dropped.
                           switch (reason) {
                             case QSystemTrayIcon::Context:
                               handler(WM_RBUTTONUP);
                               break;
                             case QSystemTrayIcon::DoubleClick:
                               handler(WM_LBUTTONDBLCLK);
                               break;
                             case QSystemTrayIcon::Trigger:
                               handler(WM_LBUTTONUP);
                               break;
                             case QSystemTrayIcon::MiddleClick:
                               handler(WM_MBUTTONUP);
                               break;
                             default:
                               break;
                           }
                         });
  }

 private:
  QSystemTrayIcon m_icon;
  QMetaObject::Connection m_connection;
};

}  // namespace

std::unique_ptr<ITrayHost> MakeSystemTrayHost() {
  return std::make_unique<CQtTrayHost>();
}

CSystemTray::CSystemTray(std::unique_ptr<ITrayHost> host) : m_host(std::move(host)) {
  m_timer.setParent(this);
  // The lambda uses this object as its context, so the connection ends when the tray is destroyed.
  connect(&m_timer, &QTimer::timeout, this, [this] { OnAnimationTimer(); });
}

CSystemTray::~CSystemTray() {
  // The timer is stopped first so no animation step runs while the icon is being taken away.
  m_timer.stop();
  DeleteTrayIcon();
}

bool CSystemTray::Create(Callback callback, const std::string& tip, const QIcon& icon, int iconId,
                         bool hidden, const std::string& balloonText,
                         const std::string& balloonTitle, int balloonKind, int balloonSeconds) {
  // The decision is taken once here. When it is false, every method returns false or does nothing,
  // and the icon never appears.
  m_enabled = m_host && m_host->IsAvailable();
  if (!m_enabled) return false;
  m_balloons = m_host->SupportsMessages();
  m_callback = std::move(callback);
  m_iconId = iconId;
  m_icon = icon;
  m_iconNumber = 0;
  m_tip = std::string(platform::CutUtf8(tip, kTipSize - 1));
  // The handler captures this; the host that holds it is owned by this object, so the handler
  // never outlives it.
  m_host->SetClickHandler([this](uint32_t message) {
    if (m_callback) m_callback(m_iconId, message);
  });
  m_host->SetIcon(m_icon);
  m_host->SetToolTip(QString::fromStdString(m_tip));
  m_host->SetVisible(!hidden);
  m_hidden = hidden;
  m_removed = false;
  // The balloon is shown after visibility is set, because ShowBalloonText refuses while the icon
  // is hidden.
  if (!balloonText.empty()) ShowBalloonText(balloonText, balloonTitle, balloonKind, balloonSeconds);
  return true;
}

void CSystemTray::DeleteTrayIcon() {
  if (!m_enabled) return;
  // m_removed and m_hidden are both set, so later hide, tip and picture calls no longer touch the
  // host.
  if (!m_removed) m_host->SetVisible(false);
  m_removed = m_hidden = true;
}

bool CSystemTray::HideTrayIcon() {
  if (!m_enabled) return false;
  if (!m_removed) m_host->SetVisible(false);
  m_hidden = true;
  return true;
}

bool CSystemTray::SetTipText(const std::string& text) {
  if (!m_enabled) return false;
  // The tooltip is kept even while hidden, so GetTipText reports it.
  m_tip = std::string(platform::CutUtf8(text, kTipSize - 1));
  if (!m_hidden) m_host->SetToolTip(QString::fromStdString(m_tip));
  return true;
}

bool CSystemTray::ShowBalloonText(const std::string& text, const std::string& title, int kind,
                                  int seconds) {
  // A balloon needs an icon that shows.
  if (!m_enabled || !m_balloons || m_hidden) return false;
  // Seconds become milliseconds for the host; the default of 10 gives 10000.
  m_host->ShowMessage(Cut(title, kBalloonTitleSize), Cut(text, kBalloonTextSize), kind,
                      seconds * 1000);
  return true;
}

bool CSystemTray::Apply(const QIcon& icon, int number) {
  if (!m_enabled) return false;
  m_icon = icon;
  m_iconNumber = number;
  // A hidden icon only records the picture and number.
  if (!m_hidden) m_host->SetIcon(m_icon);
  return true;
}

bool CSystemTray::SetIconFromResource(int id) {
  const QIcon icon = UpdaterBitmaps::GetIcon(id);
  if (icon.isNull()) return false;
  return Apply(icon, id);
}

bool CSystemTray::LoadAnimationIcons(int first, int last) {
  if (!m_enabled || first > last) return false;
  std::vector<int> icons;
  for (int id = first; id <= last; ++id) {
    // Every icon is checked before m_animation is replaced, so a missing number keeps the previous
    // animation. For example, 3 to 5 gives {3, 4, 5}.
    if (UpdaterBitmaps::GetIcon(id).isNull()) return false;
    icons.push_back(id);
  }
  m_animation = std::move(icons);
  return true;
}

bool CSystemTray::StartAnimation(int stepMilliseconds, int durationSeconds) {
  if (!m_enabled || m_animation.empty()) return false;
  // A running animation is ended first, which restores its saved icon. The icon saved next is
  // therefore the one from before any animation, not one of its frames.
  if (m_timer.isActive()) EndAnimation();
  m_savedIcon = m_icon;
  m_savedNumber = m_iconNumber;
  m_animationIndex = 0;
  m_animationStart = std::chrono::steady_clock::now();
  // Any duration of 0 or below is stored as 0, which the timer treats as no end.
  m_animationSeconds = durationSeconds > 0 ? durationSeconds : 0;
  // The first picture shows at once, the next one a step later.
  SetIconFromResource(m_animation[0]);
  m_timer.start(stepMilliseconds);
  return true;
}

void CSystemTray::EndAnimation() {
  if (!m_timer.isActive()) return;
  m_timer.stop();
  // Puts back both the picture and its number, so GetIconNumber matches what shows again.
  Apply(m_savedIcon, m_savedNumber);
}

void CSystemTray::OnAnimationTimer() {
  if (m_animation.empty()) return;
  if (m_animationSeconds > 0 && std::chrono::steady_clock::now() - m_animationStart >=
                                    std::chrono::seconds(m_animationSeconds)) {
    EndAnimation();
    return;
  }
  // The index wraps around. With frames {5, 6, 7} the ticks show 6, 7, then (2 + 1) % 3 = 0, which
  // shows 5 again.
  m_animationIndex = (m_animationIndex + 1) % m_animation.size();
  SetIconFromResource(m_animation[m_animationIndex]);
}

void CSystemTray::OnIconNotify(int iconId, uint32_t) {
  if (iconId != m_iconId) return;
  // No target window is ever set: the menu and the double click of the
  // default handling have nobody to go to.
}

// One icon in the desktop's notification area: added with a tooltip, its
// picture and tooltip changed, balloon notices shown, hidden or removed,
// animated from a range of Updater's numbered icons, and its clicks handed
// to the owner as the mouse messages of the icon. The silent run modes own
// one.
//
// The notification area itself is behind ITrayHost (QSystemTrayIcon in the
// program). Without a notification area every operation returns false and
// changes nothing, so a run goes on without its icon.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The mouse messages of a click on the icon.
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONUP = 0x0208;

// Balloon kinds.
constexpr int NIIF_INFO = 1;
constexpr int NIIF_WARNING = 2;
constexpr int NIIF_ERROR = 3;

// What the icon needs of the notification area.
class ITrayHost {
 public:
  virtual ~ITrayHost() = default;
  // Whether there is a notification area at all.
  virtual bool IsAvailable() const = 0;
  // Whether it shows balloon messages.
  virtual bool SupportsMessages() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetIcon(const QIcon& icon) = 0;
  virtual void SetToolTip(const QString& text) = 0;
  virtual void ShowMessage(const QString& title, const QString& text, int kind,
                           int milliseconds) = 0;
  // Called with a mouse message for each click on the icon.
  virtual void SetClickHandler(std::function<void(uint32_t mouseMessage)> handler) = 0;
};

// The program's notification area, through QSystemTrayIcon.
std::unique_ptr<ITrayHost> MakeSystemTrayHost();

class CSystemTray : public QObject {
 public:
  // The field sizes of the icon record, each with its terminating byte.
  static constexpr size_t kTipSize = 128;
  static constexpr size_t kBalloonTextSize = 256;
  static constexpr size_t kBalloonTitleSize = 64;

  // Receives the clicks: the icon id and the mouse message.
  using Callback = std::function<void(int iconId, uint32_t mouseMessage)>;

  explicit CSystemTray(std::unique_ptr<ITrayHost> host = MakeSystemTrayHost());
  ~CSystemTray() override;

  // Adds the icon (hidden when asked) with its tooltip and, when a text is
  // given, a balloon. False without a notification area.
  bool Create(Callback callback, const std::string& tip, const QIcon& icon, int iconId,
              bool hidden = false, const std::string& balloonText = {},
              const std::string& balloonTitle = {}, int balloonKind = NIIF_INFO,
              int balloonSeconds = 10);
  void DeleteTrayIcon();
  bool HideTrayIcon();
  bool SetTipText(const std::string& text);
  // Kind 1 information, 2 warning, 3 error; the balloon is not repeated by
  // later changes.
  bool ShowBalloonText(const std::string& text, const std::string& title, int kind, int seconds);
  // One of Updater's numbered icons; false for a number that names none.
  bool SetIconFromResource(int id);

  // The icons first to last (inclusive) as the animation; false when first
  // is greater than last or one of them does not exist.
  bool LoadAnimationIcons(int first, int last);
  // A step in milliseconds; a duration of 0 or -1 seconds has no end.
  bool StartAnimation(int stepMilliseconds, int durationSeconds = 0);
  // Stops the animation and puts back the icon shown before it.
  void EndAnimation();
  // One step of the animation timer (the timer calls it).
  void OnAnimationTimer();

  // The default handling of a click. This program sets no target window
  // for the icon's menu or double click, so nothing happens.
  void OnIconNotify(int iconId, uint32_t mouseMessage);

  bool IsEnabled() const { return m_enabled; }
  bool IsHidden() const { return m_hidden; }
  bool IsRemoved() const { return m_removed; }
  bool IsAnimating() const { return m_timer.isActive(); }
  const std::string& GetTipText() const { return m_tip; }
  int GetIconId() const { return m_iconId; }
  // The number of Updater's icon shown; 0 for another picture.
  int GetIconNumber() const { return m_iconNumber; }

 private:
  bool Apply(const QIcon& icon, int number);

  std::unique_ptr<ITrayHost> m_host;
  Callback m_callback;
  bool m_enabled = false;
  bool m_hidden = true;
  bool m_removed = true;
  bool m_balloons = false;
  int m_iconId = 0;
  std::string m_tip;
  QIcon m_icon;
  int m_iconNumber = 0;

  std::vector<int> m_animation;
  size_t m_animationIndex = 0;
  QTimer m_timer;
  std::chrono::steady_clock::time_point m_animationStart;
  int m_animationSeconds = 0;
  QIcon m_savedIcon;
  int m_savedNumber = 0;
};

// The skinned notice window of the silent mode, used in place of the tray
// balloon when the settings ask for it: a frameless, always-on-top tool
// window (no taskbar entry) at the lower right of the work area, whose
// picture is a bitmap file (the skin). It shows a title in a configurable
// font and colour and a description in Updater's HTML text control, fades
// in, holds for a while (as long as the mouse rests on it), and fades out;
// a click into its close area fades it out at once.
//
// The silent mode makes it once and hands it the NOTIFY values of the
// settings; every notice replaces title and description and shows it again,
// fading in from the opacity it has at that moment.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <string>

#include "ui/HtmlColor.h"

class CHtmlStatic;

class CNotifyDlg : public QWidget {
 public:
  // The fade timer's period: the shortest a desktop keeps to in practice.
  static constexpr int kFadeTickMilliseconds = 15;
  static constexpr int kHoldTickMilliseconds = 100;
  // The gap between the window and the work area's right and bottom edges.
  static constexpr int kEdgeGap = 10;

  // The work area is that of the primary screen unless one is given.
  explicit CNotifyDlg(const QString& skinPath, const QRect& workArea = {});

  // Loads the bitmap file; the window takes its size and moves to the lower
  // right of the work area. A file that does not load leaves the window
  // 0 x 0, so notices are invisible.
  bool SetSkin(const QString& path);
  void SetTitle(const QString& title);
  void SetDescription(const QString& description);
  void SetTitleColor(ColorRef color);
  void SetTitleRect(const QRect& rect);
  void SetDescriptionRect(const QRect& rect);
  void SetCloseRect(const QRect& rect);
  void SetFadeInSpeed(int step) { m_fadeInStep = step; }
  void SetFadeOutSpeed(int step) { m_fadeOutStep = step; }
  void SetShowTime(int ticks) { m_showTime = ticks; }
  // The opacity it fades in to; outside 0-255 full opacity.
  void SetTransparency(int value);
  void SetTransparentColor(ColorRef color);
  // A size in points; the style turns on italic, bold, underline and
  // strike-out by the words "italic", "bold", "underline", "strikeout" in
  // any case, any order.
  void SetTitleFont(const std::string& face, int points, const std::string& style);

  // Fades the notice in (again).
  void Show();

  // One tick of the fade timer and of the hold timer (the timers call
  // them).
  void OnFadeTimer();
  void OnHoldTimer();

  int GetOpacity() const { return m_opacity; }
  int GetMaxOpacity() const { return m_maxOpacity; }
  bool IsFadingOut() const { return m_fadeState == 1; }
  bool IsFading() const { return m_fadeTimer.isActive(); }
  bool IsHolding() const { return m_holdTimer.isActive(); }
  int GetHoldCounter() const { return m_holdCounter; }
  // Whether a notice is in view or on its way in or out.
  bool IsShowing() const { return isVisible() || m_fadeTimer.isActive(); }
  const QFont& GetTitleFont() const { return m_titleFont; }
  const QRect& GetTitleRect() const { return m_titleRect; }
  const QRect& GetCloseRect() const { return m_closeRect; }
  CHtmlStatic* GetDescriptionControl() const { return m_description; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ApplyOpacity();
  void UpdateMask();
  void OnHover();
  void FadeOut();

  QRect m_workArea;
  QImage m_skin;
  QString m_title;
  QFont m_titleFont;
  ColorRef m_titleColor = MakeColorRef(255, 255, 255);
  QRect m_titleRect;
  QRect m_closeRect;
  CHtmlStatic* m_description = nullptr;
  int m_maxOpacity = 255;
  int m_opacity = 0;
  int m_fadeInStep = 10;
  int m_fadeOutStep = 10;
  int m_showTime = 30;
  int m_holdCounter = 0;
  int m_fadeState = 0;
  bool m_hovered = false;
  ColorRef m_transparentColor = MakeColorRef(255, 0, 255);
  QTimer m_fadeTimer;
  QTimer m_holdTimer;
};

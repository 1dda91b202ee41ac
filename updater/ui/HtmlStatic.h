// A static text control that draws its text as Updater's small HTML subset
// (see HtmlLayout.h), with its own renderer: Qt's rich text would collapse
// spaces and place links differently. Links show the hand cursor and open
// on a click; "APP:" targets name application commands, of which Updater
// has none, so they do nothing. A hover over the control is passed on to
// whoever listens (the notifier pauses on it).
#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "ui/HtmlColor.h"
#include "ui/HtmlLayout.h"

class CHtmlStatic : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHoverInterval = 80;

  explicit CHtmlStatic(QWidget* parent = nullptr);

  // Resets colours, styles and links, and repaints at once.
  void SetWindowText(const QString& text);
  QString GetWindowText() const { return m_text; }

  // Each returns the previous colour.
  ColorRef SetBackgroundColorText(const std::string& color);
  ColorRef SetBackgroundColor(ColorRef color);
  ColorRef SetTextColorText(const std::string& color);
  ColorRef SetTextColor(ColorRef color);

  // What the last paint built.
  const std::vector<SHtmlLink>& GetLinks() const { return m_links; }
  bool IsOverLink() const { return m_overLink; }

  // Opens a link target: an application command (none here), or the link
  // opener's checked targets. True when something was opened.
  static bool OpenTarget(const std::string& target);

 signals:
  void mouseHovered(QPoint position);
  void linkOpened(QString target);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void OnHoverTimer();
  void ResetColors();

  QString m_text;
  ColorRef m_background = 0;
  ColorRef m_textColor = 0;
  std::vector<SHtmlLink> m_links;
  QTimer m_hoverTimer;
  bool m_overLink = false;
};

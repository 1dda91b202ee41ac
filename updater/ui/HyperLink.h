// A static text that acts as a link: drawn in the link colour (the hover
// colour while the pointer rests on it) with the hand cursor, or in black
// with the arrow while it has no URL. A click opens the URL through the
// link opener, or, with "open URL" off, tells the parent through the
// hyperlinkClicked signal with the control's id.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

#include "ui/HtmlColor.h"

class CHyperLink : public QWidget {
  Q_OBJECT
 public:
  static constexpr ColorRef kPlainColor = MakeColorRef(0, 0, 0);
  static constexpr ColorRef kDefaultLinkColor = MakeColorRef(175, 175, 255);
  static constexpr ColorRef kDefaultHoverColor = MakeColorRef(0, 0, 255);

  explicit CHyperLink(const QString& url = {}, bool openUrl = true, QWidget* parent = nullptr);

  void SetUrl(const QString& url);
  QString GetUrl() const { return m_url; }
  void SetOpenUrl(bool openUrl) { m_openUrl = openUrl; }
  void SetSizeToText(bool sizeToText);
  void SetLinkColor(ColorRef color);
  void SetHoverColor(ColorRef color);
  void SetText(const QString& text);
  QString GetText() const { return m_text; }
  void SetId(int id) { m_id = id; }
  int GetId() const { return m_id; }

  // The colour the text is drawn in now.
  ColorRef GetCurrentColor() const;
  bool IsHovering() const { return m_hover; }

 signals:
  void hyperlinkClicked(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void UpdateCursor();

  QString m_url;
  QString m_text;
  bool m_openUrl;
  bool m_sizeToText = false;
  bool m_hover = false;
  int m_id = 0;
  ColorRef m_linkColor = kDefaultLinkColor;
  ColorRef m_hoverColor = kDefaultHoverColor;
};

QColor ToQColor(ColorRef color);

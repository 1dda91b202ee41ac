/*
 * Draws a single line of text as a link and opens its URL or reports its id when it is clicked.
 * The colour comes from GetCurrentColor, which depends on whether there is a URL and on the hover
 * flag set by the enter and leave events. The cursor follows the URL the same way. ToQColor
 * converts ColorRef values for Qt painting and is used by other controls too.
 */
#include "ui/HyperLink.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/LinkTarget.h"

// Builds an opaque QColor from the three channels of the ColorRef.
QColor ToQColor(ColorRef color) {
  return QColor(GetRedValue(color), GetGreenValue(color), GetBlueValue(color));
}

CHyperLink::CHyperLink(const QString& url, bool openUrl, QWidget* parent)
    : QWidget(parent), m_url(url), m_openUrl(openUrl) {
  setAttribute(Qt::WA_Hover);
  UpdateCursor();
}

void CHyperLink::SetUrl(const QString& url) {
  m_url = url;
  // The URL's emptiness decides between the arrow and hand cursors, so the cursor is updated with
  // it.
  UpdateCursor();
  update();
}

void CHyperLink::SetSizeToText(bool sizeToText) {
  m_sizeToText = sizeToText;
  update();
}

void CHyperLink::SetLinkColor(ColorRef color) {
  m_linkColor = color;
  update();
}

void CHyperLink::SetHoverColor(ColorRef color) {
  m_hoverColor = color;
  update();
}

void CHyperLink::SetText(const QString& text) {
  m_text = text;
  update();
}

ColorRef CHyperLink::GetCurrentColor() const {
  // With no URL the text is black, whether hovered or not.
  if (m_url.isEmpty()) return kPlainColor;
  return m_hover ? m_hoverColor : m_linkColor;
}

void CHyperLink::UpdateCursor() {
  setCursor(m_url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CHyperLink::paintEvent(QPaintEvent*) {
  if (m_sizeToText) {
    const QSize size = QFontMetrics(font()).size(Qt::TextSingleLine, m_text);
    // Resizing inside the paint triggers another paint, but the size then matches, so the resize
    // happens only once per text change.
    if (size != this->size()) resize(size);
  }
  // Nothing is filled: the text lies on the parent's background.
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(ToQColor(GetCurrentColor()));
  // Top-left aligned and clipped to the widget when it is not sized to the text.
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

void CHyperLink::enterEvent(QEnterEvent*) {
  m_hover = true;
  update();
}

void CHyperLink::leaveEvent(QEvent*) {
  m_hover = false;
  update();
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Other buttons go to the base class so they behave as usual.
    QWidget::mousePressEvent(event);
    return;
  }
  if (m_openUrl) {
    // An empty URL is still passed on here, but OpenLinkTarget refuses an empty target.
    OpenLinkTarget(m_url.toStdString());
  } else if (parentWidget()) {
    emit hyperlinkClicked(m_id);
  }
}

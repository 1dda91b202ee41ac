/*
 * Turns a static's style bits into text-drawing flags and paints the text with those flags on a
 * translucent widget. GetTransparentStaticDrawFlags is the single mapping from style to flags.
 * paintEvent turns the flags into a Qt alignment, strips prefix ampersands and either elides or
 * word-wraps the text.
 */
#include "ui/TransparentStatic.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

using namespace StaticStyle;
using namespace DrawTextFlag;

uint32_t GetTransparentStaticDrawFlags(uint32_t style) {
  uint32_t flags = 0;
  // The type is compared as a whole value, not as bits. For example, SS_SIMPLE (0x0B) is neither
  // centred nor right-aligned.
  const uint32_t type = style & SS_TYPEMASK;
  if (type == SS_CENTER) flags |= DT_CENTER;
  if (type == SS_RIGHT) flags |= DT_RIGHT;
  if (style & SS_CENTERIMAGE) flags |= DT_VCENTER | DT_SINGLELINE;
  if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
  if (style & SS_ELLIPSISMASK) flags |= DT_WORD_ELLIPSIS;
  if (style & SS_ENDELLIPSIS) flags |= DT_END_ELLIPSIS;
  if (style & SS_PATHELLIPSIS) flags |= DT_PATH_ELLIPSIS;
  const bool noWrap = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
  // Word breaking applies only with no ellipsis, no vertical centring and a wrapping type. For
  // example, style 0 gives DT_WORDBREAK alone.
  if (!(style & (SS_ELLIPSISMASK | SS_CENTERIMAGE)) && !noWrap) flags |= DT_WORDBREAK;
  return flags;
}

CTransparentStatic::CTransparentStatic(QWidget* parent, uint32_t style)
    : QWidget(parent), m_style(style) {
  // The parent shows through, because nothing fills the background before the text is drawn.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void CTransparentStatic::SetText(const QString& text) {
  m_text = text;
  update();
}

void CTransparentStatic::SetStyle(uint32_t style) {
  m_style = style;
  update();
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  const uint32_t flags = GetTransparentStaticDrawFlags(m_style);
  int alignment = Qt::AlignLeft;
  if (flags & DT_CENTER) alignment = Qt::AlignHCenter;
  if (flags & DT_RIGHT) alignment = Qt::AlignRight;
  alignment |= (flags & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  QString text = m_text;
  // Without "no prefix" an ampersand marks the next letter and is not drawn.
  if (!(flags & DT_NOPREFIX)) text.replace(QRegularExpression("&(.)"), "\\1");
  if (flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    // The middle of the text is elided only for a path ellipsis without an end ellipsis. For
    // example, SS_PATHELLIPSIS alone elides the middle, while any other ellipsis style elides the
    // end.
    const Qt::TextElideMode mode =
        (flags & DT_PATH_ELLIPSIS) && !(flags & DT_END_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
    // An elided text is fitted to the widget's width on one line and is never wrapped as well.
    text = QFontMetrics(font()).elidedText(text, mode, width());
  } else if (flags & DT_WORDBREAK) {
    alignment |= Qt::TextWordWrap;
  }
  painter.drawText(rect(), alignment, text);
}

#include "FocusStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QStyleOption>

void CFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
  // Lists and other views keep the style's own mark on their current item.
  if (element != PE_FrameFocusRect || !option || !painter ||
      !qobject_cast<const QAbstractButton*>(widget)) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // As the style does it: only once the keyboard has moved the focus.
  if (!(option->state & State_KeyboardFocusChange)) return;
  const QRect r = option->rect;
  if (r.width() < 4 || r.height() < 4) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  const QColor mark = option->palette.color(QPalette::WindowText);
  painter->fillRect(r.left(), r.top(), r.width(), 2, mark);
  painter->fillRect(r.left(), r.bottom() - 1, r.width(), 2, mark);
  painter->fillRect(r.left(), r.top(), 2, r.height(), mark);
  painter->fillRect(r.right() - 1, r.top(), 2, r.height(), mark);
  painter->restore();
}

void InstallFocusStyle() {
  if (dynamic_cast<CFocusStyle*>(QApplication::style())) return;
  // The style the program runs with now (the platform's, or the one asked
  // for on the command line) draws everything else.
  QApplication::setStyle(new CFocusStyle(QApplication::style()->name()));
}

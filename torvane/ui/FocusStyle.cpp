#include "FocusStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOption>

#include "Controls/ColorButton.h"

namespace {

// The columns kept free beside the label's text: a letter's ink may reach
// the end of its advance, while the line box already has room above and
// below the ink.
constexpr int kLabelGap = 1;

}  // namespace

QRect CFocusStyle::LabelRect(const QAbstractButton& button) const {
  if (const auto* pOwn = dynamic_cast<const CColorButton*>(&button)) return pOwn->GetLabelRect();
  if (button.text().isEmpty()) return {};
  // Laid out as the style lays out the label it draws: beside the indicator
  // of a check box or radio button, centred in a push button.
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  const bool bRadio = qobject_cast<const QRadioButton*>(&button) != nullptr;
  const bool bCheck = qobject_cast<const QCheckBox*>(&button) != nullptr;
  const int nIconSpace = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
  const bool bEnabled = button.isEnabled();
  if (bRadio || bCheck) {
    QRect contents =
        subElementRect(bRadio ? SE_RadioButtonContents : SE_CheckBoxContents, &option, &button);
    if (option.direction == Qt::RightToLeft)
      contents.setRight(contents.right() - nIconSpace);
    else
      contents.setLeft(contents.left() + nIconSpace);
    const int nFlags = int(visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                       Qt::TextShowMnemonic;
    return itemTextRect(option.fontMetrics, contents, nFlags, bEnabled, option.text);
  }
  const QRect contents = subElementRect(SE_PushButtonContents, &option, &button);
  QRect text = itemTextRect(option.fontMetrics, contents, Qt::AlignCenter | Qt::TextShowMnemonic,
                            bEnabled, option.text);
  // An icon goes before the text, the two centred together.
  if (nIconSpace > 0) text.adjust(-(nIconSpace + 1) / 2, 0, (nIconSpace + 1) / 2, 0);
  return text;
}

void CFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
  // Lists and other views keep the style's own mark on their current item.
  const auto* pButton = qobject_cast<const QAbstractButton*>(widget);
  if (element != PE_FrameFocusRect || !option || !painter || !pButton) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // As the style does it: only once the keyboard has moved the focus.
  if (!(option->state & State_KeyboardFocusChange)) return;
  const QRect r = option->rect;
  if (r.width() < 4 || r.height() < 4) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  // The frame never crosses the label: on a button too short for a frame
  // round its text, the frame runs beside the text and stops short of it.
  const QRect label = LabelRect(*pButton);
  if (!label.isEmpty()) {
    const QRect kept = label.adjusted(-kLabelGap, 0, kLabelGap, 0);
    painter->setClipRegion(QRegion(r).subtracted(QRegion(kept)), Qt::IntersectClip);
  }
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

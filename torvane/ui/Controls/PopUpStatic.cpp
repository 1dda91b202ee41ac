/*
 * Implements the hover-to-focus field. A mouse move onto a field without the focus takes the
 * focus, plays the click sound and starts the flash timer. The timer's ticks advance m_nFlashStep
 * until the flash ends, and paintEvent reads that step to size the growing focus fill. Losing the
 * focus ends any flash at once. The text is drawn in the parent's font without antialiasing and
 * cut short on the right, and the tip shows the whole text only when it was cut.
 */
#include "Controls/PopUpStatic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "AppColors.h"
#include "Misc/ErrCode.h"
#include "Sound.h"

namespace {
constexpr const char* kSource = "PopUpStatic";
}

CPopUpStatic::CPopUpStatic(QWidget* parent, bool bNotify) : QWidget(parent), m_bNotify(bNotify) {
  // The field focuses itself on hover and click; Qt gives it none on click.
  setFocusPolicy(bNotify ? Qt::TabFocus : Qt::NoFocus);
  setMouseTracking(true);
  // Mouse events then pass through to the widgets below, so mouseMoveEvent never runs and the
  // field never flashes or focuses itself.
  if (!bNotify) setAttribute(Qt::WA_TransparentForMouseEvents);
  m_flashTimer.setInterval(kFlashIntervalMs);
  QObject::connect(&m_flashTimer, &QTimer::timeout, this, [this] { AdvanceFlash(); });
}

void CPopUpStatic::SetText(const QString& text) {
  m_strText = text;
  setAccessibleName(text);
  repaint();
}

void CPopUpStatic::SetAlternate(bool bAlternate) {
  m_bAlternate = bAlternate;
  update();
}

void CPopUpStatic::SetColorIndices(const std::array<uint8_t, kColorSlotCount>& colors) {
  m_nColors = colors;
  update();
}

bool CPopUpStatic::Enable(bool bEnable) {
  if (isEnabled() != bEnable) {
    setEnabled(bEnable);
    repaint();
  }
  return true;
}

QColor CPopUpStatic::ColorOf(ColorSlot slot) const {
  return GetAppColor(m_nColors[slot]);
}

void CPopUpStatic::AdvanceFlash() {
  // Step 0 means no flash runs, so a tick arriving after focusOutEvent has reset the step changes
  // nothing.
  if (m_nFlashStep == 0) return;
  // The step goes 1, 2, 3, 4, and the tick after step 4 resets it to 0 and stops the timer, so
  // four fills are shown.
  if (m_nFlashStep >= kFlashSteps) {
    m_nFlashStep = 0;
    m_flashTimer.stop();
  } else {
    ++m_nFlashStep;
  }
  update();
}

QFont CPopUpStatic::TextFont() const {
  // The font comes from the parent, so a field without one breaks this rule.
  TORVANE_VERIFY(parentWidget() != nullptr, kSource);
  QFont font = parentWidget()->font();
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QString CPopUpStatic::GetShownText() const {
  return QFontMetrics(TextFont()).elidedText(m_strText, Qt::ElideRight, width());
}

bool CPopUpStatic::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const QString shown = GetShownText();
    // Nothing was cut, so no tip is shown; returning true still keeps QWidget from showing its own
    // tip.
    if (shown == m_strText) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_strText, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void CPopUpStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  if (hasFocus() && m_nFlashStep > 0) {
    // Fills grow from the centre: inset by 3, 2, 1 and 0 eighths of the
    // field, over the field's unfocused look.
    painter.fillRect(r, ColorOf(m_bAlternate ? kAlternateBk : kNormalBk));
    const int w = r.width() / 8, h = r.height() / 8;
    // Step 1 gives an inset of 3: on an 80 by 16 field (w 10, h 2) the fill is inset 30 and 6 on
    // each side, and step 4 fills the whole field.
    const int nInset = kFlashSteps - m_nFlashStep;
    painter.fillRect(r.adjusted(nInset * w, nInset * h, -nInset * w, -nInset * h),
                     ColorOf(kFocusBk));
  } else if (hasFocus()) {
    painter.fillRect(r, ColorOf(kFocusBk));
  } else {
    painter.fillRect(r, ColorOf(m_bAlternate ? kAlternateBk : kNormalBk));
  }

  painter.setFont(TextFont());
  const QString text = GetShownText();
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  if (isEnabled()) {
    painter.setPen(hasFocus() ? ColorOf(kFocusText)
                              : ColorOf(m_bAlternate ? kAlternateText : kNormalText));
    painter.drawText(r, flags, text);
    return;
  }
  // A shadow one pixel right of and below the text.
  painter.setPen(ColorOf(m_bAlternate ? kAlternateDisabledShadow : kDisabledShadow));
  painter.drawText(r.translated(1, 0), flags, text);
  painter.setPen(ColorOf(m_bAlternate ? kAlternateDisabledText : kDisabledText));
  // Shortening the rect by 2 lifts the vertically centred text by one pixel, so the shadow drawn
  // at full height sits one pixel below it.
  painter.drawText(r.adjusted(0, 0, 0, -2), flags, text);
}

void CPopUpStatic::mouseMoveEvent(QMouseEvent* event) {
  if (!hasFocus()) {
    setFocus(Qt::MouseFocusReason);
    GetSoundPlayer().PlayWave(kClickSound);
    m_nFlashStep = 1;
    m_flashTimer.start();
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void CPopUpStatic::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void CPopUpStatic::focusOutEvent(QFocusEvent* event) {
  // Reset before update so the next paint takes the plain unfocused branch.
  m_nFlashStep = 0;
  m_flashTimer.stop();
  update();
  QWidget::focusOutEvent(event);
}

/*
 * A push button that paints itself: a face, an optional bitmap, a square or round mark, a drop or
 * split arrow, text and a focus mark. SetButtonStyle turns a style number into flags (flat,
 * hot-track, drop arrow, split arrow, link), and SetTextMode decides whether the text is shown,
 * centred or wrapped. paintEvent draws the parts in order, and each step returns the x where the
 * next part starts. ContentRight and LayOutText repeat that layout without painting, so
 * GetLabelRect matches what DrawText paints. The mouse handlers track hover and presses on the
 * split arrow, and a release toggles the check on toggle styles.
 */
#include "Controls/ColorButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

#include "Resources.h"

namespace {

// The system colours the button draws its frame, marks and arrows with.
struct SystemColors {
  QColor face, highlight, light, shadow, darkShadow, text, grayText, window;
};

// The palette roles map as follows: highlight is Light, light is Midlight, shadow is Dark,
// darkShadow is Shadow, grayText is the disabled ButtonText and window is Base.
SystemColors ColorsOf(const QWidget& widget) {
  const QPalette& p = widget.palette();
  return {p.color(QPalette::Active, QPalette::Button),
          p.color(QPalette::Active, QPalette::Light),
          p.color(QPalette::Active, QPalette::Midlight),
          p.color(QPalette::Active, QPalette::Dark),
          p.color(QPalette::Active, QPalette::Shadow),
          p.color(QPalette::Active, QPalette::ButtonText),
          p.color(QPalette::Disabled, QPalette::ButtonText),
          p.color(QPalette::Active, QPalette::Base)};
}

// One-pixel lines along the four sides of the rectangle (exclusive right and
// bottom), the top and left in one colour, the bottom and right in another.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft,
                const QColor& bottomRight) {
  // Without this guard, an empty rectangle would give negative widths below.
  if (r.width() <= 0 || r.height() <= 0) return;
  // The top and left lines stop one pixel short, so the bottom-right colour owns both the
  // top-right and bottom-left corner pixels.
  painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
  painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
  painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
  painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
}

// The system's push-button frame: a two-pixel raised edge, or sunken when
// pushed or checked; the inside in the face colour.
void DrawPushFrame(QPainter& painter, const QRect& r, const SystemColors& c, bool bSunken) {
  painter.fillRect(r, c.face);
  if (bSunken) {
    Draw3dRect(painter, r, c.darkShadow, c.highlight);
    // The second ring is inset by one pixel, which makes the edge two pixels thick.
    Draw3dRect(painter, r.adjusted(1, 1, -1, -1), c.shadow, c.light);
  } else {
    Draw3dRect(painter, r, c.highlight, c.darkShadow);
    Draw3dRect(painter, r.adjusted(1, 1, -1, -1), c.light, c.shadow);
  }
}

}  // namespace

// Splits the length into 255 bands, each coloured i/255 of the way from top to bottom. For a
// height of 100, step is 0.392, so band 2 covers row 0 (0.78 to 1.18 truncates to 0 to 1) and band
// 3 is empty. A length of 510 gives every band two pixels.
void FillBandedGradient(QPainter& painter, const QRect& rect, COLORREF top, COLORREF bottom,
                        bool bVertical) {
  constexpr float k = 1.0f / 255.0f;
  const int nLength = bVertical ? rect.height() : rect.width();
  const float step = static_cast<float>(nLength) * k;
  const int c1[3] = {ChartRed(top), ChartGreen(top), ChartBlue(top)};
  const int c2[3] = {ChartRed(bottom), ChartGreen(bottom), ChartBlue(bottom)};
  for (int i = 0; i < 255; ++i) {
    const int nFrom = static_cast<int>(static_cast<float>(i) * step);
    const int nTo = static_cast<int>(static_cast<float>(i + 1) * step);
    // When the length is under 255, many bands round to zero pixels and are skipped.
    if (nTo <= nFrom) continue;
    int ch[3];
    for (int n = 0; n < 3; ++n)
      ch[n] = static_cast<int>(static_cast<float>(c1[n]) +
                               static_cast<float>(c2[n] - c1[n]) * static_cast<float>(i) * k);
    const QColor color(ch[0], ch[1], ch[2]);
    if (bVertical)
      painter.fillRect(rect.left(), rect.top() + nFrom, rect.width(), nTo - nFrom, color);
    else
      painter.fillRect(rect.left() + nFrom, rect.top(), nTo - nFrom, rect.height(), color);
  }
}

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {
  const QColor text = palette().color(QPalette::Active, QPalette::ButtonText);
  // The text colour is read from the palette once, here; later palette changes do not update it.
  m_textColor = ChartRGB(text.red(), text.green(), text.blue());
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, true);
  SetButtonStyle(1);
  SetTextMode(2);
}

int CColorButton::SetButtonStyle(int nStyle) {
  // Every flag is cleared first, so a new style never keeps a flag from the previous one.
  m_bFlat = m_bDropArrow = m_bSplitArrow = m_bHotTrack = m_bLink = false;
  if (nStyle > 11 || nStyle < 0) {
    update();
    return m_nStyle;
  }
  // Styles 1, 7, 9 and 10 set no flag here; only m_nStyle and the check state tell them apart.
  switch (nStyle) {
    case 0: m_bFlat = true; break;
    case 2: m_bHotTrack = true; break;
    case 3: m_bDropArrow = true; break;
    case 4: m_bDropArrow = m_bHotTrack = true; break;
    case 5: m_bSplitArrow = true; break;
    case 6: m_bSplitArrow = m_bHotTrack = true; break;
    case 8: m_bHotTrack = true; break;
    case 11: m_bLink = true; break;
    default: break;
  }
  m_nStyle = nStyle;
  // Only styles 7 and 8 keep their check state across a style change.
  if (nStyle != 7 && nStyle != 8) m_bChecked = false;
  setCursor(m_bLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
  return m_nStyle;
}

void CColorButton::SetTextMode(int nMode) {
  m_nTextMode = nMode;
  // Mode 1 is left-aligned single-line text, 2 is centred and 3 is wrapped; any other mode hides
  // the text.
  m_bTextShown = nMode >= 1 && nMode <= 3;
  m_bTextCentered = nMode == 2;
  m_bTextWrapped = nMode == 3;
  update();
}

int CColorButton::SetBitmap(int nId, COLORREF transparent) {
  m_nBitmapId = nId;
  m_transparent = transparent;
  update();
  // The bitmap is loaded at paint time, not here; an id of 0 means no bitmap.
  return 1;
}

void CColorButton::SetCheck(bool bChecked) {
  if (!IsToggleStyle()) return;
  m_bChecked = bChecked;
  update();
}

int CColorButton::ShowMenu(QMenu* pMenu) {
  update();
  if (!pMenu) return 0;
  // The menu opens under the button's bottom-left corner. A cancel and an action whose data is 0
  // both return 0.
  const QAction* pChosen = pMenu->exec(mapToGlobal(QPoint(0, height())));
  return pChosen ? pChosen->data().toInt() : 0;
}

void CColorButton::StartHover() {
  // Only hot-track styles track hover; once hovering, further moves cause no repaint.
  if (!m_bHotTrack || m_bHovering) return;
  m_bHovering = true;
  update();
}

void CColorButton::enterEvent(QEnterEvent* event) {
  StartHover();
  QPushButton::enterEvent(event);
}

void CColorButton::mouseMoveEvent(QMouseEvent* event) {
  StartHover();
  QPushButton::mouseMoveEvent(event);
}

void CColorButton::leaveEvent(QEvent* event) {
  m_bHovering = false;
  m_bArrowPressed = false;
  update();
  QPushButton::leaveEvent(event);
}

void CColorButton::mousePressEvent(QMouseEvent* event) {
  m_bArrowPressed = false;
  // The right-hand kSplitArrowWidth pixels are the arrow part; a press anywhere else clears the
  // flag.
  if (m_bSplitArrow && event->button() == Qt::LeftButton &&
      event->position().toPoint().x() >= width() - kSplitArrowWidth)
    m_bArrowPressed = true;
  QPushButton::mousePressEvent(event);
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event) {
  // The toggle happens only when the release lands inside the button. Style 10 always checks, and
  // other toggle styles flip.
  if (event->button() == Qt::LeftButton && IsToggleStyle() &&
      rect().contains(event->position().toPoint()))
    SetCheck(m_nStyle == 10 ? true : !m_bChecked);
  QPushButton::mouseReleaseEvent(event);
  // This is cleared after the base handler, so handlers of the click it emits still see whether
  // the arrow part was pressed.
  m_bArrowPressed = false;
  update();
}

void CColorButton::keyPressEvent(QKeyEvent* event) {
  const int nKey = event->key();
  // Enter counts only with no modifier or the keypad modifier.
  const bool bEnter = (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) &&
                      !(event->modifiers() & ~Qt::KeypadModifier);
  // On drop-arrow styles, F4 or Alt with Up or Down also clicks the button.
  const bool bOpen =
      m_bDropArrow &&
      ((nKey == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) ||
       ((nKey == Qt::Key_Down || nKey == Qt::Key_Up) && (event->modifiers() & Qt::AltModifier)));
  // Space is the push button's own key; Enter presses it too, also where no
  // dialog makes it the default button.
  if (bEnter || bOpen) {
    if (isEnabled()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void CColorButton::focusInEvent(QFocusEvent* event) {
  update();
  QPushButton::focusInEvent(event);
}

void CColorButton::focusOutEvent(QFocusEvent* event) {
  update();
  QPushButton::focusOutEvent(event);
}

bool CColorButton::IsPlainLook() const {
  // Only this look shifts the bitmap and text by one pixel while pressed.
  return !IsMarkStyle() && !m_bFlat && !m_bLink && !m_bArrowPressed;
}

void CColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool bPressed = isDown();
  const bool bDisabled = !isEnabled();
  // The whole button is cleared to the face colour first, so flat, link and unhovered hot-track
  // buttons show only that colour.
  painter.fillRect(rect(), ColorsOf(*this).face);
  if (!IsMarkStyle()) DrawFace(painter, bPressed, bDisabled);
  // Each later part starts at the x the previous one returns.
  int x = DrawBitmap(painter, bPressed, bDisabled);
  if (IsMarkStyle()) x = DrawMark(painter, x, bPressed, bDisabled);
  if (m_bDropArrow || m_bSplitArrow) DrawArrow(painter, bPressed, bDisabled);
  DrawText(painter, x, bPressed, bDisabled);
  if (hasFocus()) {
    // The style's own focus mark, in the colour of the button's text.
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus mark is inset three pixels from each side.
    focus.rect = rect().adjusted(3, 3, -3, -3);
    focus.backgroundColor = ColorsOf(*this).face;
    focus.palette.setColor(QPalette::WindowText, ToQColor(m_bLink ? kLinkColor : m_textColor));
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void CColorButton::DrawFace(QPainter& painter, bool bPressed, bool bDisabled) {
  if (m_bFlat || m_bLink) return;
  const SystemColors c = ColorsOf(*this);
  const QRect r = rect();
  // An unchecked hot-track button without a gradient shows no frame until hovered, then a
  // one-pixel edge that reverses when pressed. A checked one falls through to the full frame, so
  // its state stays visible.
  if (m_bHotTrack && !m_bChecked && !m_bGradient) {
    if (!m_bHovering) return;
    painter.fillRect(r, c.face);
    if (bPressed)
      Draw3dRect(painter, r, c.shadow, c.highlight);
    else
      Draw3dRect(painter, r, c.highlight, c.shadow);
    if (m_bSplitArrow && m_bArrowPressed) DrawPressedArrowPart(painter);
    return;
  }
  (void)bDisabled;  // the frame looks the same; the content shows the state
  // A split button does not sink its whole frame on press; only the arrow part sinks, through
  // DrawPressedArrowPart.
  DrawPushFrame(painter, r, c, m_bChecked || (bPressed && !m_bSplitArrow));
  if (m_bGradient) {
    const bool bHover = m_bHotTrack && m_bHovering;
    // The inside of the frame: (left + 1, top + 1) to (right - 2, bottom - 2).
    FillBandedGradient(painter, QRect(1, 1, r.width() - 3, r.height() - 3),
                       bHover ? kHoverGradientTop : kGradientTop,
                       bHover ? kHoverGradientBottom : kGradientBottom, true);
  }
  if (m_bSplitArrow && m_bArrowPressed) DrawPressedArrowPart(painter);
}

void CColorButton::DrawPressedArrowPart(QPainter& painter) {
  // The arrow part covers the right 14 pixels and stops one pixel above the bottom.
  DrawPushFrame(painter, QRect(width() - 14, 0, 14, height() - 1), ColorsOf(*this), true);
}

int CColorButton::DrawBitmap(QPainter& painter, bool bPressed, bool bDisabled) {
  if (m_nBitmapId == 0) return 0;
  const QImage bitmap = LoadResourceBitmap(m_nBitmapId);
  if (bitmap.isNull()) return 0;
  const QPoint at = BitmapPosition(bitmap.size(), bPressed);
  const int x = at.x(), y = at.y();
  const SystemColors c = ColorsOf(*this);
  const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);
  // Disabled bitmaps are embossed: every non-white pixel is drawn in highlight at an offset of (1,
  // 1), then in shadow at (0, 0) on top. White counts as background.
  if (bDisabled) {
    painter.fillRect(x, y, source.width(), source.height(), c.face);
    for (const auto& [dx, color] : {std::pair{1, c.highlight}, std::pair{0, c.shadow}})
      for (int py = 0; py < source.height(); ++py)
        for (int px = 0; px < source.width(); ++px)
          if ((source.pixel(px, py) & 0xFFFFFF) != 0xFFFFFF)
            painter.fillRect(x + px + dx, y + py + dx, 1, 1, color);
  } else {
    QImage shown = source.convertToFormat(QImage::Format_ARGB32);
    // Pixels whose RGB equals the transparent colour, ignoring alpha, become fully transparent.
    const QRgb key = ToQColor(m_transparent).rgb() & 0xFFFFFF;
    for (int py = 0; py < shown.height(); ++py)
      for (int px = 0; px < shown.width(); ++px)
        if ((shown.pixel(px, py) & 0xFFFFFF) == key) shown.setPixel(px, py, 0);
    painter.drawImage(x, y, shown);
  }
  return x + bitmap.width();
}

int CColorButton::DrawMark(QPainter& painter, int x, bool bPressed, bool bDisabled) {
  const SystemColors c = ColorsOf(*this);
  // The mark follows a bitmap after a five-pixel gap; without a bitmap it starts at x.
  const int nLeft = x > 0 ? x + 5 : x;
  const QRect r(nLeft, (height() - kMarkSize) / 2, kMarkSize, kMarkSize);
  const QColor inside = (bPressed || bDisabled) ? c.face : c.window;
  const QColor markColor = bDisabled ? c.grayText : c.text;
  if (m_nStyle == 9) {
    painter.fillRect(r, inside);
    Draw3dRect(painter, r, c.shadow, c.highlight);
    Draw3dRect(painter, r.adjusted(1, 1, -1, -1), c.darkShadow, c.light);
    if (m_bChecked) {
      // A tick of three strokes, three pixels thick.
      const int x0 = r.left() + 3, y0 = r.top() + 5;
      // The tick is seven one-pixel columns, three pixels tall: columns 0 to 2 step down from y0,
      // and columns 3 to 6 climb from y0 + 1 up to y0 - 2.
      for (int i = 0; i < 7; ++i) {
        const int yy = i < 3 ? y0 + i : y0 + 4 - i;
        painter.fillRect(x0 + i, yy, 1, 3, markColor);
      }
    }
  } else {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(c.shadow);
    painter.setBrush(inside);
    painter.drawEllipse(r.adjusted(0, 0, -1, -1));
    if (m_bChecked) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(markColor);
      painter.drawEllipse(r.center() - QPoint(2, 2), 2, 2);
      painter.fillRect(r.center().x() - 1, r.center().y() - 1, 3, 3, markColor);
    }
    painter.restore();
  }
  // The text starts right after the mark.
  return r.right() + 1;
}

void CColorButton::DrawArrow(QPainter& painter, bool bPressed, bool bDisabled) {
  const SystemColors c = ColorsOf(*this);
  // The arrow moves down and right by one pixel while the button or its arrow part is pressed.
  const int nShift = (bPressed || m_bArrowPressed) ? 1 : 0;
  const int x = width() - 10 + nShift;
  const int y = height() - 8 + nShift;
  const QColor color = bDisabled ? c.grayText : c.text;
  // Rows of 5, 3 and 1 pixels: the line's end point is left out.
  for (int k = 0; k < 3; ++k) painter.fillRect(x + k, y + k, 5 - 2 * k, 1, color);
  if (m_bSplitArrow && !m_bArrowPressed) {
    // The separator: a sunken edge two pixels wide.
    const QRect r(width() - 15, 3, 2, height() - 6);
    Draw3dRect(painter, r, c.shadow, c.highlight);
  }
}

QPoint CColorButton::BitmapPosition(const QSize& size, bool bPressed) const {
  // The bitmap is centred horizontally only when there is neither text nor a mark; otherwise it
  // starts at x 5.
  QPoint at((!m_bTextShown && !IsMarkStyle()) ? (width() - size.width()) / 2 : 5,
            (height() - size.height()) / 2);
  if (bPressed && IsPlainLook()) at += QPoint(1, 1);
  return at;
}

// Repeats the x arithmetic of DrawBitmap and DrawMark without painting; a change to one must be
// made to the other.
int CColorButton::ContentRight(bool bPressed) const {
  int x = 0;
  if (m_nBitmapId != 0) {
    const QImage bitmap = LoadResourceBitmap(m_nBitmapId);
    if (!bitmap.isNull()) x = BitmapPosition(bitmap.size(), bPressed).x() + bitmap.width();
  }
  if (IsMarkStyle()) x = (x > 0 ? x + 5 : x) + kMarkSize;
  return x;
}

std::optional<CColorButton::TextLayout> CColorButton::LayOutText(int x, bool bPressed) const {
  if (!m_bTextShown) return std::nullopt;
  const QString label = text();
  // Centred text starts at x itself; left-aligned text starts five pixels after it.
  int nLeft = m_bTextCentered ? x : x + 5;
  int nRight = width();
  // Room is kept for the arrows: 6 pixels for a drop arrow and 12 for a split arrow.
  if (m_bDropArrow) nRight -= 6;
  if (m_bSplitArrow) nRight -= 12;
  if (nRight <= nLeft) return std::nullopt;
  TextLayout layout;
  layout.font = font();
  if (m_bLink) layout.font.setUnderline(true);
  const QFontMetrics metrics(layout.font);
  layout.rect = QRect(nLeft, 0, nRight - nLeft, height());
  layout.flags = Qt::AlignVCenter;
  layout.shown = label;
  if (m_bTextWrapped) {
    layout.flags |= Qt::TextWordWrap | Qt::AlignLeft;
  } else {
    layout.flags |= Qt::TextSingleLine | (m_bTextCentered ? Qt::AlignHCenter : Qt::AlignLeft);
    // Single-line text is cut with an ellipsis to fit; wrapped text is not.
    layout.shown = metrics.elidedText(label, Qt::ElideRight, layout.rect.width());
  }
  if (bPressed && IsPlainLook()) layout.rect.translate(1, 1);
  return layout;
}

QRect CColorButton::GetLabelRect() const {
  const bool bPressed = isDown();
  const std::optional<TextLayout> layout = LayOutText(ContentRight(bPressed), bPressed);
  // The result is an empty rectangle when the text is hidden, has no room or is empty.
  if (!layout || layout->shown.isEmpty()) return {};
  const QRect r =
      QFontMetrics(layout->font).boundingRect(layout->rect, layout->flags, layout->shown);
  // A disabled label is etched: drawn again a pixel lower and to the right.
  return isEnabled() ? r : r.united(r.translated(1, 1));
}

void CColorButton::DrawText(QPainter& painter, int x, bool bPressed, bool bDisabled) {
  const std::optional<TextLayout> layout = LayOutText(x, bPressed);
  if (!layout) return;
  painter.setFont(layout->font);
  const QRect& r = layout->rect;
  const SystemColors c = ColorsOf(*this);
  if (bDisabled) {
    painter.setPen(c.highlight);
    // Disabled text is etched in the same way as the bitmap: highlight at an offset of (1, 1),
    // then gray on top.
    painter.drawText(r.translated(1, 1), layout->flags, layout->shown);
    painter.setPen(c.grayText);
    painter.drawText(r, layout->flags, layout->shown);
    return;
  }
  painter.setPen(ToQColor(m_bLink ? kLinkColor : m_textColor));
  painter.drawText(r, layout->flags, layout->shown);
}

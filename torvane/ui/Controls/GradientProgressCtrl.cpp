/*
 * Paints a progress bar with a gradient fill and an optional percentage or position text, and
 * drives it through Win32-style progress messages. CProgressPainter keeps the range, the position,
 * the snake tail and the rotation, and paints through CColorGradient. Its Draw turns the position
 * into pixel extents, picks the gradient's direction from the style bits, and paints the
 * background, then the fill, then the text. CGradientProgressCtrl is the widget: it holds the
 * style word that ModifyStyle changes, answers messages and timers, and repaints after each
 * change.
 */
#include "GradientProgressCtrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

COLORREF SystemColor(QPalette::ColorRole role) {
  return FromQRgb(QApplication::palette().color(role).rgb());
}

bool IsFlag(char c) {
  // These are the printf flag characters accepted before a width.
  return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#';
}

}  // namespace

// The format is copied with "%%" turned into "%", and only the first conversion made of flags, up
// to three width digits and d or i becomes the number. For example, "%d%%" with 42 gives "42%",
// "%5i" gives "   42", and "%1234d" or a second "%d" is copied unchanged.
std::string FormatIntegerText(const std::string& format, int nValue) {
  std::string text;
  bool bUsed = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && IsFlag(format[j])) ++j;
    size_t nDigits = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && nDigits < 3) ++j, ++nDigits;
    // The conversion letter is rewritten as d, so i formats as d; a width of at most three digits
    // keeps the output within the buffer.
    if (!bUsed && j < format.size() && (format[j] == 'd' || format[j] == 'i')) {
      // A checked conversion: flags, a width below 1000 and d.
      const std::string spec = format.substr(i, j - i) + 'd';
      char buffer[1100];
      std::snprintf(buffer, sizeof buffer, spec.c_str(), nValue);
      text += buffer;
      bUsed = true;
      i = j;
      continue;
    }
    // Any "%" sequence not accepted above is written as a literal "%", and the characters after it
    // are copied as plain text by the next turns of the loop.
    text += '%';
  }
  return text;
}

// Colours are read from the application palette only once, here.
CProgressPainter::CProgressPainter()
    : m_bkColor(SystemColor(QPalette::Button)),
      m_barTextColor(SystemColor(QPalette::HighlightedText)),
      m_bkTextColor(SystemColor(QPalette::ButtonText)) {
  const COLORREF caption = SystemColor(QPalette::Highlight);
  // Two equal colours make a solid bar in the highlight colour until PBM_SETBARCOLOR or SetColors
  // changes it.
  SetColors({caption, caption});
}

void CProgressPainter::ChangePos(int nPos) {
  // An unchanged position, or one that CanChangePos refuses, triggers no OnPosChanged.
  if (nPos == m_nPos || !CanChangePos(nPos)) return;
  m_nPos = nPos;
  OnPosChanged(nPos);
}

void CProgressPainter::SetRange(int a, int b) {
  m_nLower = std::min(a, b);
  m_nUpper = std::max(a, b);
  // The bounds may be given in either order, and the position is pulled inside the new range: a
  // range of 100..0 with position 150 becomes 0..100 with position 100.
  ChangePos(std::clamp(m_nPos, m_nLower, m_nUpper));
}

int CProgressPainter::SetPos(int nPos) {
  const int nOld = m_nPos;
  // The old position is returned either way; a snake bar takes the value through SetSnakePos
  // instead.
  if (!SetSnakePos(nPos, false)) ChangePos(std::clamp(nPos, m_nLower, m_nUpper));
  return nOld;
}

int CProgressPainter::OffsetPos(int nDelta) {
  const int nOld = m_nPos;
  if (!SetSnakePos(nDelta, true)) ChangePos(std::clamp(m_nPos + nDelta, m_nLower, m_nUpper));
  return nOld;
}

int CProgressPainter::SetStep(int nStep) {
  const int nOld = m_nStep;
  m_nStep = nStep;
  return nOld;
}

bool CProgressPainter::SetSnakePos(int nValue, bool bRelative) {
  if ((GetStyle() & PBS_SNAKE) == 0) return false;
  int p = nValue;
  if (bRelative) {
    // While the head rests at the upper bound and the visible snake is shorter than its length,
    // the head lies past the end at tail + length; the absolute delta means negative steps also
    // move forward.
    const int nBase = m_nPos == m_nUpper && m_nPos - m_nSnakeTail < m_nSnakeLength
                          ? m_nSnakeTail + m_nSnakeLength
                          : m_nPos;
    p = std::abs(nValue) + nBase;
  }
  // Once the tail passes the upper bound too, the snake starts again from the lower end and
  // PBS_REVERSED is toggled. For example, with range 0..100, length 20, position 100 and tail 95,
  // a step of 10 gives base 115 and p 125, which wraps to 5 with tail 0.
  if (p > m_nUpper + m_nSnakeLength) {
    p -= m_nUpper + m_nSnakeLength - m_nLower;
    p = std::min(p, m_nUpper + m_nSnakeLength);
    const uint32_t nStyle = GetStyle();
    ModifyStyle(nStyle & PBS_REVERSED, ~nStyle & PBS_REVERSED);
  }
  // The tail trails the head by the snake length but never goes below the lower bound.
  m_nSnakeTail = std::max(p - m_nSnakeLength, m_nLower);
  ChangePos(std::clamp(p, m_nLower, m_nUpper));
  return true;
}

std::string CProgressPainter::GetDisplayText(const std::string& format, uint32_t nTextBits) const {
  double fValue = 0.0;
  std::string fmt = format;
  if (nTextBits & PBS_TEXT_PERCENT) {
    // Percent takes priority over position when both bits are set.
    if (m_nUpper == m_nLower) return {};  // no range, no percentage
    // For example, range 0..200 at position 50 gives 25.0; the cast below truncates it toward
    // zero.
    fValue = (m_nPos - m_nLower) * 100.0 / (m_nUpper - m_nLower);
    if (fmt.empty()) fmt = "%d%%";
  } else if (nTextBits & PBS_TEXT_POSITION) {
    fValue = m_nPos;
    if (fmt.empty()) fmt = "%d";
  } else {
    return {};
  }
  return FormatIntegerText(fmt, static_cast<int>(fValue));
}

// Maps pixels a..b along the bar into inner. A vertical bar counts from the bottom, or from the
// top when reversed; a horizontal bar counts from the left, or from the right when reversed.
QRect CProgressPainter::ExtentRect(const QRect& inner, uint32_t nStyle, int a, int b) const {
  const int left = inner.left(), top = inner.top();
  const int right = left + inner.width(), bottom = top + inner.height();
  const bool bReversed = (nStyle & PBS_REVERSED) != 0;
  int x0 = left, x1 = right, y0 = top, y1 = bottom;
  if (nStyle & PBS_VERTICAL) {
    if (bReversed) {
      y0 = top + a, y1 = top + b;
    } else {
      y0 = bottom - b, y1 = bottom - a;
    }
  } else if (bReversed) {
    x0 = right - b, x1 = right - a;
  } else {
    x0 = left + a, x1 = left + b;
  }
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

void CProgressPainter::Draw(QPainter& painter, const QRect& rect) {
  if (m_bkColor != CLR_NONE) painter.fillRect(rect, ToQColor(m_bkColor));
  const QRect inner = rect.adjusted(m_nMarginLeft, m_nMarginTop, -m_nMarginRight, -m_nMarginBottom);
  const uint32_t nStyle = GetStyle();
  const bool bVertical = (nStyle & PBS_VERTICAL) != 0;
  const int nLength = std::max(0, bVertical ? inner.height() : inner.width());
  // The range and its products are computed in long long, so an int-wide range times the length
  // still fits.
  const long long nRange = static_cast<long long>(m_nUpper) - m_nLower;
  int head = 0, tail = 0;
  // An empty range has nothing to fill.
  if (nRange > 0 && m_nLower <= m_nPos && m_nPos <= m_nUpper) {
    // For example, 200 pixels, range 0..100 and position 40 give head 80. A position outside the
    // range fills nothing, but the text is still drawn.
    head = static_cast<int>(nLength * (static_cast<long long>(m_nPos) - m_nLower) / nRange);
    if (nStyle & PBS_SNAKE)
      tail = static_cast<int>(nLength * (static_cast<long long>(m_nSnakeTail) - m_nLower) / nRange);
    tail = std::clamp(tail, 0, head);
    const bool bReversed = (nStyle & PBS_REVERSED) != 0;
    // The gradient starts where the fill starts.
    SetDirection(bVertical ? (bReversed ? kFromTop : kFromBottom)
                           : (bReversed ? kFromRight : kFromLeft));
    const bool bStretch = (nStyle & PBS_STRETCH_GRADIENT) != 0;
    // With PBS_STRETCH_GRADIENT the whole gradient spans only the filled part; otherwise it spans
    // the whole bar, and the fill shows the slice under it.
    const int a = bStretch ? tail : 0, b = bStretch ? head : nLength;
    // Rotation is kept in range units and is turned into pixels of the gradient's extent: an
    // extent of 200, a range of 100 and a rotation of 25 give an offset of 50.
    const int nOffset = static_cast<int>((b - a) * static_cast<long long>(m_nRotation) / nRange);
    if (head > tail)
      CColorGradient::Draw(painter, ExtentRect(inner, nStyle, a, b), tail - a, head - a, nOffset);
  }
  DrawText(painter, inner, nStyle, tail, head);
}

void CProgressPainter::DrawText(QPainter& painter, const QRect& inner, uint32_t nStyle, int tail,
                                int head) {
  const uint32_t nTextBits = nStyle & (PBS_TEXT_PERCENT | PBS_TEXT_POSITION);
  if (nTextBits == 0) return;
  const QString text = QString::fromStdString(GetDisplayText(m_strTextFormat, nTextBits));
  if (text.isEmpty()) return;
  // save and restore keep the font and the clip from leaking to the caller.
  painter.save();
  if (m_font) painter.setFont(*m_font);
  const QFontMetrics metrics(painter.font());
  const int w = metrics.horizontalAdvance(text), h = metrics.height();
  const bool bVertical = (nStyle & PBS_VERTICAL) != 0;
  const int nLength = bVertical ? inner.height() : inner.width();
  const QRect filled = ExtentRect(inner, nStyle, tail, head);
  const bool bInside = (nStyle & PBS_TEXT_INSIDE) != 0;
  const QRect area = bInside ? filled : inner;
  // The text is centred unless exactly one of left/right or one of top/bottom is set; setting both
  // of a pair keeps it centred.
  int x = area.left() + (area.width() - w) / 2;
  int y = area.top() + (area.height() - h) / 2;
  const uint32_t nHorizontal = nStyle & (PBS_TEXT_LEFT | PBS_TEXT_RIGHT);
  if (nHorizontal == PBS_TEXT_LEFT) x = area.left();
  if (nHorizontal == PBS_TEXT_RIGHT) x = area.left() + area.width() - w;
  const uint32_t nVertical = nStyle & (PBS_TEXT_TOP | PBS_TEXT_BOTTOM);
  if (nVertical == PBS_TEXT_TOP) y = area.top();
  if (nVertical == PBS_TEXT_BOTTOM) y = area.top() + area.height() - h;
  const QRect box(x, y, w, h);
  auto drawClipped = [&](const QRect& clip, COLORREF color) {
    if (clip.isEmpty()) return;
    painter.setClipRect(clip);
    painter.setPen(ToQColor(color));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  };
  // Outside the fill, the text is drawn over the whole bar in the background text colour, then
  // again clipped to the fill in the bar text colour, so the letters change colour where the fill
  // ends.
  if (!bInside) {
    drawClipped(ExtentRect(inner, nStyle, 0, nLength), m_bkTextColor);
    if (m_barTextColor != m_bkTextColor) drawClipped(filled, m_barTextColor);
  } else if ((bVertical ? h : w) <= head - tail) {
    drawClipped(filled, m_barTextColor);
  }
  painter.restore();
}

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent) : QWidget(parent) {
  // Qt does not erase the widget before paintEvent; Draw fills the background itself unless it is
  // CLR_NONE.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGradientProgressCtrl::ModifyStyle(uint32_t nRemove, uint32_t nAdd) {
  // Bits are removed first, so a bit in both masks ends up set.
  m_nWindowStyle = (m_nWindowStyle & ~nRemove) | nAdd;
  update();
}

intptr_t CGradientProgressCtrl::Message(unsigned nMessage, uintptr_t wParam, intptr_t lParam) {
  // The previous range is packed into 16-bit words, with the upper bound in the high word and the
  // lower bound in the low word.
  const auto packedRange = [this] {
    return static_cast<intptr_t>((static_cast<uint32_t>(GetUpper()) << 16) |
                                 (static_cast<uint32_t>(GetLower()) & 0xFFFF));
  };
  intptr_t result = 0;
  switch (nMessage) {
    case PBM_SETRANGE:
      result = packedRange();
      // For example, lParam 0x00640000 sets the range 0..100.
      SetRange(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
      break;
    case PBM_SETRANGE32:
      result = packedRange();
      SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case PBM_GETRANGE:
      if (auto* pRange = reinterpret_cast<PBRANGE*>(lParam)) *pRange = {GetLower(), GetUpper()};
      // Returns the lower bound when wParam is non-zero and the upper bound otherwise.
      return wParam ? GetLower() : GetUpper();
    case PBM_SETPOS:
      result = SetPos(static_cast<int>(wParam));
      break;
    case PBM_DELTAPOS:
      result = OffsetPos(static_cast<int>(wParam));
      break;
    case PBM_SETSTEP:
      result = SetStep(static_cast<int>(wParam));
      break;
    case PBM_STEPIT:
      result = StepIt();
      break;
    case PBM_GETPOS:
      return GetPos();
    case PBM_SETBARCOLOR:
      // wParam 0 gives a solid bar of lParam; otherwise the bar is a gradient from lParam to
      // wParam.
      if (wParam == 0)
        SetColors({static_cast<COLORREF>(lParam), static_cast<COLORREF>(lParam)});
      else
        SetColors({static_cast<COLORREF>(lParam), static_cast<COLORREF>(wParam)});
      update();
      return static_cast<intptr_t>(CLR_DEFAULT);
    case PBM_SETBKCOLOR:
      m_bkColor = static_cast<COLORREF>(lParam);
      update();
      return static_cast<intptr_t>(CLR_DEFAULT);
    case WM_SETTEXT:
      m_strTextFormat = lParam ? reinterpret_cast<const char*>(lParam) : "";
      update();
      return 1;
    case WM_GETTEXT: {
      // The format itself, not the text it gives.
      auto* pBuffer = reinterpret_cast<char*>(lParam);
      // Copies at most wParam - 1 characters plus a terminator and returns the count copied.
      if (!pBuffer || wParam == 0) return 0;
      const size_t n = std::min<size_t>(m_strTextFormat.size(), wParam - 1);
      std::memcpy(pBuffer, m_strTextFormat.data(), n);
      pBuffer[n] = '\0';
      return static_cast<intptr_t>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<intptr_t>(m_strTextFormat.size());
    // Unknown messages return 0 without a repaint.
    default:
      return 0;
  }
  // Cases that break out of the switch repaint here and return the previous value.
  update();
  return result;
}

void CGradientProgressCtrl::SetTextFormat(const std::string& format, uint32_t nBits) {
  const uint32_t nTextBits = PBS_TEXT_PERCENT | PBS_TEXT_POSITION;
  // An empty format or no text bit turns the text off; otherwise the given text bits replace the
  // old ones.
  if (!format.empty() && nBits != 0) {
    ModifyStyle(nTextBits, nBits & nTextBits);
    m_strTextFormat = format;
  } else {
    ModifyStyle(nTextBits, 0);
    m_strTextFormat.clear();
  }
}

void CGradientProgressCtrl::SetTooltipFormat(const std::string& format, uint32_t nBits) {
  m_strTooltipFormat = format;
  m_nTooltipBits = nBits & (PBS_TEXT_PERCENT | PBS_TEXT_POSITION);
  // The tooltip is on only when there is both a format and a text bit.
  m_bTooltipActive = !format.empty() && m_nTooltipBits != 0;
  if (m_bTooltipActive)
    UpdateTooltip(GetPos());
  else
    setToolTip(QString());
}

void CGradientProgressCtrl::UpdateTooltip(int nPos) {
  if (!m_bTooltipActive) return;
  (void)nPos;  // the position is already the bar's
  const std::string text = GetDisplayText(m_strTooltipFormat, m_nTooltipBits);
  // An empty text, such as a percentage over an empty range, leaves the previous tooltip in place.
  if (!text.empty()) setToolTip(QString::fromStdString(text));
}

void CGradientProgressCtrl::SetTextFont(const QFont& font) {
  m_font = font;
  update();
}

void CGradientProgressCtrl::OnTimer(int nId) {
  if (nId == kStepTimer) {
    StepIt();
    update();
  } else if (nId == kRotateTimer) {
    // An empty range has no length to turn over.
    const int nRange = GetUpper() - GetLower();
    if (nRange != 0) {
      // For example, range 100, rotation 90 and speed 15 give a rotation of 5.
      m_nRotation = (m_nRotation + m_nRotationSpeed) % nRange;
      update();
    }
  }
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter, rect());
}

/*
 * Splits a gradient of key colours into solid runs of one colour and a pixel width, and paints
 * them. SetColors stores the colours with an equal percent share for each neighbouring pair.
 * GetSegments walks the pairs and asks InterpolateSegments for each pair's runs, clipped to the
 * wanted stretch. GetRotatedSegments moves the trailing runs to the front. Draw turns each run
 * into a rectangle through Piece, following the direction, and paints one plain fill when the
 * display depth is below 8 bits.
 */
#include "ColorGradient.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

CColorGradient::CColorGradient() {
  // Without a primary screen the depth stays at 32, so Draw paints the full gradient.
  if (const QScreen* pScreen = QGuiApplication::primaryScreen()) m_nDisplayDepth = pScreen->depth();
}

void CColorGradient::SetColors(std::initializer_list<COLORREF> colors) {
  SetColors(std::vector<COLORREF>(colors));
}

void CColorGradient::SetColors(const std::vector<COLORREF>& colors) {
  if (colors.size() < 2) throw std::invalid_argument("a gradient needs two colours");
  m_colors = colors;
  // Three colours give two pairs of 50.0 percent each; GetSegments sums these shares to place each
  // pair's end.
  m_shares.assign(colors.size() - 1, 100.0 / static_cast<double>(colors.size() - 1));
}

void CColorGradient::InterpolateSegments(GradientSegments& out, COLORREF a, COLORREF b, int nLength,
                                         int from, int to, uint32_t nMaxSteps) const {
  // There is one step per unit of the largest channel difference, capped by nMaxSteps and by the
  // length so that no step is narrower than a pixel; a zero difference or a zero length still
  // gives one step.
  uint32_t n = static_cast<uint32_t>(
      std::max({std::abs(ChartRed(b) - ChartRed(a)), std::abs(ChartGreen(b) - ChartGreen(a)),
                std::abs(ChartBlue(b) - ChartBlue(a))}));
  if (nMaxSteps <= n) n = nMaxSteps;
  if (nLength >= 0 && static_cast<uint32_t>(nLength) < n) n = static_cast<uint32_t>(nLength);
  if (n == 0) n = 1;
  // For example, 100 pixels from red 0 to red 200 give n = 100 and fStep 1.0, and step 50 is one
  // pixel of red 0 + 50 x 200 / 100 = 100; the last step always ends at nLength, so rounding in
  // fStep loses no pixel.
  const float fStep = static_cast<float>(nLength) / static_cast<float>(n);
  for (uint32_t k = 0; k < n; ++k) {
    int start = static_cast<int>(static_cast<float>(k) * fStep);
    int end = k + 1 == n ? nLength : static_cast<int>(static_cast<float>(k + 1) * fStep);
    // Steps before from are skipped, the steps straddling from or to are trimmed, and the loop
    // stops at the first step that reaches to; a step trimmed to nothing adds no run.
    if (end <= from) continue;
    start = std::max(start, from);
    end = std::min(end, to);
    const int nk = static_cast<int>(k), nn = static_cast<int>(n);
    const COLORREF color = ChartRGB(ChartRed(a) + nk * (ChartRed(b) - ChartRed(a)) / nn,
                                    ChartGreen(a) + nk * (ChartGreen(b) - ChartGreen(a)) / nn,
                                    ChartBlue(a) + nk * (ChartBlue(b) - ChartBlue(a)) / nn);
    if (end > start) out.push_back({color, end - start});
    if (end >= to) break;
  }
}

void CColorGradient::GetSegments(GradientSegments& out, int nLength, int from, int to,
                                 uint32_t nMaxSteps) const {
  if (to == -1) to = nLength;
  if (m_colors.empty()) return;
  if (m_colors.size() == 1) {
    out.push_back({m_colors[0], to - from});
    return;
  }
  const size_t m = m_colors.size() - 1;
  // Each pair gets an equal part of the step limit.
  const uint32_t nPairSteps = nMaxSteps / static_cast<uint32_t>(m);
  double s = 0.0;
  int start = 0;
  for (size_t i = 0; i < m; ++i) {
    s += m_shares[i];
    // The last pair ends exactly at nLength, so rounding of the shares leaves no gap; with 200
    // pixels and two pairs the ends are 100 and 200, and from = 150 skips the first pair and asks
    // the second for its pixels 50..100.
    const int end = i + 1 == m ? nLength : static_cast<int>(nLength * s * 0.01);
    if (end >= from) {
      const int len = end - start;
      InterpolateSegments(out, m_colors[i], m_colors[i + 1], len, std::clamp(from - start, 0, len),
                          std::clamp(to - start, 0, len), nPairSteps);
      if (end >= to) return;
    }
    start = end;
  }
}

void CColorGradient::GetRotatedSegments(GradientSegments& out, int nOffset, int nLength, int from,
                                        int to, uint32_t nMaxSteps) const {
  if (nLength > 0) {
    while (nOffset < 0) nOffset += nLength;
    nOffset %= nLength;
  }
  if (nOffset == 0 || nLength <= 0 || m_colors.size() < 2) {
    GetSegments(out, nLength, from, to, nMaxSteps);
    return;
  }
  if (to == -1) to = nLength;
  GradientSegments whole;
  GetSegments(whole, nLength, 0, nLength, nMaxSteps);
  // A single run has nothing to rotate, so the whole stretch is one fill of the first colour.
  if (whole.size() < 2) {
    out.push_back({m_colors[0], to - from});
    return;
  }
  // The last nOffset pixels go to the front.
  GradientSegments tail;
  // For example, runs A40 and B60 with an offset of 70: B60 moves whole, then A is split into A10
  // in front and A30 left behind, giving A10, B60, A30.
  int nLeft = nOffset;
  while (nLeft > 0 && !whole.empty()) {
    GradientSegment& last = whole.back();
    if (last.m_nWidth <= nLeft) {
      nLeft -= last.m_nWidth;
      tail.insert(tail.begin(), last);
      whole.pop_back();
    } else {
      last.m_nWidth -= nLeft;
      tail.insert(tail.begin(), {last.m_color, nLeft});
      nLeft = 0;
    }
  }
  tail.insert(tail.end(), whole.begin(), whole.end());
  // The rotated runs are clipped to from..to by their positions counted from the gradient's start.
  int p = 0;
  for (const GradientSegment& segment : tail) {
    const int a = std::max(p, from), b = std::min(p + segment.m_nWidth, to);
    if (b > a) out.push_back({segment.m_color, b - a});
    p += segment.m_nWidth;
    if (p >= to) break;
  }
}

QRect CColorGradient::Piece(const QRect& rect, int nLength, int p, int q) const {
  // Exclusive right and bottom edges, as the gradient counts pixels.
  const int left = rect.left(), top = rect.top();
  const int right = left + rect.width(), bottom = top + rect.height();
  switch (m_nDirection) {
    case kFromRight:
      // Pixels are counted from the right end: with left 10 and nLength 100, pixels 0..20 cover x
      // 90 to 109.
      return QRect(QPoint(left + nLength - q, top), QPoint(left + nLength - p - 1, bottom - 1));
    case kFromTop:
      return QRect(QPoint(left, top + p), QPoint(right - 1, top + q - 1));
    case kFromBottom:
      return QRect(QPoint(left, bottom - q), QPoint(right - 1, bottom - p - 1));
    // kFromLeft and any unknown direction lay the pixels from the left edge.
    default:
      return QRect(QPoint(left + p, top), QPoint(left + q - 1, bottom - 1));
  }
}

void CColorGradient::Draw(QPainter& painter, const QRect& rect, int from, int to, int nOffset) {
  const bool bVertical = m_nDirection == kFromTop || m_nDirection == kFromBottom;
  const int nLength = bVertical ? rect.height() : rect.width();
  if (to == -1) to = nLength;
  if (m_colors.empty()) return;
  if (m_nDisplayDepth < 8) {
    painter.fillRect(Piece(rect, nLength, from, to), ToQColor(m_colors[0]));
    return;
  }
  GradientSegments segments;
  GetRotatedSegments(segments, nOffset, nLength, from, to, kUnlimitedSteps);
  // Runs from the segment methods begin at from, so p starts there.
  int p = from;
  for (const GradientSegment& segment : segments) {
    if (segment.m_nWidth > 0)
      painter.fillRect(Piece(rect, nLength, p, p + segment.m_nWidth), ToQColor(segment.m_color));
    p += segment.m_nWidth;
  }
}

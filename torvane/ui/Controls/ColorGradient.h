// A multi-colour gradient built from key colours and painted as solid
// segments (a colour and a width in pixels), so that any stretch of it can be
// painted alone and it can be rotated for animated bars. The gradient
// progress bar paints its filled part with it.
#pragma once

#include <QRect>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Chart/ChartMemDC.h"

class QPainter;

struct GradientSegment {
  COLORREF m_color = 0;
  int m_nWidth = 0;
  bool operator==(const GradientSegment&) const = default;
};
using GradientSegments = std::vector<GradientSegment>;

class CColorGradient {
 public:
  // No limit on the number of colour steps.
  static constexpr uint32_t kUnlimitedSteps = 0xFFFFFFFF;

  enum Direction : int { kFromLeft = 0, kFromRight = 1, kFromTop = 2, kFromBottom = 3 };

  CColorGradient();
  virtual ~CColorGradient() = default;

  // At least two colours (std::invalid_argument otherwise); each pair of
  // neighbours takes an equal share of the length.
  void SetColors(std::initializer_list<COLORREF> colors);
  void SetColors(const std::vector<COLORREF>& colors);
  const std::vector<COLORREF>& GetColors() const { return m_colors; }

  void SetDirection(int nDirection) { m_nDirection = nDirection; }
  int GetDirection() const { return m_nDirection; }

  // The colour depth Draw assumes; below 8 bits the gradient is painted in
  // its first colour alone. Taken from the primary screen at construction.
  void SetDisplayDepth(int nBits) { m_nDisplayDepth = nBits; }

  // Pixels from..to of the gradient over rect (to = -1: its whole length),
  // rotated by nOffset pixels.
  virtual void Draw(QPainter& painter, const QRect& rect, int from, int to, int nOffset);
  // Appends the segments of pixels from..to of a gradient nLength long,
  // rotated by nOffset (the last nOffset pixels moved to the front).
  virtual void GetRotatedSegments(GradientSegments& out, int nOffset, int nLength, int from, int to,
                                  uint32_t nMaxSteps) const;
  // The same without rotation (to = -1: nLength).
  virtual void GetSegments(GradientSegments& out, int nLength, int from, int to,
                           uint32_t nMaxSteps) const;
  // The segments of pixels from..to of a two-colour gradient.
  virtual void InterpolateSegments(GradientSegments& out, COLORREF a, COLORREF b, int nLength,
                                   int from, int to, uint32_t nMaxSteps) const;

 private:
  // The piece of rect that pixels p..q of a gradient of nLength cover.
  QRect Piece(const QRect& rect, int nLength, int p, int q) const;

  std::vector<COLORREF> m_colors;
  std::vector<double> m_shares;  // percent of the length per pair
  int m_nDirection = kFromLeft;
  int m_nDisplayDepth = 32;
};

/*
 * Maps chart data onto pixels and draws the axes of one plot. SetRange shifts each axis so its
 * values start at a convenient origin and records the shift, and callers also set tick steps, flag
 * words and formats. DrawAxes then shrinks the given box to make room for the labels and fits the
 * label steps in FitLabels. After that it draws labels, box walls, grid and ticks in that order,
 * through the shared m_pDC and m_rect. Each walk along an axis goes through ForEachStep, which
 * caps the number of steps, and each pixel goes through XToPixel or YToPixel, which clamp it.
 * Labels subtract the shift again, so they show the caller's values.
 */
#include "Chart/ChartAxisSet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

#include "Misc/NumParse.h"

namespace {

// The machine epsilon of double. SetRange scales it by the value's magnitude.
constexpr double kEpsilon = 2.220446049250313e-16;
// No axis is stepped more often than this; a step too small for its range
// (or none at all) leaves only the first value.
constexpr int kMaxSteps = 10000;
// Pixel positions stay well inside what the painter can take.
constexpr double kPixelLimit = 1 << 24;

// Calls f(v) for v = from, from + step, ... while v <= to.
template <typename F>
void ForEachStep(double from, double to, double step, F f) {
  // An infinite or NaN bound visits nothing. A step that is zero, negative, NaN or infinite, or a
  // range needing more than kMaxSteps steps, visits only from (when from <= to). For example,
  // 0..100000 with step 1 asks for 100000 steps and yields just 0.
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  if (!(step > 0.0) || !std::isfinite(step) || (to - from) / step > kMaxSteps) {
    if (from <= to) f(from);
    return;
  }
  for (double v = from; v <= to; v += step) f(v);
}

// NaN and infinities go to the caller's fallback. Finite values are clamped to plus or minus 2^24
// before the int cast, so the cast stays in range.
int ClampedPixel(double v, int fallback) {
  if (!std::isfinite(v)) return fallback;
  return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// Accepts exactly one floating-point conversion (f F e E g G a A) after optional flags, width and
// precision, and treats "%%" as literal text. "%.2f" and "x=%8.3e%%" pass; "%d", "%f %f" and "abc"
// fail. FormatNumber is only ever given a format that passes here, or the "%f" fallback.
bool IsNumberFormat(const std::string& format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    }
    if (i >= format.size() || !std::strchr("fFeEgGaA", format[i])) return false;
    ++conversions;
  }
  return conversions == 1;
}

QString ClockText(double seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // When localtime_r cannot convert the time, the label is empty.
  if (!localtime_r(&t, &local)) return QString();
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return QString::fromLatin1(buf, static_cast<qsizetype>(n));
}

}  // namespace

// Finds s, the power of ten at or below the value, then the bracket k*s..(k+1)*s that holds it. 37
// gives s=10 and the bracket 30..40, so 30 rounding down or 40 rounding up. 0.042 gives 0.04 or
// 0.05. A negative value is mirrored with the direction flipped, so -37 rounded down is -40. If
// rounding error in s leaves no bracket, the value comes back unchanged.
double RoundToNiceValue(double value, bool roundDown) {
  if (value == 0.0 || !std::isfinite(value)) return value;
  if (value < 0.0) return -RoundToNiceValue(-value, !roundDown);
  double s = 1.0;
  if (value >= 1.0) {
    while (value > 10.0 * s) s *= 10.0;
  } else {
    while (s > value) s *= 0.1;
  }
  for (int k = 1; k <= 9; ++k) {
    const double low = k * s;
    const double high = (k + 1) * s;
    if (low <= value && value <= high) return roundDown ? low : high;
  }
  return value;
}

CChartAxisSet::CChartAxisSet() {
  m_xFlags = 0x000000B9;
}

// Each tag bit present stores the whole word, tag bits included, so a word carrying two tags sets
// both. Clock mode replaces the X format with a time format that IsNumberFormat rejects.
void CChartAxisSet::SetFlags(uint32_t flags) {
  if (flags & CHART_X_AXIS) m_xFlags = flags;
  if (flags & CHART_Y_AXIS) m_yFlags = flags;
  if (flags & CHART_MODE_FLAGS) m_modeFlags = flags;
  if (IsClockMode()) m_xLabelFormat = "%H:%M:%S";
}

uint32_t CChartAxisSet::GetFlags(uint32_t tag) const {
  if (tag == CHART_X_AXIS) return m_xFlags;
  if (tag == CHART_Y_AXIS) return m_yFlags;
  if (tag == CHART_MODE_FLAGS) return m_modeFlags;
  return 0;
}

// A refused format, or a tag other than exactly X or Y, leaves both formats as they were.
void CChartAxisSet::SetLabelFormat(uint32_t tag, const QString& format) {
  const std::string text = format.toStdString();
  if (!IsNumberFormat(text)) return;
  if (tag == CHART_X_AXIS) m_xLabelFormat = text;
  if (tag == CHART_Y_AXIS) m_yLabelFormat = text;
}

void CChartAxisSet::SetRange(uint32_t tag, double& minimum, double& maximum) {
  if (minimum == maximum) {
    // The epsilon is relative: added to a clock time or any value above 1 it
    // would vanish and leave a range without width to divide by.
    const double delta = kEpsilon * std::max(1.0, std::fabs(minimum));
    minimum -= delta;
    maximum += delta;
  }
  if (tag == CHART_X_AXIS) {
    // X is shifted only when it starts below zero: -5..20 becomes 0..25 with shift 5, while 3..20
    // keeps shift 0.
    m_xShift = minimum < 0.0 ? -minimum : 0.0;
    minimum += m_xShift;
    maximum += m_xShift;
    m_xMin = minimum;
    m_xMax = maximum;
  } else if (tag == CHART_Y_AXIS) {
    m_prevYMin = m_yMin;
    m_prevYMax = m_yMax;
    // Y always starts at 0: 30..70 becomes 0..40 with shift -30.
    m_yShift = -minimum;
    maximum -= minimum;
    minimum = 0.0;
    m_yMin = minimum;
    m_yMax = maximum;
  }
}

void CChartAxisSet::SetTickSteps(uint32_t tag, double minor, double major) {
  if (tag == CHART_X_AXIS) {
    m_xMinorStep = minor;
    m_xMajorStep = major;
  } else if (tag == CHART_Y_AXIS) {
    m_yMinorStep = minor;
    m_yMajorStep = major;
  }
}

void CChartAxisSet::SetPenColor(COLORREF color) {
  m_penColor = color;
}

double CChartAxisSet::DepthX() const {
  // atan(1) is pi/4, so this converts degrees to radians. Depth 30 at 30 degrees gives
  // 30*sin(30°), which is 15 pixels.
  return m_depth * std::sin(std::atan(1.0) * m_angleX / 45.0);
}
double CChartAxisSet::DepthY() const {
  return m_depth * std::sin(std::atan(1.0) * m_angleY / 45.0);
}

int CChartAxisSet::XToPixel(double x) const {
  // The depth comes off the usable width so the back face fits. With a 415 px rect, depth 15 and
  // range 0..100, x=50 maps to left+200.
  const double s = (m_rect.Width() - DepthX()) / (m_xMax - m_xMin);
  const double v = std::trunc((x - m_xMin) * s);
  return ClampedPixel(v, 0) + m_rect.left;
}

int CChartAxisSet::YToPixel(double y) const {
  // The divisor is negative, so larger values move up from the bottom edge. A non-finite result
  // falls back to bottom.
  const double s = (m_rect.Height() - DepthY()) / (m_yMin - m_yMax);
  return ClampedPixel(std::trunc((y - m_yMin) * s + m_rect.bottom), m_rect.bottom);
}

QString CChartAxisSet::XLabel(double x) const {
  // Clock-mode X values are seconds. Removing the shift restores the time, which is printed as
  // local hours, minutes and seconds.
  if (IsClockMode()) return ClockText(std::floor(x - m_xShift));
  // The clock format stays after a rolling chart type; it prints no number.
  const char* format = IsNumberFormat(m_xLabelFormat) ? m_xLabelFormat.c_str() : "%f";
  return QString::fromStdString(FormatNumber(format, x - m_xShift));
}

QString CChartAxisSet::YLabel(double y) const {
  return QString::fromStdString(FormatNumber(m_yLabelFormat.c_str(), y - m_yShift));
}

int CChartAxisSet::ClockLabelStep() const {
  // Rounds the step up to a multiple of 5 seconds, at least 5 and at most 1e9. A step of 7 gives
  // 10; 0 or NaN gives 5.
  double l = std::ceil(m_xLabelStep / 5.0) * 5.0;
  if (!(l >= 5.0) || !std::isfinite(l)) l = 5.0;
  return static_cast<int>(std::min(l, 1e9));
}

void CChartAxisSet::DrawAxes(CChartMemDC* dc, ChartRect* box) {
  m_pDC = dc;
  dc->SetPen(m_penColor);
  dc->SetFont(m_labelFont);
  if (box->IsEmpty()) return;
  m_rect = *box;
  dc->SetTextColor(m_penColor);
  // m_rect is already recorded, so the pixel mapping covers the whole box even when no axes are
  // drawn.
  if (!(m_modeFlags & kModeDrawAxes)) return;
  int xw = 0, xh = 0, yw = 0, yh = 0;
  FitLabels(*box, xw, xh, yw, yh);
  m_rect = *box;
  DrawLabels(*box, xw, xh, yw, yh);
  // The walls are filled before grid and ticks, so the fill cannot cover their lines.
  DrawBox(*box);
  DrawGrid(*box);
  DrawTicks(*box);
}

void CChartAxisSet::FitLabels(ChartRect& r, int& xw, int& xh, int& yw, int& yh) {
  const bool clock = IsClockMode();
  const bool xLabels = m_xFlags & kAxisLabels;
  const bool yLabels = m_yFlags & kAxisLabels;
  // The sizes of the labels count only where labels are shown or the grid
  // follows the label step.
  const bool xGridAtLabels = (m_xFlags & kAxisGridLabel) && !(m_xFlags & kAxisGridMinor);
  const bool yGridAtLabels = (m_yFlags & kAxisGridLabel) && !(m_yFlags & kAxisGridMinor);
  // Each walk keeps the widest label and the last label's height. The clock-mode X walk uses the
  // major step plus one.
  if (xLabels || yLabels || xGridAtLabels || yGridAtLabels) {
    ForEachStep(m_xMin, m_xMax, clock ? m_xMajorStep + 1.0 : m_xMajorStep, [&](double x) {
      const QSize size = m_pDC->MeasureText(XLabel(x));
      xw = std::max(xw, size.width());
      xh = size.height();
    });
    ForEachStep(m_yMin, m_yMax, m_yMajorStep, [&](double y) {
      const QSize size = m_pDC->MeasureText(YLabel(y));
      yw = std::max(yw, size.width());
      yh = size.height();
    });
  }
  // Y labels take their width plus one text height from their own side. Half an X label width
  // comes off the other side, so the end X label is not clipped.
  if (yLabels) {
    if (m_yFlags & kAxisLowSide) {
      r.left += yh + yw;
      r.right -= xw / 2;
    } else {
      r.right -= yh + yw;
      r.left += xw / 2;
    }
  } else if (xLabels) {
    r.left += xw / 2;
    r.right -= xw / 2;
  }
  // X labels take two text heights on their side. With Y labels shown, one height is also taken
  // from the opposite side.
  if (xLabels) {
    if (m_xFlags & kAxisLowSide) {
      r.bottom -= 2 * xh;
      if (yLabels) r.top += yh;
    } else {
      r.top += 2 * xh;
      if (yLabels) r.bottom -= yh;
    }
  } else if (!yLabels && (m_xFlags & (kAxisTicksIn | kAxisTicksOut))) {
    if (m_xFlags & kAxisLowSide) {
      r.bottom -= 10;
    } else {
      r.top += 10;
    }
  }
  // Stored now because the step fitting below converts values through XToPixel and YToPixel, which
  // read m_rect.
  m_rect = r;

  const double xSpan = m_xMax - m_xMin;
  // The step doubles until the labels fit side by side. With 40 px labels, span 100, step 5 and
  // 400 px, 20 labels need 800 px. The step becomes 10, and 10 labels need exactly 400 px, which
  // fits. Clock mode starts from one label per second.
  double step = clock ? 1.0 : m_xMajorStep;
  if (step > 0.0 && std::isfinite(step) && std::isfinite(xSpan)) {
    double n = std::trunc(clock ? xSpan : xSpan / step);
    const int length = XToPixel(m_xMax) - XToPixel(m_xMin);
    while (n > 0 && xw * n > length) {
      step *= 2.0;
      n = std::trunc(xSpan / step);
    }
  }
  m_xLabelStep = step;

  const double ySpan = m_yMax - m_yMin;
  step = m_yMajorStep;
  if (step > 0.0 && std::isfinite(step) && std::isfinite(ySpan)) {
    double n = std::trunc(ySpan / step);
    const int length = YToPixel(m_yMin) - YToPixel(m_yMax);
    // Each Y label needs one and a half text heights.
    while (n > 0 && 1.5 * yh * n > length) {
      step *= 2.0;
      n = std::trunc(ySpan / step);
    }
  }
  m_yLabelStep = step;
}

void CChartAxisSet::DrawLabels(const ChartRect& r, int, int xh, int yw, int yh) {
  const int px = static_cast<int>(std::trunc(DepthX()));
  const int py = static_cast<int>(std::trunc(DepthY()));
  if (m_xFlags & kAxisLabels) {
    const bool bottom = m_xFlags & kAxisLowSide;
    // Labels on top are raised above the box and shifted right by the depth, to line up with the
    // back edge of the 3-D box.
    const int top = bottom ? r.bottom + xh / 2 + 3 : static_cast<int>(r.top - 1.5 * xh - 3);
    const int shift = bottom ? 0 : px;
    bool first = true;
    int previousRight = 0;
    auto label = [&](double x) {
      const QString text = XLabel(x);
      const int w = m_pDC->MeasureText(text).width();
      const int left = XToPixel(x) + shift - w / 2;
      // A label starting within 10 px of the previous label's right edge is skipped, so labels do
      // not overlap.
      if (!first && left <= previousRight + 10) return;
      m_pDC->TextOut(left, top, text);
      previousRight = left + w;
      first = false;
    };
    if (IsClockMode()) {
      const int l = ClockLabelStep();
      const double firstSecond = std::ceil(m_xMin / l) * l;
      // Until the window is full, the exact start and end are labelled as well as the round
      // multiples between them.
      if (!m_windowFull) label(m_xMin);
      ForEachStep(firstSecond, m_xMax, l, label);
      if (!m_windowFull) label(m_xMax);
    } else {
      ForEachStep(m_xMin, m_xMax, m_xLabelStep, label);
    }
  }
  if (m_yFlags & kAxisLabels) {
    const bool left = m_yFlags & kAxisLowSide;
    const int columnLeft = left ? yh / 2 - 2 : r.right + yw / 2 - 3;
    const int lift = left ? 0 : py;
    ForEachStep(m_yMin, m_yMax, m_yLabelStep, [&](double y) {
      const QString text = YLabel(y);
      const QSize size = m_pDC->MeasureText(text);
      // Right-aligns each label in a column yw wide and centres it vertically on its value.
      m_pDC->TextOut(columnLeft + yw - size.width(), YToPixel(y) - lift - size.height() / 2, text);
    });
  }
}

void CChartAxisSet::DrawBox(const ChartRect& r) {
  CChartMemDC& dc = *m_pDC;
  const int px = static_cast<int>(std::trunc(DepthX()));
  const int py = static_cast<int>(std::trunc(DepthY()));
  // Any value other than 0x01000000 fills with its low 24 bits.
  const bool fill = m_fillColor != 0x01000000;
  auto wall = [&](const std::vector<QPoint>& quad, COLORREF color) {
    // The fill is drawn with no pen, the grid pen is restored, and then the outline is drawn, so
    // the edges stay visible.
    if (fill) {
      dc.SetNullPen();
      dc.SetBrush(color);
      dc.Polygon(quad);
      dc.SetNullBrush();
      dc.SetPen(m_penColor);
    }
    dc.Polyline(quad);
  };
  // The floor wall needs depth or a low-side X axis; otherwise only the top edge is drawn. The
  // floor is darkened once and the side wall twice.
  if (py >= 1 || (m_xFlags & kAxisLowSide)) {
    wall({{r.left, r.bottom},
          {r.right - px, r.bottom},
          {r.right, r.bottom - py},
          {r.left + px, r.bottom - py}},
         DarkenColor(m_fillColor));
  } else {
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
  }
  const bool sideWall = px >= 1 || (m_yFlags & kAxisLowSide);
  if (sideWall) {
    wall({{r.left, r.bottom},
          {r.left, r.top + py},
          {r.left + px, r.top},
          {r.left + px, r.bottom - py}},
         DarkenColor(DarkenColor(m_fillColor)));
  } else {
    dc.MoveTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
  }
  if (fill) {
    dc.SetNullPen();
    dc.SetBrush(m_fillColor & 0xFFFFFF);
    const QPoint topLeft = sideWall ? QPoint(r.left + px, r.top) : QPoint(r.left, r.top);
    dc.Polygon({topLeft, {r.right, r.top}, {r.right, r.bottom - py}, {r.left + px, r.bottom - py}});
    dc.SetNullBrush();
    dc.SetPen(m_penColor);
  }
}

void CChartAxisSet::DrawGrid(const ChartRect& r) {
  CChartMemDC& dc = *m_pDC;
  const int px = static_cast<int>(std::trunc(DepthX()));
  const int py = static_cast<int>(std::trunc(DepthY()));
  dc.SetPen(m_penColor);
  // Each vertical line runs down the back face, then diagonally to the front bottom edge.
  auto xLine = [&](double x) {
    const int p = XToPixel(x);
    dc.MoveTo(p + px, r.top);
    dc.LineTo(p + px, r.bottom - py);
    dc.LineTo(p, r.bottom);
  };
  auto finalXLine = [&] {
    const int p = XToPixel(m_xMax) + px;
    dc.MoveTo(p, r.top);
    dc.LineTo(p, r.bottom - py);
  };
  // In clock mode the X grid follows the label positions, and only when labels are shown.
  // Otherwise it uses the minor step if kAxisGridMinor is set and the label step if not.
  // finalXLine closes the back face at xMax.
  if (m_xFlags & (kAxisGridLabel | kAxisGridMinor)) {
    if (IsClockMode()) {
      if (m_xFlags & kAxisLabels) {
        const int l = ClockLabelStep();
        ForEachStep(std::ceil(m_xMin / l) * l, m_xMax, l, xLine);
        finalXLine();
      }
    } else {
      const double step = (m_xFlags & kAxisGridMinor) ? m_xMinorStep : m_xLabelStep;
      ForEachStep(m_xMin, m_xMax, step, xLine);
      finalXLine();
    }
  }
  if (m_yFlags & (kAxisGridLabel | kAxisGridMinor)) {
    auto yLine = [&](double y) {
      const int p = YToPixel(y);
      dc.MoveTo(r.right, p - py);
      dc.LineTo(r.left + px, p - py);
      dc.LineTo(r.left, p);
    };
    const double step = (m_yFlags & kAxisGridMinor) ? m_yMinorStep : m_yLabelStep;
    double last = m_yMin;
    bool any = false;
    ForEachStep(m_yMin, m_yMax, step, [&](double y) {
      yLine(y);
      last = y;
      any = true;
    });
    // -m_yShift is where the caller's zero lies in shifted units. The line is drawn only when that
    // point is strictly inside the range.
    if ((m_yFlags & kAxisZeroLine) && -m_yShift > m_yMin && -m_yShift < m_yMax) yLine(-m_yShift);
    // When the steps miss m_yMax (0..10 with step 3 ends at 9), a top line is added on the back
    // face.
    if (!any || last != m_yMax) {
      const int p = YToPixel(m_yMax) - py;
      dc.MoveTo(r.right, p);
      dc.LineTo(r.left + px, p);
    }
  }
}

void CChartAxisSet::DrawTicks(const ChartRect& r) {
  CChartMemDC& dc = *m_pDC;
  const int px = static_cast<int>(std::trunc(DepthX()));
  const int py = static_cast<int>(std::trunc(DepthY()));
  dc.SetPen(m_penColor);
  if (m_xFlags & (kAxisTicksIn | kAxisTicksOut)) {
    const bool bottom = m_xFlags & kAxisLowSide;
    const int axis = bottom ? r.bottom : r.top;
    // Ticks are 5 px long, and "out" points away from the plot.
    const int out = bottom ? 5 : -5;
    const int from = (m_xFlags & kAxisTicksOut) ? axis + out : axis;
    const int to = (m_xFlags & kAxisTicksIn) ? axis - out : axis;
    const int shift = bottom ? 0 : px;
    auto tick = [&](double x) {
      const int p = XToPixel(x) + shift;
      dc.MoveTo(p, from);
      dc.LineTo(p, to);
    };
    if (IsClockMode()) {
      // In clock mode there is one tick per second with kAxisTicksMinor and one every 5 seconds
      // without it, at whole multiples, plus a tick at xMax.
      const double step = (m_xFlags & kAxisTicksMinor) ? 1.0 : 5.0;
      ForEachStep(std::ceil(m_xMin / step) * step, m_xMax, step, tick);
      tick(m_xMax);
    } else if (m_xFlags & (kAxisTicksMinor | kAxisTicksMajor)) {
      ForEachStep(m_xMin, m_xMax, (m_xFlags & kAxisTicksMinor) ? m_xMinorStep : m_xMajorStep, tick);
    } else {
      tick(m_xMin);
    }
  }
  if (m_yFlags & (kAxisTicksIn | kAxisTicksOut)) {
    const bool left = m_yFlags & kAxisLowSide;
    const int axis = left ? r.left : r.right;
    const int out = left ? -5 : 5;
    const int from = (m_yFlags & kAxisTicksOut) ? axis + out : axis;
    const int to = (m_yFlags & kAxisTicksIn) ? axis - out : axis;
    const int lift = left ? 0 : py;
    // The end is pushed one pixel beyond to, in the direction of the tick.
    const int end = to + (to >= from ? 1 : -1);
    auto tick = [&](double y) {
      const int p = YToPixel(y) - lift;
      dc.MoveTo(from, p);
      dc.LineTo(end, p);
    };
    if (m_yFlags & (kAxisTicksMinor | kAxisTicksMajor)) {
      ForEachStep(m_yMin, m_yMax, (m_yFlags & kAxisTicksMinor) ? m_yMinorStep : m_yMajorStep, tick);
    } else {
      tick(m_yMin);
    }
  }
}

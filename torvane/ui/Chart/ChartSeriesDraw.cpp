// Drawing the series of a chart in the style of its mode, and giving every
// point the hit and tip regions of the last drawing.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Chart/ChartAxisSet.h"
#include "Chart/ChartSeries.h"

namespace {

// Points with an infinite or NaN coordinate are skipped by every drawing routine here and keep
// empty regions.
bool IsFinitePoint(const CChartPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// A QRect built from two corners includes both, so right and bottom are taken back by one to keep
// them exclusive: (10, 10, 15, 15) covers 5 by 5 pixels.
QRegion RectRegion(int left, int top, int right, int bottom) {
  return QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

}  // namespace

// Shared by every plot in the process. The area drawing draws full polygons while the counter is 2
// or more, sets it to 1 after a full mode-512 drawing, and raises it when it stretches the saved
// picture instead.
int& ChartAreaDrawCounter() {
  static int counter = 2;
  return counter;
}

// Turns degrees clockwise from 12 o'clock into a standard angle (90 - degrees) and subtracts the
// sine because screen y grows downward: in a 0,0,100,100 box, 90 degrees gives (100, 50), the 3
// o'clock point. Offsets are truncated toward zero.
QPoint PieSlicePoint(const ChartRect& box, double degrees) {
  const int cx = (box.left + box.right) / 2;
  const int cy = (box.top + box.bottom) / 2;
  const double a = (90.0 - degrees) * std::numbers::pi / 180.0;
  return QPoint(cx + static_cast<int>(std::trunc(std::cos(a) * box.Width() * 0.5)),
                cy - static_cast<int>(std::trunc(std::sin(a) * box.Height() * 0.5)));
}

int CChartSeriesList::PixelX(const CChartPoint& p, int indexInSeries) const {
  // Modes 1 and 513 place points by index, not by x: the third point sits at axis value 2 whatever
  // its x.
  if (m_mode == 1 || m_mode == 513) return m_pAxes->XToPixel(indexInSeries);
  return m_pAxes->XToPixel(p.x + m_xOffset);
}

int CChartSeriesList::PixelY(const CChartPoint& p) const {
  return m_pAxes->YToPixel(p.y + m_yOffset);
}

// Keeps dc and axes in members because the private routines and PixelX read them from there; the
// 3-D depth is truncated to whole pixels for the bars.
void CChartSeriesList::Draw(CChartMemDC* dc, CChartAxisSet* axes) {
  m_pDC = dc;
  m_pAxes = axes;
  const int dx = static_cast<int>(std::trunc(axes->DepthX()));
  const int dy = static_cast<int>(std::trunc(axes->DepthY()));
  // Unknown modes draw nothing.
  switch (m_mode) {
    case 1:
    case 256:
      DrawLines();
      break;
    case 2:
      DrawBars(dx, dy);
      break;
    case 3:
    case 4:
      DrawPoints();
      break;
    case 5:
      DrawPie();
      break;
    case 6:
      DrawPie3D();
      break;
    case 512:
    case 513:
      DrawAreas();
      break;
    default:
      break;
  }
  // Leaves the surface with no brush, so shapes drawn afterwards are not filled in the last series
  // colour.
  dc->SetNullBrush();
}

void CChartSeriesList::DrawLines() {
  std::vector<QPoint> line;
  for (const auto& series : m_series) {
    if (series->m_points.empty()) continue;
    m_pDC->SetPen(series->m_color);
    line.clear();
    for (size_t i = 0; i < series->m_points.size(); ++i) {
      CChartPoint& p = *series->m_points[i];
      // Regions are cleared first, so skipped points and points in mode 256 end up with none.
      p.hitRegion = QRegion();
      p.tipRegion = QRegion();
      if (!IsFinitePoint(p)) continue;
      // Non-finite points are left out, and the line joins their neighbours.
      const QPoint pixel(PixelX(p, static_cast<int>(i)), PixelY(p));
      line.push_back(pixel);
      if (m_mode == 1) {
        // Mode 1 gives each point a 10 by 10 box, covering pixels x - 5 to x + 4.
        p.hitRegion = RectRegion(pixel.x() - 5, pixel.y() - 5, pixel.x() + 5, pixel.y() + 5);
        p.tipRegion = p.hitRegion;
      }
    }
    m_pDC->Polyline(line);
  }
}

void CChartSeriesList::DrawBars(int dx, int dy) {
  const int n = GetSeriesCount();
  const int m = GetMaxPointCount();
  if (n == 0 || m == 0) return;
  const ChartRect& plot = m_pAxes->m_rect;
  // The divisions are done in integers first: a 400-pixel plot with 2 series of 5 points gives 400
  // / 2 / 5 = 40, then (40 + 1) * 0.5 = 20.5, truncated to 20. A width of 0 draws nothing.
  const int w = static_cast<int>(std::trunc((plot.Width() / n / m + 1) * 0.5));
  if (w == 0) return;
  const int x0 = m_pAxes->XToPixel(0);
  const int x1Step = m_pAxes->XToPixel(1) - x0;
  const double shift = m_pAxes->m_yShift;
  for (int j = 0; j < m; ++j) {
    // Each group is centred one step to the right of XToPixel(j), so point j falls in slot j + 1
    // of the range DrawInto sets; bars sit w + 1 apart, leaving a one-pixel gap.
    const int groupLeft = m_pAxes->XToPixel(j) + x1Step - static_cast<int>(std::trunc(n * w / 2.0));
    for (int i = 0; i < n; ++i) {
      CChartSeries& series = *m_series[i];
      if (static_cast<int>(series.m_points.size()) <= j) continue;
      CChartPoint& p = *series.m_points[j];
      p.hitRegion = QRegion();
      p.tipRegion = QRegion();
      if (!IsFinitePoint(p)) continue;
      // A single series takes each point's colour; several series take the series colour.
      const COLORREF c = n == 1 ? p.color : series.m_color;
      const int x1 = groupLeft + i * (w + 1);
      const int x2 = x1 + w;
      int a = m_pAxes->YToPixel(0.0 + shift);
      int b = m_pAxes->YToPixel(p.y + shift);
      // After the swap for a negative value, b is the baseline, and the top face is drawn there.
      if (p.y < 0) std::swap(a, b);
      // The front face is darkened once with a half-colour outline, the right side is darkened
      // twice and the top is in the full colour; the side and top are offset by dx to the right
      // and dy up.
      m_pDC->SetPen(HalveColor(c));
      m_pDC->SetBrush(DarkenColor(c));
      m_pDC->Polygon({{x1, a}, {x2, a}, {x2, b}, {x1, b}});
      m_pDC->SetBrush(DarkenColor(DarkenColor(c)));
      m_pDC->Polygon({{x2 + dx, a - dy}, {x2, a}, {x2, b}, {x2 + dx, b - dy}});
      m_pDC->SetBrush(c);
      m_pDC->Polygon({{x1 + dx, b - dy}, {x1, b}, {x2, b}, {x2 + dx, b - dy}});
      // The hit region is the outline of front, side and top together; the tip region is the front
      // face only.
      p.hitRegion = ChartPolygonRegion(
          {{x1, b}, {x1, a}, {x2, a}, {x2 + dx, a - dy}, {x2 + dx, b - dy}, {x1 + dx, b - dy}});
      if (a != b) {
        p.tipRegion = ChartPolygonRegion({{x1, a}, {x2, a}, {x2, b}, {x1, b}});
      } else {
        // A flat bar still gets a tip area one pixel high.
        for (int k = 1; k < 1000 && p.tipRegion.isEmpty(); ++k)
          p.tipRegion = ChartPolygonRegion({{x1, b}, {x2, a}, {x2, a - k}, {x1, b - k}});
      }
    }
  }
}

// Modes 3 and 4 draw each point as a 5 by 5 dot. Mode 4 also joins the dots, starting a fresh line
// at each series' first finite point.
void CChartSeriesList::DrawPoints() {
  for (const auto& series : m_series) {
    if (series->m_points.empty()) continue;
    m_pDC->SetPen(series->m_color);
    m_pDC->SetBrush(series->m_color);
    bool moved = false;
    for (size_t i = 0; i < series->m_points.size(); ++i) {
      CChartPoint& p = *series->m_points[i];
      p.hitRegion = QRegion();
      p.tipRegion = QRegion();
      if (!IsFinitePoint(p)) continue;
      const int x = PixelX(p, static_cast<int>(i));
      const int y = PixelY(p);
      if (m_mode == 4 && !moved) m_pDC->MoveTo(x, y);
      moved = true;
      m_pDC->Ellipse({x - 2, y - 2, x + 3, y + 3});
      // LineTo after the dot moves the current position on, so the next point is joined to this
      // one; for the first point it is a zero-length line.
      if (m_mode == 4) m_pDC->LineTo(x, y);
      // The hit and tip box is the dot's own 5 by 5 box.
      p.hitRegion = RectRegion(x - 2, y - 2, x + 3, y + 3);
      p.tipRegion = p.hitRegion;
    }
  }
}

void CChartSeriesList::DrawIcons(CChartMemDC* dc, CChartAxisSet* axes) {
  m_pDC = dc;
  m_pAxes = axes;
  // While a mode-512 chart scrolls, only the icons of the last two points are drawn; older icons
  // are already in the shifted picture.
  const bool scrolling = m_mode == 512 && m_pMayScroll && *m_pMayScroll;
  for (const auto& series : m_series) {
    const size_t count = series->m_points.size();
    const size_t first = scrolling && count > 2 ? count - 2 : 0;
    for (size_t i = first; i < count; ++i) {
      const CChartPoint& p = *series->m_points[i];
      if (p.icon.isNull() || !IsFinitePoint(p)) continue;
      // Rolling modes place icons by x value; every other mode places them by index i.
      const int x = (m_mode == 256 || m_mode == 512) ? axes->XToPixel(p.x + m_xOffset)
                                                     : axes->XToPixel(static_cast<double>(i));
      dc->DrawIcon(x, PixelY(p), p.icon);
    }
  }
}

// The area styles: each series as a filled area down to the bottom of the Y
// range, by x value with the rolling time chart (which may scroll the last
// picture of the data area instead of drawing it again) or by point index.
#include <cmath>

#include "Chart/ChartAxisSet.h"
#include "Chart/ChartSeries.h"

// The newest step of every series: the strip between its last two points,
// d pixels wide, with its upper edge in the half colour.
void CChartSeriesList::DrawNewestSteps(int d) {
  const int z = m_pAxes->YToPixel(0.0) - 1;
  for (const auto& series : m_series) {
    const size_t n = series->m_points.size();
    if (n < 2) continue;
    const CChartPoint& a = *series->m_points[n - 2];
    const CChartPoint& b = *series->m_points[n - 1];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.y)) continue;
    const int x = PixelX(a, static_cast<int>(n - 2)) - 1;
    const int ya = PixelY(a);
    const int yb = PixelY(b);
    m_pDC->SetPen(series->m_color);
    m_pDC->SetBrush(series->m_color);
    m_pDC->Polygon({{x, z}, {x, ya}, {x + d, yb}, {x + d, z}});
    m_pDC->SetPen(HalveColor(series->m_color));
    m_pDC->MoveTo(x, ya);
    m_pDC->LineTo(x + d, yb);
  }
}

void CChartSeriesList::DrawAreas() {
  const ChartRect plot = m_pAxes->m_rect;
  const int z = m_pAxes->YToPixel(0.0) - 1;
  const bool mayScroll = m_pMayScroll && *m_pMayScroll;
  const bool rangeChanged = m_pRangeChanged && *m_pRangeChanged;
  int& counter = ChartAreaDrawCounter();

  // The width of the newest step of series 0.
  auto stepWidth = [&]() -> int {
    if (m_series.empty()) return 0;
    const auto& points = m_series[0]->m_points;
    const size_t n = points.size();
    if (n < 2) return 0;
    return PixelX(*points[n - 1], static_cast<int>(n - 1)) -
           PixelX(*points[n - 2], static_cast<int>(n - 2));
  };

  if (m_mode == 512 && mayScroll) {
    const int d = stepWidth();
    if (m_pDataAreaImage && !m_pDataAreaImage->isNull() && d >= 0 && plot.Width() - d - 1 > 0)
      m_pDC->BitBlt(plot.left + 1, plot.top, *m_pDataAreaImage,
                    QRect(d + 1, 0, plot.Width() - d - 1, plot.Height()));
    DrawNewestSteps(d);
  }

  for (size_t si = 0; si < m_series.size(); ++si) {
    CChartSeries& series = *m_series[si];
    if (series.m_points.empty()) continue;
    const bool last = si + 1 == m_series.size();
    std::vector<QPoint> curve;
    for (size_t i = 0; i < series.m_points.size(); ++i) {
      const CChartPoint& p = *series.m_points[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      curve.emplace_back(PixelX(p, static_cast<int>(i)), PixelY(p));
    }
    if (curve.empty()) continue;
    std::vector<QPoint> area;
    if (curve.size() == 1) {
      const QPoint q = curve.front();
      area = {{q.x() + 1, z}, q, {plot.right - 1, q.y()}, {plot.right - 1, plot.bottom}};
      curve = {q, {plot.right - 1, q.y()}};
    } else {
      curve.front().rx() += 1;
      curve.back().rx() -= 1;
      area.emplace_back(curve.front().x(), z);
      area.insert(area.end(), curve.begin(), curve.end());
      area.emplace_back(curve.back().x(), z);
    }
    if (m_mode == 513) {
      CChartPoint& first = *series.m_points.front();
      first.hitRegion = ChartPolygonRegion(area);
      first.tipRegion = first.hitRegion;
    }
    m_pDC->SetPen(series.m_color);
    m_pDC->SetBrush(series.m_color);
    if (m_mode == 513 || (!mayScroll && counter >= 2) || rangeChanged) {
      m_pDC->Polygon(area);
      if (m_mode == 512 && last) {
        counter = 1;
        if (m_pRangeChanged) *m_pRangeChanged = false;
      }
    } else if (mayScroll) {
      // The scroll step above has drawn it.
    } else {
      if (last) ++counter;
      const int d = stepWidth();
      if (m_pDataAreaImage && !m_pDataAreaImage->isNull() && plot.Width() - d - 1 > 0)
        m_pDC->StretchBlt(QRect(plot.left, plot.top, plot.Width() - d - 1, plot.Height()),
                          *m_pDataAreaImage);
      DrawNewestSteps(d);
    }
    if (!mayScroll && (counter == 0 || counter == 1)) {
      m_pDC->SetPen(HalveColor(series.m_color));
      m_pDC->Polyline(curve);
    }
  }
}

// The two pie styles: series 0 as slices sorted by size, flat or as a 3-D
// disc with walls, each slice with its hit region and its tip region.
#include <algorithm>
#include <cmath>

#include "Chart/ChartAxisSet.h"
#include "Chart/ChartSeries.h"

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

struct Slice {
  double value;  // |y|
  COLORREF color;
  int index;  // the stored point's index field
};

// The order of the slices: by size, smallest first.
bool CompareSliceValues(const Slice& a, const Slice& b) {
  return a.value < b.value;
}

// Sorted smallest first; false when there is nothing to draw: no slices, or
// values that add up to 0 (or to no number), which leave no angles.
bool SortedSlices(const CChartSeries& series, std::vector<Slice>& slices, double& total) {
  slices.clear();
  total = 0.0;
  for (const auto& p : series.m_points) {
    if (!std::isfinite(p->y)) continue;
    slices.push_back({std::fabs(p->y), p->color, p->index});
    total += std::fabs(p->y);
  }
  std::stable_sort(slices.begin(), slices.end(), CompareSliceValues);
  return !slices.empty() && total > 0.0 && std::isfinite(total);
}

ChartRect Squared(ChartRect r) {
  const int w = r.Width(), h = r.Height();
  if (w > h) {
    r.left += (w - h) / 2;
    r.right -= (w - h) / 2;
  } else {
    r.top += (h - w) / 2;
    r.bottom -= (h - w) / 2;
  }
  return r;
}

QPoint Centre(const ChartRect& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The rectangle from (sx * m.x, sy * m.y) to (m.x + 1, m.y + 1): the signs say
// on which side of the centre the slice lies, for placing its tool tip.
QRegion SignedTipRegion(QPoint m, QPoint centre) {
  const int sx = m.x() > centre.x() ? 1 : -1;
  const int sy = m.y() > centre.y() ? 1 : -1;
  const int x1 = sx * m.x(), y1 = sy * m.y();
  const int x2 = m.x() + 1, y2 = m.y() + 1;
  return QRegion(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                       QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1)));
}

CChartPoint* StoredPoint(CChartSeries& series, int index) {
  for (auto& p : series.m_points)
    if (p->index == index) return p.get();
  return nullptr;
}

// One pass of pie segments over the sorted slices on one ellipse: the first
// starts at 350 degrees, each reaches 10 degrees into the next.
template <typename F>
void ForEachSlice(const std::vector<Slice>& slices, double total, F f) {
  double s = 0.0;
  double start = 350.0;
  for (const Slice& slice : slices) {
    const double p = s;
    s += slice.value / total * 360.0;
    const double end = s + kEpsilon >= 359.9 ? s : s + 10.0;
    f(slice, p, s, start, end);
    start = s;
  }
}

// A slice's segment, filled in its colour and outlined in the half colour; a
// pie of one slice is the whole ellipse.
void DrawSegment(CChartMemDC& dc, const ChartRect& e, const Slice& slice, bool only, double from,
                 double to) {
  dc.SetPen(HalveColor(slice.color));
  dc.SetBrush(slice.color);
  if (only) {
    dc.Ellipse(e);
  } else {
    dc.Pie(e, from, to);
  }
}

// Series 0 with its regions cleared, and its slices; null when there is
// nothing to draw.
CChartSeries* PieSeries(std::vector<std::unique_ptr<CChartSeries>>& list,
                        std::vector<Slice>& slices, double& total) {
  if (list.empty()) return nullptr;
  CChartSeries& series = *list[0];
  for (auto& p : series.m_points) p->hitRegion = p->tipRegion = QRegion();
  return SortedSlices(series, slices, total) ? &series : nullptr;
}

}  // namespace

void CChartSeriesList::DrawPie() {
  std::vector<Slice> slices;
  double total = 0.0;
  CChartSeries* pSeries = PieSeries(m_series, slices, total);
  if (!pSeries) return;
  CChartSeries& series = *pSeries;
  const ChartRect box = Squared(m_pAxes->m_rect);
  const QPoint centre = Centre(box);
  ForEachSlice(slices, total, [&](const Slice& slice, double p, double s, double from, double to) {
    DrawSegment(*m_pDC, box, slice, slices.size() == 1, from, to);
    std::vector<QPoint> outline;
    for (int k = static_cast<int>(std::trunc(p)); k <= static_cast<int>(std::trunc(s)); ++k)
      outline.push_back(PieSlicePoint(box, k));
    outline.push_back(centre);
    if (CChartPoint* stored = StoredPoint(series, slice.index)) {
      stored->hitRegion = ChartPolygonRegion(outline);
      stored->tipRegion = SignedTipRegion(outline[outline.size() / 2], centre);
    }
  });
}

void CChartSeriesList::DrawPie3D() {
  std::vector<Slice> slices;
  double total = 0.0;
  CChartSeries* pSeries = PieSeries(m_series, slices, total);
  if (!pSeries) return;
  CChartSeries& series = *pSeries;
  ChartRect box = Squared(m_pAxes->m_rect);
  box.Deflate(10);
  if (box.IsEmpty()) return;
  const int h = static_cast<int>(std::trunc(box.Width() * m_pieDepth * 0.00125));
  const int f = static_cast<int>(std::trunc(box.Height() * m_pieTilt * 0.01));
  box.top += f;
  box.bottom -= f;
  box.Offset(0, h / 2);
  if (box.IsEmpty()) return;
  const ChartRect bottomFace = box;
  ChartRect topFace = box;
  topFace.Offset(0, -h);
  const QPoint topCentre = Centre(topFace);
  auto raised = [&](QPoint q) { return q - QPoint(0, h + 1); };

  // The hit polygon of a slice and the pass that builds it: a slice reaching
  // into the front half takes in its wall (pass 1, on the bottom face).
  auto region = [&](const Slice& slice, double p, double s, int pass) {
    const int u = static_cast<int>(std::trunc(p));
    const int v = static_cast<int>(std::trunc(s));
    std::vector<QPoint> polygon;
    QPoint tip;
    const bool front = !(v <= 90 || u >= 270);
    if (front && pass == 1) {
      const ChartRect& e = bottomFace;
      if (u < 90 && v >= 91) {
        for (int d = u; d <= 90; ++d) polygon.push_back(raised(PieSlicePoint(e, d)));
        for (int d = 90; d <= v; ++d) polygon.push_back(PieSlicePoint(e, d));
        polygon.push_back(raised(PieSlicePoint(e, v + 1)));
      } else if (v <= 270) {
        polygon.push_back(raised(PieSlicePoint(e, u)));
        for (int d = u; d <= v; ++d) polygon.push_back(PieSlicePoint(e, d));
        polygon.push_back(raised(PieSlicePoint(e, v + 1)));
      } else {
        polygon.push_back(raised(PieSlicePoint(e, u)));
        for (int d = u; d <= 270; ++d) polygon.push_back(PieSlicePoint(e, d));
        for (int d = 270; d <= v; ++d) polygon.push_back(raised(PieSlicePoint(e, d)));
      }
      polygon.push_back(raised(Centre(e)));
      tip = raised(PieSlicePoint(e, u + (v - u) / 2));
    } else if (!front && pass == 3) {
      for (int d = u; d <= v; ++d) polygon.push_back(PieSlicePoint(topFace, d));
      polygon.push_back(topCentre);
      tip = PieSlicePoint(topFace, u + (v - u) / 2);
    } else {
      return;
    }
    if (CChartPoint* stored = StoredPoint(series, slice.index)) {
      stored->hitRegion = ChartPolygonRegion(polygon);
      stored->tipRegion = SignedTipRegion(tip, topCentre);
    }
  };

  auto faces = [&](const ChartRect& e, int pass) {
    ForEachSlice(slices, total,
                 [&](const Slice& slice, double p, double s, double from, double to) {
                   DrawSegment(*m_pDC, e, slice, slices.size() == 1, from, to);
                   if (pass == 3 && p + kEpsilon > 90.0 && p + kEpsilon < 270.0) {
                     const QPoint start = PieSlicePoint(e, from);
                     m_pDC->MoveTo(start.x(), start.y());
                     m_pDC->LineTo(start.x(), start.y() + h + 1);
                   }
                   region(slice, p, s, pass);
                 });
  };

  faces(bottomFace, 1);
  const int cy = Centre(bottomFace).y();
  ForEachSlice(slices, total, [&](const Slice& slice, double p, double s, double from, double to) {
    m_pDC->SetPen(slice.color);
    m_pDC->SetBrush(slice.color);
    const QPoint S = PieSlicePoint(bottomFace, from);
    const QPoint N = PieSlicePoint(bottomFace, to);
    const QPoint P = PieSlicePoint(bottomFace, s);
    if ((N.y() > cy || S.y() > cy) && N.x() < S.x()) {
      const QPoint first =
          (s + kEpsilon >= 270.0 && p + kEpsilon < 180.0) ? QPoint(P.x(), S.y()) : P;
      m_pDC->Polygon({first, S, S - QPoint(0, h), P - QPoint(0, h)});
    }
    if (p + kEpsilon < 90.0 && s + kEpsilon > 90.0) {
      const QPoint Q = PieSlicePoint(bottomFace, 90.0);
      m_pDC->Polygon({Q, Q - QPoint(0, h), Q - QPoint(h, h), Q - QPoint(h, 0)});
    } else if (p + kEpsilon < 270.0 && s + kEpsilon > 270.0) {
      const QPoint Q = PieSlicePoint(bottomFace, 270.0);
      const QPoint A = PieSlicePoint(bottomFace, p);
      m_pDC->Polygon({Q, Q - QPoint(0, h), QPoint(A.x(), Q.y() - h), QPoint(A.x(), Q.y())});
    }
  });
  faces(topFace, 3);
}

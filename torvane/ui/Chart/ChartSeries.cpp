/*
 * Stores chart data and keeps bounds over it. Each series copies added points, gives them running
 * numbers and widens its X and Y bounds over finite values; the list rebuilds its common bounds
 * from the series bounds after each series or point it adds. SetChartType picks the drawing mode
 * and the point capacity. In rolling modes, AddSeries pre-fills a new series with zero values one
 * second apart, ending at the clock's time. A full series drops its oldest point on the next add
 * and shifts the x of the rest down by 1.0.
 */
#include "Chart/ChartSeries.h"

#include <cfloat>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

// Bounds start at DBL_MAX and -DBL_MAX, so the first finite value always replaces them. An empty
// series keeps its DBL_MAX and adds nothing to the list's bounds, so an empty list keeps min above
// max.
void WidenMin(double& m, double v) {
  if (m + kChartEpsilon > v) m = v;
}
void WidenMax(double& m, double v) {
  if (m - kChartEpsilon < v) m = v;
}

}  // namespace

// The type number is also the capacity the series get (see SetChartType).
bool IsRollingLineType(int type) {
  return type == 16 || type == 31 || type == 61 || type == 121 || type == 301 || type == 601;
}

bool IsRollingAreaType(int type) {
  return type == 17 || type == 32 || type == 62 || type == 122 || type == 302 || type == 602;
}

CChartSeries::CChartSeries(const QString& name, COLORREF color) : m_color(color), m_name(name) {
  ResetBounds();
}

void CChartSeries::ResetBounds() {
  m_xMin = DBL_MAX;
  m_xMax = -DBL_MAX;
  m_yMin = DBL_MAX;
  m_yMax = -DBL_MAX;
}

void CChartSeries::WidenBounds(const CChartPoint& point) {
  // A point that is not a finite number has no place on any axis.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  WidenMin(m_xMin, point.x);
  WidenMax(m_xMax, point.x);
  WidenMin(m_yMin, point.y);
  WidenMax(m_yMax, point.y);
}

// The test is size > capacity, so a series holds up to capacity + 1 points: with capacity 16, the
// 18th add drops the oldest and leaves 17.
int CChartSeries::AddPoint(const CChartPoint& point) {
  int result = 0;
  if (m_capacity != 0 && m_points.size() > m_capacity) {
    RemovePoint(0);
    result = 1;
  }
  // Only the data fields are copied; the regions start empty, and the given index is replaced by
  // the series' next running number.
  auto copy = std::make_unique<CChartPoint>();
  copy->index = point.index;
  copy->series = point.series;
  copy->x = point.x;
  copy->y = point.y;
  copy->color = point.color;
  copy->label = point.label;
  copy->icon = point.icon;
  WidenBounds(*copy);
  ++m_lastIndex;
  copy->index = m_lastIndex;
  m_points.push_back(std::move(copy));
  return result;
}

int CChartSeries::RemovePoint(int i) {
  if (i < 0) throw std::invalid_argument("negative point index");
  if (static_cast<size_t>(i) >= m_points.size()) return 1;
  m_points.erase(m_points.begin() + i);
  // Every later x drops by 1.0: when the oldest of points at 985..1001 goes, the rest span
  // 985..1000.
  for (size_t k = static_cast<size_t>(i); k < m_points.size(); ++k) m_points[k]->x -= 1.0;
  // Bounds are rebuilt from every point, since the removed point may have held an extreme.
  ResetBounds();
  for (const auto& p : m_points) WidenBounds(*p);
  return 0;
}

void CChartSeries::RemoveAll() {
  m_points.clear();
  // The running number restarts, so the next point gets index 0.
  m_lastIndex = -1;
  ResetBounds();
}

CChartSeriesList::CChartSeriesList()
    : m_xMin(DBL_MAX), m_xMax(-DBL_MAX), m_yMin(DBL_MAX), m_yMax(-DBL_MAX), m_clock([] {
        return static_cast<int64_t>(std::time(nullptr));
      }) {}

// In rolling modes, a new series gets the pending capacity n and n zero points with x from t - (n
// - 1) up to t, oldest first; with capacity 16 and t 1000 they span 985 to 1000. No pre-fill add
// drops a point, as the series never exceeds n.
int CChartSeriesList::AddSeries(const QString& name, COLORREF color) {
  auto series = std::make_unique<CChartSeries>(name, color);
  if (m_mode == 256 || m_mode == 512) {
    series->m_capacity = m_newSeriesCapacity;
    const int n = m_newSeriesCapacity;
    if (n != 0) {
      const int64_t t = Now();
      for (int k = n - 1; k >= 0; --k) {
        CChartPoint p;
        p.x = static_cast<double>(t - k);
        p.y = 0.0;
        // The index this series will have once it is pushed.
        p.series = static_cast<int>(m_series.size());
        series->AddPoint(p);
      }
    }
  }
  m_series.push_back(std::move(series));
  RecalcBounds();
  return static_cast<int>(m_series.size()) - 1;
}

int CChartSeriesList::AddPoint(CChartPoint* point, int series) {
  if (series < 0 || series >= GetSeriesCount()) return 0;
  // Writes the series index into the caller's point. The result of the series' AddPoint is kept in
  // m_lastAddResult for the plot's next render.
  point->series = series;
  const int result = m_series[series]->AddPoint(*point);
  m_lastAddResult = result;
  RecalcBounds();
  return result;
}

void CChartSeriesList::RemoveAll() {
  m_series.clear();
  m_xMin = DBL_MAX;
  m_xMax = -DBL_MAX;
  m_yMin = DBL_MAX;
  m_yMax = -DBL_MAX;
}

CChartSeries* CChartSeriesList::GetSeries(int i) const {
  if (i < 0 || i >= GetSeriesCount()) throw std::invalid_argument("series index out of range");
  return m_series[i].get();
}

// Unlike GetSeries, an index outside the list gives 0 rather than throwing.
int CChartSeriesList::GetPointCount(int i) const {
  if (i < 0 || i >= GetSeriesCount()) return 0;
  return static_cast<int>(m_series[i]->m_points.size());
}

int CChartSeriesList::GetMaxPointCount() const {
  int n = 0;
  for (const auto& s : m_series) n = std::max(n, static_cast<int>(s->m_points.size()));
  return n;
}

// Built from each series' stored bounds, not from their points.
void CChartSeriesList::RecalcBounds() {
  m_xMin = DBL_MAX;
  m_xMax = -DBL_MAX;
  m_yMin = DBL_MAX;
  m_yMax = -DBL_MAX;
  for (const auto& s : m_series) {
    WidenMin(m_xMin, s->m_xMin);
    WidenMax(m_xMax, s->m_xMax);
    WidenMin(m_yMin, s->m_yMin);
    WidenMax(m_yMax, s->m_yMax);
  }
}

// Rolling line types give mode 256 and a capacity equal to the type (31 gives 31). Rolling area
// types give mode 512, with type - 1 for new series and the type itself for existing ones (32
// gives 31 and 32). Any other type becomes the mode and leaves existing capacities as they are.
int CChartSeriesList::SetChartType(int type) {
  if (IsRollingLineType(type)) {
    m_mode = 256;
    m_newSeriesCapacity = static_cast<uint16_t>(type);
    for (auto& s : m_series) s->m_capacity = static_cast<uint16_t>(type);
  } else if (IsRollingAreaType(type)) {
    m_mode = 512;
    m_newSeriesCapacity = static_cast<uint16_t>(type - 1);
    for (auto& s : m_series) s->m_capacity = static_cast<uint16_t>(type);
  } else {
    m_mode = type;
    m_newSeriesCapacity = 0;
  }
  return m_mode;
}

void CChartSeriesList::SetPieDepth(double percent) {
  const double t = percent + kChartEpsilon;
  // Clamped to 0 to 100: 120 gives 100 and -3 gives 0; a value inside the range is kept as it is.
  m_pieDepth = t > 100.0 ? 100.0 : (t < 0.0 ? 0.0 : percent);
}

void CChartSeriesList::SetPieTilt(double percent) {
  const double t = percent + kChartEpsilon;
  // Clamped to 5 to 49.5: 67.5 gives 49.5 and 2 gives 5.
  m_pieTilt = t > 49.5 ? 49.5 : (t < 5.0 ? 5.0 : percent);
}

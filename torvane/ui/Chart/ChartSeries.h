// The data of one chart: points, series and the series list that keeps their
// common bounds and draws them in the style of the chart mode.
//
// The list belongs to the plot window; the chart adds series and points to it
// and its automatic axis ranges read its bounds. A series owns copies of its
// points; callers keep their own CChartPoint. Everything runs on the UI thread.
#pragma once

#include <QImage>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Chart/ChartMemDC.h"

class CChartAxisSet;

constexpr double kChartEpsilon = 2.220446049250313e-16;

class CChartPoint {
 public:
  virtual ~CChartPoint() = default;

  double x = 0.0;
  double y = 0.0;
  COLORREF color = 0;
  QString label;
  int index = -1;     // running number in its series, set when stored
  int series = 0;     // series index, set when stored
  QImage icon;        // drawn at the point when not null
  QRegion hitRegion;  // area of the point on the plot, from the last drawing
  QRegion tipRegion;  // the tool tip is placed beside its bounding box
};

class CChartSeries {
 public:
  CChartSeries(const QString& name, COLORREF color);
  virtual ~CChartSeries() = default;

  // Stores a copy; when a capacity is set and the series already holds more
  // than that many points, the oldest is dropped first and 1 is returned.
  int AddPoint(const CChartPoint& point);
  // Removes point i and lowers the x of every later point by 1.0. An index
  // past the end returns 1; a negative one throws std::invalid_argument.
  int RemovePoint(int i);
  void RemoveAll();
  void WidenBounds(const CChartPoint& point);
  void ResetBounds();

  std::vector<std::unique_ptr<CChartPoint>> m_points;  // oldest first
  uint16_t m_capacity = 0;                             // 0 = unlimited
  COLORREF m_color;
  QString m_name;
  int m_lastIndex = -1;
  double m_xMin, m_xMax, m_yMin, m_yMax;
};

class CChartSeriesList {
 public:
  CChartSeriesList();
  virtual ~CChartSeriesList() = default;

  // Seconds since 1970 for the rolling pre-fill and empty time axes; the
  // system clock unless a test gives its own.
  using Clock = std::function<int64_t()>;
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  int64_t Now() const { return m_clock(); }

  int AddSeries(const QString& name, COLORREF color);
  // 0 and nothing stored for an index outside the list; else 1 when the
  // series dropped its oldest point.
  int AddPoint(CChartPoint* point, int series);
  void RemoveAll();
  // Throws std::invalid_argument for an index outside the list.
  CChartSeries* GetSeries(int i) const;
  int GetSeriesCount() const { return static_cast<int>(m_series.size()); }
  int GetPointCount(int i) const;
  int GetMaxPointCount() const;
  void RecalcBounds();
  int SetChartType(int type);
  void SetPieDepth(double percent);
  void SetPieTilt(double percent);

  void Draw(CChartMemDC* dc, CChartAxisSet* axes);
  void DrawIcons(CChartMemDC* dc, CChartAxisSet* axes);

  std::vector<std::unique_ptr<CChartSeries>> m_series;
  uint16_t m_newSeriesCapacity = 0;
  int m_mode = 1;
  double m_xMin, m_xMax, m_yMin, m_yMax;
  CChartMemDC* m_pDC = nullptr;
  CChartAxisSet* m_pAxes = nullptr;
  double m_pieDepth = 100.0;
  double m_pieTilt = 5.0;
  double m_xOffset = 0.0;
  double m_yOffset = 0.0;
  int m_lastAddResult = 0;
  // Mode 512 only: the plot's flags and its copy of the last data area.
  bool* m_pMayScroll = nullptr;
  bool* m_pRangeChanged = nullptr;
  QImage* m_pDataAreaImage = nullptr;

 private:
  void DrawLines();
  void DrawBars(int dx, int dy);
  void DrawPoints();
  void DrawPie();
  void DrawPie3D();
  void DrawAreas();
  void DrawNewestSteps(int d);
  int PixelX(const CChartPoint& p, int indexInSeries) const;
  int PixelY(const CChartPoint& p) const;

  Clock m_clock;
};

// The chart types of the rolling line (16, 31, 61, 121, 301, 601 seconds)
// and rolling area (17, 32, 62, 122, 302, 602) families.
bool IsRollingLineType(int type);
bool IsRollingAreaType(int type);

// The process-wide counter of the rolling area drawing (2 at start).
int& ChartAreaDrawCounter();

// The point of the box's ellipse at an angle clockwise from 12 o'clock.
QPoint PieSlicePoint(const ChartRect& box, double degrees);

// The two axes of a chart: ranges with the shift that starts each one at a
// convenient origin, tick and grid steps, flag words, label formats, the grid
// pen, the fill colour of the plot box and the 3-D depth and angles. It turns
// data values into pixels for the series drawing and draws box, grid, ticks
// and labels. One lives in each plot window.
#pragma once

#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

#include "Chart/ChartMemDC.h"

constexpr uint32_t CHART_X_AXIS = 0x10000000;
constexpr uint32_t CHART_Y_AXIS = 0x20000000;
constexpr uint32_t CHART_MODE_FLAGS = 0x80000000;

// Axis flag bits.
constexpr uint32_t kAxisTicksMajor = 0x001;
constexpr uint32_t kAxisTicksMinor = 0x002;
constexpr uint32_t kAxisTicksIn = 0x004;
constexpr uint32_t kAxisTicksOut = 0x008;
constexpr uint32_t kAxisLabels = 0x010;
constexpr uint32_t kAxisGridLabel = 0x020;
constexpr uint32_t kAxisGridMinor = 0x040;
constexpr uint32_t kAxisLowSide = 0x080;
constexpr uint32_t kAxisAutoScale = 0x100;
constexpr uint32_t kAxisFromZero = 0x200;
constexpr uint32_t kAxisZeroLine = 0x400;
// Mode flag bits.
constexpr uint32_t kModeDrawAxes = 0x001;
constexpr uint32_t kModeNoAxes = 0x002;
constexpr uint32_t kModeClockLine = 0x100;
constexpr uint32_t kModeClockArea = 0x200;

// Rounds a value to 1..10 times its power of ten, down or up; 0 stays 0 and
// a value that is not finite comes back unchanged.
double RoundToNiceValue(double value, bool roundDown);

class CChartAxisSet {
 public:
  CChartAxisSet();
  virtual ~CChartAxisSet() = default;

  void SetFlags(uint32_t flags);
  uint32_t GetFlags(uint32_t tag) const;
  // A format must print one floating-point number ("%.2f"); any other text
  // is refused and the old format kept.
  void SetLabelFormat(uint32_t tag, const QString& format);
  // Stores the range in shifted units and writes those back into the
  // arguments. A range without width is widened by the (relative) epsilon.
  void SetRange(uint32_t tag, double& minimum, double& maximum);
  void SetTickSteps(uint32_t tag, double minor, double major);
  void SetPenColor(COLORREF color);

  // Pixel positions inside the drawing rectangle, clamped to a sane span.
  int XToPixel(double x) const;
  int YToPixel(double y) const;
  // The 3-D offsets of the box, in pixels.
  double DepthX() const;
  double DepthY() const;

  // Draws box, grid, ticks and labels; shrinks box to the area left for the
  // data.
  void DrawAxes(CChartMemDC* dc, ChartRect* box);
  bool IsClockMode() const { return (m_modeFlags & (kModeClockLine | kModeClockArea)) != 0; }

  QFont m_verticalFont;
  QFont m_labelFont;
  std::string m_xLabelFormat = "%f";
  std::string m_yLabelFormat = "%f";
  double m_xMin = 0.0, m_xMax = 10.0;
  double m_yMin = 0.0, m_yMax = 10.0;
  double m_prevYMin = 0.0, m_prevYMax = 10.0;
  double m_xShift = 0.0;
  double m_yShift = 0.0;
  double m_xMinorStep = 1.0, m_xMajorStep = 5.0;
  double m_xLabelStep = 5.0;
  double m_yMinorStep = 1.0, m_yMajorStep = 5.0;
  double m_yLabelStep = 5.0;
  uint32_t m_xFlags = 0x000000B9;
  uint32_t m_yFlags = 0x000004B9;
  uint32_t m_modeFlags = 0;
  CChartMemDC* m_pDC = nullptr;
  ChartRect m_rect;  // the box of the drawing in progress
  COLORREF m_penColor = 0xFFFFFF;
  COLORREF m_fillColor = 0x01000000;  // 0x01000000: no fill
  uint8_t m_depth = 30;
  double m_angleX = 30.0;
  double m_angleY = 30.0;
  bool m_windowFull = false;

 private:
  QString XLabel(double x) const;
  QString YLabel(double y) const;
  void FitLabels(ChartRect& r, int& xLabelW, int& xLabelH, int& yLabelW, int& yLabelH);
  void DrawLabels(const ChartRect& r, int xLabelW, int xLabelH, int yLabelW, int yLabelH);
  void DrawBox(const ChartRect& r);
  void DrawGrid(const ChartRect& r);
  void DrawTicks(const ChartRect& r);
  int ClockLabelStep() const;
};

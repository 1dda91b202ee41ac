// The plot of a chart: owns the axis set and the series list, renders both
// into a cached image on refresh and resize (painting only copies that
// image), finds the point under the mouse, shows its tool tip and turns the
// 3-D view on Ctrl+drag.
#pragma once

#include <QImage>

#include <functional>

#include "Chart/ChartAxisSet.h"
#include "Chart/ChartElementWnd.h"
#include "Chart/ChartSeries.h"

class CChartToolTipWnd : public CChartElementWnd {
 public:
  explicit CChartToolTipWnd(QWidget* parent = nullptr) : CChartElementWnd(parent) {}
  // Sizes the tip to the text (4 pixels each side, 2 above and below).
  void SetText(const QString& text);
  QString Text() const { return m_text; }
  void Draw(CChartMemDC& dc) override;

 private:
  QString m_text;
};

// Plot style bits.
constexpr uint32_t kPlotBorder = 0x001;
constexpr uint32_t kPlotToolTips = 0x100;

class CChartPlotWnd : public CChartElementWnd {
 public:
  explicit CChartPlotWnd(QWidget* parent = nullptr);

  void SetChartType(int type);
  int GetDrawType() const { return m_drawType; }
  // Renders axes and series into the cached image and shows it.
  void Render();
  // Renders straight into the surface, caching nothing (the bitmap export).
  void Draw(CChartMemDC& dc) override;
  int SetFont(uint8_t size, const QString& faceName, int style) override;
  CChartPoint* HitTest(QPoint p) const;
  void ShowTip(QPoint p);

  const QImage& ScreenImage() const { return m_screenImage; }
  const ChartRect& DataRect() const { return m_dataRect; }
  CChartToolTipWnd& ToolTip() { return m_toolTip; }

  // What the chart answers for the plot.
  std::function<void(CChartPoint*)> onPointClicked;
  std::function<QString(CChartPoint*)> popupText;
  std::function<void()> onRefreshRequest;

  CChartSeriesList m_seriesList;
  CChartAxisSet m_axisSet;
  QFont m_verticalFont;
  bool m_dragging = false;
  uint32_t m_style = 0x108;
  int m_drawType = 1;
  CChartPoint* m_pLastTipPoint = nullptr;
  QImage m_dataAreaImage;
  QImage m_screenImage;
  bool m_mayScroll = false;
  bool m_rangeChanged = false;
  ChartRect m_dataRect;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // Fills, draws the axes and the series; returns the box left for the data.
  ChartRect DrawInto(CChartMemDC& dc);

  CChartToolTipWnd m_toolTip;
};

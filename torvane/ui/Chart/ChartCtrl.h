// The chart window: a title at the top, a footer at the bottom, a legend and
// the plot with its axes and series, laid out in one composite widget. It
// takes named coloured series and their points, scales its axes to the data,
// and exports itself as a 32-bit BMP file (for the report) without showing
// anything on screen, so the export also works for a hidden chart.
//
// Notifications go to whoever connects: a double click on a point, double
// clicks elsewhere and right clicks with the position in the parent's
// coordinates. The tool-tip text is asked synchronously from a handler.
#pragma once

#include <QMouseEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "Chart/ChartAxisSet.h"
#include "Chart/ChartElementWnd.h"
#include "Chart/ChartPlotWnd.h"
#include "Chart/ChartSeries.h"

constexpr int LEGEND_TOP = 0;
constexpr int LEGEND_BOTTOM = 1;
constexpr int LEGEND_LEFT = 2;
constexpr int LEGEND_RIGHT = 4;

constexpr int IDC_CHART_PLOT = 101;
constexpr int IDC_CHART_TITLE = 102;
constexpr int IDC_CHART_FOOTER = 103;
constexpr int IDC_CHART_LEGEND = 104;

class CChartCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CChartCtrl(QWidget* parent = nullptr);
  ~CChartCtrl() override;

  int AddSeries(const QString& name, COLORREF color);
  // Stores a copy of the point; 1 when the series dropped its oldest point.
  int AddPoint(CChartPoint* point, int series);
  void SetChartType(int type);
  int GetChartMode() const { return m_chartMode; }
  void SetAxisFlags(uint32_t flags);
  void SetDepth(uint8_t pixels);
  void SetDepthAngleX(double degrees);
  void SetDepthAngleY(double degrees);
  void SetChildColor(COLORREF color);
  void RecalcLayout(const ChartRect* area = nullptr);
  virtual void Refresh();
  virtual void InvalidateAll(bool relayout);
  // 0 when the file was written; 1 when the chart has no size or the file
  // could not be written, and then no older picture is left at the path.
  int SaveAsBitmap(const QString& path);
  // The picture the export writes: every element drawn at its place.
  QImage RenderImage();
  void RescaleAxes(uint32_t flags);

  void SetTitleVisible(bool visible) { m_titleVisible = visible; }
  void SetFooterVisible(bool visible) { m_footerVisible = visible; }
  void SetLegendVisible(bool visible) { m_legendVisible = visible; }
  void SetLegendPosition(int position) { m_legendPosition = position; }
  bool IsTitleVisible() const { return m_titleVisible; }
  bool IsFooterVisible() const { return m_footerVisible; }
  bool IsLegendVisible() const { return m_legendVisible; }

  // Answers the tool-tip text of a point; the text comes preset to
  // "MessageTextHere", which stays when nobody answers.
  using PopupTextHandler = std::function<void(const CChartPoint&, QString&)>;
  void SetPopupTextHandler(PopupTextHandler handler) { m_popupText = std::move(handler); }
  QString GetPopupText(CChartPoint* point) const;

  CChartAxisSet& Axes() { return m_plot.m_axisSet; }
  CChartSeriesList& SeriesList() { return m_plot.m_seriesList; }
  CChartLegendWnd& Legend() { return m_legend; }
  CChartTitleWnd& Title() { return m_title; }
  CChartTitleWnd& Footer() { return m_footer; }
  CChartPlotWnd& Plot() { return m_plot; }
  const ChartRect& TitleRect() const { return m_titleRect; }
  const ChartRect& FooterRect() const { return m_footerRect; }
  const ChartRect& LegendRect() const { return m_legendRect; }
  const ChartRect& PlotRect() const { return m_plotRect; }

 signals:
  void pointClicked(CChartPoint* point);
  void doubleClicked(QPoint positionInParent, Qt::KeyboardModifiers modifiers);
  void rightClicked(QPoint positionInParent, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Moves over the chart end here; the parent hears only of clicks.
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }

 private:
  void DrawBorder(CChartMemDC& dc) const;
  bool HasBorder() const { return m_plot.m_style & kPlotBorder; }
  bool IsFlatMode() const;

  // Declared so that they are destroyed plot first, title last.
  CChartTitleWnd m_title;
  CChartTitleWnd m_footer;
  CChartLegendWnd m_legend;
  CChartPlotWnd m_plot;
  ChartRect m_titleRect, m_footerRect, m_legendRect, m_plotRect;
  int m_chartMode = 0;
  bool m_titleVisible = true;
  bool m_footerVisible = true;
  bool m_legendVisible = true;
  int m_legendPosition = LEGEND_BOTTOM;
  PopupTextHandler m_popupText;
};

// Writes the image as a 32-bit BMP through a temporary file; false (and the
// target removed) when that fails.
bool WriteBmpFile(const QString& path, const QImage& image);

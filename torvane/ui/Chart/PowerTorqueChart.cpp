/*
 * Styles a chart control and fills it with two series, horsepower and torque over engine speed.
 * ConfigurePowerTorqueChart sets the look and layout once and leaves two empty series.
 * UpdatePowerTorqueChart clears the chart and rebuilds both series from a sample list. Each sample
 * adds one point to series 0 and one to series 1. Both functions end by invalidating and
 * refreshing the control.
 */
#include "Chart/PowerTorqueChart.h"

#include "Chart/ChartCtrl.h"
#include "Misc/NumParse.h"

namespace {

constexpr COLORREF kHorsepowerColor = 0x0000FF;
constexpr COLORREF kTorqueColor = 0x00FF00;

void ClearChart(CChartCtrl& chart) {
  chart.SeriesList().RemoveAll();
  chart.Legend().RemoveAllEntries();
}

// The order of these calls fixes the series indices: horsepower becomes series 0 and torque series
// 1, the indices AddPoint uses below.
void AddSeriesPair(CChartCtrl& chart) {
  chart.AddSeries(QStringLiteral("RED"), kHorsepowerColor);
  chart.AddSeries(QStringLiteral("GREEN"), kTorqueColor);
}

}  // namespace

void ConfigurePowerTorqueChart(CChartCtrl& chart) {
  chart.show();
  chart.SetChartType(1);
  chart.Axes().SetPenColor(0xC8C8C8);
  chart.Legend().SetTextColorAll(0xC8C8C8);
  chart.Axes().m_fillColor = 0xFAFAFA;
  chart.SetChildColor(0xEA9D76);
  chart.Plot().m_style = kPlotBorder;
  chart.SetAxisFlags(0x100001E0);
  chart.SetAxisFlags(0x200001E0);
  chart.Axes().SetLabelFormat(CHART_X_AXIS, QStringLiteral("%.2f"));
  chart.Axes().SetLabelFormat(CHART_Y_AXIS, QStringLiteral("%.2f"));
  chart.SetTitleVisible(false);
  chart.RecalcLayout();
  chart.SetFooterVisible(false);
  chart.RecalcLayout();
  chart.SetLegendVisible(false);
  chart.RecalcLayout();
  // Clearing first keeps a repeated configure from leaving four series.
  ClearChart(chart);
  AddSeriesPair(chart);
  chart.InvalidateAll(true);
  chart.Refresh();
}

void UpdatePowerTorqueChart(CChartCtrl& chart, const std::vector<PowerTorqueSample>& samples) {
  ClearChart(chart);
  // An empty list skips AddSeriesPair, so the chart is left with no series at all.
  if (!samples.empty()) {
    AddSeriesPair(chart);
    for (const PowerTorqueSample& s : samples) {
      // This is a break, not a skip: every sample after the first one above 8500 rpm is dropped,
      // even if its rpm is lower.
      if (s.rpm > 8500.0) break;
      // Both points at this speed share one label.
      const QString label = QString::fromStdString(FormatNumber("RPM %f", s.rpm));
      CChartPoint power;
      power.x = s.rpm;
      power.y = s.horsepower;
      power.color = kHorsepowerColor;
      power.label = label;
      chart.AddPoint(&power, 0);
      CChartPoint torque;
      torque.x = s.rpm;
      torque.y = s.torque;
      torque.color = kTorqueColor;
      torque.label = label;
      chart.AddPoint(&torque, 1);
    }
  }
  chart.InvalidateAll(true);
  chart.Refresh();
}

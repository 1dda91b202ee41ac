// The power and torque chart of the input view: a line chart of horsepower
// (red) and torque (green) over the simulated engine speeds up to 8500 rpm.
// Configure once when the view is first shown; update after each simulation.
#pragma once

#include <vector>

class CChartCtrl;

struct PowerTorqueSample {
  double rpm = 0.0;
  double horsepower = 0.0;
  double torque = 0.0;
};

// Line chart, grid and legend text RGB(200, 200, 200), plot wall
// RGB(250, 250, 250), background RGB(118, 157, 234), border on, tool tips
// off, automatic axes without labels, title, footer and legend hidden, the
// two empty series; then laid out and refreshed.
void ConfigurePowerTorqueChart(CChartCtrl& chart);

// Empties the chart and, when there is power to show, charts the samples up
// to the first one above 8500 rpm. An empty list leaves the chart without
// series.
void UpdatePowerTorqueChart(CChartCtrl& chart, const std::vector<PowerTorqueSample>& samples);

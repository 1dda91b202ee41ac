// links: torvane_ui
//
// The power and torque chart's update after a simulation (clear, 2 x 16
// points, relayout, render into the plot's cached image), 1000 times per
// round, against a bare QPainter drawing the same wall, grid and two
// polylines into an image of the plot's size. The summary line gives the
// ratio of the two times; the aim is at most 3.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Chart/ChartCtrl.h"
#include "Chart/PowerTorqueChart.h"
#include "TimeRatio.h"

namespace {

constexpr int kUpdates = 1000;
constexpr int kWidth = 414;
constexpr int kHeight = 264;

std::vector<PowerTorqueSample> Samples() {
  std::vector<PowerTorqueSample> samples;
  for (int i = 0; i < 28; ++i)
    samples.push_back({1000.0 + 500.0 * i, 150.0 + 26.0 * i, 300.0 + 10.0 * i});
  return samples;
}

void BM_ChartUpdate(benchmark::State& state) {
  CChartCtrl chart;
  chart.setGeometry(0, 0, kWidth, kHeight);
  ConfigurePowerTorqueChart(chart);
  const auto samples = Samples();
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) UpdatePowerTorqueChart(chart, samples);
    benchmark::DoNotOptimize(chart.Plot().ScreenImage().constBits());
  }
}
BENCHMARK(BM_ChartUpdate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BarePainter(benchmark::State& state) {
  const int w = kWidth - 4, h = kHeight - 4;  // the plot inside the border
  QPolygon power, torque;
  for (int i = 0; i < 16; ++i) {
    power << QPoint(5 + 20 * i, 230 - 13 * i);
    torque << QPoint(5 + 20 * i, 155 - 5 * i);
  }
  QImage cached;
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) {
      QImage image(w, h, QImage::Format_RGB32);
      QPainter p(&image);
      p.fillRect(0, 0, w, h, QColor(0x76, 0x9D, 0xEA));
      p.fillRect(5, 5, 400, 250, QColor(0xFA, 0xFA, 0xFA));
      p.setPen(QColor(0xC8, 0xC8, 0xC8));
      for (int k = 0; k <= 10; ++k) {
        p.drawLine(5 + 40 * k, 5, 5 + 40 * k, 255);
        p.drawLine(5, 255 - 25 * k, 405, 255 - 25 * k);
      }
      p.setPen(Qt::red);
      p.drawPolyline(power);
      p.setPen(Qt::green);
      p.drawPolyline(torque);
      p.end();
      cached = image;
    }
    benchmark::DoNotOptimize(cached.constBits());
  }
}
BENCHMARK(BM_BarePainter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  CTimeRatioReporter reporter({{"BM_ChartUpdate", "BM_BarePainter",
                                "chart update time / bare painter time", "(aim: at most 3)"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

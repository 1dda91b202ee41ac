// One figure per benchmark from the runs a reporter is given, for the summary
// lines that compare two benchmarks. With --benchmark_repetitions each
// benchmark is reported as its runs and then as aggregates (mean, median,
// standard deviation, coefficient of variation); the figure is then the
// median's, since the last aggregate, the coefficient of variation, is a
// share and no time or rate. Without repetitions it is the run's own.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CRunFigures {
 public:
  using Run = benchmark::BenchmarkReporter::Run;
  // figure gives the value kept from a run (a time, a counter ...).
  explicit CRunFigures(std::function<double(const Run&)> figure) : m_figure(std::move(figure)) {}

  // Takes the runs of one ReportRuns call; failed runs are left out.
  void Add(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      SFigure& kept = m_figures[run.run_name.function_name];
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        kept = {m_figure(run), true};
      } else if (!kept.bMedian) {
        kept = {m_figure(run), false};
      }
    }
  }
  // The figure of the benchmark with this name; 0 when it has none.
  double Get(const std::string& name) const {
    const auto it = m_figures.find(name);
    return it == m_figures.end() ? 0.0 : it->second.value;
  }

 private:
  struct SFigure {
    double value = 0.0;
    bool bMedian = false;
  };
  std::function<double(const Run&)> m_figure;
  std::map<std::string, SFigure> m_figures;
};

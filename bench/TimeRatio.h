// A console reporter that, after the runs, prints the time of each of our
// benchmarks as a multiple of the one it is paired with (the medians' when
// the runs are repeated).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "RunFigures.h"

struct STimePair {
  std::string ours;  // benchmark names
  std::string theirs;
  std::string label;  // printed before the ratio
  std::string aim;    // printed after it, may be empty
};

class CTimeRatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit CTimeRatioReporter(std::vector<STimePair> pairs) : m_pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    m_times.Add(runs);
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const STimePair& pair : m_pairs) {
      const double ours = m_times.Get(pair.ours);
      const double theirs = m_times.Get(pair.theirs);
      if (ours <= 0 || theirs <= 0) continue;
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.2f", ours / theirs);
      GetOutputStream() << pair.label << ": " << ratio << (pair.aim.empty() ? "" : " ") << pair.aim
                        << "\n"
                        << std::flush;
    }
  }

 private:
  std::vector<STimePair> m_pairs;
  CRunFigures m_times{[](const Run& run) { return run.GetAdjustedRealTime(); }};
};

// A console reporter that, after the runs, prints the throughput of each of
// our benchmarks as a share of the reference tool's it is paired with (the
// medians' when the runs are repeated).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "RunFigures.h"

struct SThroughputPair {
  const char* ours;  // benchmark names
  const char* theirs;
  const char* oursLabel;  // as printed
  const char* theirsLabel;
};

class CThroughputRatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit CThroughputRatioReporter(std::vector<SThroughputPair> pairs)
      : m_pairs(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    m_rates.Add(runs);
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const SThroughputPair& pair : m_pairs) {
      const double ours = m_rates.Get(pair.ours);
      const double theirs = m_rates.Get(pair.theirs);
      if (ours <= 0 || theirs <= 0) continue;
      char line[160];
      std::snprintf(line, sizeof line, "%s throughput / %s throughput: %.3f\n", pair.oursLabel,
                    pair.theirsLabel, ours / theirs);
      GetOutputStream() << line << std::flush;
    }
  }

 private:
  std::vector<SThroughputPair> m_pairs;
  CRunFigures m_rates{[](const Run& run) {
    const auto it = run.counters.find("bytes_per_second");
    return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
  }};
};

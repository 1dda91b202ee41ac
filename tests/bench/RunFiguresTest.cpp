// The figures that the benchmarks' summary lines compare, taken from made-up
// reports as the benchmark library hands them over: with repetitions, the
// runs and then the aggregates of each benchmark.
#include "RunFigures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ThroughputRatio.h"

namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

BenchRun MakeRun(const std::string& name, double rate, const std::string& aggregate = {}) {
  BenchRun run;
  run.run_name.function_name = name;
  run.iterations = 1;
  run.real_accumulated_time = rate;  // seconds, so the time figure is the rate too
  run.cpu_accumulated_time = rate;
  run.time_unit = benchmark::kSecond;
  run.counters["bytes_per_second"] = benchmark::Counter(rate);
  if (!aggregate.empty()) {
    run.run_type = BenchRun::RT_Aggregate;
    run.aggregate_name = aggregate;
    run.aggregate_unit = aggregate == "cv" ? benchmark::kPercentage : benchmark::kTime;
  }
  return run;
}

// One benchmark's report: three runs, then mean, median, deviation and cv
// (the cv last, as the library sends it), or one run alone.
std::vector<std::vector<BenchRun>> Report(const std::string& name, double median, bool bRepeated) {
  if (!bRepeated) return {{MakeRun(name, median)}};
  return {{MakeRun(name, median * 0.9), MakeRun(name, median), MakeRun(name, median * 1.5)},
          {MakeRun(name, median * 1.133, "mean"), MakeRun(name, median, "median"),
           MakeRun(name, median * 0.3, "stddev"), MakeRun(name, 0.27, "cv")}};
}

TEST(RunFigures, TakeTheMedianOfRepeatedRunsAndTheRunItselfOtherwise) {
  for (bool bRepeated : {false, true}) {
    SCOPED_TRACE(bRepeated ? "repeated" : "once");
    CRunFigures figures([](const BenchRun& run) { return run.GetAdjustedRealTime(); });
    for (const auto& runs : Report("BM_Ours", 4.0, bRepeated)) figures.Add(runs);
    for (const auto& runs : Report("BM_Theirs", 2.0, bRepeated)) figures.Add(runs);
    EXPECT_DOUBLE_EQ(figures.Get("BM_Ours"), 4.0);
    EXPECT_DOUBLE_EQ(figures.Get("BM_Theirs"), 2.0);
    EXPECT_EQ(figures.Get("BM_Missing"), 0.0);
  }
  // A failed run gives no figure.
  CRunFigures figures([](const BenchRun& run) { return run.GetAdjustedRealTime(); });
  BenchRun failed = MakeRun("BM_Failed", 3.0);
  failed.error_occurred = true;
  figures.Add({failed});
  EXPECT_EQ(figures.Get("BM_Failed"), 0.0);
}

TEST(RunFigures, ThroughputLineComparesTheMediansOfRepeatedRuns) {
  for (bool bRepeated : {false, true}) {
    SCOPED_TRACE(bRepeated ? "repeated" : "once");
    CThroughputRatioReporter reporter({{"BM_Ours", "BM_Theirs", "ours", "theirs"}});
    std::ostringstream out, errors;
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&errors);
    for (const auto& runs : Report("BM_Ours", 450.0, bRepeated)) reporter.ReportRuns(runs);
    for (const auto& runs : Report("BM_Theirs", 100.0, bRepeated)) reporter.ReportRuns(runs);
    reporter.Finalize();
    EXPECT_NE(out.str().find("ours throughput / theirs throughput: 4.500\n"), std::string::npos)
        << out.str();
  }
}

}  // namespace

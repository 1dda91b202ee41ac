// links: torvane_core
//
// Time of one dyno run, as every confirmed edit of a document costs one: the
// 350 V8, a short-stroke four (a finer crank step, so more steps per cycle)
// and the V8 on a turbocharger (two passes through the same crank steps).
// These run the same engine again, as an edit that leaves the crank-angle
// steps alone does (fuel, nitrous, blower, the search's inputs); the
// "Edited" ones change what the steps are worked out from on every run: the
// compression ratio (the cylinder's share) or the exhaust opening, where the
// cycle starts (all of them). The reference is the floor of the crank-angle
// loop: the two flow-function powers of one open valve for as many steps as
// the V8's pass takes. Each run is also timed with one cycle at each speed
// from the state the speeds before it left ("OneCycle"), and the summary
// gives each settled run's time as a multiple of that one's (aim: at most
// 3). A settled speed runs its cycle until two in a row agree within 0.01 %,
// the tolerance that keeps the figures smooth in their inputs: from the state
// the speed before left that takes two to three cycles where the one-cycle
// run takes one, so the settled runs cost 2.0-2.9 times as much.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/DynoEngines.h"
#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "TimeRatio.h"

namespace {

// Changes the loaded engine one way or the other before each run.
using Edit = void (*)(CEngDyno& dyno, bool other);

enum class Blower { kNone, kTurbo, kRoots, kCentrifugal };

void RunEngine(benchmark::State& state, const DynoEngine& engine, Blower blower, Edit edit,
               bool settle) {
  auto dyno = MakeDyno(engine);
  dyno->m_bSettleCycles = settle;
  if (blower == Blower::kRoots) FitRoots(*dyno, 0.145f, 9000, 55, 1.5f, 10.0f);
  if (blower == Blower::kCentrifugal) {
    SetAppDirectory(TORVANE_BIN_DIR);
    const auto data = ComponentData::Load(TORVANE_BIN_DIR);
    const ComponentMenuTable& menu = data->GetTable(kMenuForcedInduction);
    const int item = menu.FindKey("PN_FI_CENTRI_1");
    if (item < 0) {
      state.SkipWithError("no menu item PN_FI_CENTRI_1");
      return;
    }
    LoadDynoBlower(*dyno, menu.GetItem(item));
  }
  if (blower == Blower::kTurbo) {
    SetAppDirectory(TORVANE_BIN_DIR);
    if (!std::filesystem::exists(CompressorMapFolder(TORVANE_BIN_DIR) / "TRB60.MAP")) {
      state.SkipWithError("no compressor map TRB60.MAP");
      return;
    }
    BlowerInput& b = dyno->m_blowerInput;
    b.m_blowerKind = 1;
    b.m_mapName = "TRB60.MAP";
    b.m_turbineDiameter = 3.0f;
    b.m_turbineArRatio = 0.7f;
    b.m_turboCount = 1.0f;
    b.m_blowerParameter1 = 75;
    b.m_blowerParameter2 = 90000;
    b.m_internalGearRatio = 1.0f;
    b.m_beltGearRatio = 1.0f;
    b.m_boostLimit = 15.0f;
    b.m_intercoolerPressureDrop = 1.0f;
  }
  bool other = false;
  for (auto _ : state) {
    if (edit != nullptr) {
      edit(*dyno, other);
      other = !other;
    }
    const uint16_t code = dyno->Run();
    if (code != 0) {
      state.SkipWithError("the run failed");
      return;
    }
    benchmark::DoNotOptimize(dyno->m_results.m_horsepower[8]);
  }
}

void EditCompression(CEngDyno& dyno, bool other) {
  dyno.m_input.m_compressionRatio = other ? 9.6f : 9.5f;
}
void EditCam(CEngDyno& dyno, bool other) {
  dyno.m_input.m_lowSpeed.m_evo = other ? 75.0f : 74.0f;
}

struct RunCase {
  const char* name;
  DynoEngine (*engine)();
  Blower blower;
  Edit edit;
};
const RunCase kRunCases[] = {
    {"V8", V8350, Blower::kNone, nullptr},
    {"ShortStrokeFour", ShortStrokeFour, Blower::kNone, nullptr},
    {"TurboV8", V8350, Blower::kTurbo, nullptr},
    {"RootsV8", V8350, Blower::kRoots, nullptr},
    {"CentrifugalV8", V8350, Blower::kCentrifugal, nullptr},
    {"V8EditedCompression", V8350, Blower::kNone, EditCompression},
    {"V8EditedCam", V8350, Blower::kNone, EditCam},
    {"TurboV8EditedCam", V8350, Blower::kTurbo, EditCam},
};

void BM_ReferenceFlowFunctions(benchmark::State& state) {
  // 720 / dTheta steps at each of the 29 speeds of a pass.
  int steps = 0;
  for (int i = 0; i < 29; ++i) steps += static_cast<int>(720.0 / (0.3 * (i + 1) * 0.5)) + 1;
  for (auto _ : state) {
    double sum = 0.0;
    for (int s = 0; s < steps; ++s) {
      const double r = 0.5 + s * 1e-6;
      sum += std::pow(r, 1.428) - std::pow(r, 1.714);
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_ReferenceFlowFunctions)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  for (const RunCase& c : kRunCases) {
    for (const bool settle : {true, false}) {
      const std::string name = std::string("BM_Run") + c.name + (settle ? "" : "OneCycle");
      benchmark::RegisterBenchmark(name.c_str(), [c, settle](benchmark::State& state) {
        RunEngine(state, c.engine(), c.blower, c.edit, settle);
      })->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Each settled run's time over its one-cycle run's.
  std::vector<STimePair> pairs;
  for (const RunCase& c : kRunCases)
    pairs.push_back({std::string("BM_Run") + c.name, std::string("BM_Run") + c.name + "OneCycle",
                     std::string(c.name) + " settled time / one-cycle time", "(aim: at most 3)"});
  CTimeRatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

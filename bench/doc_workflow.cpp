// links: torvane_core
//
// What the user waits for after a change of the 350 V8 document: one
// confirmed edit (a changed compression ratio: derived values, validation,
// the simulation and its results) and one changed search input (the search
// with its progress step, then the same recalculation). The reference, in
// the same run, is one bare simulation through the simulation interface.
#include <benchmark/benchmark.h>

#include "../tests/support/EngineDocument.h"
#include "DocumentHost.h"
#include "Sim/SimInterface.h"

namespace {

// The views exist; the progress dialog closes at once.
class BenchHost final : public IDocumentHost {
 public:
  bool HasInputView(const CDocument&) const override { return true; }
  bool HasOutputView(const CDocument&) const override { return true; }
};

struct Engine {
  Engine() {
    doc.OnNewDocument();
    Build350V8(doc);
    doc.SetHost(&host);
  }
  ~Engine() { doc.SetHost(nullptr); }
  BenchHost host;
  CTorvaneDoc doc{TORVANE_BIN_DIR};
};

void BareSimulation(benchmark::State& state) {
  Engine e;
  CSimInterface* pSim = GetSimInterface();
  for (auto _ : state) benchmark::DoNotOptimize(pSim->RunSimulation(&e.doc));
}

void ConfirmedEdit(benchmark::State& state) {
  Engine e;
  bool bHigh = false;
  for (auto _ : state) {
    e.doc.m_compressionRatio.SetValue(bHigh ? 9.6f : 9.5f);
    bHigh = !bHigh;
    e.doc.Recalculate();
  }
  if (!e.doc.m_maxHorsepower.IsValid()) state.SkipWithError("the engine did not run");
}

void SearchInputChange(benchmark::State& state) {
  Engine e;
  bool bHeavy = false;
  for (auto _ : state) {
    e.doc.m_vehicleWeight.SetValue(bHeavy ? 3250.0f : 3000.0f);
    bHeavy = !bHeavy;
    e.doc.SearchAndSimulate(true);
  }
  if (!e.doc.m_maxHorsepower.IsValid()) state.SkipWithError("the engine did not run");
}

BENCHMARK(BareSimulation)->Unit(benchmark::kMicrosecond);
BENCHMARK(ConfirmedEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(SearchInputChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

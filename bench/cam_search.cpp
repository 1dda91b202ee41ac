// links: torvane_core
//
// Time of one cam search (CTorvaneDoc::SearchCatalog) for a 350 ci street
// engine: over the shipped catalogue, and over a generated catalogue of
// 10,000 cam rows with the shipped menus. The reference floor of each is a
// bare pass over the catalogue index that only counts the family matches.
#include "ComponentData.h"
#include "GeneratedProgramFolder.h"
#include "TorvaneDoc.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

namespace fs = std::filesystem;

// The shipped data, or the generated catalogue with the shipped menus.
fs::path ProgramFolder(bool bGenerated) {
  if (!bGenerated) return TORVANE_BIN_DIR;
  static const fs::path folder = [] {
    const fs::path& generated = bench::Generated10k();
    const fs::path parts = ComponentMenuPath(generated, 0).parent_path();
    fs::copy(ComponentMenuPath(TORVANE_BIN_DIR, 0).parent_path(), parts,
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    return generated;
  }();
  return folder;
}

struct Engine {
  // Hydraulic lifters; solid ones in the generated catalogue, where the
  // families of this block have no hydraulic cam for the street.
  explicit Engine(bool bGenerated)
      : m_doc(ProgramFolder(bGenerated)), m_nLifter(bGenerated ? 3 : 4) {
    m_doc.OnNewDocument();
    m_doc.m_totalBlockVolume.SetValue(349.85f);
    m_nBlock = GetComponentData().GetTable(kMenuShortBlock).FindKey("PN_SHORTBLOCK_CHEV_350");
  }
  int Search() {
    return m_doc.SearchCatalog(4, 3000.0f, m_nBlock, 0, false, false, false, m_nLifter);
  }

  CTorvaneDoc m_doc;
  int m_nLifter;
  int m_nBlock = -1;
};

void BM_SearchCatalog(benchmark::State& state) {
  Engine engine(state.range(0) != 0);
  if (engine.m_nBlock < 0) {
    state.SkipWithError("no Chevrolet 350 in the short-block menu");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(engine.Search());
  state.counters["rows"] = GetComponentData().GetCatalogIndex().GetLastRow() - kFirstCamRow + 1;
  state.counters["candidates"] = engine.m_doc.m_search.GetCandidateCount();
}

void BM_IndexScanFloor(benchmark::State& state) {
  Engine engine(state.range(0) != 0);
  const CatalogIndex& index = GetComponentData().GetCatalogIndex();
  for (auto _ : state) {
    int nMatches = 0;
    for (int r = kFirstCamRow; r <= index.GetLastRow(); ++r) {
      const int32_t family = index.m_family[static_cast<size_t>(r)];
      nMatches += family == 12 || family == 13;
    }
    benchmark::DoNotOptimize(nMatches);
  }
}

}  // namespace

// Argument 0: the shipped catalogue; 1: the generated 10,000 rows.
BENCHMARK(BM_SearchCatalog)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexScanFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// links: torvane_core
//
// Time to load the shared component data: the shipped data set (beside the
// built programs), and a generated program folder whose catalogue has 10,000
// cam rows. Reading the same files' bytes without splitting them is the
// reference floor.
#include "ComponentData.h"
#include "GeneratedProgramFolder.h"
#include "TorvaneDoc.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Generated10k;

void ReadAllBytes(const fs::path& folder) {
  std::vector<fs::path> paths{CatalogPath(folder), NotesPath(folder)};
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu)
    paths.push_back(ComponentMenuPath(folder, nMenu));
  for (const fs::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
}

bool HasShippedData() {
  return fs::exists(CatalogPath(TORVANE_BIN_DIR));
}

void BM_LoadShipped(benchmark::State& state) {
  if (!HasShippedData()) {
    state.SkipWithError("no shipped data beside the programs");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ComponentData::Load(TORVANE_BIN_DIR));
}

// The same load with the checks a document makes of every item row and
// table (the document holds the data it was built on; each load here is a
// fresh copy beside it).
void BM_LoadShippedChecked(benchmark::State& state) {
  if (!HasShippedData()) {
    state.SkipWithError("no shipped data beside the programs");
    return;
  }
  const CTorvaneDoc doc{std::filesystem::path(TORVANE_BIN_DIR)};
  const ComponentMenuCheck check{
      [&](int nMenu, const ComponentMenuItem& item) { return doc.CheckMenuItem(nMenu, item); },
      [&](int nMenu, const ComponentMenuTable& table) { return doc.CheckMenuTable(nMenu, table); }};
  for (auto _ : state) benchmark::DoNotOptimize(ComponentData::Load(TORVANE_BIN_DIR, &check));
}

void BM_ReadShippedBytes(benchmark::State& state) {
  if (!HasShippedData()) {
    state.SkipWithError("no shipped data beside the programs");
    return;
  }
  for (auto _ : state) ReadAllBytes(TORVANE_BIN_DIR);
}

void BM_LoadGenerated10k(benchmark::State& state) {
  const fs::path& folder = Generated10k();
  for (auto _ : state) benchmark::DoNotOptimize(ComponentData::Load(folder));
}

void BM_ReadGenerated10kBytes(benchmark::State& state) {
  const fs::path& folder = Generated10k();
  for (auto _ : state) ReadAllBytes(folder);
}

}  // namespace

BENCHMARK(BM_LoadShipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShippedChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShippedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGenerated10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGenerated10kBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

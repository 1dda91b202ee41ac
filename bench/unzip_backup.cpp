// links: updater_engine
//
// Unpacking a 100 MB archive of 10,000 entries with CUnzipFile against
// `unzip -q`, and backing up a 20,000-file tree with CCopyFolder against
// `cp -a` (and `cp -a` with the one sync the engine makes), each pair in
// the same run on the same (cached) files. The backup is timed as a plain
// copy and as the exact copy a backup makes (each file's mode, owner and
// times). After the runs each engine's throughput is printed as a share of
// its tool's.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/CopyFile.h"
#include "engine/CopyFolder.h"
#include "engine/Mailbox.h"
#include "ThroughputRatio.h"
#include "engine/UnzipFile.h"
#include "platform/SafeFileWriter.h"

namespace {

constexpr int kEntries = 10000;
constexpr size_t kEntrySize = 10 * 1024 * 1024 / 1000;  // 100 MB in all
constexpr int kTreeFiles = 20000;
constexpr int64_t kTreeBytes = int64_t{kTreeFiles} * 1024;

class Fixture {
 public:
  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "torvane-unzip-XXXXXX").string();
    m_root = ::mkdtemp(pattern.data());
    std::mt19937 random(7);
    zipFile zip = zipOpen64(Archive().c_str(), APPEND_STATUS_CREATE);
    std::string content(kEntrySize, '\0');
    for (int i = 0; i < kEntries; ++i) {
      // Half random, half repeated: compresses about as program files do.
      for (size_t j = 0; j < content.size() / 2; ++j) content[j] = static_cast<char>(random());
      for (size_t j = content.size() / 2; j < content.size(); ++j)
        content[j] = static_cast<char>(j % 17);
      const std::string name = "d" + std::to_string(i % 100) + "/f" + std::to_string(i);
      zip_fileinfo info{};
      zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0);
      zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
      zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    const std::string small(1024, 's');
    for (int i = 0; i < kTreeFiles; ++i) {
      const std::filesystem::path path = std::filesystem::path(Tree()) /
                                         ("d" + std::to_string(i % 200)) /
                                         ("f" + std::to_string(i));
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << small;
    }
  }
  ~Fixture() { std::filesystem::remove_all(m_root); }
  std::string Archive() const { return m_root + "/archive.zip"; }
  std::string Tree() const { return m_root + "/tree"; }
  std::string Out() const { return m_root + "/out"; }

 private:
  std::string m_root;
};

Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void Clear() {
  std::filesystem::remove_all(Files().Out());
}

// CPU seconds of this process and of its children that have ended.
double CpuSeconds() {
  double seconds = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return seconds;
}

// Sums the CPU time of the timed parts of a benchmark's iterations.
class CCpuCounter {
 public:
  void Start() { m_started = CpuSeconds(); }
  void Stop() { m_total += CpuSeconds() - m_started; }
  void Report(benchmark::State& state) const {
    state.counters["cpu_ms"] = 1000 * m_total / static_cast<double>(state.iterations());
  }

 private:
  double m_started = 0;
  double m_total = 0;
};

void BM_UnzipEngine(benchmark::State& state) {
  CCpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    cpu.Start();
    CUnzipFile unzip(Files().Archive());
    int64_t extracted = 0;
    if (unzip.GotoFile()) {
      do extracted += unzip.ExtractFile(Files().Out());
      while (unzip.GotoNextFile());
    }
    platform::SyncFileSystem(Files().Out());
    cpu.Stop();
    if (extracted != kEntries) state.SkipWithError("not every entry was unpacked");
  }
  cpu.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries *
                          static_cast<int64_t>(kEntrySize));
}

void BM_UnzipTool(benchmark::State& state) {
  const std::string command = "unzip -q -o " + Files().Archive() + " -d " + Files().Out();
  CCpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    cpu.Start();
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    cpu.Stop();
  }
  cpu.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries *
                          static_cast<int64_t>(kEntrySize));
}

void CopyTree(benchmark::State& state, bool exact) {
  CCpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    cpu.Start();
    auto worker =
        std::make_unique<CCopyFolder>(Files().Tree(), Files().Out(), false,
                                      std::vector<std::string>{}, exact);
    auto box = std::make_shared<CMailbox>();
    worker->Start();
    StartTransfer(worker.get(), CThreadRef(box, 0));
    worker->Join();
    cpu.Stop();
  }
  cpu.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTreeBytes);
}

void BM_BackupEngine(benchmark::State& state) {
  CopyTree(state, false);
}

// As the backup worker copies: each file as it was, mode, owner and times.
void BM_BackupExactEngine(benchmark::State& state) {
  CopyTree(state, true);
}

void BM_CpA(benchmark::State& state) {
  const std::string command = "cp -a " + Files().Tree() + " " + Files().Out();
  CCpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    cpu.Start();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    cpu.Stop();
  }
  cpu.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTreeBytes);
}

// The engine syncs the file system once at the end, which cp does not: the
// same copy followed by that sync, for a like-for-like figure.
void BM_CpAThenSync(benchmark::State& state) {
  const std::string command =
      "cp -a " + Files().Tree() + " " + Files().Out() + " && sync -f " + Files().Out();
  CCpuCounter cpu;
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    cpu.Start();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    cpu.Stop();
  }
  cpu.Report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTreeBytes);
}

}  // namespace

// Real time: the tools run in child processes, and the engine's copies on
// worker threads. "cpu_ms" is the CPU time of this process and its children
// per iteration, the figure to compare between versions of the engine.
BENCHMARK(BM_UnzipEngine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupEngine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupExactEngine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpAThenSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Files();  // made before any timing
  CThroughputRatioReporter reporter(
      {{"BM_UnzipEngine", "BM_UnzipTool", "CUnzipFile", "unzip"},
       {"BM_BackupEngine", "BM_CpAThenSync", "CCopyFolder", "cp -a + sync"},
       {"BM_BackupExactEngine", "BM_CpAThenSync", "CCopyFolder (exact)", "cp -a + sync"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

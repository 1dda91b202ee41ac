// links: updater_engine
//
// Unpacking a 100 MB archive of 10,000 entries with CUnzipFile against
// `unzip -q`, and backing up a 20,000-file tree with CCopyFolder against
// `cp -a` (and `cp -a` with the one sync the engine makes), each pair in
// the same run on the same (cached) files.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/CopyFile.h"
#include "engine/CopyFolder.h"
#include "engine/Mailbox.h"
#include "engine/UnzipFile.h"
#include "platform/SafeFileWriter.h"

namespace {

constexpr int kEntries = 10000;
constexpr size_t kEntrySize = 10 * 1024 * 1024 / 1000;  // 100 MB in all
constexpr int kTreeFiles = 20000;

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

void BM_UnzipEngine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    CUnzipFile unzip(Files().Archive());
    int64_t extracted = 0;
    if (unzip.GotoFile()) {
      do extracted += unzip.ExtractFile(Files().Out());
      while (unzip.GotoNextFile());
    }
    platform::SyncFileSystem(Files().Out());
    if (extracted != kEntries) state.SkipWithError("not every entry was unpacked");
  }
}

void BM_UnzipTool(benchmark::State& state) {
  const std::string command = "unzip -q -o " + Files().Archive() + " -d " + Files().Out();
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
}

void BM_BackupEngine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    auto worker = std::make_unique<CCopyFolder>(Files().Tree(), Files().Out(), false);
    auto box = std::make_shared<CMailbox>();
    worker->Start();
    StartTransfer(worker.get(), CThreadRef(box, 0));
    worker->Join();
  }
}

void BM_CpA(benchmark::State& state) {
  const std::string command = "cp -a " + Files().Tree() + " " + Files().Out();
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
}

// The engine syncs the file system once at the end, which cp does not: the
// same copy followed by that sync, for a like-for-like figure.
void BM_CpAThenSync(benchmark::State& state) {
  const std::string command =
      "cp -a " + Files().Tree() + " " + Files().Out() + " && sync -f " + Files().Out();
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
}

}  // namespace

BENCHMARK(BM_UnzipEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpAThenSync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

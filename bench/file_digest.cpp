// links: updater_foundation
//
// Hashing a 256 MB file with ComputeFileMd5 against md5sum and with the
// SHA-256 check of downloads (FileSha256Hex) against sha256sum, in the same
// run and on the same (cached) file. The summary lines give the throughput
// ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ThroughputRatio.h"
#include "foundation/FileDigest.h"
#include "foundation/Md5.h"

// Passed to posix_spawnp so md5sum and sha256sum run with this process's environment.
extern char** environ;

namespace {

// 256 MiB. That is exactly 256 writes of the 1 MiB block below, so the loop ends on the size with
// nothing left over.
constexpr size_t kFileSize = 256u * 1024 * 1024;

// The test file, written once per run and removed at exit.
class BenchFile {
 public:
  // mkstemp replaces the XXXXXX in place and creates the file, so the name is unique. It aborts
  // when no file can be made, since every benchmark needs it.
  BenchFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "torvane-digest-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    m_path = pattern;
    std::vector<char> block(1 << 20);
    // A 32-bit xorshift sequence from a fixed seed fills the block. The bytes are therefore the
    // same on every run and vary enough that the data is not one repeated byte.
    uint32_t x = 2463534242u;
    for (char& c : block) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    std::ofstream out(m_path, std::ios::binary);
    for (size_t written = 0; written < kFileSize; written += block.size())
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  // Runs at program exit for the static in File(), deleting the 256 MiB file.
  ~BenchFile() { std::filesystem::remove(m_path); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Constructed on the first call only; main calls it before timing starts, so no benchmark pays for
// writing the file.
const BenchFile& File() {
  static const BenchFile file;
  return file;
}

// Runs md5sum or sha256sum on the file through an argument vector and
// returns its digest (digits hexadecimal digits).
std::string RunDigestTool(const char* tool, const std::string& path, size_t digits) {
  // The child's stdout is redirected into the pipe's write end, and both pipe ends are closed in
  // the child.
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // "--" stops option parsing, so a path that starts with '-' is still read as a file name.
  const char* argv[] = {tool, "--", path.c_str(), nullptr};
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, tool, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string output;
  char buffer[256];
  ssize_t got;
  // When the pipe or the spawn fails, nothing is read and the result is empty; RunTool and the
  // digest checks treat that as a failure.
  while (error == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, got);
  ::close(fds[0]);
  if (error == 0) ::waitpid(pid, nullptr, 0);
  // md5sum and sha256sum print the hex digest first, then the file name. Keeping the first 32 or
  // 64 characters leaves only the digest.
  return output.substr(0, digits);
}

void BM_ComputeFileMd5(benchmark::State& state) {
  const std::string& path = File().Path();
  CMd5Context context;
  for (auto _ : state) {
    ComputeFileMd5(path, context);
    benchmark::DoNotOptimize(context.GetDigest());
  }
  // A digest that differs marks the run as an error, and CRunFigures then leaves it out, so no
  // ratio line is printed for this pair.
  if (context.GetHexDigest() != RunDigestTool("md5sum", path, 32))
    state.SkipWithError("digests differ from md5sum");
  // This sets the bytes_per_second counter the throughput reporter reads. For example, 10
  // iterations count 2560 MiB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
// Wall time is used because the tool's hashing happens in a child process, outside this process's
// CPU time; all four benchmarks use it so their figures compare.
BENCHMARK(BM_ComputeFileMd5)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void RunTool(benchmark::State& state, const char* tool, size_t digits) {
  const std::string& path = File().Path();
  for (auto _ : state) {
    const std::string digest = RunDigestTool(tool, path, digits);
    // Spawning, reading and truncating to the digest length is timed as a whole, so process
    // start-up counts against the tools.
    if (digest.size() != digits) {
      state.SkipWithError("the tool could not be run");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_Md5sum(benchmark::State& state) {
  RunTool(state, "md5sum", 32);
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_FileSha256Hex(benchmark::State& state) {
  const std::string& path = File().Path();
  std::string digest;
  for (auto _ : state) {
    digest = FileSha256Hex(path);
    benchmark::DoNotOptimize(digest);
  }
  if (digest != RunDigestTool("sha256sum", path, 64))
    state.SkipWithError("digests differ from sha256sum");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileSha256Hex)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_Sha256sum(benchmark::State& state) {
  RunTool(state, "sha256sum", 64);
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  File();  // written and cached before any timing
  // The first two names of each pair must match the registered function names exactly, since
  // figures are looked up by them. A name with no figure gives 0, and that line is skipped.
  CThroughputRatioReporter reporter(
      {{"BM_ComputeFileMd5", "BM_Md5sum", "ComputeFileMd5", "md5sum"},
       {"BM_FileSha256Hex", "BM_Sha256sum", "FileSha256Hex", "sha256sum"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

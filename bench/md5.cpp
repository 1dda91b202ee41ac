// links: updater_foundation
//
// Hashing a 256 MB file with ComputeFileMd5 against md5sum, in the same run
// and on the same (cached) file. The summary line gives the throughput ratio.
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

#include "foundation/Md5.h"

// Declared here so that posix_spawnp below can hand md5sum this process's environment.
extern char** environ;

namespace {

// This is 256 MiB, a whole multiple of the 1 MiB block written in the constructor. The write loop
// therefore ends exactly at kFileSize, after 256 blocks.
constexpr size_t kFileSize = 256u * 1024 * 1024;

// The test file, written once per run and removed at exit.
class BenchFile {
 public:
  BenchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-md5-XXXXXX").string();
    // mkstemp only reserves a unique name. The descriptor is closed at once, and the path is
    // reopened by the ofstream below.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    m_path = pattern;
    std::vector<char> block(1 << 20);
    // This is an xorshift generator with shifts 13, 17 and 5 and a fixed nonzero seed, so every
    // run writes the same bytes. A zero seed would stay zero forever.
    uint32_t x = 2463534242u;
    for (char& c : block) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    std::ofstream out(m_path, std::ios::binary);
    // The same 1 MiB block is written again and again, so the file's content repeats every 1 MiB.
    for (size_t written = 0; written < kFileSize; written += block.size())
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  // The object lives as a function-local static in File(), so this runs at program exit and
  // deletes the file.
  ~BenchFile() { std::filesystem::remove(m_path); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

const BenchFile& File() {
  // It is built on the first call, which main makes before any benchmark runs, so the 256 MiB
  // write is never timed.
  static const BenchFile file;
  return file;
}

// Runs md5sum on the file through an argument vector and returns its digest.
std::string Md5sum(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end. Both original ends are then closed
  // in the child, so the read end sees end-of-file once md5sum exits.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // The "--" stops a path that begins with '-' from being read as an option. No shell is involved.
  const char* argv[] = {"md5sum", "--", path.c_str(), nullptr};
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, "md5sum", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string output;
  char buffer[256];
  ssize_t got;
  // This is skipped entirely when the spawn failed, which leaves the output empty.
  while (error == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, got);
  ::close(fds[0]);
  // The child is reaped, but its exit status is not checked.
  if (error == 0) ::waitpid(pid, nullptr, 0);
  // md5sum prints the 32 hex digits before the file name. A failed run yields an empty string,
  // which BM_Md5sum detects through its size check.
  return output.substr(0, 32);
}

void BM_ComputeFileMd5(benchmark::State& state) {
  const std::string& path = File().Path();
  // The context is shared by every iteration. After the loop it holds the last digest, which is
  // compared with md5sum's outside the timed part.
  CMd5Context context;
  for (auto _ : state) {
    ComputeFileMd5(path, context);
    benchmark::DoNotOptimize(context.GetDigest());
  }
  if (context.GetHexDigest() != Md5sum(path)) state.SkipWithError("digests differ from md5sum");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
// Real time is used because md5sum's work happens in a child process, and this process's CPU time
// would miss it.
BENCHMARK(BM_ComputeFileMd5)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_Md5sum(benchmark::State& state) {
  const std::string& path = File().Path();
  for (auto _ : state) {
    const std::string digest = Md5sum(path);
    if (digest.size() != 32) {
      state.SkipWithError("md5sum could not be run");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Prints ComputeFileMd5's throughput as a share of md5sum's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Only runs without an error and with a bytes_per_second counter are recorded, keyed by function
  // name.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end() && !run.error_occurred)
        m_rates[run.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark that was filtered out or failed reads as 0 through operator[], so no ratio line
    // is printed. For example, 600 MB/s against 500 MB/s prints 1.200.
    const double ours = m_rates["BM_ComputeFileMd5"];
    const double theirs = m_rates["BM_Md5sum"];
    if (ours > 0 && theirs > 0) {
      char line[96];
      std::snprintf(line, sizeof line, "ComputeFileMd5 throughput / md5sum throughput: %.3f\n",
                    ours / theirs);
      GetOutputStream() << line << std::flush;
    }
  }

 private:
  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  File();  // written and cached before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

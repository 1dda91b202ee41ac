// links: platform
// The answer and the time of one take of a lock that is held, beside a long
// lock table and many processes of this account: an earlier lock (0644)
// held read-only by another account (the take replaces it), or this
// account's own lock held by another process of this account (the take
// finds it held, naming that process). Arguments: flocks others hold,
// processes of this account, the holder (0: another account, 1: this
// account). The label gives the answer; it must not change with the first
// two, and the time of the take grows with the processes, not with their
// square. The floods slow /proc/locks for every process on the machine
// while they stand: run this alone, and not often. The instructions of the
// takes alone, with no other process of the machine in the look:
//   unshare --pid --fork --mount-proc valgrind --tool=callgrind
//     --collect-atstart=no --toggle-collect='platform::TakeLockFile*'
//     bench_lock_holders --benchmark_filter='TakeHeldLock/0/4000/0/'
// (three takes; "Collected" in callgrind's summary).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "../tests/support/LockFlood.h"
#include "../tests/support/LockHolder.h"
#include "../tests/support/OrdinaryUser.h"
#include "../tests/support/ProcessFlood.h"
#include "platform/LockFile.h"

namespace {

std::string Answer(const std::string& path, const platform::SLockFile& attempt) {
  const std::string said = platform::DescribeLockFailure(path, attempt);
  if (said.empty()) return "taken (replaced)";
  if (said.find(" is held by process ") != std::string::npos) return "held by this account";
  return "held, holders not told";
}

void TakeHeldLock(benchmark::State& state) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  const bool others = state.range(2) == 0;
  if (others && !nobody) {
    state.SkipWithError(("another account holds the lock: " + why).c_str());
    return;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "bench-locks-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no folder");
    return;
  }
  ::chmod(folder.c_str(), 0755);
  const std::string path = folder + "/updater_Demo.lock";
  std::unique_ptr<LockFlood> locks;
  std::unique_ptr<ProcessFlood> processes;
  if (state.range(0) > 0) {
    locks = std::make_unique<LockFlood>(static_cast<int>(state.range(0)),
                                        nobody ? &*nobody : nullptr, &why);
    if (!locks->Started()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  if (state.range(1) > 0) {
    processes = std::make_unique<ProcessFlood>(static_cast<int>(state.range(1)), &why);
    if (!processes->Started()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  std::string answer;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".new");
    { std::ofstream(path) << "12345\n"; }
    ::chmod(path.c_str(), others ? 0644 : 0600);
    std::optional<LockHolder> holder;
    holder.emplace(path, others ? LockHolder::EAs::OtherAccount : LockHolder::EAs::ThisAccount,
                   nobody ? &*nobody : nullptr, &why);
    state.ResumeTiming();
    const platform::SLockFile attempt = platform::TakeLockFile(path);
    state.PauseTiming();
    answer = Answer(path, attempt);
    if (attempt.fd >= 0) ::close(attempt.fd);
    holder.reset();
    state.ResumeTiming();
  }
  state.SetLabel(answer);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

BENCHMARK(TakeHeldLock)
    ->ArgsProduct({{0, 100000}, {0, 1000, 4000}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

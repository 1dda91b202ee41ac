/*
 * Tests the process functions against real children started by SleeperProcess, which the test
 * reaps itself with Reap; Reap returns the signal that ended the child. A Sleeper passed to
 * WaitForProcessEnd or EndProcess runs at each wait step, where the test can count time without
 * waiting or act in the middle of a wait. The cases cover names read from the executable, zombies
 * counting as ended, EndProcess moving from SIGTERM to SIGKILL within its limits, and
 * CProcessHandle refusing to signal a process that took over a pid or does not match a stale
 * entry.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/Processes.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"

using namespace std::chrono_literals;

namespace {

// True only when ListProcesses gives a list and it holds pid; a failed listing counts as not
// listed.
bool Listed(pid_t pid) {
  const auto processes = platform::ListProcesses();
  return processes && std::any_of(processes->begin(), processes->end(),
                                  [pid](const auto& p) { return p.pid == pid; });
}

TEST(Processes, NamesComeFromTheExecutableEvenWhenItWasDeleted) {
  TempFolder folder;
  // The name has a blank and a suffix, so the whole file name must come back unchanged.
  const std::string program = folder / "Tv Sleeper.bin";
  SleeperProcess child(program);
  EXPECT_EQ(platform::GetProcessName(child.Pid()), "Tv Sleeper.bin");
  // The executable is removed while the child runs; the name must read the same as before.
  std::filesystem::remove(program);
  EXPECT_EQ(platform::GetProcessName(child.Pid()), "Tv Sleeper.bin");
  EXPECT_TRUE(Listed(child.Pid()));
  EXPECT_FALSE(platform::IsProcessEnded(child.Pid()));
}

TEST(Processes, AZombieCountsAsEnded) {
  TempFolder folder;
  SleeperProcess child(folder / "zombie-to-be");
  // Killed but not reaped: the child stays a zombie until Reap.
  ASSERT_EQ(::kill(child.Pid(), SIGKILL), 0);
  // Not reaped yet: the process stays as a zombie.
  EXPECT_TRUE(platform::WaitForProcessEnd(child.Pid(), 5000ms, platform::RealSleep));
  EXPECT_TRUE(platform::IsProcessEnded(child.Pid()));
  // A zombie is not among the listed processes, though its pid still exists.
  EXPECT_FALSE(Listed(child.Pid()));
  EXPECT_EQ(child.Reap(), SIGKILL);
  // After reaping, the pid has no process at all, which also reads as ended.
  EXPECT_TRUE(platform::IsProcessEnded(child.Pid()));
}

TEST(Processes, EndProcessFallsBackToSigkillWithinTheTimeout) {
  TempFolder folder;
  struct SCase {
    bool bIgnoreTerm;
    int signal;
  };
  // A child that obeys SIGTERM ends by it; one that ignores SIGTERM must get SIGKILL once the
  // 10000ms grace is spent, all inside the 60000ms limit.
  for (const SCase c : {SCase{false, SIGTERM}, SCase{true, SIGKILL}}) {
    SleeperProcess child(folder / "stubborn", c.bIgnoreTerm);
    std::chrono::milliseconds waited{0};
    // Each step EndProcess asks to sleep is added to waited instead of slept, so waited is
    // EndProcess's own count of time while each step costs about 1ms.
    const platform::Sleeper sleeper = [&waited](std::chrono::milliseconds step) {
      waited += step;
      std::this_thread::sleep_for(1ms);  // lets the kernel act, without the real wait
    };
    EXPECT_EQ(platform::EndProcess(child.Pid(), 10000ms, 60000ms, sleeper),
              platform::EEndResult::Ended);
    EXPECT_EQ(child.Reap(), c.signal);
    EXPECT_LE(waited, 60000ms);
    if (c.bIgnoreTerm) {
      EXPECT_GE(waited, 10000ms);  // SIGTERM had its whole grace
    }
  }
}

using ETracking = platform::CProcessHandle::ETracking;

// Every way of ending a listed process.
const struct {
  // kTrackings holds the two ways a CProcessHandle can follow a process: Auto, expected to hold a
  // pidfd, and StartTimeOnly, expected to hold none.
  const char* what;
  ETracking tracking;
} kTrackings[] = {{"pidfd", ETracking::Auto}, {"start time only", ETracking::StartTimeOnly}};

TEST(Processes, APidTakenByALaterProcessWhileWaitingGetsNoSignal) {
  TempFolder folder;
  const std::string program = folder / "tvn-reused";
  for (const auto& c : kTrackings) {
    SCOPED_TRACE(c.what);
    // The first child ignores SIGTERM, so EndProcess must wait out the grace, which gives the
    // sleeper its chance to swap processes.
    SleeperProcess first(program, /*bIgnoreTerm=*/true);
    const pid_t pid = first.Pid();
    const auto entry = platform::GetProcessEntry(pid);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "tvn-reused");
    platform::CProcessHandle handle;
    ASSERT_TRUE(handle.Open(*entry, c.tracking));
    EXPECT_EQ(handle.HasPidfd(), c.tracking == ETracking::Auto);

    // While the ender waits out SIGTERM's grace, the process ends, is reaped,
    // and the same program starts again under the same pid.
    std::unique_ptr<SleeperProcess> second;
    // Acts on the first step only: kills and reaps the first child, then starts the same program
    // asking for the same pid, so EndProcess goes on waiting on a pid that now belongs to another
    // process.
    const platform::Sleeper sleeper = [&](std::chrono::milliseconds) {
      if (second) return;
      // Start times count in clock ticks: the later process starts in a
      // later tick, as a pid reused after the whole pid range does.
      std::this_thread::sleep_for(30ms);
      ::kill(pid, SIGKILL);
      first.Reap();
      second = std::make_unique<SleeperProcess>(program, false, pid);
    };
    EXPECT_EQ(platform::EndProcess(handle, 10000ms, 60000ms, sleeper), platform::EEndResult::Ended);
    ASSERT_TRUE(second);
    // SleeperProcess may not get the pid it asked for; then there is no reused pid to check.
    if (second->Pid() != pid) GTEST_SKIP() << "this system does not let a test choose a pid";
    EXPECT_FALSE(platform::IsProcessEnded(pid)) << "the later process was signalled";
    EXPECT_TRUE(handle.IsEnded());
    // Signal returns an errno value; ESRCH shows the handle treats its own process as gone instead
    // of reaching the new one.
    EXPECT_EQ(handle.Signal(SIGTERM), ESRCH);
    EXPECT_EQ(platform::GetProcessName(pid), "tvn-reused");
    ::kill(pid, SIGKILL);
    // The second process is ended and reaped here, so the next tracking case starts with no child
    // left.
    EXPECT_EQ(second->Reap(), SIGKILL);
  }
}

TEST(Processes, AListedProcessIsCheckedByProgramAndStartTime) {
  TempFolder folder;
  SleeperProcess child(folder / "tvn-listed");
  const auto entry = platform::GetProcessEntry(child.Pid());
  ASSERT_TRUE(entry);
  // The start time must be recorded, since it is what tells a later process on the same pid apart.
  EXPECT_GT(entry->startTime, 0u);
  // Two stale entries: one a tick earlier than the child's start, one naming another program.
  platform::SProcessEntry earlier = *entry, otherProgram = *entry;
  earlier.startTime -= 1;
  otherProgram.name = "tvn-other";
  for (const auto& c : kTrackings) {
    SCOPED_TRACE(c.what);
    for (const platform::SProcessEntry& stale : {earlier, otherProgram}) {
      platform::CProcessHandle handle;
      // Open refuses each mismatch; EndProcess on the unopened handle then reports Ended with no
      // signal sent, as the check on the child below confirms.
      EXPECT_FALSE(handle.Open(stale, c.tracking));
      EXPECT_EQ(platform::EndProcess(handle, 0ms, 0ms, nullptr), platform::EEndResult::Ended);
    }
    EXPECT_FALSE(platform::IsProcessEnded(child.Pid())) << "a stale entry was signalled";
    platform::CProcessHandle handle;
    EXPECT_TRUE(handle.Open(*entry, c.tracking));
    EXPECT_FALSE(handle.IsEnded());
  }
  // EndProcess also takes an entry directly; this child obeys SIGTERM, so Reap returns SIGTERM.
  EXPECT_EQ(platform::EndProcess(*entry, 5000ms, 5000ms, nullptr), platform::EEndResult::Ended);
  EXPECT_EQ(child.Reap(), SIGTERM);
  // Reaped: its /proc entry is gone, which reads as no process.
  EXPECT_FALSE(platform::GetProcessEntry(child.Pid()));
  // Ending a pid that has no process reports Ended at once.
  EXPECT_EQ(platform::EndProcess(child.Pid(), 0ms, 0ms, nullptr), platform::EEndResult::Ended);
}

}  // namespace

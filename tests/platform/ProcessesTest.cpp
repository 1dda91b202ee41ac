#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Processes.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"

using namespace std::chrono_literals;

namespace {

bool Listed(pid_t pid) {
  const auto processes = platform::ListProcesses();
  return processes && std::any_of(processes->begin(), processes->end(),
                                  [pid](const auto& p) { return p.pid == pid; });
}

TEST(Processes, NamesComeFromTheExecutableEvenWhenItWasDeleted) {
  TempFolder folder;
  const std::string program = folder / "Tv Sleeper.bin";
  SleeperProcess child(program);
  EXPECT_EQ(platform::GetProcessName(child.Pid()), "Tv Sleeper.bin");
  std::filesystem::remove(program);
  EXPECT_EQ(platform::GetProcessName(child.Pid()), "Tv Sleeper.bin");
  EXPECT_TRUE(Listed(child.Pid()));
  EXPECT_FALSE(platform::IsProcessEnded(child.Pid()));
}

TEST(Processes, AZombieCountsAsEnded) {
  TempFolder folder;
  SleeperProcess child(folder / "zombie-to-be");
  ASSERT_EQ(::kill(child.Pid(), SIGKILL), 0);
  // Not reaped yet: the process stays as a zombie.
  EXPECT_TRUE(platform::WaitForProcessEnd(child.Pid(), 5000ms, platform::RealSleep));
  EXPECT_TRUE(platform::IsProcessEnded(child.Pid()));
  EXPECT_FALSE(Listed(child.Pid()));
  EXPECT_EQ(child.Reap(), SIGKILL);
  EXPECT_TRUE(platform::IsProcessEnded(child.Pid()));
}

TEST(Processes, EndProcessFallsBackToSigkillWithinTheTimeout) {
  TempFolder folder;
  struct SCase {
    bool bIgnoreTerm;
    int signal;
  };
  for (const SCase c : {SCase{false, SIGTERM}, SCase{true, SIGKILL}}) {
    SleeperProcess child(folder / "stubborn", c.bIgnoreTerm);
    std::chrono::milliseconds waited{0};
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

}  // namespace

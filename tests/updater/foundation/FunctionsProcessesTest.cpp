#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "foundation/Functions.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"

using namespace std::chrono_literals;

namespace {

// A name no other test run uses.
std::string UniqueName(const std::string& stem) {
  return stem + std::to_string(::getpid()) + "_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

class FunctionsProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    CFunctions::GetInstance().SetSleeper([this](std::chrono::milliseconds step) {
      m_waited += step;
      std::this_thread::sleep_for(1ms);
    });
  }
  void TearDown() override { CFunctions::GetInstance().SetSleeper(nullptr); }

  TempFolder m_folder;
  std::chrono::milliseconds m_waited{0};
};

TEST_F(FunctionsProcesses, FindsAProgramByItsFileNameInAnyCase) {
  const std::string name = UniqueName("TvnApp");
  SleeperProcess child(m_folder / name);
  CFunctions& functions = CFunctions::GetInstance();

  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  EXPECT_TRUE(functions.IsProcessRunning("/opt/elsewhere/" + lower));
  EXPECT_TRUE(functions.IsProcessRunning(name));
  // Only the whole name matches.
  EXPECT_FALSE(functions.IsProcessRunning("/opt/" + name.substr(1)));
  EXPECT_FALSE(functions.IsProcessRunning("/opt/" + name + "x"));
  EXPECT_FALSE(functions.IsProcessRunning("/opt/"));
}

TEST_F(FunctionsProcesses, CloseProcessEndsEveryMatchingProcess) {
  const std::string name = UniqueName("tvnclose");
  SleeperProcess polite(m_folder / name);
  std::filesystem::create_directory(m_folder.Path() / "other");
  SleeperProcess stubborn(m_folder / ("other/" + name), /*bIgnoreTerm=*/true);
  CFunctions& functions = CFunctions::GetInstance();
  ASSERT_TRUE(functions.IsProcessRunning(name));

  EXPECT_TRUE(functions.CloseProcess("/usr/lib/" + name));
  // Ended but not yet reaped: zombies do not count as running.
  EXPECT_FALSE(functions.IsProcessRunning(name));
  EXPECT_EQ(polite.Reap(), SIGTERM);
  EXPECT_EQ(stubborn.Reap(), SIGKILL);
  EXPECT_GE(m_waited, CFunctions::kTermGrace);
  EXPECT_LE(m_waited, 2 * CFunctions::kCloseTimeout);

  m_waited = 0ms;
  EXPECT_TRUE(functions.CloseProcess("/usr/lib/" + UniqueName("nothing")));
  EXPECT_EQ(m_waited, 0ms);
}

}  // namespace

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

TEST_F(FunctionsProcesses, FindsAProgramByItsFileNameInAnyCaseInsideTheApplicationFolder) {
  const std::string name = UniqueName("TvnApp");
  std::filesystem::create_directory(m_folder.Path() / "app");
  SleeperProcess child(m_folder / ("app/" + name));
  CFunctions& functions = CFunctions::GetInstance();
  const std::string app = m_folder / "app";

  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  EXPECT_TRUE(functions.IsProcessRunning("/opt/elsewhere/" + lower, app));
  EXPECT_TRUE(functions.IsProcessRunning(name, app + "/"));
  // The folder is compared as the kernel resolves the program.
  std::filesystem::create_directory_symlink(app, m_folder.Path() / "link");
  EXPECT_TRUE(functions.IsProcessRunning(name, m_folder / "link"));
  // Only the whole name matches.
  EXPECT_FALSE(functions.IsProcessRunning("/opt/" + name.substr(1), app));
  EXPECT_FALSE(functions.IsProcessRunning("/opt/" + name + "x", app));
  EXPECT_FALSE(functions.IsProcessRunning("/opt/", app));
  // The same program outside the application folder is another installation's.
  std::filesystem::create_directory(m_folder.Path() / "other");
  EXPECT_FALSE(functions.IsProcessRunning(name, m_folder / "other"));
  EXPECT_FALSE(functions.IsProcessRunning(name, m_folder / "ap"));
  EXPECT_FALSE(functions.IsProcessRunning(name, ""));
}

TEST_F(FunctionsProcesses, CloseProcessEndsTheApplicationFolderProcessesOnly) {
  const std::string name = UniqueName("tvnclose");
  std::filesystem::create_directories(m_folder.Path() / "app/bin");
  std::filesystem::create_directory(m_folder.Path() / "other");
  SleeperProcess polite(m_folder / ("app/" + name));
  SleeperProcess stubborn(m_folder / ("app/bin/" + name), /*bIgnoreTerm=*/true);
  SleeperProcess elsewhere(m_folder / ("other/" + name));
  CFunctions& functions = CFunctions::GetInstance();
  const std::string app = m_folder / "app/";
  ASSERT_TRUE(functions.IsProcessRunning(name, app));

  EXPECT_TRUE(functions.CloseProcess("/usr/lib/" + name, app));
  // Ended but not yet reaped: zombies do not count as running.
  EXPECT_FALSE(functions.IsProcessRunning(name, app));
  EXPECT_EQ(polite.Reap(), SIGTERM);
  EXPECT_EQ(stubborn.Reap(), SIGKILL);
  EXPECT_GE(m_waited, CFunctions::kTermGrace);
  EXPECT_LE(m_waited, 2 * CFunctions::kCloseTimeout);
  EXPECT_EQ(0, ::kill(elsewhere.Pid(), 0)) << "another installation's program runs on";
  EXPECT_TRUE(functions.IsProcessRunning(name, m_folder / "other"));

  m_waited = 0ms;
  EXPECT_TRUE(functions.CloseProcess("/usr/lib/" + UniqueName("nothing"), app));
  EXPECT_EQ(m_waited, 0ms);
}

}  // namespace

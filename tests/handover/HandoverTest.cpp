// Handover: splitting its command line, and replacing a program only once
// the process running it has ended.
#include "HandoverApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "engine/HandoverProgram.h"
#include "engine/Install.h"
#include "support/FileText.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"

TEST(Handover, SplitsItsCommandLineIntoSourceAndTarget) {
  const struct {
    const char* line;
    const char* source;
    const char* target;
  } cases[] = {
      {R"("/opt/my app/updater.new" "/opt/my app/updater")", "/opt/my app/updater.new",
       "/opt/my app/updater"},
      {"/opt/a.new /opt/a", "/opt/a.new", "/opt/a"},
      {"/opt/a.new    /opt/a", "/opt/a.new", "/opt/a"},
      {"/opt/a.new /opt/a /opt/third", "/opt/a.new", "/opt/a"},
      {R"("/opt/unclosed /opt/a)", R"("/opt/unclosed /opt/a)", ""},
      {"/opt/only", "/opt/only", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string source = "x";
    std::string target = "x";
    CHandoverApp::ReadCommandLine(c.line, source, target);
    EXPECT_EQ(c.source, source) << c.line;
    EXPECT_EQ(c.target, target) << c.line;
  }
}

TEST(Handover, ReplacesTheProgramOnceItsProcessHasEnded) {
  TempFolder temp;
  std::filesystem::create_directories(temp.Path() / "my app");
  const std::string target = temp / "my app/updater";
  const std::string source = temp.Write("my app/updater.new", "the new updater");
  auto running = std::make_unique<SleeperProcess>(target);
  ::chmod(target.c_str(), 0750);
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    running.reset();
  });
  CHandoverApp app;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, app.Run({source, target}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300))
      << "the copy waited for the running program";
  ender.join();
  EXPECT_EQ("the new updater", ReadFileText(target));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(0750u, st.st_mode & 07777) << "the old program's mode";
}

TEST(Handover, FailuresLeaveTheOldProgram) {
  TempFolder temp;
  const std::string target = temp.Write("updater", "old");
  const std::string source = temp.Write("updater.new", "new");
  CHandoverApp app;
  EXPECT_EQ(1, app.Run({target, target}));
  EXPECT_EQ(1, app.Run({temp / "missing", target}));
  EXPECT_EQ(1, app.Run({source}));
  EXPECT_EQ("old", ReadFileText(target));
  {
    SleeperProcess stillRunning(temp / "busy");
    app.SetWaitLimit(std::chrono::milliseconds(200));
    EXPECT_EQ(1, app.Run({source, temp / "busy"}));
  }
}

TEST(Handover, UpdaterCarriesTheBuiltProgramAndWritesItRunnable) {
  TempFolder temp;
  EXPECT_EQ(ReadFileText(HANDOVER_PROGRAM), std::string(GetHandoverProgram()));
  ASSERT_TRUE(CInstall::WriteHandoverProgram(temp / "handover"));
  EXPECT_EQ(ReadFileText(HANDOVER_PROGRAM), ReadFileText(temp / "handover"));
  struct stat st {};
  ::stat((temp / "handover").c_str(), &st);
  EXPECT_NE(0u, st.st_mode & S_IXUSR);
}

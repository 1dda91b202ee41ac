// Handover: its two arguments, the program that asked for it, and replacing
// a program only once the process running it has ended.
#include "HandoverApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "engine/HandoverProgram.h"
#include "engine/Install.h"
#include "support/FileText.h"
#include "support/RunProgram.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"

TEST(Handover, TakesExactlyTwoArgumentsAsTheyCame) {
  using Arguments = std::vector<std::string>;
  const struct {
    Arguments arguments;
    bool accepted;
  } cases[] = {
      {{"/opt/a\"b/updater.new", "/opt/a\"b/updater"}, true},
      {{"/opt/x\\", "/opt/my app/up\\"}, true},
      {{"/opt/x", "/etc/passwd", "/updater"}, false},
      {{"/opt/only"}, false},
      {{"", "/opt/a"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string source = "x";
    std::string target = "x";
    EXPECT_EQ(c.accepted, CHandoverApp::ReadCommandLine(c.arguments, source, target));
    EXPECT_EQ(c.accepted ? c.arguments[0] : "", source);
    EXPECT_EQ(c.accepted ? c.arguments[1] : "", target);
  }
}

// The real program, started by a process that runs the program to be
// replaced: a copy of the shell under a name with quotes, blanks and a
// trailing backslash, which starts Handover and records its answer.
TEST(Handover, TheProgramReplacesOnlyTheProgramThatAskedForIt) {
  TempFolder temp;
  const std::string folder = temp / "x\" \"victim\" \"";
  std::filesystem::create_directories(folder);
  const std::string target = folder + "/up \"dater\\";
  std::filesystem::copy_file("/bin/sh", target);
  const std::string source = temp.Write("updater.new", "the new updater");
  const std::string victim = temp.Write("victim", "not to be touched");
  const std::string script = "\"$1\" \"$2\" \"$3\"; echo $? > \"$4\"";
  const std::string answer = temp / "answer";

  // Asked by the test itself, not by the program at the target: refused.
  for (const std::string& other : {victim, target}) {
    EXPECT_EQ(1, RunBuiltProgram(HANDOVER_PROGRAM, temp.Path().string(), {source, other}).exitCode);
  }
  // The program asks for another target: refused as well.
  RunBuiltProgram(target, temp.Path().string(),
                  {"-c", script, "sh", HANDOVER_PROGRAM, source, victim, answer});
  EXPECT_EQ("1\n", ReadFileText(answer));
  EXPECT_EQ("not to be touched", ReadFileText(victim));

  // It asks for itself: accepted at once, and replaced once it has ended.
  RunBuiltProgram(target, temp.Path().string(),
                  {"-c", script, "sh", HANDOVER_PROGRAM, source, target, answer});
  EXPECT_EQ("0\n", ReadFileText(answer));
  bool replaced = false;
  for (int i = 0; i < 1200 && !replaced; ++i) {
    replaced = ReadFileText(target) == "the new updater";
    if (!replaced) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(replaced);
  EXPECT_EQ("not to be touched", ReadFileText(victim));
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
  EXPECT_EQ(0, app.Run({source, target}, target));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300))
      << "the copy waited for the running program";
  ender.join();
  EXPECT_EQ("the new updater", ReadFileText(target));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(0750u, st.st_mode & 07777) << "the old program's mode";
  EXPECT_FALSE(std::filesystem::exists(source)) << "the staged program has done its part";
}

TEST(Handover, FailuresLeaveTheOldProgram) {
  TempFolder temp;
  const std::string target = temp.Write("updater", "old");
  const std::string source = temp.Write("updater.new", "new");
  CHandoverApp app;
  EXPECT_EQ(1, app.Run({target, target}, target));
  EXPECT_EQ(1, app.Run({temp / "missing", target}, target));
  EXPECT_EQ(1, app.Run({source}, target));
  EXPECT_EQ(1, app.Run({source, target}, source)) << "asked by another program";
  EXPECT_EQ("old", ReadFileText(target));
  {
    SleeperProcess stillRunning(temp / "busy");
    app.SetWaitLimit(std::chrono::milliseconds(200));
    EXPECT_EQ(1, app.Run({source, temp / "busy"}, temp / "busy"));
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

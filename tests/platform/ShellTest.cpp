/*
 * Tests the shell functions: SplitCommandLine splits a parameter string by Windows command-line
 * rules, IsWebAddress tells addresses from paths, and ShellExecute starts a program directly with
 * the split arguments in a given working folder, or hands a document or web address to xdg-open.
 * The Shell fixture writes small sh scripts into a temporary folder: a recorder that writes its
 * working folder and arguments to a file, and an xdg-open put first on the PATH that writes what
 * it was given. Each test waits for the process, then reads those files.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

using platform::SplitCommandLine;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
    const char* why;
  };
  // Backslashes are literal unless a quote follows: 2n of them before a quote give n and the quote
  // still acts, 2n+1 give n and a literal quote, so three backslashes and a quote give one
  // backslash and a quote.
  const Case cases[] = {
      {"", {}, "nothing"},
      {"  a \t b  ", {"a", "b"}, "blanks and tabs separate, runs of them once"},
      {"\"a b\" c", {"a b", "c"}, "quotes group and go"},
      {"a\"b c\"d", {"ab cd"}, "quotes inside a word"},
      {"\"\"", {""}, "an empty quoted argument"},
      {"\"a \"\"b\"\" c\"", {"a \"b\" c"}, "a doubled quote inside quotes"},
      {"C:\\dir\\file", {"C:\\dir\\file"}, "backslashes before no quote stay"},
      {"a\\\"b", {"a\"b"}, "an odd backslash makes the quote literal"},
      {"\"a\\\\\" b", {"a\\", "b"}, "a pair of backslashes gives one and the quote still ends"},
      {"a\\\\\\\"b", {"a\\\"b"}, "three backslashes: one and a literal quote"},
      {"\"open", {"open"}, "a quote never closed runs to the end"},
      {"$(rm -rf x) ;ls |cat", {"$(rm", "-rf", "x)", ";ls", "|cat"}, "shell signs mean nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << c.why << ": " << c.text;
  }
}

TEST(IsWebAddress, KnowsSchemesAndWww) {
  EXPECT_TRUE(platform::IsWebAddress("https://example.com/a"));
  EXPECT_TRUE(platform::IsWebAddress("ftp://host/file"));
  EXPECT_TRUE(platform::IsWebAddress("www.example.com"));
  EXPECT_TRUE(platform::IsWebAddress("mailto:someone@example.com"));
  EXPECT_FALSE(platform::IsWebAddress("/opt/app/readme.txt"));
  EXPECT_FALSE(platform::IsWebAddress("://nothing"));
  EXPECT_FALSE(platform::IsWebAddress("-x://option"));
}

class Shell : public ::testing::Test {
 protected:
  // A program that writes its working folder and arguments, one a line, to
  // the file named by its first argument.
  std::string WriteRecorder(const std::string& name) {
    // The script takes its output file from $1 and shifts it away, then writes pwd and each
    // further argument in brackets, so blanks and empty arguments show.
    const std::string path = m_folder.Write(name,
                                            "#!/bin/sh\nout=\"$1\"; shift\n{ pwd; for a in \"$@\"; "
                                            "do printf '[%s]\\n' \"$a\"; done; } > \"$out\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Puts a stand-in for xdg-open first on the PATH (there is no desktop here).
  void FakeXdgOpen() {
    const std::string bin = m_folder / "bin";
    std::filesystem::create_directories(bin);
    const std::string script =
        m_folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > \"" +
                                           (m_folder / "opened.txt") + "\"\n");
    ::chmod(script.c_str(), 0755);
    // The existing PATH follows bin, or /usr/bin:/bin when PATH is unset.
    m_env.Set("PATH", bin + ":" + (::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"));
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
};

TEST_F(Shell, RunsAProgramWithSplitArgumentsInItsFolderAndNeverThroughAShell) {
  const std::string program = WriteRecorder("tools/recorder");
  std::filesystem::create_directories(m_folder / "work");
  const std::string out = m_folder / "out.txt";
  // The parameters hold quotes, an escaped quote and shell syntax; had they reached a shell, the
  // touch commands would make the pwned files.
  auto process = platform::ShellExecute(
      {program, "\"" + out + "\" \"two words\" say\\\"hi $(touch pwned) ;touch pwned2",
       m_folder / "work"});
  ASSERT_TRUE(process);
  EXPECT_EQ(process->Wait(), 0);
  // The working folder comes first, then each argument as SplitCommandLine gives it; the output
  // file itself was taken by the script's shift.
  EXPECT_EQ(ReadFileText(out), (m_folder / "work") +
                                   "\n[two words]\n[say\"hi]\n[$(touch]\n[pwned)]\n"
                                   "[;touch]\n[pwned2]\n");
  EXPECT_FALSE(std::filesystem::exists(m_folder / "work/pwned"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "work/pwned2"));
}

TEST_F(Shell, ARelativeProgramIsFoundFromTheCurrentFolderNotTheWorkingOne) {
  WriteRecorder("recorder");
  std::filesystem::create_directories(m_folder / "elsewhere");
  m_env.ChangeFolder(m_folder.Path());
  // "recorder" is relative: it is found in the current folder while it runs in elsewhere, where
  // out.txt is written.
  auto process = platform::ShellExecute({"recorder", "out.txt", m_folder / "elsewhere"});
  ASSERT_TRUE(process);
  EXPECT_EQ(process->Wait(), 0);
  EXPECT_EQ(ReadFileText(m_folder / "elsewhere/out.txt"), (m_folder / "elsewhere") + "\n");
}

TEST_F(Shell, DocumentsAndWebAddressesGoToXdgOpen) {
  FakeXdgOpen();
  struct Case {
    std::string file;
    std::string opened;
  };
  const std::string document = m_folder.Write("report.html", "<html></html>");
  const Case cases[] = {
      {document, "[" + document + "]\n"},
      {"https://example.com/page?a=1&b=2", "[https://example.com/page?a=1&b=2]\n"},
      {"www.example.com", "[http://www.example.com]\n"},
  };
  for (const Case& c : cases) {
    auto process = platform::ShellExecute({c.file, "ignored parameters", ""});
    ASSERT_TRUE(process) << c.file;
    EXPECT_EQ(process->Wait(), 0);
    EXPECT_EQ(ReadFileText(m_folder / "opened.txt"), c.opened);
  }
}

TEST_F(Shell, NothingStartsForAMissingFileOrFolder) {
  errno = 0;
  // A missing file fails with errno ENOENT; an empty name and a missing working folder fail too.
  EXPECT_FALSE(platform::ShellExecute({m_folder / "missing", "", ""}));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(platform::ShellExecute({"", "", ""}));
  const std::string program = WriteRecorder("recorder");
  EXPECT_FALSE(platform::ShellExecute({program, "out.txt", m_folder / "no/such/folder"}));
}

TEST_F(Shell, AProgramNotWaitedForLeavesNoZombie) {
  const std::string program = WriteRecorder("recorder");
  pid_t pid = -1;
  {
    // The process object is destroyed without Wait; the pid must still vanish from /proc, which
    // only happens once it is reaped.
    auto process = platform::ShellExecute({program, m_folder / "out.txt", ""});
    ASSERT_TRUE(process);
    pid = process->GetPid();
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  // Polls for up to 1000 × 5ms, about 5 seconds.
  for (int i = 0; i < 1000 && std::filesystem::exists(proc); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(std::filesystem::exists(proc)) << "reaped once it ended";
}

}  // namespace

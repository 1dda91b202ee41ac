/*
 * Checks how GetSpecialFolderPath builds each folder from the environment and from user-dirs.dirs,
 * and that GetCurrentFolder and GetProgramPath report this process's working folder and
 * executable. Every folder path expected here ends in a slash.
 */
#include "platform/SpecialFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

using platform::GetSpecialFolderPath;
using platform::SpecialFolder;

namespace {

TEST(SpecialFolders, FallBackToTheXdgDefaults) {
  ScopedEnvironment env;
  env.Set("HOME", "/home/tester");
  env.Unset("XDG_DATA_HOME");
  // XDG_DATA_DIRS is set but empty and XDG_CONFIG_HOME is relative, and the expectations below
  // need both to be treated as unset.
  env.Set("XDG_DATA_DIRS", "");
  env.Set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::UserProfile), "/home/tester/");
  EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::AppData), "/home/tester/.local/share/");
  EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::StartMenu),
            "/home/tester/.local/share/applications/");
  EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::CommonAppData), "/usr/local/share/");
  EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::ConfigHome), "/home/tester/.config/");
  EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Desktop), "/home/tester/Desktop/");
}

TEST(SpecialFolders, DesktopComesFromUserDirs) {
  TempFolder folder;
  ScopedEnvironment env;
  env.Set("HOME", "/home/tester");
  env.Set("XDG_CONFIG_HOME", folder.Path().string());
  // The second line has leading spaces and its own final slash, which is not doubled. The third
  // names only another folder, so Desktop falls back to $HOME/Desktop/.
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", "/home/tester/Schreibtisch/"},
      {"  XDG_DESKTOP_DIR=\"/srv/desk/\"", "/srv/desk/"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "/home/tester/Desktop/"},
  };
  // Each pass overwrites the same file, so later cases hold only if every call reads it again.
  for (const auto& c : cases) {
    folder.Write("user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n" + std::string(c.line) + "\n");
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Desktop), c.expected) << c.line;
  }
}

TEST(SpecialFolders, WorkingFolderAndProgramPath) {
  TempFolder folder;
  ScopedEnvironment env;
  env.ChangeFolder(folder.Path());
  // The expected folder is canonical, so any symbolic links in the temporary path must come back
  // resolved, with a slash added.
  EXPECT_EQ(platform::GetCurrentFolder(), std::filesystem::canonical(folder.Path()).string() + "/");
  EXPECT_TRUE(std::filesystem::equivalent(platform::GetProgramPath(), "/proc/self/exe"));
}

}  // namespace

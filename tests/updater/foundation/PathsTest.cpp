#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Settings.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

// A start-up in a folder of its own with the user's folders redirected.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::canonical(m_folder.Path()).string() + "/";
    m_env.Set("HOME", m_root + "home");
    m_env.Set("XDG_DATA_HOME", m_root + "data");
    m_env.Set("XDG_CONFIG_HOME", m_root + "config");
    m_env.Set("XDG_DATA_DIRS", "not/absolute:" + m_root + "shared/:/usr/share");
    m_folder.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
    m_folder.Write("updater/.keep", "");
    m_env.ChangeFolder(m_root + "updater");
    CPaths::GetInstance().Init();
  }

  // Loads the settings and forms the updater folders, as start-up does.
  bool StartWith(const std::string& settings, const std::string& commandLine = "") {
    CSettings::GetInstance().Load(m_folder.Write("updater/updatersettings.ini", settings));
    CSettings::GetInstance().ParseCommandLine(commandLine);
    return CPaths::GetInstance().InitUpdaterFolders();
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_root;
};

TEST_F(Paths, ExpandsEveryVariable) {
  ASSERT_TRUE(StartWith("[APPLICATION]\nNAME=App\nVERSION=1.0\nLOCATION=/opt/App/app\n"));
  const std::string updater = m_root + "updater/";
  const std::string data = m_root + "data/";
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"%app%app.ini", "/opt/App/app.ini"},
      {"%app%/app.ini", "/opt/App/app.ini"},
      {"%updater%lng/german.xml", updater + "lng/german.xml"},
      {"%temp%Handover", updater + "Handover"},
      {"%updatertemp%/updatefile.xml", updater + "updater_temp_App/1.0/updatefile.xml"},
      {"%programfiles%", "/opt/"},
      {"%system%", "/usr/lib/"},
      {"%windowsdirectory%", "/etc/"},
      {"%userprofile%", m_root + "home/"},
      {"%appdata%", data},
      {"%commonappdata%", m_root + "shared/"},
      {"%menustartcurrentuser%", data + "applications/"},
      {"%menustartallusers%", m_root + "shared/applications/"},
      {"%desktopcurrentuser%", m_root + "home/Arbeitsfläche/"},
      {"%quicklaunchcurrentuser%", data + "updater/quicklaunch/"},
      {"%quicklaunchallusers%", data + "updater/quicklaunch-allusers/"},
      {"%desktopallusers%", data + "updater/desktop-allusers/"},
      // names are matched as written; unknown ones stay
      {"%APP%x %Temp%y %unknown%", "%APP%x %Temp%y %unknown%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CPaths::GetInstance().ExpandPathVariables(c.text), c.expected) << c.text;
  }
}

TEST_F(Paths, VariablesAreReplacedInTheirOrder) {
  // A command-line location is not expanded, so %app% may hold a later variable.
  ASSERT_TRUE(StartWith("", "-applocation /x/%temp%/tool"));
  EXPECT_EQ(CPaths::GetInstance().ExpandPathVariables("%app%f"), "/x" + m_root + "updater/f");
}

TEST_F(Paths, CollapsesSeparatorsButNeverTouchesUrls) {
  ASSERT_TRUE(StartWith("[APPLICATION]\nLOCATION=/opt/App/app\n"));
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"/opt//App///x", "/opt/App/x"},
      {"//server/share//dir", "//server/share/dir"},
      {"a//b//c", "a//b//c"},  // a pair at the second character stops it
      {"///x//y", "///x//y"},
      {"http://host//dir//u.xml", "http://host//dir//u.xml"},
      {"ftp://user@host//pub", "ftp://user@host//pub"},
      {"file:///srv//u.xml", "file:///srv//u.xml"},
      {"%app%tool --url=http://h//x //y", "/opt/App/tool --url=http://h//x /y"},
      {"www.example.org//x", "www.example.org//x"},
      {"HKEY_CURRENT_USER\\Software\\\\App\\\\\\Value", "HKEY_CURRENT_USER\\Software\\App\\Value"},
      {"\\\\server\\share\\\\x", "\\\\server\\share\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CPaths::GetInstance().ExpandPathVariables(c.text), c.expected) << c.text;
  }
}

// The folder is taken as it really is, once: whatever shape the location
// has, what is formed from it has no "." or ".." part and no link above it.
TEST_F(Paths, ApplicationFolderFromTheLocation) {
  std::filesystem::create_directories(m_root + "nest/inner");
  std::filesystem::create_directories(m_root + "App");
  std::filesystem::create_symlink(m_root + "App", m_root + "lapp");
  std::filesystem::create_symlink(m_root + "nest/inner", m_root + "lbin");
  const struct {
    std::string location;
    std::string folder;
    std::string expanded;  // of "%app%tool"
  } cases[] = {
      {"/opt/App/app", "/opt/App/", "/opt/App/tool"},
      // Relative, from the start-up folder: a bare name lies there.
      {"app", m_root + "updater/", m_root + "updater/tool"},
      {"./app", m_root + "updater/", m_root + "updater/tool"},
      {"../App/app", m_root + "App/", m_root + "App/tool"},
      {"../lbin/../../App/app", m_root + "App/", m_root + "App/tool"},
      {"../missing/../App/app", m_root + "App/", m_root + "App/tool"},
      {"", "", "tool"},  // no location: no folder, never the root
      {m_root + "nest/../App/app", m_root + "App/", m_root + "App/tool"},
      {m_root + "./App/./app", m_root + "App/", m_root + "App/tool"},
      {m_root + "lapp/app", m_root + "App/", m_root + "App/tool"},
      // The link's own parent, not the one its name suggests.
      {m_root + "lbin/../../App/app", m_root + "App/", m_root + "App/tool"},
      {m_root + "missing/../App/app", m_root + "App/", m_root + "App/tool"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(StartWith(std::string("[APPLICATION]\nLOCATION=") + c.location + "\n"));
    EXPECT_EQ(CPaths::GetInstance().GetApplicationFolder(), c.folder) << c.location;
    EXPECT_EQ(CPaths::GetInstance().ExpandPathVariables("%app%tool"), c.expanded) << c.location;
  }
}

TEST_F(Paths, UpdaterFoldersStayInsideTheStartupFolder) {
  ASSERT_TRUE(StartWith("[APPLICATION]\nNAME=../../escape\nVERSION=1/../..\n"));
  const CPaths& paths = CPaths::GetInstance();
  const std::string expected = m_root + "updater/updater_temp_______escape/1______/";
  EXPECT_EQ(paths.GetUpdaterTempFolder(), expected);
  EXPECT_EQ(paths.GetRollbackFolder(), expected + "rollback/");
  EXPECT_TRUE(std::filesystem::is_directory(paths.GetRollbackFolder()));
  EXPECT_EQ(paths.GetStartupFolder(), m_root + "updater/");
  EXPECT_EQ(paths.GetUpdaterFolder(), m_root + "updater/");
  EXPECT_TRUE(std::filesystem::equivalent(paths.GetProgramPath(), "/proc/self/exe"));

  // A temp folder that cannot be created ends the start-up.
  m_folder.Write("updater/updater_temp_Blocked", "a file in the way");
  EXPECT_FALSE(StartWith("[APPLICATION]\nNAME=Blocked\n"));
}

TEST(PathNames, SafeFileNames) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Torvane", "Torvane"},
      {"1.0.0.1", "1.0.0.1"},
      {"1, 0, 0, 1", "1, 0, 0, 1"},
      {"Unknown app", "Unknown app"},
      {"../../etc", "______etc"},
      {"a/b\\c", "a_b_c"},
      {"1..2", "1__2"},
      {"x\ny\x7f", "x_y_"},
      {".", "_"},
      {"", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSafeFileName(c.text), c.expected) << c.text;
}

TEST(PathNames, TextFunctions) {
  EXPECT_EQ(GetTextAfterLast("http://example.org/dir/updatefile.xml"), "updatefile.xml");
  EXPECT_EQ(GetTextAfterLast("C:\\dir\\app.exe"), "app.exe");
  EXPECT_EQ(GetTextAfterLast("name"), "name");
  EXPECT_EQ(GetTextBeforeLast("/opt/app/x", "/"), "/opt/app");
  EXPECT_EQ(GetTextBeforeLast("/x", "/"), "/x");  // not searched at the first character
  EXPECT_EQ(GetTextBeforeLast("x", "/"), "x");
  EXPECT_EQ(RemoveFileExtension("german.xml"), "german");
  EXPECT_EQ(RemoveFileExtension("/a.b/file"), "/a.b/file");
  EXPECT_EQ(RemoveFileExtension("file"), "file");
  EXPECT_EQ(GetFileExtension("/a/b.tar.gz"), ".gz");
  EXPECT_EQ(GetFileExtension("/a.b/file"), "");
  EXPECT_EQ(CPaths::GetDrivePart("/opt/app"), "/");
  EXPECT_EQ(CPaths::GetDrivePart("opt/app"), "");
}

TEST_F(Paths, BackupsLieInTheRollbackFolder) {
  ASSERT_TRUE(StartWith("[APPLICATION]\nNAME=App\nVERSION=2\n"));
  const std::string rollback = CPaths::GetInstance().GetRollbackFolder();
  EXPECT_EQ(CPaths::GetInstance().GetBackupPath("/opt/App/app.ini"), rollback + "opt/App/app.ini");
  EXPECT_EQ(CPaths::GetInstance().GetBackupPath("/opt/App/"), rollback + "opt/App/");
  EXPECT_EQ(CPaths::GetInstance().GetBackupPath("data/x"), rollback + "data/x");
  // The location is normalised before it is put below the rollback folder.
  const struct {
    const char* path;
    const char* backup;  // below the rollback folder; null when refused
  } cases[] = {
      {"/opt/app/../../../../etc/passwd", "etc/passwd"},
      {"/opt/./App//bin/../app.ini", "opt/App/app.ini"},
      {"/..", ""},
      {"data/../x", "x"},
      {"data/../../x", nullptr},
      {"..", nullptr},
      {"./..", nullptr},
  };
  for (const auto& c : cases) {
    const std::string backup = CPaths::GetInstance().GetBackupPath(c.path);
    EXPECT_EQ(backup, c.backup ? rollback + c.backup : std::string()) << c.path;
  }
}

}  // namespace

// Making an installed run permanent: shortcuts as desktop entries, the new
// version in the settings file, the installed sections, the restore
// information and the restart of the close mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "engine/ModeHidden.h"
#include "engine/UpdateProcess.h"
#include "foundation/BackupActions.h"
#include "foundation/BackupJournal.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/RestoreInfo.h"
#include "foundation/UpdateInfo.h"
#include "platform/DesktopEntryText.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "support/FileText.h"
#include "support/UpdateProcessParts.h"
#include "support/UpdaterStart.h"
#include "support/WaitUntil.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/engine/TaskDoubles.h"

namespace {

using namespace std::chrono_literals;

// Polls through WaitUntil until the path exists and returns WaitUntil's verdict, so a caller can
// tell a file that never appeared from a late one.
bool WaitForFile(const std::string& path) {
  return WaitUntil([&] { return std::filesystem::exists(path); });
}

// The arguments of an Exec value as the desktop reads them: the string
// escapes first, then quoting with \", \`, \$ and \\ inside quotes.
std::vector<std::string> ParseExecValue(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      text += value[i];
    }
  }
  // Second pass, the quoting: blanks split arguments only outside quotes, and a backslash inside
  // quotes takes the next character literally. For the value "\\\\$HOME" (quotes included), the
  // first pass leaves "\$HOME" and this pass yields $HOME.
  std::vector<std::string> arguments;
  std::string current;
  // any records that a quote pair was seen, so "" yields an empty argument instead of nothing.
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size()) {
      current += text[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      // Runs of blanks outside quotes produce no empty arguments, because current is empty and no
      // quote was seen.
      if (any || !current.empty()) arguments.push_back(current);
      current.clear();
      any = false;
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      current += text[++i];
    } else {
      current += c;
    }
  }
  if (any || !current.empty()) arguments.push_back(current);
  return arguments;
}

// Each test builds its own settings and update description through the helpers below. Parts hands
// the update process pointers to the fixture's members, so they outlive every CUpdateProcess made
// here.
class FinishUpdate : public ::testing::Test {
 protected:
  // The application is a script that leaves a mark when it runs, under a
  // name of this test's own: running programs are found by name, and other
  // tests start theirs at the same time.
  void Settings(const std::string& mode, const std::string& version,
                const std::string& extra = "") {
    // The script writes into its own path plus .ran ($0.ran), which is the mark the tests wait
    // for, for example app/finishdemo.ran.
    m_app = m_start.Folder().Write("app/finishdemo", "#!/bin/sh\necho started > \"$0.ran\"\n");
    ::chmod(m_app.c_str(), 0755);
    // The settings use CRLF line ends, and extra is appended raw after RUNMODE, so its keys land
    // in the UPDATER section; RESTARTCOMMAND is passed this way.
    ASSERT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\nVERSION=" + version +
                                 "\r\nLOCATION=" + m_app + "\r\n[UPDATER]\r\nRUNMODE=" + mode +
                                 "\r\n" + extra));
  }
  // The update file always offers VERSION 2.0. general goes inside GENERAL and rest after it, and
  // m_info is rebuilt on each call with the shared event table.
  void Describe(const std::string& general, const std::string& rest = "") {
    const std::string path = m_start.Folder().Write(
        "updatefile.xml", "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION>" + general + "</GENERAL>" +
                              rest + "</UPDATEINFO>");
    m_info = std::make_unique<CUpdateInfo>(CFunctions::GetInstance(), CPaths::GetInstance(),
                                           CLog::GetInstance(), m_events);
    ASSERT_TRUE(m_info->LoadUpdateFile(path));
  }
  // Describe must have run first, because m_info.get() is otherwise null.
  UpdateProcessParts Parts() {
    return {m_info.get(), &m_events, &m_sections, &m_backups, &m_windows, &m_tasks, &m_presenter};
  }
  // Reads the settings file from disk, not CSettings in memory. The first test relies on the two
  // differing after FinishUpdate.
  std::string SettingsVersion() const {
    platform::CIniFile ini;
    ini.Load(CPaths::GetInstance().GetUpdaterFolder() + "updatersettings.ini");
    // A missing key yields an empty string.
    return ini.Find("APPLICATION", "VERSION").value_or("");
  }
  std::string Temp(const std::string& name) const {
    return CPaths::GetInstance().GetUpdaterTempFolder() + name;
  }

  UpdaterStart m_start;
  CEventActionTable m_events{CPaths::GetInstance(), CFunctions::GetInstance()};
  std::unique_ptr<CUpdateInfo> m_info;
  CInstalledSections m_sections;
  CBackupActionList m_backups;
  // m_journal must stay declared before m_tasks, which is constructed with a reference to it.
  Journal m_journal;
  TaskFactoryDouble m_tasks{m_journal};
  // Zero pauses keep the hidden mode from waiting between steps.
  CBuiltInRunModes m_windows{SHiddenPauses{0ms, 0ms}};
  RecordingPresenter m_presenter;
  std::string m_app;
};

}  // namespace

TEST_F(FinishUpdate, FollowsTheDescriptionTheSettingsAndTheCloseMode) {
  struct Case {
    const char* what;
    std::string mode;
    // VERSION is "app" in the case where the settings' version holds the application's path; the
    // expected value stays that path, unchanged.
    std::string version;  // the settings' VERSION; "app" for the application's path
    std::string general;
    bool shortcuts;
    std::string extraSettings;
    // Expected:
    std::string versionAfter;  // "app" for the application's path
    bool restoreInfo;
    bool info;            // the restart information shown
    std::string started;  // the mark of what ran, or empty
    bool restartEntry;
  };
  // Only the cases carrying this flag expect restore information to be written.
  const std::string rollback = "<ENABLEROLLBACK>true</ENABLEROLLBACK>";
  const std::string restarter =
      m_start.Folder().Write("bin/restart", "#!/bin/sh\necho \"$@\" > \"$0.ran\"\n");
  ::chmod(restarter.c_str(), 0755);
  // The quoted path and the two arguments are expected back as "--reboot now\n" in the .ran file.
  const std::string command = "RESTARTCOMMAND=\"" + restarter + "\" --reboot now\r\n";
  // Versions 3.0 and the path are not overwritten by 2.0. An equal 2.0 keeps 2.0 without the
  // "updated" log line. Only restartsystemapp expects a restart entry.
  const Case cases[] = {
      {"a newer version with rollback", "hidden", "1.0", rollback, true, "", "2.0", true, false, "",
       false},
      {"shortcuts switched off", "hidden", "1.0", rollback, false, "", "2.0", true, false, "",
       false},
      {"a version setting that names a file", "hidden", "app", rollback, true, "", "app", true,
       false, "", false},
      {"an equal version", "hidden", "2.0", rollback, true, "", "2.0", true, false, "", false},
      {"a higher version installed", "hidden", "3.0", "", true, "", "3.0", false, false, "", false},
      {"rollback off", "hidden", "1.0", "", true, "", "2.0", false, false, "", false},
      {"close mode true", "full", "1.0", "<CLOSEAPPLICATION>true</CLOSEAPPLICATION>", true, "",
       "2.0", false, false, "", false},
      {"restart the application", "hidden", "1.0", "<CLOSEAPPLICATION>restart</CLOSEAPPLICATION>",
       true, "", "2.0", false, false, "app", false},
      {"restart the system, hidden, with a command", "hidden", "1.0",
       "<CLOSEAPPLICATION>restartsystem</CLOSEAPPLICATION>", true, command, "2.0", false, false,
       "restart", false},
      {"restart the system, full, without a command", "full", "1.0",
       "<CLOSEAPPLICATION>restartsystem</CLOSEAPPLICATION>", true, "", "2.0", false, true, "",
       false},
      {"restart the system and the application, silent", "silent", "1.0",
       "<CLOSEAPPLICATION>restartsystemapp</CLOSEAPPLICATION>", true, command, "2.0", false, true,
       "restart", true},
      {"restart the system and the application, very silent", "verysilent", "1.0",
       "<CLOSEAPPLICATION>restartsystemapp</CLOSEAPPLICATION>", true, "", "2.0", false, false, "",
       true},
  };
  // One fixture serves every case, so each iteration first removes the previous case's desktop
  // entry, autostart folder, marks, restore info and sections file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(CPaths::GetInstance().ExpandPathVariables("%desktopcurrentuser%") +
                            "Demo.desktop");
    std::filesystem::remove_all(m_start.Root() + "config/autostart");
    std::filesystem::remove(m_start.Root() + "app/finishdemo.ran");
    std::filesystem::remove(restarter + ".ran");
    m_presenter.m_dialogs.clear();
    Settings(c.mode, c.version == "app" ? m_start.Root() + "app/finishdemo" : c.version,
             c.extraSettings);
    std::filesystem::remove(Temp("restoreinfo.xml"));
    std::filesystem::remove(CPaths::GetInstance().GetUpdaterFolder() + "sections.xml");
    Describe(c.general,
             "<SHORTCUTS><SHORTCUT><TARGETFILE>%app%finishdemo</TARGETFILE><LINKFILE>"
             "%desktopcurrentuser%Demo.lnk</LINKFILE><DESCRIPTION>Start Demo"
             "</DESCRIPTION></SHORTCUT></SHORTCUTS>");
    m_info->SetCreateShortcuts(c.shortcuts);
    // core 2.0 is the section the written sections.xml must name.
    m_sections = {};
    m_sections.SetVersion("core", "2.0");
    m_backups.Free();
    ASSERT_TRUE(m_backups.OpenJournal(CPaths::GetInstance().GetRollbackFolder() +
                                      CBackupJournal::kFileName));
    ASSERT_TRUE(m_backups.AddDelete(m_start.Root() + "app/new.so"));
    // The log is only appended to, so the part after this length is what this case wrote.
    const std::string logBefore = ReadFileText(m_start.LogPath());

    const std::string versionBefore = CSettings::GetInstance().GetApplicationVersion();
    CUpdateProcess process(Parts().Context(), Parts().Services());
    process.FinishUpdate();

    const std::string log = ReadFileText(m_start.LogPath()).substr(logBefore.size());
    const auto logged = [&](const std::string& line) {
      // The CRLF suffix makes a match end where the logged line ends.
      return log.find(line + "\r\n") != std::string::npos;
    };
    const std::string desktop = CPaths::GetInstance().ExpandPathVariables("%desktopcurrentuser%");
    EXPECT_EQ(c.shortcuts, std::filesystem::exists(desktop + "Demo.desktop"));
    // The .lnk name from the description never appears; the shortcut is written as a .desktop
    // entry instead.
    EXPECT_FALSE(std::filesystem::exists(desktop + "Demo.lnk"));
    EXPECT_EQ(c.shortcuts, logged("create shortcut Start Demo"));
    EXPECT_EQ(c.versionAfter == "app" ? m_start.Root() + "app/finishdemo" : c.versionAfter,
              SettingsVersion());
    // The log line appears only when the version changed from a lower one: 1.0 to 2.0 logs it,
    // while 2.0 to 2.0 does not.
    EXPECT_EQ(c.versionAfter == "2.0" && c.version != "2.0",
              logged("new version (2.0) is updated in settings file"));
    EXPECT_EQ(versionBefore, CSettings::GetInstance().GetApplicationVersion())
        << "the settings in memory stay";
    EXPECT_TRUE(logged("written section file to sections.xml"));
    EXPECT_NE(
        std::string::npos,
        ReadFileText(CPaths::GetInstance().GetUpdaterFolder() + "sections.xml").find("\"core\""));
    EXPECT_EQ(c.restoreInfo, std::filesystem::exists(Temp("restoreinfo.xml")));
    EXPECT_EQ(c.restoreInfo, logged("rollback is enabled, save restore information to "
                                    "restoreinfo.xml"));
    EXPECT_FALSE(std::filesystem::exists(CPaths::GetInstance().GetRollbackFolder() +
                                         CBackupJournal::kFileName))
        << "a finished run is never rolled back after a crash";
    // Exactly one info dialog and no other kind, so a second dialog fails the case.
    EXPECT_EQ(c.info, m_presenter.Kinds() == std::vector<std::string>{"info"});
    if (c.info) {
      EXPECT_EQ("Information", m_presenter.m_dialogs[0].texts[0]);
      EXPECT_EQ("Restart system", m_presenter.m_dialogs[0].texts[1]);
    }
    if (c.started == "app") {
      EXPECT_TRUE(WaitForFile(m_start.Root() + "app/finishdemo.ran"));
      EXPECT_TRUE(logged("restart application (" + m_app + ")"));
    } else if (c.started == "restart") {
      // ASSERT stops the case here so the read below never waits on a file that is absent.
      ASSERT_TRUE(WaitForFile(restarter + ".ran"));
      // The shell creates the file before echo writes into it.
      WaitUntil([&] { return !ReadFileText(restarter + ".ran").empty(); });
      EXPECT_EQ("--reboot now\n", ReadFileText(restarter + ".ran"));
    }
    // Only the restartsystemapp cases leave an entry behind to start the application after the
    // system restart.
    EXPECT_EQ(c.restartEntry, std::filesystem::exists(process.GetRestartEntryPath()));
  }
}

// The entry is named after the link with its extension replaced, whatever its case (.LNK as well),
// and a .desktop link keeps its name. A negative icon index drops the Icon line.
TEST_F(FinishUpdate, ShortcutsAreDesktopEntriesWithTheirExecLineEscaped) {
  Settings("hidden", "1.0");
  struct Case {
    const char* what;
    std::string link;
    std::string parameters, description, folder, icon;
    int32_t iconIndex;
    std::string entryName;  // the file written
    std::string expected;
  };
  const std::string root = m_start.Root() + "links/";
  // In the second case, 100% is quoted as "100%%". $HOME is quoted with an escaped backslash so
  // the desktop does not expand it, and the description's newline becomes a literal \n.
  const Case cases[] = {
      {"a plain program and a .lnk name", root + "Demo.lnk", "", "", "", "", 0, "Demo.desktop",
       "[Desktop Entry]\nType=Application\nName=Demo\nExec=/opt/demo/demo\nTerminal=false\n"},
      {"parameters split and quoted, description, folder and icon", root + "My Demo.LNK",
       "-open \"a file.tvn\" 100% $HOME", "Starts \"Demo\"\nnow", "/opt/demo", "/opt/demo/d.png", 2,
       "My Demo.desktop",
       "[Desktop Entry]\nType=Application\nName=My Demo\nExec=/opt/demo/demo -open \"a "
       "file.tvn\" \"100%%\" \"\\\\$HOME\"\nComment=Starts \"Demo\"\\nnow\nPath=/opt/demo\n"
       "Icon=/opt/demo/d.png\nTerminal=false\n"},
      {"an icon with a negative index is left out", root + "Other.desktop", "", "", "",
       "/opt/demo/d.png", -1, "Other.desktop",
       "[Desktop Entry]\nType=Application\nName=Other\nExec=/opt/demo/demo\nTerminal=false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CUpdateProcess::CreateShortcut("/opt/demo/demo", c.parameters, c.link,
                                               c.description, 1, c.folder, c.icon, c.iconIndex));
    EXPECT_EQ(c.expected, ReadFileText(root + c.entryName));
  }
  // An empty link path is refused.
  EXPECT_FALSE(CUpdateProcess::CreateShortcut("/opt/demo/demo", "", "", "", 0, "", "", 0));
  // A control character that no escape can write: no entry at all.
  EXPECT_FALSE(
      CUpdateProcess::CreateShortcut("/opt/demo/de\x01mo", "", root + "Ctl.lnk", "", 0, "", "", 0));
  EXPECT_FALSE(std::filesystem::exists(root + "Ctl.desktop"));
}

// The entry runs /bin/sh with the entry and the application as $0 and $1. The script deletes the
// entry and then execs the application, so a second session start finds nothing to run.
TEST_F(FinishUpdate, TheRestartEntryStartsTheApplicationOnceAndRemovesItself) {
  Settings("hidden", "1.0");
  Describe("<CLOSEAPPLICATION>restartsystemapp</CLOSEAPPLICATION>");
  CUpdateProcess process(Parts().Context(), Parts().Services());
  process.FinishUpdate();
  const std::string entry = process.GetRestartEntryPath();
  const std::string text = ReadFileText(entry);
  // Fixed by the code under test, so the entry can be recognised by its Name line.
  ASSERT_NE(std::string::npos, text.find("Name=Updater application restart\n"));
  // What a session starter makes of the Exec line: the arguments unquoted.
  const size_t exec = text.find("Exec=");
  ASSERT_NE(std::string::npos, exec);
  // The paths quoted as an Exec line quotes them (a blank in them, say).
  EXPECT_EQ("/bin/sh -c \"rm -f -- \\\\\"\\\\$0\\\\\"; exec \\\\\"\\\\$1\\\\\"\" " +
                platform::QuoteExecArgument(entry) + " " + platform::QuoteExecArgument(m_app),
            text.substr(exec + 5, text.find('\n', exec) - exec - 5));
  const std::vector<std::string> argv =
      ParseExecValue(text.substr(exec + 5, text.find('\n', exec) - exec - 5));
  // The five arguments are /bin/sh, -c, the script, the entry path and the application path.
  ASSERT_EQ(5u, argv.size());
  EXPECT_EQ(entry, argv[3]);
  EXPECT_EQ(m_app, argv[4]);
  // The child runs the parsed argv as a session starter would, and exits with 127 only if execv
  // fails.
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> args;
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // The shell execs the application, so this wait covers the script that leaves the mark.
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WaitForFile(m_app + ".ran"));
  EXPECT_FALSE(std::filesystem::exists(entry));
}

// sections.xml on disk says core 1.0 before the run, while the update brings 2.0. The restore
// information must keep 1.0, and the saved sections file must show 2.0.
TEST_F(FinishUpdate, AHiddenRunSavesTheSectionsOfItsStartAsRestoreInformation) {
  Settings("hidden", "1.0");
  m_start.Folder().Write("updater/sections.xml",
                         "<SECTIONS><SECTION name=\"core\" version=\"1.0\"/></SECTIONS>");
  Describe("<ENABLEROLLBACK>true</ENABLEROLLBACK>",
           "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>");
  // Every section is selected so the run installs core.
  for (int i = 0; i < m_info->GetSectionCount(); ++i) m_info->GetSection(i)->SetSelected(true);
  m_backups.Free();
  // The action's second path, m_app, is what the restore information reports as GetNew.
  ASSERT_TRUE(m_backups.AddCopy(Temp("rollback/app/finishdemo"), m_app));
  {
    // The scope ends the process after Join, before the files it wrote are read.
    CUpdateProcess process(Parts().Context(), Parts().Services());
    ASSERT_TRUE(process.Start());
    process.Join();
  }
  CRestoreInfo restore;
  ASSERT_TRUE(restore.Read(Temp("restoreinfo.xml")));
  // The version from the settings at the start of the run, not the updated 2.0.
  EXPECT_EQ("1.0", restore.GetVersion());
  ASSERT_EQ(1, restore.GetSectionCount());
  EXPECT_EQ("1.0", restore.GetSection(0).version) << "the sections as the run found them";
  ASSERT_EQ(1, restore.GetActionCount());
  EXPECT_EQ(m_app, static_cast<const CRestoreCopyAction*>(restore.GetAction(0))->GetNew());
  CInstalledSections saved;
  saved.Load(CPaths::GetInstance().GetUpdaterFolder() + "sections.xml");
  EXPECT_EQ("2.0", saved.GetVersion("core"));
  EXPECT_EQ("2.0", SettingsVersion());
}

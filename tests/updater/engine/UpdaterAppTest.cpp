#include "engine/UpdaterApp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "engine/ModeHidden.h"
#include "engine/UpdateProcess.h"
#include "foundation/FileDigest.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/InstanceLock.h"
#include "platform/Shell.h"
#include "platform/Signature.h"
#include "platform/SpecialFolders.h"
#include "support/FileText.h"
#include "support/LockHolder.h"
#include "support/MountsOfItsOwn.h"
#include "support/OrdinaryUser.h"
#include "support/PublisherKey.h"
#include "support/ReadmeExitCodes.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "support/WayOutOwner.h"
#include "updater/engine/PumpOnThisThread.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/transfer/TestServers.h"

namespace {

using namespace std::chrono_literals;

std::chrono::system_clock::time_point MorningTime() {
  using namespace std::chrono;
  return system_clock::time_point(sys_days(2026y / 12 / 15)) + hours(9) + minutes(5) + seconds(3) +
         milliseconds(7);
}

TEST(UpdaterAppTools, TheFirstTextFoundAnywhereChoosesTheRun) {
  using ETool = CUpdaterApp::ETool;
  struct Case {
    const char* commandLine;
    ETool tool;
  };
  const Case cases[] = {
      {"", ETool::Update},
      {"-mode hidden", ETool::Update},
      {"-restore -proxysettings", ETool::ProxySettings},
      {"-checkforupdates -restore", ETool::Restore},
      {"-checkforupdates -log", ETool::Log},
      {"-updatefile \"/tmp/x-login/update.xml\"", ETool::Log},  // a value that contains "-log"
      {"-checkforupdates", ETool::CheckForUpdates},
      {"-RESTORE", ETool::Update},  // the search is case-sensitive
      {"-service", ETool::Update},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CUpdaterApp::SelectTool(c.commandLine), c.tool) << c.commandLine;
  }
}

TEST(UpdaterAppTools, FormatsTheDurationInHoursMinutesSecondsAndMilliseconds) {
  EXPECT_EQ(CUpdaterApp::FormatDuration(3725004), "1:02:05:004");
  EXPECT_EQ(CUpdaterApp::FormatDuration(1000), "0:00:01:000");
  EXPECT_EQ(CUpdaterApp::FormatDuration(3600000), "1:00:00:000");
  EXPECT_EQ(CUpdaterApp::FormatDuration(59999), "0:00:59:999");
  EXPECT_EQ(CUpdaterApp::FormatDuration(0), "0:00:00:000");
  EXPECT_EQ(CUpdaterApp::FormatDuration(100LL * 3600000 + 1), "100:00:00:001");
}

class UpdaterApp : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    m_env.Set("LANG", "C");
    m_env.Unset("LC_ALL");
    m_env.Unset("LC_MESSAGES");
    std::filesystem::create_directories(m_updater);
    m_env.ChangeFolder(m_updater);
    CLog::GetInstance().SetClock(MorningTime);
  }
  void TearDown() override {
    CLog::GetInstance().Close();
    CLog::GetInstance().SetClock({});
    CLanguage::GetInstance().Reset();
  }

  // The test publisher's key is trusted unless more sets PUBLICKEY.
  void WriteSettings(const std::string& more = "") {
    m_folder.Write("updater/updatersettings.ini",
                   "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\n" + WithPublisherKey(more));
  }
  // A signed description of version 2.0 on the test server whose one file
  // downloads payload ("payload") into the application, and settings for a
  // hidden run that checks it.
  // general and actions are added to the description's GENERAL and to its
  // FILE record; the payload is served from base (the HTTP server's when
  // empty), and its bytes are contents.
  void PublishHiddenUpdate(const std::string& document, const std::string& payload,
                           const std::string& general = "", const std::string& actions = "",
                           const std::string& base = "", const std::string& contents = "payload") {
    CTestServers& servers = CTestServers::Get();
    servers.WriteDocument(payload, contents);
    const std::string description =
        "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>false</SELFUPDATE>" + general +
        "</GENERAL><FILES><FILE name=\"Payload\" location=\"%app%payload.bin\">"
        "<ACTION type=\"download\"><LOCATION>" +
        (base.empty() ? servers.HttpUrl() : base) + "/" + payload + "</LOCATION><SHA256>" +
        Sha256Hex(contents) + "</SHA256></ACTION>" + actions + "</FILE></FILES></UPDATEINFO>";
    servers.WriteDocument(document, description);
    servers.WriteDocument(document + ".sig", TestSignature(description));
    WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" + servers.HttpUrl() + "/" +
                  document + "\r\n");
  }
  // One whole life of the program in this process.
  int Run(const std::vector<std::string>& arguments) {
    CUpdaterApp app(m_services);
    return app.Run(arguments);
  }
  // Another account may read the installation (and find its lock).
  void LetOthersRead() {
    std::filesystem::permissions(
        m_folder.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
  }
  // The installation's lock, beside its settings.
  std::string LockPath() const { return m_folder / "updater/updater_Demo.lock"; }
  std::string LogPath(const std::string& name = "Demo") const {
    return m_folder / ("updater/Updater log for " + name + ".txt");
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_updater = m_folder / "updater";
  RecordingPresenter m_presenter;
  int m_processRuns = 0;
  std::string m_chosen;
  SUpdaterServices m_services = [this] {
    SUpdaterServices services;
    services.presenter = &m_presenter;
    services.runUpdateProcess = [this] { ++m_processRuns; };
    services.runCheckForUpdates = [] { return 2; };
    return services;
  }();
};

TEST_F(UpdaterApp, RunsTheChosenToolAfterRemovingALeftOverHandover) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    int processRuns;
    int exitCode;
    bool log;
    bool folders = true;  // the updater temp folder is made
  };
  const Case cases[] = {
      {{"-proxysettings", "-restore"}, {"proxysettings"}, 0, 0, false},
      {{"-restore"}, {"restore"}, 0, 0, false},
      {{"-log"}, {"log"}, 0, 0, false},
      // It changes nothing on disk: its folder goes with its check.
      {{"-checkforupdates"}, {}, 0, 2, false, false},
      {{"-mode", "hidden"}, {}, 1, 0, true},
  };
  WriteSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    m_presenter.m_dialogs.clear();
    m_processRuns = 0;
    std::filesystem::remove(LogPath());
    m_folder.Write("updater/handover", "left over");
    // What runs cut off while they wrote the helper or the sections left:
    // whole temporary files go; a link of that name (and what it leads
    // to), one of another account and other names stay.
    m_folder.Write("updater/.handover.tmpA1b2C3", "a whole helper");
    m_folder.Write("updater/.handover.tmpD4e5F6", "another");
    m_folder.Write("updater/.sections.xml.tmpG7h8I9", "<SECTIONS/>");
    const std::string kept = m_folder.Write("kept.txt", "kept");
    std::filesystem::remove(m_updater + "/.handover.tmpL1nk00");
    std::filesystem::create_symlink(kept, m_updater + "/.handover.tmpL1nk00");
    // Only root can give a file to another account.
    const bool otherAccount = ::geteuid() == 0;
    if (otherAccount) {
      m_folder.Write("updater/.handover.tmpOth3r0", "another account's");
      ASSERT_EQ(0, ::chown((m_updater + "/.handover.tmpOth3r0").c_str(), 65534, 65534));
    }
    m_folder.Write("updater/.handover.tmp", "not a writer's name");
    EXPECT_EQ(Run(c.arguments), c.exitCode);
    for (const char* gone :
         {".handover.tmpA1b2C3", ".handover.tmpD4e5F6", ".sections.xml.tmpG7h8I9"})
      EXPECT_FALSE(std::filesystem::exists(m_updater + "/" + gone)) << gone;
    for (const std::string stays :
         {".handover.tmpL1nk00", ".handover.tmpOth3r0", ".handover.tmp"}) {
      if (!otherAccount && stays == ".handover.tmpOth3r0") continue;
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(m_updater + "/" + stays)))
          << stays;
    }
    EXPECT_EQ(ReadFileText(kept), "kept");
    EXPECT_EQ(m_presenter.Kinds(), c.shown);
    EXPECT_EQ(m_processRuns, c.processRuns);
    EXPECT_EQ(std::filesystem::exists(LogPath()), c.log);
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/handover"));
    EXPECT_EQ(std::filesystem::is_directory(m_updater + "/updater_temp_Demo/1.0/rollback"),
              c.folders);
    if (!c.folders) {
      EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo"));
    }
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
  }
}

// The check-only run fetches its description into the updater temp folder
// and removes what it made for it; what was there before stays.
TEST_F(UpdaterApp, TheCheckOnlyRunLeavesTheDiskAsItFoundIt) {
  PublishHiddenUpdate("check-only.xml", "check-only-payload.bin");
  const struct {
    const char* what;
    std::vector<std::string> before;  // folders made before the run
  } rows[] = {
      {"no folder", {}},
      {"the application's folder", {"updater_temp_Demo"}},
      {"the version's folder", {"updater_temp_Demo", "updater_temp_Demo/1.0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    for (const std::string& folder : row.before)
      std::filesystem::create_directory(m_updater + "/" + folder);
    const SProgramResult check =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(check.exitCode, 1) << check.errors;
    std::vector<std::string> after;
    for (const std::string folder : {"updater_temp_Demo", "updater_temp_Demo/1.0"}) {
      if (std::filesystem::exists(m_updater + "/" + folder)) after.push_back(folder);
    }
    EXPECT_EQ(after, row.before);
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/rollback"));
  }
}

TEST_F(UpdaterApp, AParameterErrorShowsItsBoxAndEndsAsAFailedRunBeforeTheLock) {
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  };
  const Case cases[] = {
      {{"-nosuchoption"}, "Unknown parameters are used"},
      {{"-mode", "hidden", "-mode", "full"}, "Parameters are used twice"},
      {{"-mode"}, "Value was expected, but none was given"},
      {{"-timeout", "soon"}, "Wrong parameter type is used"},
  };
  WriteSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    m_presenter.m_dialogs.clear();
    EXPECT_EQ(Run(c.arguments), RUN_RESULT_FAILED);
    ASSERT_EQ(m_presenter.Kinds(), std::vector<std::string>{"error"});
    EXPECT_EQ(m_presenter.m_dialogs[0].texts,
              (std::vector<std::string>{
                  "Parameter parsing error", "Error",
                  "The following exception occurred when parsing parameters:\n\n\"" +
                      std::string(c.reason) + "\".",
                  "Check if the parameters being used are correct.\n\nIf the error keeps "
                  "occurring, contact the developer at https://torvane.example.org.",
                  "OK", "More"}));
    EXPECT_EQ(m_processRuns, 0);
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo"));
  }
  std::optional<platform::CInstanceLock> lock;
  EXPECT_EQ(platform::CInstanceLock::Acquire(LockPath(), lock),
            platform::CInstanceLock::EResult::Acquired)
      << "the lock is free again";
}

TEST_F(UpdaterApp, AnInstanceForTheSameApplicationEndsWithoutRunning) {
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n");
  std::optional<platform::CInstanceLock> first;
  ASSERT_EQ(platform::CInstanceLock::Acquire(LockPath(), first),
            platform::CInstanceLock::EResult::Acquired);
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(m_processRuns, 0);
  EXPECT_TRUE(m_presenter.m_dialogs.empty());
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo"));

  EXPECT_EQ(Run({"-appname", "Other"}), 0) << "another application's updater runs";
  EXPECT_EQ(m_processRuns, 1);
  EXPECT_TRUE(std::filesystem::exists(LogPath("Other")));
}

TEST_F(UpdaterApp, WritesTheLogHeaderTheLoadNotesTheRunAndTheTrailer) {
  const std::string self = platform::GetProgramPath();
  const std::string stars(53, '*');
  const std::string header =
      "UPDATER V9, 8, 7, 6 LOG FILE\r\n=========================\r\n\r\n"
      "Updater was developed by the Torvane developers, December 2026.\r\n"
      "\r\nVisit https://torvane.example.org for more information.\r\n\r\n" +
      stars + "\r\n";
  const std::string applicationBlock =
      "\r\nApplication: Demo\r\n\r\nAdditional application data (begin)\r\n"
      "  Application data - product name:    Engine suite\r\n"
      "  Application data - current version: 9, 8, 7, 6\r\n"
      "  Application data - developer:       Test Company\r\n"
      "  Application data - internal name:   enginesuite\r\n"
      "  Application data - copyright:       (C) nobody\r\n"
      "Additional application data (end)\r\n\r\n" +
      stars + "\r\n";
  const std::string note =
      "09:05:03:007 => Settings: the value of [UPDATER] ICON is longer than 259 characters and "
      "was cut\r\n";
  const std::string run = "09:05:03:007 => a line of the run\r\n";
  const std::regex trailer(
      "\r\n-{37}\r\nUpdate took 0:00:(\\d\\d):(\\d{3}) \\(hh:mm:ss:ms\\)\r\n-{37}\r\n\r\n"
      "Close Updater\r\n");

  m_services.runUpdateProcess = [] {
    CLog::GetInstance().Write("a line of the run");
    std::this_thread::sleep_for(30ms);
  };
  struct Case {
    std::string location;
    std::string settingsExtra;
    std::string expectedStart;
  };
  const Case cases[] = {
      {self, "[UPDATER]\r\nICON=" + std::string(300, 'i') + "\r\n",
       header + applicationBlock + "\r\n" + note + run},
      {m_folder.Write("app.txt", "no version block"), "", header + "\r\n" + run},
  };
  for (const Case& c : cases) {
    WriteSettings("LOCATION=" + c.location + "\r\n" + c.settingsExtra);
    EXPECT_EQ(Run({}), 0);
    const std::string log = ReadFileText(LogPath());
    ASSERT_TRUE(log.starts_with(c.expectedStart)) << log;
    std::smatch match;
    const std::string rest = log.substr(c.expectedStart.size());
    ASSERT_TRUE(std::regex_match(rest, match, trailer)) << rest;
    EXPECT_GE(std::stoi(match[1]) * 1000 + std::stoi(match[2]), 30) << "the run's time counts";
  }
}

TEST_F(UpdaterApp, ChoosesTheLanguageFileWithoutRegardToCase) {
  m_folder.Write("updater/lng/Deutsch.XML",
                 "<?xml version=\"1.0\"?><UPDATERLANGUAGE><INFO><LANGUAGE>Deutsch</LANGUAGE>"
                 "<VERSION>0.9</VERSION><TRANSLATOR>Hans</TRANSLATOR></INFO><DATA>"
                 "<IDS_GENERAL_OK>Gut</IDS_GENERAL_OK></DATA></UPDATERLANGUAGE>");
  std::string okText;
  m_presenter.m_whileOpen = [&](const std::string& kind) {
    if (kind == "language") CSettings::GetInstance().SetLanguage(m_chosen);
    if (kind == "log") okText = LoadLanguageString(10001);
  };
  struct Case {
    const char* setting;
    const char* chosen;  // what the language dialog stores
    const char* okText;
    bool dialog;
  };
  const Case cases[] = {
      {"", "", "OK", false},
      {"DEUTSCH", "", "Gut", false},  // lower-cased when read
      {"user", "deutsch", "Gut", true},
      {"user", "user", "OK", true},   // nothing chosen: the system language
      {"français", "", "OK", false},  // no such file: the built-in texts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    m_presenter.m_dialogs.clear();
    m_chosen = c.chosen;
    WriteSettings(std::string("[UPDATER]\r\nLANGUAGE=") + c.setting + "\r\n");
    EXPECT_EQ(Run({"-log"}), 0);
    EXPECT_EQ(okText, c.okText);
    EXPECT_EQ(m_presenter.m_dialogs.front().kind == "language", c.dialog);
    EXPECT_EQ(LoadLanguageString(10001), "OK") << "the language is cleared at the end";
  }
}

TEST_F(UpdaterApp, TheUpdateRunDrivesTheProcessThroughTheGivenPumpAndWindows) {
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n");
  CBuiltInRunModes windows(SHiddenPauses{0ms, 0ms});
  bool pumped = false;
  m_services.runUpdateProcess = nullptr;
  m_services.windows = &windows;
  m_services.pump = [&](CThread& process) {
    pumped = true;
    PumpOnThisThread(process);
  };
  EXPECT_EQ(Run({}), RUN_RESULT_FAILED);
  EXPECT_TRUE(pumped);
  // The program's own version check runs; without an update info URL its
  // download cannot start, a server error, and the hidden run ends.
  const std::string log = ReadFileText(LogPath());
  EXPECT_NE(log.find("create new user interface: HIDDEN MODE"), std::string::npos);
  EXPECT_NE(log.find("starting task: TASK_CHECKVERSION"), std::string::npos);
  EXPECT_NE(log.find("Downloading Update List Error: URL-, Path-"), std::string::npos);
  EXPECT_NE(log.find("ERROR: server"), std::string::npos);
}

TEST_F(UpdaterApp, AHiddenUpdateRunChecksAndDownloadsFromTheServer) {
  PublishHiddenUpdate("run-update.xml", "run-payload.bin");
  CBuiltInRunModes windows(SHiddenPauses{0ms, 0ms});
  m_services.runUpdateProcess = nullptr;
  m_services.windows = &windows;
  EXPECT_EQ(Run({}), 0);
  const std::string log = ReadFileText(LogPath());
  EXPECT_NE(log.find("task ready: TASK_DOWNLOAD"), std::string::npos) << log;
  EXPECT_NE(log.find("task ready: TASK_INSTALL"), std::string::npos) << log;
  // Installed, so the payload is gone again.
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/run-payload.bin"));
}

// Settings another local user could have changed: the real program refuses
// them for the check-only and the hidden update run, saying why on stderr
// (and in the run's log), and downloads nothing.
TEST_F(UpdaterApp, SettingsThatAnotherUserCanChangeAreRefused) {
  PublishHiddenUpdate("guarded.xml", "guarded-payload.bin");
  const std::string settings = m_updater + "/updatersettings.ini";
  const std::string payload = m_updater + "/updater_temp_Demo/1.0/guarded-payload.bin";
  const struct {
    const char* what;
    std::string path;  // changed to mode, or chowned when mode is 0
    mode_t mode;
    std::string reason;
    std::string wayOut;  // the command the refusal ends with
  } rows[] = {
      {"settings writable by others", settings, 0666, settings + " is writable by group or others",
       "chmod go-w " + platform::ShellWord(settings)},
      {"settings writable by the group", settings, 0620,
       settings + " is writable by group or others", "chmod go-w " + platform::ShellWord(settings)},
      {"settings folder writable by others", m_updater, 0777,
       std::filesystem::path(settings).parent_path().string() + " is writable by group or others",
       "chmod go-w " + platform::ShellWord(std::filesystem::path(settings).parent_path().string())},
      {"settings owned by another user", settings, 0, settings + " is owned by another user",
       "chown root " + platform::ShellWord(settings)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.mode == 0 && ::geteuid() != 0) continue;  // only root can give a file away
    struct stat before {};
    ASSERT_EQ(0, ::stat(row.path.c_str(), &before));
    if (row.mode != 0) {
      ASSERT_EQ(0, ::chmod(row.path.c_str(), row.mode));
    } else {
      ASSERT_EQ(0, ::chown(row.path.c_str(), 65534, 65534));
    }
    const SProgramResult check =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(255, check.exitCode) << "-1";
    EXPECT_NE(check.errors.find(row.reason), std::string::npos) << check.errors;
    const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
    EXPECT_EQ(RUN_RESULT_FAILED, run.exitCode);
    EXPECT_NE(run.errors.find("Settings refused, nothing was done: " + row.reason),
              std::string::npos)
        << run.errors;
    // And the way out.
    EXPECT_NE(run.errors.find("; the way out: " + WayOutOwner() +
                              ", no write for group or others: " + row.wayOut + "\n"),
              std::string::npos)
        << run.errors;
    // Nothing is written where another account could have planted a link.
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
    EXPECT_FALSE(std::filesystem::exists(payload));
    ::chmod(row.path.c_str(), before.st_mode & 07777);
    ASSERT_EQ(0, ::chown(row.path.c_str(), before.st_uid, before.st_gid));
    std::filesystem::remove(LogPath());
  }
  // As the installing user left them: the check finds the new version.
  EXPECT_EQ(1,
            RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"}).exitCode);
  EXPECT_EQ(0, RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}).exitCode);
  const std::string log = ReadFileText(LogPath());
  EXPECT_NE(log.find("task ready: TASK_DOWNLOAD"), std::string::npos) << log;
  EXPECT_NE(log.find("task ready: TASK_INSTALL"), std::string::npos) << log;
  EXPECT_EQ(log.find("Settings refused"), std::string::npos) << log;
}

// Every file and its bytes under a folder, one line each.
std::string TreeText(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFileText(entry.path());
  std::string text;
  for (const auto& [path, bytes] : files) text += path + "=" + bytes + "\n";
  return text;
}

// Hidden runs against a publisher who signed each release, served by an
// attacker who changed, replayed or re-signed something: each run is refused
// with the application tree as it was, the reason and the error in the log
// and nothing finalised.
TEST_F(UpdaterApp, AHiddenRunRefusesWhatThePublisherDidNotSign) {
  CTestServers& servers = CTestServers::Get();
  const std::string http = servers.HttpUrl() + "/";
  const auto stranger = platform::CreateSigningKeyPair();
  ASSERT_TRUE(stranger);
  auto changed = [](std::string bytes, const std::string& at) {
    bytes[bytes.find(at)] ^= 1;
    return bytes;
  };
  // Serves bytes with a signature of what the publisher signed.
  auto serve = [&](const std::string& name, const std::string& bytes,
                   const std::string& signature) {
    servers.WriteDocument(name, bytes);
    servers.WriteDocument(name + ".sig", signature);
    return http + name;
  };
  const std::string payload = "new payload";
  const std::string program = "new updater program";
  // Release 2.0 of row p: its payload replaces the application's payload.bin.
  auto release = [&](const std::string& p, const std::string& version, bool selfUpdate,
                     const std::string& more = "") {
    servers.WriteDocument(p + "payload.bin", payload);
    return "<UPDATEINFO><GENERAL><VERSION>" + version + "</VERSION><SELFUPDATE>" +
           (selfUpdate ? "true" : "false") +
           "</SELFUPDATE></GENERAL><FILES><FILE name=\"Payload\" location=\"%app%payload.bin\">"
           "<ACTION type=\"download\"><LOCATION>" +
           http + p + "payload.bin</LOCATION><SHA256>" + Sha256Hex(payload) +
           "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" + p +
           "payload.bin</OLDLOCATION><NEWLOCATION>%app%payload.bin</NEWLOCATION><OVERWRITE>true"
           "</OVERWRITE></ACTION></FILE></FILES>" +
           more + "</UPDATEINFO>";
  };
  auto selfUpdate = [&](const std::string& p) {
    servers.WriteDocument(p + "updater", program);
    return "<SELFUPDATE><VERSION>10.0</VERSION><LOCATION>" + http + p +
           "updater</LOCATION><SHA256>" + Sha256Hex(program) + "</SHA256></SELFUPDATE>";
  };

  struct Case {
    const char* what;
    std::string url;
    std::string updater;  // more lines of the UPDATER section
    const char* reason;   // the one line that says why, and names the file
  } cases[] = {
      {"a changed byte in the description",
       serve("a1.xml", changed(release("a1-", "2.0", false), "2.0"),
             TestSignature(release("a1-", "2.0", false))),
       "", "Update description refused (its signature does not verify"},
      {"a changed byte in its signature",
       serve("a2.xml", release("a2-", "2.0", false),
             [&] {
               std::string signature = TestSignature(release("a2-", "2.0", false));
               signature[10] = signature[10] == 'A' ? 'B' : 'A';
               return signature;
             }()),
       "", "Update description refused (its signature does not verify"},
      {"a changed byte in a redirected description",
       [&] {
         const std::string target = release("a3-", "2.0", false);
         serve("a3-target.xml", changed(target, "2.0"), TestSignature(target));
         const std::string first =
             "<UPDATEINFO><GENERAL><VERSION>1.0</VERSION></GENERAL><SEQUENCE><MINIMUMVERSION>1.5"
             "</MINIMUMVERSION><LOCATION>" +
             http +
             "a3-target.xml</LOCATION></SEQUENCE>"
             "</UPDATEINFO>";
         return serve("a3.xml", first, TestSignature(first));
       }(),
       "", "Update description refused (its signature does not verify"},
      {"a changed byte in a payload",
       [&] {
         const std::string url = serve("a4.xml", release("a4-", "2.0", false),
                                       TestSignature(release("a4-", "2.0", false)));
         servers.WriteDocument("a4-payload.bin", changed(payload, "p"));
         return url;
       }(),
       "", "Download refused (its SHA-256 is not the one the update description gives)"},
      {"a changed byte in selfupdate.xml",
       serve("a5.xml", release("a5-", "2.0", true), TestSignature(release("a5-", "2.0", true))),
       "SELFUPDATE=" +
           serve("a5-selfupdate.xml", changed(selfUpdate("a5-"), "10.0"),
                 TestSignature(selfUpdate("a5-"))) +
           "\r\n",
       "Self-update description refused (its signature does not verify"},
      {"a changed byte in the new updater program",
       serve("a6.xml", release("a6-", "2.0", true), TestSignature(release("a6-", "2.0", true))),
       [&] {
         const std::string url =
             serve("a6-selfupdate.xml", selfUpdate("a6-"), TestSignature(selfUpdate("a6-")));
         servers.WriteDocument("a6-updater", changed(program, "u"));
         return "SELFUPDATE=" + url + "\r\n";
       }(),
       "Download refused (its SHA-256 is not the one the update description gives)"},
      {"a signature by a key not in the settings",
       serve("a7.xml", release("a7-", "2.0", false),
             *platform::SignBytes(release("a7-", "2.0", false), stranger->privateKey)),
       "", "Update description refused (its signature does not verify"},
      {"a replayed older signed description",
       serve("a8.xml",
             release("a8-", "0.9", false,
                     "<SECTIONS><SECTION name=\"s\" version=\"1\"/>"
                     "</SECTIONS>"),
             TestSignature(release("a8-", "0.9", false,
                                   "<SECTIONS><SECTION name=\"s\" version=\"1\"/></SECTIONS>"))),
       "", "Update description refused (its version 0.9 is lower than the installed version 1.0"},
      {"no key set",
       serve("a9.xml", release("a9-", "2.0", false), TestSignature(release("a9-", "2.0", false))),
       "", "No update can be checked: UPDATEINFO PUBLICKEY is not set"},
  };
  CBuiltInRunModes windows(SHiddenPauses{0ms, 0ms});
  m_services.runUpdateProcess = nullptr;
  m_services.windows = &windows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    m_folder.Write("app/demo", "old program");
    m_folder.Write("app/payload.bin", "old payload");
    const std::string tree = TreeText(m_folder / "app");
    WriteSettings("LOCATION=" + (m_folder / "app/demo") + "\r\n[UPDATER]\r\nRUNMODE=hidden\r\n" +
                  c.updater + "[UPDATEINFO]\r\nURL=" + c.url + "\r\n" +
                  (c.what == std::string("no key set") ? "PUBLICKEY=\r\n" : ""));
    const std::string settings = ReadFileText(m_updater + "/updatersettings.ini");
    EXPECT_EQ(Run({}), RUN_RESULT_FAILED) << "refused before anything was installed";
    const std::string log = ReadFileText(LogPath());
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("corrupt"), std::string::npos) << "a whole file refused is no damage";
    EXPECT_NE(log.find("ROLLBACK: nothing was changed, so there is nothing to roll back"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("TASK_ROLLBACK"), std::string::npos) << log;
    EXPECT_EQ(TreeText(m_folder / "app"), tree);
    EXPECT_EQ(ReadFileText(m_updater + "/updatersettings.ini"), settings) << "no version written";
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/sections.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restoreinfo.xml"));
    EXPECT_EQ(log.find("task ready: TASK_INSTALL"), std::string::npos) << log;
  }
  // What the publisher signed is installed by the same run.
  const std::string url =
      serve("a0.xml", release("a0-", "2.0", false), TestSignature(release("a0-", "2.0", false)));
  WriteSettings("LOCATION=" + (m_folder / "app/demo") +
                "\r\n[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" + url + "\r\n");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(ReadFileText(m_folder / "app/payload.bin"), payload) << ReadFileText(LogPath());
}

// Each case ends the real program with the code the README's table gives
// for its run, under a meaning that names the case.
TEST_F(UpdaterApp, EveryRunEndsWithTheCodeTheReadmeTableGivesForItsCase) {
  const auto readme = ReadmeExitCodes();
  // A code has a short row for each cause, so that it is looked up at a
  // glance.
  for (const auto& [code, meanings] : readme) {
    std::istringstream rows(meanings);
    for (std::string meaning; std::getline(rows, meaning);)
      EXPECT_LE(meaning.size(), 200u) << code.first << ", " << code.second << ": " << meaning;
  }
  const std::string update = "update (full, silent, verysilent, hidden)";
  const std::string check = "`-checkforupdates`";
  const std::string tools = "`-restore`, `-log`, `-proxysettings`";
  CTestServers& servers = CTestServers::Get();
  const std::string upToDate =
      "<UPDATEINFO><GENERAL><VERSION>1.0</VERSION><SELFUPDATE>false</SELFUPDATE></GENERAL>"
      "</UPDATEINFO>";
  servers.WriteDocument("table-current.xml", upToDate);
  servers.WriteDocument("table-current.xml.sig", TestSignature(upToDate));
  const auto address = [this](const std::string& url) {
    WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" + url + "\r\n");
  };
  const std::string settings = m_updater + "/updatersettings.ini";
  const std::function<void()> newer = [&] {
    PublishHiddenUpdate("table-new.xml", "table-new.bin");
  };
  const std::function<void()> current = [&] { address(servers.HttpUrl() + "/table-current.xml"); };
  const std::function<void()> noServer = [&] { address("http://127.0.0.1:1/u.xml"); };
  const std::function<void()> blocked = [&] {
    newer();
    m_folder.Write("updater/updater_temp_Demo", "a file where the folder should be");
  };
  const std::function<void()> refused = [&] {
    newer();
    ::chmod(settings.c_str(), 0666);
  };
  const std::function<void()> noSettings = [&] {
    std::filesystem::remove_all(m_updater);
    std::filesystem::create_directory(m_updater);
  };
  std::optional<platform::CInstanceLock> held;
  const std::function<void()> active = [&] {
    current();
    ASSERT_EQ(platform::CInstanceLock::Acquire(LockPath(), held),
              platform::CInstanceLock::EResult::Acquired);
  };
  const std::function<void()> noKey = [&] {
    WriteSettings("[UPDATEINFO]\r\nPUBLICKEY=\r\nURL=" + servers.HttpUrl() +
                  "/table-current.xml\r\n");
  };
  const std::function<void()> untrustedTls = [&] {
    address(servers.HttpsUrl() + "/table-current.xml");
  };
  // The payload lands, then a program the install is to run is missing.
  const std::function<void()> failsInstall = [&] {
    PublishHiddenUpdate("table-fails.xml", "table-fails.bin",
                        "<ENABLEROLLBACK>true</ENABLEROLLBACK>",
                        "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%table-fails.bin"
                        "</OLDLOCATION><NEWLOCATION>%app%payload.bin</NEWLOCATION><OVERWRITE>true"
                        "</OVERWRITE></ACTION><ACTION type=\"run\"><LOCATION>%app%no-such-program"
                        "</LOCATION></ACTION>");
  };
  // An earlier run's umask left the downloads open to all.
  const std::function<void()> openDownloads = [&] {
    newer();
    std::filesystem::create_directories(m_updater + "/updater_temp_Demo/1.0/downloads");
    ::chmod((m_updater + "/updater_temp_Demo/1.0/downloads").c_str(), 0777);
  };
  const std::function<void()> stalled = [&] {
    WriteSettings("[UPDATEINFO]\r\nSERVERTIMEOUT=1000\r\nURL=" + servers.FaultUrl() +
                  "/stallheaders\r\n");
  };
  // The settings as newer() writes them, with more lines (those before a
  // section's name in APPLICATION).
  const auto newerWith = [&](const std::string& more) {
    const size_t section = std::min(more.find('['), more.size());
    WriteSettings(more.substr(0, section) + "[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" +
                  servers.HttpUrl() + "/table-new.xml\r\n" + more.substr(section));
  };
  // A process of this account holds the lock of the settings while the
  // install's finish writes the new version.
  const std::string settingsLock = settings + ".lock";
  std::optional<LockHolder> settingsHolder;
  std::string holderWhy;
  const std::function<void()> heldSettings = [&] {
    newer();
    m_folder.Write("updater/updatersettings.ini.lock", "");
    ASSERT_EQ(0, ::chmod(settingsLock.c_str(), 0600));
    settingsHolder.emplace(settingsLock, LockHolder::EAs::ThisAccount, nullptr, &holderWhy);
    ASSERT_TRUE(settingsHolder->Holds()) << holderWhy;
  };
  // A payload on a host the rule of the logins leaves out, which asks for
  // the login: over HTTP another name of this machine, over FTP another
  // address.
  const std::string otherHost =
      std::regex_replace(servers.HttpUrl(), std::regex("127\\.0\\.0\\.1"), "localhost");
  const std::function<void()> httpLoginAsked = [&] {
    PublishHiddenUpdate("table-new.xml", "auth/table-login.bin", "", "", otherHost);
    newerWith("[CONNECTION]\r\nHTTPUSERNAME=" + std::string(CTestServers::kHttpUser) +
              "\r\nHTTPPASSWORD=" + CTestServers::kHttpPassword + "\r\n");
  };
  // What the run says of a login it held back: the origin's entry, with its
  // port where that is not the protocol's own.
  const auto entryOf = [](const std::string& url) {
    return std::regex_replace(url, std::regex("^[a-z]+://([^/]+).*$"), "$1");
  };
  const auto withheld = [](const std::string& login, const std::string& host) {
    return "The " + login + " login (CONNECTION " + login + "USERNAME) is not given to the host " +
           host + ", which asks for one; the way out: add " + host +
           " to CONNECTION CREDENTIALHOSTS, if it is meant to have it";
  };
  const std::function<void()> ftpLoginAsked = [&] {
    PublishHiddenUpdate("table-new.xml", "table-ftp-login.bin", "", "",
                        servers.FtpLoginUrl("127.0.0.2", true));
    newerWith("[CONNECTION]\r\nFTPUSERNAME=" + std::string(CTestServers::kFtpUser) +
              "\r\nFTPPASSWORD=" + CTestServers::kFtpPassword + "\r\n");
  };
  // A cron line without -mode hidden: the mode of the settings needs a
  // display, and there is none.
  const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const auto windowed = [&](const std::string& mode) {
    return std::function<void()>([&, mode] {
      newer();
      std::string text = ReadFileText(settings);
      text = std::regex_replace(text, std::regex("RUNMODE=hidden"), mode);
      m_folder.Write("updater/updatersettings.ini", text);
    });
  };
  const std::function<void()> full = windowed("RUNMODE=full");
  const std::function<void()> byDefault = windowed("");
  const std::function<void()> silent = windowed("RUNMODE=silent");
  const std::function<void()> verySilent = windowed("RUNMODE=verysilent");
  // The application's folder is open to all when the install comes.
  const std::string app = m_folder / "app";
  const std::function<void()> openApp = [&] {
    PublishHiddenUpdate("table-new.xml", "table-new.bin", "",
                        "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%table-new.bin"
                        "</OLDLOCATION><NEWLOCATION>%app%payload.bin</NEWLOCATION><OVERWRITE>true"
                        "</OVERWRITE></ACTION>");
    newerWith("LOCATION=" + app + "/demo\r\n");
    std::filesystem::create_directories(app);
    ::chmod(app.c_str(), 0777);
  };
  // An installation below a folder whose name holds "fail": a copy into it
  // fails, its backup logged before.
  const std::string failover = m_folder / "failover-rb/App";
  const std::function<void()> failsUnderFailover = [&] {
    PublishHiddenUpdate("table-new.xml", "table-new.bin", "<ENABLEROLLBACK>true</ENABLEROLLBACK>",
                        "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%table-new.bin"
                        "</OLDLOCATION><NEWLOCATION>%app%b</NEWLOCATION><OVERWRITE>true"
                        "</OVERWRITE></ACTION><ACTION type=\"copy\"><OLDLOCATION>"
                        "%updatertemp%table-new.bin</OLDLOCATION><NEWLOCATION>%app%marker/copy"
                        "</NEWLOCATION><OVERWRITE>true</OVERWRITE></ACTION>");
    newerWith("LOCATION=" + failover + "/demo\r\n");
    std::filesystem::create_directories(failover);
    m_folder.Write("failover-rb/App/b", "old b");
    m_folder.Write("failover-rb/App/marker", "a file where a folder should be");
  };
  // LOCATION with a slash after the program's name.
  const std::function<void()> locationFolder = [&] {
    newer();
    newerWith("LOCATION=" + app + "/demo/\r\n");
    std::filesystem::create_directories(app);
  };
  // LOCATION the application's folder, with the closing slash, its program
  // in it named as the application.
  const std::function<void()> locationAppFolder = [&] {
    newer();
    newerWith("LOCATION=" + app + "/\r\n");
    m_folder.Write("app/demo", "#!/bin/sh\n");
    ::chmod((app + "/demo").c_str(), 0755);
  };
  // A payload host that asks for a login none is set for: over HTTP the
  // update host itself, over FTP a host CREDENTIALHOSTS names.
  const std::function<void()> httpLoginNotSet = [&] {
    PublishHiddenUpdate("table-new.xml", "auth/table-login.bin");
    newerWith("[CONNECTION]\r\n");
  };
  const std::string ftpLogin = servers.FtpLoginUrl("127.0.0.1", true);
  const std::function<void()> ftpLoginNotSet = [&] {
    PublishHiddenUpdate("table-new.xml", "table-ftp-login.bin", "", "", ftpLogin);
    newerWith("[CONNECTION]\r\nCREDENTIALHOSTS=" +
              std::regex_replace(ftpLogin, std::regex("^[a-z]+://([^/]+).*$"), "$1") + "\r\n");
  };
  const auto loginAsked = [](const std::string& login, const std::string& host) {
    return "The host " + host + " asks for an " + login +
           " login, and none is set; the way out: "
           "set CONNECTION " +
           login + "USERNAME and " + login + "PASSWORD to the login it takes, and run again";
  };
  // A payload host the rule of the logins leaves out, which asks for a login
  // none is set for: the way out names both steps.
  const std::function<void()> httpLoginOutsideNotSet = [&] {
    PublishHiddenUpdate("table-new.xml", "auth/table-login.bin", "", "", otherHost);
    newerWith("[CONNECTION]\r\n");
  };
  const std::string ftpLoginOutside = servers.FtpLoginUrl("127.0.0.2", true);
  const std::function<void()> ftpLoginOutsideNotSet = [&] {
    PublishHiddenUpdate("table-new.xml", "table-ftp-login.bin", "", "", ftpLoginOutside);
    newerWith("[CONNECTION]\r\n");
  };
  const auto loginAskedOutside = [](const std::string& login, const std::string& host) {
    return "The host " + host + " asks for an " + login +
           " login, and none is set; the way out: set CONNECTION " + login + "USERNAME and " +
           login + "PASSWORD to the login it takes, add " + host +
           " to CONNECTION CREDENTIALHOSTS, and run again";
  };
  // A payload larger than the small file system of the updater folder
  // leaves, beside a filler that takes a part of it.
  const std::string big(300 * 1024, 'b');
  const std::function<void()> noSpace = [&] {
    PublishHiddenUpdate("table-new.xml", "table-big.bin", "", "", "", big);
  };
  const std::function<void()> fillSome = [&] { m_folder.Write("updater/filler", big); };
  // The install copies a payload over the application's with rollback, the
  // application on the same small file system: the copy and the backup of
  // the old file need room there beside the download.
  const std::string middle(200 * 1024, 'm');
  const std::string onTheSameDisk = m_updater + "/app";
  const std::function<void()> noSpaceForInstall = [&] {
    PublishHiddenUpdate("table-new.xml", "table-middle.bin",
                        "<ENABLEROLLBACK>true</ENABLEROLLBACK>",
                        "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%table-middle.bin"
                        "</OLDLOCATION><NEWLOCATION>%app%payload.bin</NEWLOCATION><OVERWRITE>true"
                        "</OVERWRITE></ACTION>",
                        "", middle);
    newerWith("LOCATION=" + onTheSameDisk + "/demo\r\n");
  };
  const std::function<void()> fillBesideTheApplication = [&] {
    std::filesystem::create_directories(onTheSameDisk);
    m_folder.Write("updater/app/payload.bin", std::string(middle.size(), 'o'));
    m_folder.Write("updater/filler", big);
  };
  // A file system without a free block.
  const std::function<void()> fillAll = [&] {
    const int fd = ::open((m_updater + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  };
  const char* noFolder = "cannot be made: a file of that name is in its place";
  const char* writable = "is writable by group or others";
  const std::string noSettingsFile = "Updater: there is no updatersettings.ini in " + m_updater +
                                     "/ (the updater reads its settings from the folder it is "
                                     "started in): nothing was done\n";
  const std::string activeRun = "Updater: another run for Demo is active (pid " +
                                std::to_string(::getpid()) + "): nothing was done\n";
  const std::string anyButCheck = "any but `-checkforupdates`";
  const std::vector<std::string> checkOnly{"-checkforupdates"};
  const std::vector<std::string> hidden;  // the settings choose the mode
  const std::vector<std::string> logViewer{"-log"};
  const std::vector<std::string> unknown{"-bogus"};
  const std::vector<std::string> twice{"-mode", "hidden", "-mode", "full"};
  const std::vector<std::string> checkUnknown{"-checkforupdates", "-bogus"};
  const std::vector<std::string> logUnknown{"-log", "-bogus"};
  const char* parseError = "Updater: Parameter parsing error: Unknown parameters are used";
  // One run of the built updater; its stderr is kept outside the updater
  // folder, which may be full.
  const auto runOnce = [&](const std::vector<std::string>& arguments,
                           const std::vector<std::string>& unset) {
    const std::string errors = m_folder / "row-errors.txt";
    return WaitForBuiltProgram(
        StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, arguments, errors, unset), errors);
  };
  // An install whose finish met that lock, which stays held: what it owes
  // is kept for the next start.
  const std::function<void()> heldFinish = [&] {
    heldSettings();
    runOnce({"-mode", "hidden"}, {});
  };
  const auto found = [](const std::string& text, const char* pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
  };
  // The first text of the settings the pattern finds, replaced.
  const auto setting = [&](const char* pattern, const std::string& replacement) {
    std::string text = ReadFileText(settings);
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern)))
      text.replace(match.position(0), match.length(0), replacement);
    m_folder.Write("updater/updatersettings.ini", text);
  };
  // The ways out the lines give, each carried out as it stands, then the
  // run it ends with.
  const std::function<int(const std::string&)> killHolder = [&](const std::string& way) {
    const std::string pid =
        found(way, R"(^end it \(kill (\d+)\) or wait until it ends, and run again$)");
    if (pid.empty() || std::system(("kill " + pid).c_str()) != 0) return -1;
    return runOnce(hidden, {}).exitCode;
  };
  const std::function<int(const std::string&)> killOwedHolder = [&](const std::string& way) {
    const std::string pid = found(
        way,
        R"(^end it \(kill (\d+)\) or wait until it ends, and run again: nothing was done$)");
    if (pid.empty() || std::system(("kill " + pid).c_str()) != 0) return -1;
    return runOnce(hidden, {}).exitCode;
  };
  const std::function<int(const std::string&)> addHost = [&](const std::string& way) {
    const std::string host =
        found(way, R"(^add (\S+) to CONNECTION CREDENTIALHOSTS, if it is meant to have it$)");
    if (host.empty()) return -1;
    setting(R"(\[CONNECTION\]\r\n)", "[CONNECTION]\r\nCREDENTIALHOSTS=" + host + "\r\n");
    return runOnce(hidden, {}).exitCode;
  };
  const auto command = [&](const std::string& way, const char* before) {
    const std::string text = found(way, (std::string("^") + before + ": (.+)$").c_str());
    if (text.empty()) return -1;
    const int status = std::system(
        ("unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; " + text + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::function<int(const std::string&)> runWithoutWindow = [&](const std::string& way) {
    return command(way, "run it without a window");
  };
  const std::function<int(const std::string&)> mendFolder = [&](const std::string& way) {
    if (command(way, (WayOutOwner() + ", no write for group or others").c_str()) != 0) return -1;
    return runOnce(hidden, {}).exitCode;
  };
  const std::function<int(const std::string&)> writeLocation = [&](const std::string& way) {
    const std::string line = found(way, R"(^write it without the closing "/": (LOCATION=.+)$)");
    if (line.empty()) return -1;
    setting("LOCATION=[^\r\n]*", line);
    return runOnce(hidden, {}).exitCode;
  };
  const std::function<int(const std::string&)> freeAll = [&](const std::string& way) {
    if (found(
            way,
            R"(^free space on the file system of (.+) \(df .+ shows its space\), and run again$)")
            .empty() ||
        !std::filesystem::remove(m_updater + "/filler"))
      return -1;
    return runOnce(hidden, {}).exitCode;
  };
  // Frees just the bytes the line asks for.
  const std::function<int(const std::string&)> freeSpace = [&](const std::string& way) {
    const std::string bytes =
        found(way, R"(^free (\d+) bytes or more there \(df .+ shows its space\), and run again$)");
    std::error_code error;
    const uintmax_t filler = std::filesystem::file_size(m_updater + "/filler", error);
    if (bytes.empty() || error || filler < std::stoull(bytes)) return -1;
    std::filesystem::resize_file(m_updater + "/filler", filler - std::stoull(bytes), error);
    if (error) return -1;
    return runOnce(hidden, {}).exitCode;
  };
  const std::function<int(const std::string&)> giveProgram = [&](const std::string& way) {
    const std::string line = found(way, R"(^give the path of the program file: (LOCATION=.+)$)");
    if (line.empty()) return -1;
    setting("LOCATION=[^\r\n]*", line);
    return runOnce(hidden, {}).exitCode;
  };
  // Sets the settings the line names to the login the test servers take,
  // and allows the host where the line says so.
  const std::function<int(const std::string&)> setLogin = [&](const std::string& way) {
    std::smatch match;
    if (!std::regex_search(
            way, match,
            std::regex(
                R"(^set CONNECTION (HTTP|FTP)USERNAME and \1PASSWORD to the login it takes, (?:add (\S+) to CONNECTION CREDENTIALHOSTS, )?and run again$)")))
      return -1;
    const std::string login = match[1].str();
    const std::string host = match[2].matched ? "CREDENTIALHOSTS=" + match[2].str() + "\r\n" : "";
    setting(R"(\[CONNECTION\]\r\n)", "[CONNECTION]\r\n" + login +
                                         "USERNAME=" + CTestServers::kHttpUser + "\r\n" + login +
                                         "PASSWORD=" + CTestServers::kHttpPassword + "\r\n" + host);
    return runOnce(hidden, {}).exitCode;
  };
  const std::function<int(const std::string&)> moveAway = [&](const std::string& way) {
    const std::string text = found(
        way, R"(^move it away if the application no longer needs it \((mv .+)\), and run again$)");
    if (text.empty() || std::system(text.c_str()) != 0) return -1;
    return runOnce(hidden, {}).exitCode;
  };
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const std::function<void()>& prepare;
    const std::string& run;
    const char* code;
    int exitCode;
    const char* meaning;  // in the README row
    std::string reason;   // on stderr; may be empty
    bool logged = false;  // the reason is in the update run's log too
    // An update run that ends other than 0 says so in its last line on
    // stderr and in its log: what went wrong, then whether anything was
    // changed, as this ends.
    const char* changed = nullptr;
    // The way out that line gives, carried out as it stands; the exit code
    // of the run it ends with, which must be 0.
    const std::function<int(const std::string&)>* wayOut = nullptr;
    std::vector<std::string> unset;  // the environment variables the runs lack
    // The updater folder is a small file system of this size, filled by
    // fill after the row's preparation.
    const char* mountSize = nullptr;
    const std::function<void()>* fill = nullptr;
  } rows[] = {
      {"a newer version", checkOnly, newer, check, "1", 1, "a newer version exists", ""},
      {"no newer version", checkOnly, current, check, "2", 2, "no newer version", ""},
      {"no server", checkOnly, noServer, check, "255 (-1)", 255, "an error",
       "Updater: the check failed: Downloading error: Failed to connect to 127.0.0.1 port 1"},
      {"a server whose certificate is not trusted", checkOnly, untrustedTls, check, "255 (-1)", 255,
       "an error", "Updater: the check failed: Downloading error: SSL certificate problem"},
      {"a stalled server", checkOnly, stalled, check, "255 (-1)", 255, "an error",
       "Updater: the check failed: Downloading error: Operation too slow"},
      {"no key", checkOnly, noKey, check, "255 (-1)", 255, "an error",
       "Updater: the check failed: No update can be checked: UPDATEINFO PUBLICKEY is not set"},
      {"no temp folder can be made", checkOnly, blocked, check, "255 (-1)", 255,
       "the updater temp folder cannot be made", noFolder},
      {"refused settings", checkOnly, refused, check, "255 (-1)", 255, "the settings are refused",
       writable},
      {"no settings file", checkOnly, noSettings, check, "255 (-1)", 255,
       "there is no settings file", noSettingsFile},
      {"a parameter error", checkUnknown, current, check, "255 (-1)", 255,
       "the command line cannot be parsed", parseError},
      {"another run active", checkOnly, active, check, "255 (-1)", 255,
       "another run for the same application is active", activeRun},
      {"updated", hidden, newer, update, "0", 0, "updated", ""},
      {"nothing new", hidden, current, update, "0", 0, "nothing new to install", ""},
      {"no server", hidden, noServer, update, "3", 3,
       "an error ended the run before anything was installed",
       "Updater: the run ended with exit code 3: Downloading error: Failed to connect to "
       "127.0.0.1 port 1",
       false, "; nothing was changed"},
      {"no temp folder can be made", hidden, blocked, update, "3", 3,
       "the updater temp folder cannot be made", noFolder, true, "; nothing was changed"},
      {"a download folder open to all", hidden, openDownloads, update, "3", 3,
       "the download is refused",
       "The download is refused, nothing was changed: " + m_updater +
           "/updater_temp_Demo/1.0/downloads is writable by group or others",
       true, "; nothing was changed"},
      {"an install that failed", hidden, failsInstall, update, "4", 4,
       "rolled back: an error ended the install and every change was undone",
       "no-such-program is not found; the install was rolled back", false,
       "; the install was rolled back: every change it made was undone"},
      {"refused settings", hidden, refused, update, "3", 3, "the settings are refused", writable},
      {"no settings file", hidden, noSettings, update, "3", 3, "there is no settings file",
       noSettingsFile},
      {"a parameter error", unknown, current, update, "3", 3, "the command line cannot be parsed",
       parseError},
      {"a parameter given twice", twice, current, update, "3", 3,
       "the command line cannot be parsed",
       "Updater: Parameter parsing error: Parameters are used twice"},
      {"another run active", hidden, active, anyButCheck, "0", 0,
       "another run for the same application is active", activeRun},
      {"a log viewer without a temp folder", logViewer, blocked, tools, "0", 0, "always", noFolder},
      {"a log viewer with a parameter error", logUnknown, current, tools, "0", 0, "always",
       parseError},
      {"a log viewer while another run is active", logViewer, active, anyButCheck, "0", 0,
       "another run for the same application is active", activeRun},
      {"the settings' lock held by a process of this account", hidden, heldSettings, update, "3", 3,
       "the finish could not write the new version",
       "cannot write the new version (2.0) to " + settings + ": the lock " + settingsLock +
           " is held by process ",
       true, "; the install is done, and the next start finishes it before any other run",
       &killHolder},
      {"a finish owed while the settings' lock stays held", checkOnly, heldFinish, check,
       "255 (-1)", 255, "an error",
       "the install of version 2.0 that a run left unfinished could not be finished: cannot "
       "write the new version (2.0) to " +
           settings + ": the lock " + settingsLock + " is held by process ",
       false, nullptr, &killOwedHolder},
      {"a payload host that asks for the HTTP login the rule does not give it", hidden,
       httpLoginAsked, update, "3", 3, "an error ended the run before anything was installed",
       withheld("HTTP", entryOf(otherHost)), true, "; nothing was changed", &addHost},
      {"a payload host that asks for the FTP login the rule does not give it", hidden,
       ftpLoginAsked, update, "3", 3, "an error ended the run before anything was installed",
       withheld("FTP", entryOf(servers.FtpLoginUrl("127.0.0.2", true))), true,
       "; nothing was changed", &addHost},
      {"RUNMODE full without a display", hidden, full, update, "3", 3,
       "an error ended the run before anything was installed",
       "the run mode \"full\" needs a display, and there is none; the way out: run it without a "
       "window: cd ",
       false, "; nothing was changed", &runWithoutWindow, noDisplay},
      {"no RUNMODE without a display", hidden, byDefault, update, "3", 3,
       "an error ended the run before anything was installed",
       "the run mode \"full\" needs a display", false, "; nothing was changed", &runWithoutWindow,
       noDisplay},
      {"RUNMODE silent without a display", hidden, silent, update, "3", 3,
       "an error ended the run before anything was installed",
       "the run mode \"silent\" needs a display", false, "; nothing was changed", &runWithoutWindow,
       noDisplay},
      {"RUNMODE verysilent without a display", hidden, verySilent, update, "3", 3,
       "an error ended the run before anything was installed",
       "the run mode \"verysilent\" needs a display", false, "; nothing was changed",
       &runWithoutWindow, noDisplay},
      {"an application folder open to all", hidden, openApp, update, "3", 3,
       "an error ended the run before anything was installed",
       "The install is refused, nothing was changed: " + app + " is writable by group or others",
       true, "; nothing was changed", &mendFolder},
      {"a copy that fails below a folder named failover", hidden, failsUnderFailover, update, "4",
       4, "rolled back: an error ended the install and every change was undone",
       "the run ended with exit code 4: Copy error: " + failover + "/marker/copy: the folder " +
           failover +
           "/marker cannot be made: a file of that name is in its place; the way out: move it "
           "away if the application no longer needs it (mv " +
           platform::ShellWord(failover + "/marker") + " " +
           platform::ShellWord(failover + "/marker.old") + "), and run again; the install",
       false, "; the install was rolled back: every change it made was undone", &moveAway},
      {"a LOCATION with a slash after the program's name", hidden, locationFolder, update, "3", 3,
       "the settings are refused",
       "Updater: Settings refused, nothing was done: APPLICATION LOCATION \"" + app +
           "/demo/\" names a folder, not the application's program file; the way out: write it "
           "without the closing \"/\": LOCATION=" +
           app + "/demo",
       false, nullptr, &writeLocation},
      {"a LOCATION with a slash after the program's name", checkOnly, locationFolder, check,
       "255 (-1)", 255, "the settings are refused",
       "names a folder, not the application's program file"},
      {"a LOCATION that is the application's folder with a slash", hidden, locationAppFolder,
       update, "3", 3, "the settings are refused",
       "Updater: Settings refused, nothing was done: APPLICATION LOCATION \"" + app +
           "/\" names a folder, not the application's program file; the way out: give the path "
           "of the program file: LOCATION=" +
           app + "/demo",
       false, nullptr, &giveProgram},
      {"a payload host that asks for an HTTP login none is set for", hidden, httpLoginNotSet,
       update, "3", 3, "an error ended the run before anything was installed",
       loginAsked("HTTP", entryOf(servers.HttpUrl())), true, "; nothing was changed", &setLogin},
      {"a payload host that asks for an FTP login none is set for", hidden, ftpLoginNotSet, update,
       "3", 3, "an error ended the run before anything was installed",
       loginAsked("FTP", entryOf(ftpLogin)), true, "; nothing was changed", &setLogin},
      {"a payload host outside the login rule that asks for an HTTP login none is set for", hidden,
       httpLoginOutsideNotSet, update, "3", 3,
       "an error ended the run before anything was installed",
       loginAskedOutside("HTTP", entryOf(otherHost)), true, "; nothing was changed", &setLogin},
      {"a payload host outside the login rule that asks for an FTP login none is set for", hidden,
       ftpLoginOutsideNotSet, update, "3", 3,
       "an error ended the run before anything was installed",
       loginAskedOutside("FTP", entryOf(ftpLoginOutside)), true, "; nothing was changed",
       &setLogin},
      {"no disk space for the downloads",
       hidden,
       noSpace,
       update,
       "3",
       3,
       "an error ended the run before anything was installed",
       "No disk space for the update, nothing was downloaded: it needs ",
       true,
       "; nothing was changed",
       &freeSpace,
       {},
       "512k",
       &fillSome},
      {"no disk space for the install's copy and its backup",
       hidden,
       noSpaceForInstall,
       update,
       "3",
       3,
       "an error ended the run before anything was installed",
       "bytes on the file system of " + m_updater + "/updater_temp_Demo/1.0/ (the downloads " +
           std::to_string(middle.size() + 4096) + ", the install's copies " +
           std::to_string(middle.size()) + ", its backups " + std::to_string(middle.size()) +
           ", the run's own files ",
       true,
       "; nothing was changed",
       &freeSpace,
       {},
       "1m",
       &fillBesideTheApplication},
      {"a wholly full disk",
       hidden,
       newer,
       update,
       "3",
       3,
       "an error ended the run before anything was installed",
       "Downloading error: the local file cannot be written: No space left on device (" +
           m_updater +
           "/updater_temp_Demo/1.0/updatefile.xml); the way out: free space on the "
           "file system of " +
           platform::ShellWord(m_updater + "/updater_temp_Demo/1.0") + " (df " +
           platform::ShellWord(m_updater + "/updater_temp_Demo/1.0") +
           " shows its space), and run again",
       false,
       "; nothing was changed",
       &freeAll,
       {},
       "256k",
       &fillAll},
  };
  std::vector<std::string> skipped;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ", " + row.run);
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    std::filesystem::remove(LogPath());
    std::filesystem::remove(m_updater + "/filler");
    row.prepare();
    const auto listed = readme.find({row.run, row.code});
    ASSERT_NE(listed, readme.end()) << "the README lists no code " << row.code;
    EXPECT_NE(listed->second.find(row.meaning), std::string::npos) << listed->second;
    // The row's run, its log, the way out its last line gives and the exit
    // code of the run that way out ends with.
    SProgramResult result;
    std::string log, wayOut, last;
    int afterWayOut = -100;
    const auto play = [&] {
      result = runOnce(row.arguments, row.unset);
      log = ReadFileText(LogPath());
      last = result.errors;
      if (last.ends_with("\n")) last.pop_back();
      last = last.substr(last.rfind('\n') + 1);
      const size_t at = last.find("the way out: ");
      if (!row.wayOut || at == std::string::npos) return;
      const size_t end = row.changed ? last.rfind(row.changed) : std::string::npos;
      wayOut = last.substr(at + 13, end == std::string::npos ? end : end - at - 13);
      afterWayOut = (*row.wayOut)(wayOut);
    };
    if (row.mountSize) {
      // All of it on a small file system of its own; told back in files.
      const std::string text = ReadFileText(settings);
      const int status = InMountsOfItsOwn(
          [&] {
            if (!MountUpdaterFolder(m_updater, text, row.mountSize)) return false;
            if (row.fill) (*row.fill)();
            return true;
          },
          [&] {
            play();
            m_folder.Write("row/code", std::to_string(result.exitCode));
            m_folder.Write("row/errors", result.errors);
            m_folder.Write("row/log", log);
            m_folder.Write("row/way-out", wayOut);
            m_folder.Write("row/after", std::to_string(afterWayOut));
          });
      if (status == 125) {
        skipped.push_back(row.what);
        continue;
      }
      ASSERT_EQ(status, 0);
      result = {std::stoi(ReadFileText(m_folder / "row/code")),
                ReadFileText(m_folder / "row/errors")};
      log = ReadFileText(m_folder / "row/log");
      wayOut = ReadFileText(m_folder / "row/way-out");
      afterWayOut = std::stoi(ReadFileText(m_folder / "row/after"));
      last = result.errors;
      if (last.ends_with("\n")) last.pop_back();
      last = last.substr(last.rfind('\n') + 1);
    } else {
      play();
    }
    EXPECT_EQ(result.exitCode, row.exitCode) << result.errors;
    EXPECT_NE(result.errors.find(row.reason), std::string::npos) << result.errors;
    if (row.logged) EXPECT_NE(log.find(row.reason), std::string::npos) << log;
    if (row.changed) {
      const std::string said =
          "the run ended with exit code " + std::to_string(row.exitCode) + ": ";
      EXPECT_TRUE(last.starts_with("Updater: " + said) && last.ends_with(row.changed))
          << result.errors;
      // Said once: in that line (the lines a full log lost are the log's).
      EXPECT_NE(last.find(row.reason), std::string::npos) << result.errors;
      std::string own;
      std::istringstream lines(result.errors);
      for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("Updater:   ")) own += line + "\n";
      EXPECT_EQ(own.find(row.reason), own.rfind(row.reason)) << result.errors;
      // The log, which has named the cause, says so too (where it has room).
      if (row.fill != &fillAll)
        EXPECT_NE(log.find("=> T" + said.substr(1) + std::string(row.changed).substr(2) + "\r\n"),
                  std::string::npos)
            << log;
    }
    if (row.wayOut) {
      EXPECT_FALSE(wayOut.empty()) << "the line gives no way out: " << result.errors;
      EXPECT_EQ(afterWayOut, 0) << "the way out, carried out as it stands: " << wayOut;
    }
    if (&row.prepare == &noSettings) {
      EXPECT_TRUE(std::filesystem::is_empty(m_updater)) << "nothing is made there";
    }
    held.reset();
    settingsHolder.reset();
    ::chmod(settings.c_str(), 0644);
    std::filesystem::remove_all(app);
    std::filesystem::remove_all(m_folder / "failover-rb");
  }
  if (!skipped.empty())
    GTEST_SKIP() << "no mount namespace or small file system for " << skipped[0];
}

// Any account may read a process's command line while it runs: a password
// given on it, in any form the parser takes, is blanked there before the
// program does anything else, and stays blanked for the whole run.
TEST_F(UpdaterApp, APasswordOnTheCommandLineIsBlankedWhereTheProcessShowsIt) {
  // A server that never answers keeps the run going while its command line
  // is read.
  const std::string stalled = CTestServers::Get().FaultUrl() + "/stallheaders";
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nSERVERTIMEOUT=120000\r\nURL=" +
                stalled + "\r\n");
  const std::string withLogin =
      std::regex_replace(stalled, std::regex("^http://"), "http://anna:Tr0ub4dor@");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string shown;  // as the process shows them then, blanks for the NULs
  } rows[] = {
      {"apart",
       {"-httpusername", "anna", "-httppassword", "Tr0ub4dor", "-ftppassword", "s3cret"},
       "-httpusername anna -httppassword ********* -ftppassword ******"},
      {"attached",
       {"-httppasswordTr0ub4dor", "-ftppasswords3cret"},
       "-httppassword********* -ftppassword******"},
      {"in capitals",
       {"-HTTPPASSWORD", "Tr0ub4dor", "-FtpPasswords3cret"},
       "-HTTPPASSWORD ********* -FtpPassword******"},
      {"with blanks and quotes",
       {"-httppassword", "Tr0 ub\"4dor", "-ftppassword\"s3 cret\""},
       "-httppassword *********** -ftppassword*********"},
      {"in the URL of the description",
       {"-updatefile", withLogin},
       "-updatefile " + std::regex_replace(withLogin, std::regex("Tr0ub4dor"), "*********")},
      {"in the URL of the description, attached",
       {"-updatefile" + withLogin},
       "-updatefile" + std::regex_replace(withLogin, std::regex("Tr0ub4dor"), "*********")},
      {"in the URL of the selector",
       {"-updateselector", withLogin},
       "-updateselector " + std::regex_replace(withLogin, std::regex("Tr0ub4dor"), "*********")},
  };
  const std::string pause = m_folder / "start pause";
  ASSERT_EQ(::mkfifo(pause.c_str(), 0600), 0);
  const auto shownOf = [](pid_t pid) {
    std::string shown = ReadFileText("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    return shown;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(LogPath());
    const std::string errors = m_folder / "errors.txt";
    const std::string program = TORVANE_BIN_DIR "/updater";
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(m_updater.c_str()) != 0 || !std::freopen(errors.c_str(), "w", stderr))
        ::_exit(126);
      // Named through a descriptor, as the loader reads a blank in a path as
      // the end of one.
      const int library = ::open(TEST_START_PAUSE_LIBRARY, O_RDONLY);
      if (library < 0) ::_exit(126);
      ::setenv("LD_PRELOAD", ("/proc/self/fd/" + std::to_string(library)).c_str(), 1);
      ::setenv("TORVANE_TEST_START_PAUSE", pause.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : row.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    // The program waits at the start of its libraries' start-up once it
    // holds the pause open.
    int writer = -1;
    const bool paused = WaitUntil([&] {
      writer = ::open(pause.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return writer >= 0 || ::waitpid(pid, nullptr, WNOHANG) != 0;
    });
    const std::string atStart = paused && writer >= 0 ? shownOf(pid) : std::string("not paused");
    if (writer >= 0) ::close(writer);
    // Then it runs on until it waits for the server.
    EXPECT_TRUE(WaitUntil([&] {
      return ReadFileText(LogPath()).find("Attempting connection to server") != std::string::npos;
    })) << ReadFileText(LogPath());
    const std::string whileRunning = shownOf(pid);
    ::kill(pid, SIGTERM);
    WaitForBuiltProgram(pid, errors);
    for (const std::string& shown : {atStart, whileRunning}) {
      EXPECT_EQ(shown.find("ub4dor"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("3cret"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("3 cret"), std::string::npos) << shown;
      EXPECT_EQ(shown, program + " " + row.shown + " ");
    }
  }
}

// With a password that is a letter or a word the run uses itself, the log,
// stderr and the ways out say word for word what they say with any other
// password:
// only where the password went in (here a payload's URL on the update's
// host, which asks for a login it refuses) stands "***".
TEST_F(UpdaterApp, ACommonWordAsPasswordLeavesTheRunsOwnWordsAsTheyAre) {
  PublishHiddenUpdate("words.xml", "auth/table-login.bin?key=Bearer%httppassword%");
  const std::string settings = ReadFileText(m_updater + "/updatersettings.ini");
  const auto runWith = [&](const std::string& password, const char* mode,
                           const std::vector<std::string>& unset) {
    std::string text = std::regex_replace(settings, std::regex("RUNMODE=hidden"), mode);
    m_folder.Write("updater/updatersettings.ini",
                   text + "[CONNECTION]\r\nHTTPUSERNAME=" + CTestServers::kHttpUser +
                       "\r\nHTTPPASSWORD=" + password + "\r\n");
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    const SProgramResult result = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, unset);
    // Without the times, which differ from run to run.
    std::string said =
        std::regex_replace(ReadFileText(LogPath()), std::regex(R"(\d\d:\d\d:\d\d:\d\d\d => )"), "");
    said = std::regex_replace(said, std::regex("Update took [^\r]*"), "");
    // Each line once, in order of their words: the threads of a run may write
    // theirs in either order, and a wait for a thread's end says so once a
    // round, as often as the machine's load makes it.
    std::set<std::string> lines;
    std::istringstream read(said);
    for (std::string line; std::getline(read, line);)
      if (line.find("Waiting...") == std::string::npos &&
          line.find("task thread still running") == std::string::npos)
        lines.insert(line);
    std::string sorted;
    for (const std::string& line : lines) sorted += line + "\n";
    return "exit code " + std::to_string(result.exitCode) + "\n" + sorted + result.errors;
  };
  const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const struct {
    const char* what;
    const char* mode;
    std::vector<std::string> unset;
    const char* said;  // among what the run says
  } runs[] = {
      {"a payload that asks for a login", "RUNMODE=hidden", {}, "table-login.bin?key=Bearer***"},
      {"a window without a display", "RUNMODE=full", noDisplay,
       // The program's path stands as a shell word: quoted where it holds a blank.
       " -mode hidden; nothing was changed"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    const std::string distinct = runWith("Zq9-Vw", run.mode, run.unset);
    EXPECT_EQ(distinct.find("Zq9"), std::string::npos) << distinct;
    EXPECT_NE(distinct.find(run.said), std::string::npos) << distinct;
    for (const char* password : {"a", "update", "http", "auth", "e"})
      EXPECT_EQ(runWith(password, run.mode, run.unset), distinct) << "the password " << password;
  }
}

TEST_F(UpdaterApp, AnExceptionThatReachesTheStartUpEndsWithMinusOne) {
  WriteSettings();
  m_services.runUpdateProcess = [] { throw std::runtime_error("out of order"); };
  EXPECT_EQ(Run({}), -1);
}

TEST_F(UpdaterApp, TheProgramEndsWithTheExitCodesOfItsRuns) {
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n");
  const SProgramResult parameterError =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-nosuch"});
  EXPECT_EQ(parameterError.exitCode, RUN_RESULT_FAILED);
  EXPECT_NE(parameterError.errors.find("Unknown parameters are used"), std::string::npos);

  {
    std::optional<platform::CInstanceLock> first;
    ASSERT_EQ(platform::CInstanceLock::Acquire(LockPath(), first),
              platform::CInstanceLock::EResult::Acquired);
    const SProgramResult second = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.errors, "Updater: another run for Demo is active (pid " +
                                 std::to_string(::getpid()) + "): nothing was done\n");
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
  }
  // Without an address the check cannot even start: the run failed.
  const SProgramResult alone = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  EXPECT_EQ(alone.exitCode, RUN_RESULT_FAILED);
  EXPECT_TRUE(std::filesystem::exists(LogPath()));
}

// An account that may only read the installation cannot install, so it must
// not hold the lock against one that may: root's run installs while such an
// account tries to hold it, and that account's own run ends at once.
TEST_F(UpdaterApp, AnAccountThatMayNotWriteTheLockCannotShutOutOneThatMay) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  PublishHiddenUpdate("veto.xml", "veto-payload.bin");
  {
    std::optional<platform::CInstanceLock> earlier;  // an earlier run of root made the file
    ASSERT_EQ(platform::CInstanceLock::Acquire(LockPath(), earlier),
              platform::CInstanceLock::EResult::Acquired);
  }
  LetOthersRead();
  int result[2], release[2];
  ASSERT_EQ(0, ::pipe(result));
  ASSERT_EQ(0, ::pipe(release));
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(result[0]);
    ::close(release[1]);
    if (!BecomeUser(*nobody)) ::_exit(1);
    std::optional<platform::CInstanceLock> lock;
    const char outcome = static_cast<char>(
        '0' + static_cast<int>(platform::CInstanceLock::Acquire(LockPath(), lock)));
    [[maybe_unused]] ssize_t n = ::write(result[1], &outcome, 1);
    char end;
    n = ::read(release[0], &end, 1);  // holds what it has until the test is done
    ::_exit(0);
  }
  ::close(result[1]);
  ::close(release[0]);
  char outcome = 0;
  ASSERT_EQ(1, ::read(result[0], &outcome, 1));
  EXPECT_NE('0' + static_cast<int>(platform::CInstanceLock::EResult::Acquired), outcome)
      << "it holds no lock";

  const SProgramResult root = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  ::close(release[1]);
  ::close(result[0]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_EQ(0, root.exitCode) << root.errors;
  EXPECT_EQ("", root.errors);
  EXPECT_NE(ReadFileText(LogPath()).find("task ready: TASK_INSTALL"), std::string::npos)
      << ReadFileText(LogPath());

  // Its own run is doomed: it says why and ends as failed, holding nothing.
  const SProgramResult own =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, {}, &*nobody);
  EXPECT_EQ(RUN_RESULT_FAILED, own.exitCode) << own.errors;
  EXPECT_EQ(
      "Updater: cannot take the lock " + LockPath() + ": Permission denied: nothing was run\n",
      own.errors);
}

// A umask that takes the owner's own bits does not keep the runs from their
// locks: every lock is made 0600 whatever the umask, and the runs go.
TEST_F(UpdaterApp, RunsUnderAUmaskWithoutTheOwnersBitsGo) {
  const std::string errors = m_folder / "errors.txt";
  for (const mode_t mask : {mode_t{0200}, mode_t{0400}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask / 64) + "00");
    std::filesystem::remove(LockPath());
    std::filesystem::remove(m_updater + "/updatersettings.ini.lock");
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    PublishHiddenUpdate("umask-" + std::to_string(mask) + ".xml",
                        "umask-" + std::to_string(mask) + ".bin");
    const auto run = [&](const std::vector<std::string>& arguments) {
      const mode_t old = ::umask(mask);
      const pid_t pid = StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, arguments, errors);
      ::umask(old);
      return WaitForBuiltProgram(pid, errors);
    };
    const SProgramResult check = run({"-checkforupdates"});
    EXPECT_EQ(1, check.exitCode) << check.errors;
    const SProgramResult update = run({});
    EXPECT_EQ(0, update.exitCode) << update.errors << ReadFileText(LogPath());
    EXPECT_NE(ReadFileText(LogPath()).find("new version (2.0) is updated in settings file"),
              std::string::npos)
        << ReadFileText(LogPath());
    for (const std::string& lock : {LockPath(), m_updater + "/updatersettings.ini.lock"}) {
      struct stat st {};
      EXPECT_EQ(0, ::lstat(lock.c_str(), &st)) << lock;
      EXPECT_EQ(0600u, st.st_mode & 07777) << lock;
    }
    // What the runs made is their own to use: every folder keeps the
    // owner's bits, every file the owner's read and write, and no folder
    // grows writable by group or others.
    size_t folders = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_updater)) {
      struct stat st {};
      ASSERT_EQ(0, ::lstat(entry.path().c_str(), &st)) << entry.path();
      if (S_ISDIR(st.st_mode)) {
        ++folders;
        EXPECT_EQ(0755u, st.st_mode & 07777) << entry.path();
      } else if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(0600u, st.st_mode & 0600) << entry.path();
      }
    }
    EXPECT_GE(folders, 2u) << "the temp folders are there";
  }
}

// flock needs only a descriptor, so whoever may open the lock may hold it:
// the lock is for its owner alone. One of another account is refused as
// settings it could change are; one of root's that others may write (an
// earlier version made its locks as the umask left them) is replaced.
TEST_F(UpdaterApp, TheLockIsItsOwnersAloneAndOneAnotherAccountCouldHoldIsRefused) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n");
  LetOthersRead();
  const std::string lock = LockPath();
  // Whether nobody can open the lock to hold it.
  const auto nobodyOpens = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!BecomeUser(*nobody)) ::_exit(2);
      ::_exit(::open(lock.c_str(), O_RDONLY) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // A lock an earlier version made, readable by everyone.
  m_folder.Write("updater/updater_Demo.lock", "12345\n");
  ASSERT_EQ(0, ::chmod(lock.c_str(), 0644));
  ASSERT_TRUE(nobodyOpens());
  const SProgramResult first = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-log"});
  EXPECT_EQ(0, first.exitCode) << first.errors;
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(lock).permissions())
      << "its holder brought it to 0600";
  EXPECT_FALSE(nobodyOpens());

  const std::string refused = "Updater: Lock refused, nothing was done: " + lock;
  const struct {
    const char* what;
    uid_t owner;
    mode_t mode;
    std::string reason;  // empty: the lock is replaced
  } rows[] = {
      {"owned by another account", nobody->uid, 0600,
       " is owned by another user (uid " + std::to_string(nobody->uid) +
           "); the way out: " + WayOutOwner() + ", no write for group or others: chown root " +
           platform::ShellWord(lock)},
      {"owned by another account, writable by others", nobody->uid, 0666,
       " is owned by another user (uid " + std::to_string(nobody->uid) +
           "); the way out: " + WayOutOwner() + ", no write for group or others: chown root " +
           platform::ShellWord(lock)},
      {"root's, writable by others", 0, 0666, ""},
      {"root's, writable by its group", 0, 0620, ""},
  };
  for (const auto& row : rows) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-checkforupdates"}}) {
      SCOPED_TRACE(std::string(row.what) + (arguments.empty() ? ", update run" : ", check"));
      m_folder.Write("updater/updater_Demo.lock", "1\n");
      ASSERT_EQ(0, ::chown(lock.c_str(), row.owner, 0));
      ASSERT_EQ(0, ::chmod(lock.c_str(), row.mode));
      std::filesystem::remove(LogPath());
      struct stat before {};
      ASSERT_EQ(0, ::lstat(lock.c_str(), &before));
      const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, arguments);
      if (row.reason.empty()) {
        EXPECT_EQ(std::string::npos, run.errors.find("Lock refused")) << run.errors;
        struct stat after {};
        ASSERT_EQ(0, ::lstat(lock.c_str(), &after));
        EXPECT_NE(before.st_ino, after.st_ino) << "a lock of the run's own stands in its place";
        EXPECT_EQ(0600u, after.st_mode & 07777);
        EXPECT_EQ(0u, after.st_uid);
        continue;
      }
      EXPECT_EQ(arguments.empty() ? RUN_RESULT_FAILED : 255, run.exitCode) << run.errors;
      EXPECT_EQ(refused + row.reason + "\n", run.errors);
      EXPECT_FALSE(std::filesystem::exists(LogPath())) << "nothing ran";
      EXPECT_EQ("1\n", ReadFileText(lock)) << "nothing was written into it";
    }
  }
  ASSERT_EQ(0, ::chown(lock.c_str(), 0, 0));
  ASSERT_EQ(0, ::chmod(lock.c_str(), 0600));

  // A holder that wrote no process id is found by its descriptors.
  m_folder.Write("updater/updater_Demo.lock", "");
  const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
  const SProgramResult shut = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  ::close(held);
  EXPECT_EQ(0, shut.exitCode);
  EXPECT_EQ("Updater: another run for Demo is active (pid " + std::to_string(::getpid()) +
                "): nothing was done\n",
            shut.errors);
}

// An earlier version made its lock readable by others: an account that
// opened it then, or opens it now, can hold it through a read-only
// descriptor for as long as it likes, even once that version has made the
// lock 0600. Root's next run puts a lock of its own in its place and runs:
// the other account holds a file no longer there.
TEST_F(UpdaterApp, AnEarlierLockHeldByAnotherAccountIsReplacedAndTheRunProceeds) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  CTestServers& servers = CTestServers::Get();
  const std::string current =
      "<UPDATEINFO><GENERAL><VERSION>1.0</VERSION><SELFUPDATE>false</SELFUPDATE></GENERAL>"
      "</UPDATEINFO>";
  servers.WriteDocument("old-lock.xml", current);
  servers.WriteDocument("old-lock.xml.sig", TestSignature(current));
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" + servers.HttpUrl() +
                "/old-lock.xml\r\n");
  LetOthersRead();
  const std::string lock = LockPath();
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    bool logs;  // an update run writes its log
    // The earlier version made the lock 0600 when it took it, after nobody
    // had opened it: it looks like root's own, yet nobody holds it.
    bool madeOwnAfter;
  } rows[] = {
      {"a hidden run", {}, 0, true, false},
      {"a check", {"-checkforupdates"}, 2, false, false},
      {"a hidden run, the lock made 0600 while held", {}, 0, true, true},
      {"a check, the lock made 0600 while held", {"-checkforupdates"}, 2, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(lock);
    std::filesystem::remove(LogPath());
    m_folder.Write("updater/updater_Demo.lock", "12345\n");
    ASSERT_EQ(0, ::chmod(lock.c_str(), 0644));
    struct stat old {};
    ASSERT_EQ(0, ::stat(lock.c_str(), &old));
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t holder = StartAsUser(*nobody, [&] {
      ::close(ready[0]);
      const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
      const char held = 'h';
      if (::write(ready[1], &held, 1) != 1) return 2;
      ::pause();
      return 0;
    });
    ::close(ready[1]);
    char held = 0;
    const bool holds = holder > 0 && ::read(ready[0], &held, 1) == 1 &&
                       (!row.madeOwnAfter || ::chmod(lock.c_str(), 0600) == 0);
    ::close(ready[0]);
    SProgramResult run;
    if (holds) run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, row.arguments);
    if (holder > 0) {
      ::kill(holder, SIGKILL);
      ::waitpid(holder, nullptr, 0);
    }
    ASSERT_TRUE(holds) << "nobody holds the lock through a read-only descriptor";
    EXPECT_EQ(row.exitCode, run.exitCode) << run.errors;
    EXPECT_EQ("", run.errors);
    if (row.logs) {
      EXPECT_TRUE(std::filesystem::exists(LogPath())) << "the run ran";
    }
    struct stat now {};
    ASSERT_EQ(0, ::lstat(lock.c_str(), &now));
    EXPECT_NE(old.st_ino, now.st_ino) << "a new lock stands in its place";
    EXPECT_EQ(0600u, now.st_mode & 07777);
    EXPECT_NE(0, RunAsUser(*nobody, [&] { return ::open(lock.c_str(), O_RDONLY) >= 0 ? 0 : 1; }))
        << "nobody cannot open the new lock";
    EXPECT_FALSE(std::filesystem::exists(lock + ".new"));
  }
}

// A log-out while the program starts, before its log is open, ends the run
// as a cancel would (5; the check with -1), never the program where it
// stands. The settings are a pipe, so the start-up waits in their read until
// the test has sent the signal and then hands them over.
TEST_F(UpdaterApp, ASignalDuringTheStartUpEndsTheRunAsACancelBeforeItBegins) {
  const std::string text = "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\n" +
                           WithPublisherKey("[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" +
                                            CTestServers::Get().HttpUrl() + "/none.xml\r\n");
  const std::string settings = m_updater + "/updatersettings.ini";
  const std::string errors = m_folder / "errors.txt";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* told;  // on stderr
  } rows[] = {
      {{},
       RUN_RESULT_CANCELLED,
       "Updater: the run ended with exit code 5: signal 15 during the start-up ended it before it "
       "began; nothing was changed\n"},
      {{"-checkforupdates"}, 255, "Updater: signal 15 during the start-up: nothing was run\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.empty() ? "update run" : row.arguments[0]);
    std::filesystem::remove(settings);
    std::filesystem::remove(LogPath());
    ASSERT_EQ(0, ::mkfifo(settings.c_str(), 0644));
    const pid_t pid =
        StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, row.arguments, errors);
    // The program has the settings open: it is reading them.
    int fd = -1;
    WaitUntil(
        [&] { return (fd = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
        30s);
    ASSERT_GE(fd, 0) << "the program never read its settings";
    ASSERT_EQ(0, ::kill(pid, SIGTERM));
    // The signal is handled on a thread of the program's own while it reads.
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
    ::close(fd);
    const SProgramResult result = WaitForBuiltProgram(pid, errors);
    EXPECT_EQ(row.exitCode, result.exitCode) << result.errors;
    if (row.arguments.empty()) {
      // Heard before the run began, or by its process at its first step.
      EXPECT_TRUE(result.errors == row.told ||
                  result.errors ==
                      "Updater: the run ended with exit code 5: signal 15 ended it; "
                      "nothing was changed\n")
          << result.errors;
    } else {
      // The check hears the signal too: heard before it began, or by its
      // process at its first step.
      EXPECT_TRUE(result.errors == row.told ||
                  result.errors ==
                      "Updater: the check failed: signal 15 ended it before it had an answer\n")
          << result.errors;
    }
    if (row.arguments.empty()) {
      // Heard before the run began, or (the signal's watcher being a thread
      // of its own) by the process at its first step: either way the run
      // ends as a cancel with the signal in its log.
      const std::string log = ReadFileText(LogPath());
      EXPECT_TRUE(log.find("signal 15 during the start-up: the run ends before it began") !=
                      std::string::npos ||
                  log.find("signal 15: the run ends") != std::string::npos)
          << log;
    }
  }
  std::filesystem::remove(settings);
}

// A log-out or a service stop while the check fetches a slowly served
// description ends the check as the README's -1 row says, with the signal
// on stderr, and leaves the disk as the check found it: nothing of the
// partial description stays. The signal is sent once its bytes arrive.
TEST_F(UpdaterApp, ASignalDuringTheCheckEndsItAsAFailedCheckThatLeavesNothing) {
  const auto readme = ReadmeExitCodes();
  const auto listed = readme.find({"`-checkforupdates`", "255 (-1)"});
  ASSERT_NE(listed, readme.end());
  EXPECT_NE(
      listed->second.find("SIGTERM, SIGINT or SIGHUP during the start-up or during the check"),
      std::string::npos)
      << listed->second;
  const std::string errors = m_folder / "errors.txt";
  const std::string partial = m_updater + "/updater_temp_Demo/1.0/updatefile.xml";
  const struct {
    const char* what;
    int signal;
  } rows[] = {
      {"SIGTERM", SIGTERM},
      {"SIGHUP", SIGHUP},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    // A description that never ends, a few bytes at a time.
    WriteSettings("[UPDATEINFO]\r\nSERVERTIMEOUT=120000\r\nURL=" + CTestServers::Get().FaultUrl() +
                  "/drip/" + std::to_string(200 + row.signal) + "\r\n");
    const pid_t pid =
        StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"}, errors);
    const bool arrived = WaitUntil([&] {
      std::error_code ec;
      return std::filesystem::file_size(partial, ec) > 0 && !ec;
    });
    EXPECT_TRUE(arrived) << "no byte of the description arrived";
    ASSERT_EQ(0, ::kill(pid, row.signal));
    const SProgramResult result = WaitForBuiltProgram(pid, errors);
    EXPECT_EQ(result.exitCode, 255) << result.errors;
    EXPECT_EQ(result.errors, "Updater: the check failed: signal " + std::to_string(row.signal) +
                                 " ended it before it had an answer\n");
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo"))
        << "the folders the check made are gone again";
  }
}

TEST_F(UpdaterApp, ALockOnAReadOnlyFileSystemIsTheReadOnlyCaseWithItsReason) {
  const std::string settings = "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\n" +
                               WithPublisherKey("[UPDATER]\r\nRUNMODE=hidden\r\n");
  const auto readOnly = [&] {
    return MountUpdaterFolder(m_updater, settings) &&
           ::mount(nullptr, m_updater.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  };
  const std::string reason =
      "Updater: cannot take the lock " + LockPath() + ": Read-only file system: ";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string errors;
  } rows[] = {
      {{}, RUN_RESULT_FAILED, reason + "nothing was run\n"},
      {{"-checkforupdates"}, 255, reason + "nothing was run\n"},
      // The log viewer changes nothing: it runs without the lock.
      {{"-log"}, 0, reason + "the log is only read\n"},
  };
  const std::string errors = m_folder / "errors.txt";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.empty() ? "update run" : row.arguments[0]);
    const int exitCode = RunInMountsOfItsOwn(readOnly, m_updater, row.arguments, errors);
    if (exitCode == 125) GTEST_SKIP() << "no mount namespace or read-only mount can be made here";
    EXPECT_EQ(row.exitCode, exitCode) << ReadFileText(errors);
    EXPECT_TRUE(ReadFileText(errors).starts_with(row.errors)) << ReadFileText(errors);
  }
}

// The updater folder full: the run fails, its log takes none of its lines,
// and stderr says why the run failed and that the log is lost.
TEST_F(UpdaterApp, ARunThatCannotWriteItsLogSaysItsReasonOnStderr) {
  const std::string settings =
      "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\n" +
      WithPublisherKey(
          "[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=http://127.0.0.1:1/u.xml\r\n");
  const auto full = [&] {
    if (!MountUpdaterFolder(m_updater, settings)) return false;
    const int fd = ::open((m_updater + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return true;
  };
  const std::string errors = m_folder / "errors.txt";
  const int exitCode = RunInMountsOfItsOwn(full, m_updater, {}, errors);
  if (exitCode == 125) GTEST_SKIP() << "no mount namespace or small file system can be made here";
  const std::string text = ReadFileText(errors);
  EXPECT_EQ(RUN_RESULT_FAILED, exitCode) << text;
  EXPECT_NE(text.find("Updater: the run failed (exit code 3), and its log " + LogPath() +
                      " could not be written: No space left on device; its last lines:\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("=> ERROR: "), std::string::npos) << text;
}

TEST_F(UpdaterApp, ALockThatCannotBeMadeIsNamedWithItsReason) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  // The installation and the home are root's; an ordinary user may read
  // them, not write there, so no lock file can be made.
  WriteSettings("[UPDATER]\r\nRUNMODE=hidden\r\n");
  LetOthersRead();
  std::filesystem::create_directories(m_folder / "home-root");
  m_env.Set("HOME", m_folder / "home-root");
  m_env.Set("XDG_CONFIG_HOME", m_folder / "home-root");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  const Case cases[] = {{{"-checkforupdates"}, 255}, {{}, RUN_RESULT_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "update run" : c.arguments[0]);
    const SProgramResult run =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, c.arguments, {}, &*nobody);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.errors;
    EXPECT_EQ(
        "Updater: cannot take the lock " + LockPath() + ": Permission denied: nothing was run\n",
        run.errors);
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
  }
}

}  // namespace

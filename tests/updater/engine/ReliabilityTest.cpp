// Whole update runs with rollback on against the loopback servers, each
// with one fault: the application's tree must be as it was, the error in the
// log, and nothing finalised (no new version, no sections, no restore
// information, no ONCLOSE action).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "KernelTestInbox.h"
#include "ZipWriter.h"
#include "engine/CopyFile.h"
#include "engine/ModeHidden.h"
#include "engine/Restore.h"
#include "engine/TaskProtocol.h"
#include "engine/UpdateProcess.h"
#include "engine/UpdaterApp.h"
#include "foundation/BackupJournal.h"
#include "foundation/FileDigest.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RestoreInfo.h"
#include "foundation/Settings.h"
#include "platform/IniFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/Shell.h"
#include "support/FileText.h"
#include "support/HiddenProcess.h"
#include "support/LockHolder.h"
#include "support/MountsOfItsOwn.h"
#include "support/OrdinaryUser.h"
#include "support/PublisherKey.h"
#include "support/ReadmeExitCodes.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"
#include "support/TreeState.h"
#include "support/WaitUntil.h"
#include "support/WayOutOwner.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/transfer/TestServers.h"

namespace {

using namespace std::chrono_literals;

// A path as a way out names it in a command: a word of the shell.
std::string Word(const std::string& path) {
  return platform::ShellWord(path);
}

bool WaitForFile(const std::string& path, std::chrono::milliseconds limit = 60s) {
  return WaitUntil([&] { return std::filesystem::exists(path); }, limit);
}

// Waits until the text is in the file.
bool WaitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds limit = 30s) {
  return WaitUntil([&] { return ReadFileText(path).find(text) != std::string::npos; }, limit);
}

// An updater program (the built one) started in the current folder, its
// errors dropped;
// a file size limit ends it (SIGXFSZ, no handler runs) when a write goes past.
pid_t StartUpdater(const std::vector<std::string>& arguments = {},
                   rlim_t fileSizeLimit = RLIM_INFINITY,
                   const std::string& program = TORVANE_BIN_DIR "/updater") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    const rlimit size{fileSizeLimit, fileSizeLimit};
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &core);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code, or 128 + the signal that ended it.
int WaitForExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Script(const TempFolder& folder, const std::string& name, const std::string& body) {
  const std::string path = folder.Write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// A run action that holds the install until the test kills it, once it has
// written its pid to marker (whole, by a rename) for the test to wait on.
// With onlyTheFirst, a later install finds the marker and goes straight on.
std::string StopperScript(const TempFolder& folder, const std::string& marker,
                          bool onlyTheFirst = false) {
  return Script(folder, "bin/stopper",
                std::string(onlyTheFirst ? "[ -e \"" + marker + "\" ] && exit 0; " : "") +
                    "echo $$ > \"" + marker + ".tmp\"; mv \"" + marker + ".tmp\" \"" + marker +
                    "\"; exec sleep 60");
}
// The hidden mode, but the user answers no to closing the application.
class RefusingWindow : public CModeHidden {
 public:
  RefusingWindow(CUpdateProcess& process, int32_t step)
      : CModeHidden(process, step, SHiddenPauses{0ms, 0ms}), m_process(process) {}
  void OnWindowMessage(const SMessage& message) override {
    if (message.m_id == WM_QUESTION && message.m_wParam == QUESTION_CLOSE_APPLICATION) {
      m_process.Post(WM_QUESTION_ANSWER, message.m_wParam, QUESTION_ANSWER_NO);
      return;
    }
    CModeHidden::OnWindowMessage(message);
  }

 private:
  CUpdateProcess& m_process;
};
class RefusingWindows : public IRunModeFactory {
 public:
  std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                      CUpdateProcess& process,
                                                      int32_t currentTask) override {
    if (mode != "hidden") return nullptr;
    return std::make_unique<RefusingWindow>(process, currentTask);
  }
};

class Reliability : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    m_env.Set("LANG", "C");
    m_env.Unset("LC_ALL");
    std::filesystem::create_directories(m_updater);
    m_env.ChangeFolder(m_updater);
    m_onClose = Script(m_folder, "bin/onclose", "touch \"$0.ran\"");
  }
  void TearDown() override {
    SetWriteFaultAfter(-1);
    CLog::GetInstance().Close();
    CLanguage::GetInstance().Reset();
  }

  // The installed application, as every row finds it.
  void InstallApplication() {
    std::filesystem::remove_all(m_folder / "app");
    // Running programs are found by their name, so the application has one that no
    // other test starting processes at the same time uses.
    m_folder.Write("app/reliadem", "old program");
    m_folder.Write("app/payload.bin", "old payload");
    m_folder.Write("app/lib/a.so", "old library");
    m_folder.Write("app/data/keep", "kept");
    m_folder.Write("app/data/.settings", "the user's");
    m_folder.Write("app/data/settings.cfg", "old settings");
  }
  // A download action straight into the installed settings file, with the
  // SHA-256 of the given bytes.
  static std::string IntoApplication(const std::string& url, const std::string& bytes) {
    return "<ACTION type=\"download\"><LOCATION>" + url +
           "</LOCATION><DESTINATION>%app%data/settings.cfg</DESTINATION><SHA256>" +
           Sha256Hex(bytes) + "</SHA256></ACTION>";
  }
  // More lines go into the UPDATER section, ahead of its defaults (the first
  // of a key counts), those from a section line on after them; those after
  // "[UPDATEINFO]" into that one, where the address is.
  void WriteSettings(const std::string& url, std::string more = "") {
    std::string updateInfo;
    if (more.starts_with("[UPDATEINFO]\r\n")) {
      updateInfo = more.substr(14);
      more.clear();
    }
    const size_t section = std::min(more.find('['), more.size());
    m_folder.Write("updater/updatersettings.ini",
                   "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=" +
                       (m_location.empty() ? m_folder / "app/reliadem" : m_location) +
                       "\r\n[UPDATER]\r\n" + more.substr(0, section) +
                       "RUNMODE=hidden\r\nRUNTIMEOUT=1\r\n" + more.substr(section) +
                       WithPublisherKey("[UPDATEINFO]\r\nURL=" + url + "\r\n" + updateInfo));
  }
  // A signed release 2.0 that replaces the payload (300 KB) and removes the
  // library, with more actions after those; its address.
  std::string Release(const std::string& name, const std::string& more = "",
                      const std::string& payloadUrl = "", const std::string& items = "") {
    CTestServers& servers = CTestServers::Get();
    const std::string payload(300000, 'n');
    servers.WriteDocument(name + "-payload.bin", payload);
    const std::string description =
        "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>" +
        std::string(m_selfUpdate ? "true" : "false") +
        "</SELFUPDATE>"
        "<ENABLEROLLBACK>" +
        std::string(m_rollback ? "true" : "false") + "</ENABLEROLLBACK>" + m_general +
        "</GENERAL><SECTIONS><SECTION name=\"core\" "
        "version=\"2.0\"/></SECTIONS><FILES><FILE name=\"Payload\" location=\"%app%payload.bin\">"
        "<ACTION type=\"download\"><LOCATION>" +
        (payloadUrl.empty() ? servers.HttpUrl() + "/" + name + "-payload.bin" : payloadUrl) +
        "</LOCATION><SHA256>" + Sha256Hex(payload) +
        "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" + name +
        "-payload.bin</OLDLOCATION><NEWLOCATION>%app%payload.bin</NEWLOCATION><OVERWRITE>true"
        "</OVERWRITE></ACTION><ACTION type=\"delete\"><LOCATION>%app%lib/a.so</LOCATION></ACTION>" +
        more + "</FILE></FILES>" + items + "<EVENTS>" + m_events +
        "<ONCLOSE><ACTION type=\"run\"><LOCATION>" + m_onClose +
        "</LOCATION></ACTION></ONCLOSE></EVENTS></UPDATEINFO>";
    return Serve(name + ".xml", description);
  }
  // Actions that unpack an archive over the application folder, one that
  // adds a file and replaces others, among them the payload and a dot-file.
  std::string UnzipOverApplication() {
    WriteZip(m_folder / "over-app.zip", {{"added", "added"},
                                         {"payload.bin", "the archive's payload"},
                                         {"data/settings.cfg", "the archive's settings"},
                                         {"data/.settings", "the archive's"}});
    const std::string archive = ReadFileText(m_folder / "over-app.zip");
    CTestServers::Get().WriteDocument("over-app.zip", archive);
    return "<ACTION type=\"download\"><LOCATION>" + CTestServers::Get().HttpUrl() +
           "/over-app.zip</LOCATION><SHA256>" + Sha256Hex(archive) +
           "</SHA256></ACTION><ACTION type=\"unzip\"><LOCATION>%updatertemp%over-app.zip"
           "</LOCATION><DESTINATION>%app%</DESTINATION></ACTION>";
  }
  static std::string Serve(const std::string& name, const std::string& bytes) {
    CTestServers& servers = CTestServers::Get();
    servers.WriteDocument(name, bytes);
    servers.WriteDocument(name + ".sig", TestSignature(bytes));
    return servers.HttpUrl() + "/" + name;
  }

  // One whole life of the program, the process run on a thread of its own;
  // meanwhile may post to it.
  int RunUpdate(const std::function<void(CThread&)>& meanwhile = {},
                IRunModeFactory* scripted = nullptr) {
    CBuiltInRunModes windows(SHiddenPauses{0ms, 0ms});
    SUpdaterServices services;
    services.presenter = &m_presenter;
    services.windows = scripted ? scripted : &windows;
    services.pump = [&](CThread& process) {
      ASSERT_TRUE(process.Start());
      std::thread watcher;
      if (meanwhile) watcher = std::thread([&] { meanwhile(process); });
      process.Join();
      if (watcher.joinable()) watcher.join();
    };
    CUpdaterApp app(services);
    return app.Run({});
  }

  // Every file, folder and link of the application: a file's bytes, a
  // link's target, and the mode of each.
  std::string Tree() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder / "app")) {
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      std::string what = S_ISLNK(st.st_mode) ? "-> " + std::filesystem::read_symlink(entry).string()
                         : S_ISREG(st.st_mode) ? Sha256Hex(ReadFileText(entry.path()))
                                               : "/";
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      files[entry.path().string()] = what + " " + mode;
    }
    std::string text;
    for (const auto& [path, what] : files) text += path + "=" + what + "\n";
    return text;
  }
  std::string Log() const { return ReadFileText(m_updater + "/Updater log for Demo.txt"); }
  // Nothing of a finished run is there.
  void ExpectNothingFinalised() const {
    platform::CIniFile ini;
    ini.Load(m_updater + "/updatersettings.ini");
    EXPECT_EQ("1.0", ini.Find("APPLICATION", "VERSION").value_or(""));
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/sections.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restoreinfo.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_onClose + ".ran"));
  }
  // What a finished run leaves: the new version, its sections and the
  // restore information, and no journal.
  void ExpectFinalised() const {
    platform::CIniFile ini;
    ini.Load(m_updater + "/updatersettings.ini");
    EXPECT_EQ("2.0", ini.Find("APPLICATION", "VERSION").value_or(""));
    EXPECT_NE(std::string::npos, ReadFileText(m_updater + "/sections.xml").find("2.0"));
    EXPECT_TRUE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restoreinfo.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/rollback/" +
                                         CBackupJournal::kFileName));
    // The downloads are gone; what a restore needs stays.
    std::set<std::string> left;
    for (const auto& entry :
         std::filesystem::directory_iterator(m_updater + "/updater_temp_Demo/1.0"))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"restoreinfo.xml", "rollback"}));
  }
  // A copy of the updater program in the updater folder, and a signed
  // self-update (named by stem) that replaces it with a small script; the
  // settings line that points to it.
  static constexpr const char* kNewUpdater = "#!/bin/sh\necho the new updater\n";
  // Offers a newer updater to the program m_updater/PROGRAM, a copy of the built one.
  std::string OfferSelfUpdate(const std::string& stem, const std::string& program = "updater") {
    CTestServers& servers = CTestServers::Get();
    const std::filesystem::path copy = m_updater + "/" + program;
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(TORVANE_BIN_DIR "/updater", copy,
                               std::filesystem::copy_options::overwrite_existing);
    servers.WriteDocument(stem + "-updater", kNewUpdater);
    m_selfUpdate = true;
    return "SELFUPDATE=" +
           Serve(stem + "-selfupdate.xml", "<SELFUPDATE><VERSION>10.0</VERSION><LOCATION>" +
                                               servers.HttpUrl() + "/" + stem +
                                               "-updater</LOCATION><SHA256>" +
                                               Sha256Hex(kNewUpdater) + "</SHA256></SELFUPDATE>") +
           "\r\n";
  }
  // Handover replaces the program once the updater has ended.
  bool WaitForNewUpdater(const std::string& program = "updater") const {
    for (int i = 0; i < 200; ++i) {
      if (ReadFileText(m_updater + "/" + program) == kNewUpdater) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  void Reset() {
    InstallApplication();
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    std::filesystem::remove(m_updater + "/Updater log for Demo.txt");
    std::filesystem::remove(m_updater + "/sections.xml");
    std::filesystem::remove(m_onClose + ".ran");
    SetWriteFaultAfter(-1);
  }

  // The restore tool in this process, on the settings the last run left:
  // the report that ended it (WM_TASK_DONE or WM_TASK_ERROR), 0 when none
  // came or the tool found nothing to restore.
  uint32_t RestoreInProcess() {
    CPaths::GetInstance().Init();
    CSettings::GetInstance().Load(m_updater + "/updatersettings.ini");
    if (!CPaths::GetInstance().InitUpdaterFolders()) return 0;
    CRestoreTool tool;
    tool.FindPreviousVersion();
    TestInbox dialog;
    if (!tool.StartRestore(dialog.Ref())) return 0;
    std::optional<SMessage> report;
    while ((report = dialog.Next(30s)) && report->m_id != WM_TASK_DONE &&
           report->m_id != WM_TASK_ERROR) {
    }
    if (!report) return 0;
    tool.OnRestoreDone(report->m_id == WM_TASK_DONE);
    return report->m_id;
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_updater = m_folder / "updater";
  std::string m_onClose;
  std::string m_general;  // more of the release's GENERAL
  std::string m_events;   // more of the release's EVENTS
  bool m_selfUpdate = false;
  bool m_rollback = true;  // the release's ENABLEROLLBACK
  std::string m_location;  // the settings' LOCATION; empty for app/reliadem
  RecordingPresenter m_presenter;
};

// A folder that another account may change, between the application folder
// and where the install writes, stops the install before it changes
// anything: the run fails (3), stderr and the log name the folder, and the
// application is as it was.
TEST_F(Reliability, AFolderAnotherAccountMayChangeStopsTheInstallBeforeAnyChange) {
  const auto zipInto = [&](const std::string& name, const std::string& entry) {
    WriteZip(m_folder / (name + ".zip"), {{entry, "the archive's bytes"}});
    const std::string archive = ReadFileText(m_folder / (name + ".zip"));
    CTestServers::Get().WriteDocument(name + ".zip", archive);
    return "<ACTION type=\"download\"><LOCATION>" + CTestServers::Get().HttpUrl() + "/" + name +
           ".zip</LOCATION><SHA256>" + Sha256Hex(archive) +
           "</SHA256></ACTION><ACTION type=\"unzip\"><LOCATION>%updatertemp%" + name +
           ".zip</LOCATION><DESTINATION>%app%</DESTINATION></ACTION>";
  };
  const std::string deleteKeep =
      "<ACTION type=\"delete\"><LOCATION>%app%data/keep</LOCATION></ACTION>";
  struct Row {
    const char* what;
    std::function<std::string()> prepare;  // changes the installation, gives the release's actions
    std::string folder;                    // the folder named
    std::string reason;                    // why, for every folder named
    std::string wayOut;                    // the command the refusal gives
    std::string refused = "The install";   // what is refused
  };
  const std::string downloads = m_updater + "/updater_temp_Demo/1.0/downloads";
  const std::string app = m_folder / "app";
  const std::string owner = "the way out: " + WayOutOwner() + ", no write for group or others: ";
  const Row rows[] = {
      {"a folder of the application writable by others",
       [&] {
         ::chmod((m_folder / "app/data").c_str(), 0777);
         return deleteKeep;
       },
       m_folder / "app/data", "is writable by group or others",
       "chmod go-w " + Word(app + "/data")},
      {"a folder of the application owned by another account",
       [&] {
         ::chown((m_folder / "app/data").c_str(), 65534, 65534);
         return deleteKeep;
       },
       m_folder / "app/data", "is owned by another user (uid 65534)",
       "chown root " + Word(app + "/data")},
      {"the application folder writable by its group",
       [&] {
         ::chmod((m_folder / "app").c_str(), 0775);
         return std::string();
       },
       m_folder / "app", "is writable by group or others", "chmod go-w " + Word(app)},
      {"the application folder and one below it, one of another account too",
       [&] {
         ::chmod((m_folder / "app").c_str(), 0775);
         std::filesystem::create_directories(m_folder / "app/data/sub");
         ::chmod((m_folder / "app/data").c_str(), 0777);
         ::chown((m_folder / "app/data/sub").c_str(), 65534, 65534);
         return std::string(
             "<ACTION type=\"delete\"><LOCATION>%app%data/sub/gone</LOCATION></ACTION>");
       },
       m_folder / "app",
       "is writable by group or others; " + app + "/data is writable by group or others; " + app +
           "/data/sub is owned by another user (uid 65534)",
       "chmod -R go-w " + Word(app) + "; chown root " + Word(app + "/data/sub")},
      {"a folder reached through a link of the application",
       [&] {
         std::filesystem::create_directories(m_folder / "app/shared");
         ::chmod((m_folder / "app/shared").c_str(), 0777);
         std::filesystem::create_symlink("../shared", m_folder / "app/data/linked");
         return std::string(
             "<ACTION type=\"delete\"><LOCATION>%app%data/linked/gone"
             "</LOCATION></ACTION>");
       },
       m_folder / "app/shared", "is writable by group or others",
       "chmod go-w " + Word(app + "/shared")},
      {"the folder of an archive's entry",
       [&] {
         std::filesystem::create_directories(m_folder / "app/data/sub");
         ::chmod((m_folder / "app/data/sub").c_str(), 0777);
         return zipInto("rchangeable", "data/sub/new.txt");
       },
       m_folder / "app/data/sub", "is writable by group or others",
       "chmod go-w " + Word(app + "/data/sub")},
      // The download is staged below the temp folder: refused before
      // anything is fetched.
      {"the downloads folder open to all, as a cut-off run under umask 000 once left it",
       [&] {
         std::filesystem::create_directories(downloads);
         ::chmod(downloads.c_str(), 0777);
         return std::string();
       },
       downloads, "is writable by group or others", "chmod go-w " + Word(downloads),
       "The download"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Only root can give a folder to another account.
    if (::geteuid() != 0 && row.reason.find("owned by another user") != std::string::npos) {
      std::printf("skipped \"%s\": only root can give a folder to another account\n", row.what);
      continue;
    }
    Reset();
    ::chmod((m_folder / "app").c_str(), 0755);
    WriteSettings(Release("rchangeable", row.prepare()));
    const std::string before = TreeState(m_folder / "app");
    const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
    const std::string log = Log();
    EXPECT_EQ(3, run.exitCode) << run.errors << log;
    // Every folder, why, and the way out, once: in the run's last line.
    const std::string named = row.refused + " is refused, nothing was changed: " + row.folder +
                              " " + row.reason +
                              ", so another account could lead its writes out of the "
                              "installation; " +
                              owner + row.wayOut;
    EXPECT_EQ(run.errors,
              "Updater: the run ended with exit code 3: " + named + "; nothing was changed\n");
    EXPECT_NE(std::string::npos, log.find(named)) << log;
    EXPECT_EQ(before, TreeState(m_folder / "app"));
    EXPECT_EQ(std::string::npos, log.find("BACKUP: start backup")) << log;
    ExpectNothingFinalised();
  }
}

// Another account exchanging, over and over, two names in a folder of its
// own (renameat2 with RENAME_EXCHANGE) until it is stopped.
class CFolderSwapper {
 public:
  CFolderSwapper(const SOrdinaryUser& user, const std::string& first, const std::string& second) {
    int ends[2];
    if (::pipe(ends) != 0) {
      m_why = "no pipe";
      return;
    }
    m_pid = StartAsUser(user, [&] {
      ::close(ends[0]);
      bool told = false;
      for (;;) {
        const bool swapped =
            ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
        if (!swapped && !told) {
          [[maybe_unused]] const ssize_t n = ::write(ends[1], "e", 1);
          return 1;
        }
        if (!told) {
          [[maybe_unused]] const ssize_t n = ::write(ends[1], "x", 1);
          told = true;
        }
      }
    });
    ::close(ends[1]);
    char answer = 0;
    // Waits for the first exchange (or its failure) before a run begins.
    while (::read(ends[0], &answer, 1) < 0 && errno == EINTR) {
    }
    ::close(ends[0]);
    if (answer != 'x')
      m_why = "\"nobody\" cannot exchange " + first + " and " + second +
              " here (renameat2 with RENAME_EXCHANGE)";
  }
  ~CFolderSwapper() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  // Why the loop does not run; empty while it does.
  const std::string& Why() const { return m_why; }

 private:
  pid_t m_pid = -1;
  std::string m_why;
};

// The application's data/ belongs to another account, which keeps
// exchanging its data/sub for a link to a folder of root's outside the
// installation while root installs into data/sub, restores into it and
// starts up over journals that name it: nothing outside changes, and each
// run refuses by naming data/.
TEST_F(Reliability, AFolderSwappedForALinkByAnotherAccountLeadsNoWriteOutside) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  Reset();
  ::chmod(m_folder.Path().c_str(), 0755);
  const std::string data = m_folder / "app/data";
  m_folder.Write("app/data/sub/old", "nobody's old file");
  m_folder.Write("app/data/sub/kept", "nobody's kept file");
  std::filesystem::create_symlink(m_folder / "outside", data + "/alias");
  GiveTreeTo(data, *nobody);
  m_folder.Write("outside/old", "root's old file");
  m_folder.Write("outside/kept", "root's kept file");
  m_folder.Write("outside/.kept.tmpAb12Cd", "root's file of a temporary name");
  const std::string outside = TreeState(m_folder / "outside");

  // What a cut-off install or restore could name: its saved copies (under
  // the rollback folder of version) put back into data/sub, and a delete there.
  const auto actions = [&](const std::string& version) {
    std::vector<CBackupAction> list;
    for (const char* name : {"kept", "restored"}) {
      const std::string saved = m_folder.Write(
          "updater/updater_temp_Demo/" + version + "/rollback" + data + "/sub/" + name,
          "the saved bytes");
      list.emplace_back(CBackupAction::BACKUP_COPY, saved, data + "/sub/" + name);
    }
    list.emplace_back(CBackupAction::BACKUP_DELETE, data + "/sub/old");
    return list;
  };
  const auto restoreInfo = [&] {
    CRestoreInfo info;
    info.Build("0.5", {}, actions("0.5"));
    EXPECT_TRUE(info.Write(m_updater + "/updater_temp_Demo/0.5/restoreinfo.xml"));
  };
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 20; ++i) entries.push_back({"sub/unpacked" + std::to_string(i), "unpacked"});
  WriteZip(m_folder / "rswap.zip", entries);
  const std::string archive = ReadFileText(m_folder / "rswap.zip");
  CTestServers::Get().WriteDocument("rswap.zip", archive);
  const std::string intoSub =
      "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%rswap-payload.bin</OLDLOCATION>"
      "<NEWLOCATION>%app%data/sub/copied</NEWLOCATION><OVERWRITE>true</OVERWRITE></ACTION>"
      "<ACTION type=\"delete\"><LOCATION>%app%data/sub/old</LOCATION></ACTION>"
      "<ACTION type=\"download\"><LOCATION>" +
      CTestServers::Get().HttpUrl() + "/rswap.zip</LOCATION><SHA256>" + Sha256Hex(archive) +
      "</SHA256></ACTION><ACTION type=\"unzip\"><LOCATION>%updatertemp%rswap.zip</LOCATION>"
      "<DESTINATION>%app%data</DESTINATION></ACTION>";
  const std::string refused =
      data + " is owned by another user (uid " + std::to_string(nobody->uid) + ")";
  // Any start takes up what a cut-off run left.
  const auto startUp = [&] {
    return RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"}).errors;
  };
  // Root's journal of a cut-off run, in the rollback folder of 1.0.
  const auto writeJournal = [&](const char* name,
                                const std::function<bool(CBackupJournal&)>& write) {
    std::filesystem::create_directories(m_updater + "/updater_temp_Demo/1.0/rollback");
    CBackupJournal journal;
    EXPECT_TRUE(journal.Open(m_updater + "/updater_temp_Demo/1.0/rollback/" + name) &&
                write(journal));
  };
  struct Step {
    const char* what;
    std::function<void()> plant;
    std::function<std::string()> run;  // what it said
    std::string said;
  };
  const Step steps[] = {
      {"an install into data/sub", [&] { WriteSettings(Release("rswap", intoSub)); },
       [&] {
         const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
         EXPECT_EQ(3, run.exitCode) << run.errors;
         return run.errors + Log();
       },
       "The install is refused, nothing was changed: " + refused},
      {"the restore tool putting back into data/sub", restoreInfo,
       [&] {
         CLog::GetInstance().Open(m_updater + "/restore log.txt", false);
         EXPECT_EQ(WM_TASK_ERROR, RestoreInProcess());
         CLog::GetInstance().Close();
         return ReadFileText(m_updater + "/restore log.txt");
       },
       "The restore is refused, nothing was changed: " + refused},
      {"the recovery of an install cut off",
       [&] {
         writeJournal(CBackupJournal::kFileName, [&](CBackupJournal& journal) {
           for (const CBackupAction& action : actions("1.0"))
             if (!journal.Record(action)) return false;
           return true;
         });
       },
       startUp, "/rollback/backupjournal.txt is left alone: " + refused},
      {"the recovery of a restore cut off",
       [&] {
         restoreInfo();
         m_folder.Write("updater/updater_temp_Demo/0.5/restorejournal.txt",
                        "<RESTORE version=\"0.5\" />\n");
       },
       startUp, "/restorejournal.txt is left alone: " + refused},
      {"the temporary files of copies cut off",
       [&] {
         writeJournal(CBackupJournal::kCopyTargetsFileName, [&](CBackupJournal& journal) {
           return journal.RecordCopyTarget(data + "/sub/kept");
         });
       },
       startUp, "/rollback/copytargets.txt is left alone: " + refused},
  };
  WriteSettings(CTestServers::Get().HttpUrl() + "/no-such-description.xml");
  const CFolderSwapper swapper(*nobody, data + "/sub", data + "/alias");
  if (!swapper.Why().empty()) GTEST_SKIP() << swapper.Why();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    std::filesystem::remove(m_updater + "/Updater log for Demo.txt");
    step.plant();
    const std::string said = step.run();
    EXPECT_NE(std::string::npos, said.find(step.said)) << said;
    EXPECT_EQ(outside, TreeState(m_folder / "outside"));
  }
}

// The restore tool takes up restore information as the start-up's recovery
// does: each path where its writes land, so one written with ".." or
// relative to the updater's folder (as the previous release recorded some)
// is restored, while one that climbs out of a link leading outside, or a
// file another account may change, is refused with the way out; taken as
// printed, the way out lets the next restore go on.
TEST_F(Reliability, TheRestoreToolTakesUpRestoreInformationAsTheStartUpDoes) {
  Reset();
  m_folder.Write("outside/victim.txt", "root's file");
  m_folder.Write("outside/sub/inner.txt", "root's file in the linked folder");
  std::filesystem::create_symlink(m_folder / "outside/sub", m_folder / "app/lo");
  std::filesystem::create_directories(m_folder / "bin");
  const std::string real = std::filesystem::canonical(m_folder.Path()).string();
  const std::string info = m_updater + "/updater_temp_Demo/0.5/restoreinfo.xml";
  const std::string climb = m_folder / "app/lo/../victim.txt";
  const std::string leadsOut = "outside the application folder and the updater's folders; ";
  const std::string setAside = "mv " + Word(info) + " " + Word(info + ".left-alone");
  const struct {
    const char* what;
    std::string target;
    bool remove;          // a delete action, not a copy back
    mode_t mode;          // of the restore information
    std::string refused;  // in the log; empty when it is restored
    std::string wayOut;   // the end of the refusal's line, run as printed
  } rows[] = {
      {"a path with \"..\" that leads into the application",
       m_folder / "bin/../app/victim.txt",
       false,
       0600,
       {},
       {}},
      {"a path relative to the updater's folder", "../app/victim.txt", false, 0600, {}, {}},
      {"a path climbing out of a link that leads outside", climb, false, 0600,
       "it names " + climb + ", which has a \".\" or \"..\" part and leads to " + real +
           "/outside/victim.txt, " + leadsOut,
       setAside},
      {"a delete of a link's own folder", m_folder / "app/lo/.", true, 0600,
       "it names " + (m_folder / "app/lo/.") + ", which has a \".\" or \"..\" part and leads to " +
           real + "/outside/sub, " + leadsOut,
       setAside},
      {"restore information that others may write", m_folder / "app/victim.txt", false, 0666,
       "is writable by group or others", "chmod go-w " + Word(info)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(m_updater + "/updater_temp_Demo");
    WriteSettings(CTestServers::Get().HttpUrl() + "/no-such-description.xml");
    m_folder.Write("app/victim.txt", "2.0 bytes");
    const std::string saved =
        m_folder.Write("updater/updater_temp_Demo/0.5/rollback" + (m_folder / "app/victim.txt"),
                       "the saved bytes");
    CRestoreInfo planted;
    planted.Build("0.5", {},
                  {row.remove ? CBackupAction(CBackupAction::BACKUP_DELETE, row.target)
                              : CBackupAction(CBackupAction::BACKUP_COPY, saved, row.target)});
    ASSERT_TRUE(planted.Write(info));
    ASSERT_EQ(0, ::chmod(info.c_str(), row.mode));
    const std::string outside = TreeState(m_folder / "outside");
    const std::string logPath = m_updater + "/restore log.txt";
    std::filesystem::remove(logPath);
    const auto restore = [&] {
      CLog::GetInstance().Open(logPath, false);
      const uint32_t report = RestoreInProcess();
      CLog::GetInstance().Close();
      return report;
    };
    const uint32_t report = restore();
    const std::string log = ReadFileText(logPath);
    EXPECT_EQ(outside, TreeState(m_folder / "outside"));
    if (row.refused.empty()) {
      EXPECT_EQ(WM_TASK_DONE, report) << log;
      EXPECT_EQ("the saved bytes", ReadFileText(m_folder / "app/victim.txt")) << log;
      continue;
    }
    EXPECT_NE(WM_TASK_DONE, report) << log;
    EXPECT_EQ("2.0 bytes", ReadFileText(m_folder / "app/victim.txt"));
    const std::string named = info + " is not taken up, nothing was restored: ";
    const size_t at = log.find(named);
    ASSERT_NE(std::string::npos, at) << log;
    std::string line = log.substr(at, log.find('\n', at) - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    EXPECT_NE(std::string::npos, line.find(row.refused)) << line;
    EXPECT_TRUE(line.ends_with(": " + row.wayOut)) << line << "\nwanted: " << row.wayOut;
    ASSERT_EQ(0, std::system(row.wayOut.c_str()));
    std::filesystem::remove(logPath);
    const uint32_t next = restore();
    const std::string nextLog = ReadFileText(logPath);
    EXPECT_EQ(std::string::npos, nextLog.find("not taken up")) << nextLog;
    EXPECT_EQ(outside, TreeState(m_folder / "outside"));
    if (row.wayOut == setAside) {
      EXPECT_EQ(0u, next) << "nothing left to restore";
    } else {
      EXPECT_EQ(WM_TASK_DONE, next) << nextLog;
      EXPECT_EQ("the saved bytes", ReadFileText(m_folder / "app/victim.txt")) << nextLog;
    }
  }
}

}  // namespace

TEST_F(Reliability, NoFaultLosesTheInstallation) {
  CTestServers& servers = CTestServers::Get();
  const std::string http = servers.HttpUrl() + "/";
  const std::string sleeper = Script(m_folder, "bin/sleeper", "sleep 5");
  const std::string marker = m_folder / "install-reached";
  const std::string announcer =
      Script(m_folder, "bin/announcer", "touch \"" + marker + "\"; sleep 1");
  WriteZip(m_folder / "evil.zip", {{"fine", "fine"}, {"../escaped", "out"}});
  servers.WriteDocument("evil.zip", ReadFileText(m_folder / "evil.zip"));
  WriteZip(m_folder / "dot.zip", {{".settings", "the archive's"}, {"keep", "replaced"}});
  servers.WriteDocument("dot.zip", ReadFileText(m_folder / "dot.zip"));
  const std::string overApp = UnzipOverApplication();
  const std::string kCancelled = "CUpdateProcess::OnThreadMessage -> cancel update process";
  const auto run = [](const std::string& program) {
    return "<ACTION type=\"run\"><LOCATION>" + program + "</LOCATION><WAIT>true</WAIT></ACTION>";
  };
  // Downloads the served archive and unpacks it into the application's data.
  const auto unzip = [&](const std::string& archive) {
    return "<ACTION type=\"download\"><LOCATION>" + http + archive + "</LOCATION><SHA256>" +
           Sha256Hex(ReadFileText(m_folder / archive)) +
           "</SHA256></ACTION><ACTION type=\"unzip\"><LOCATION>%updatertemp%" + archive +
           "</LOCATION><DESTINATION>%app%data</DESTINATION></ACTION>";
  };
  struct Case {
    const char* what;
    std::function<std::string()> url;  // serves the release; its address
    std::string settings;
    int64_t writeFault;  // bytes into each copied file; -1 none
    // When to cancel: once this file exists, or ("log:") this text is in
    // the log; empty for never.
    std::string cancelWhen;
    std::string logged;  // a line of the log
    int exitCode;        // 3 failed, 4 rolled back, 5 cancelled
  };
  const Case cases[] = {
      {"the description unreachable", [&] { return http + "no-such-description.xml"; }, "", -1, "",
       "ERROR: ", 3},
      {"the description corrupt", [&] { return Serve("corrupt.xml", "<UPDATEINFO><GENERAL><VER"); },
       "", -1, "", "ERROR: ", 3},
      {"a download answered by 404", [&] { return Release("r404", "", http + "missing.bin"); }, "",
       -1, "", "ERROR: ", 3},
      {"no space at the backup", [&] { return Release("rbackup"); }, "", 0, "", "ERROR: ", 4},
      {"no space at the install", [&] { return Release("rinstall"); }, "", 1000, "",
       "Copy error: " + (m_folder / "app/payload.bin") + ": No space left on device", 4},
      {"a failing run action", [&] { return Release("rrun", run(sleeper)); }, "", -1, "",
       "ERROR: ", 4},
      {"a path-escaping archive", [&] { return Release("rzip", unzip("evil.zip")); }, "", -1, "",
       "UNZIP: cannot unpack entry ../escaped: the name leads out of the folder", 4},
      {"an archive over a dot-file, then a failing action",
       [&] {
         return Release("rdot", unzip("dot.zip") +
                                    "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%"
                                    "rdot-payload.bin</OLDLOCATION><NEWLOCATION>%app%data/keep/"
                                    "below</NEWLOCATION></ACTION>");
       },
       "", -1, "", "ERROR: ", 4},
      {"a copy, then an unzip over its folder, then a failing action",
       [&] {
         return Release("rcopyzip", overApp +
                                        "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%"
                                        "rcopyzip-payload.bin</OLDLOCATION><NEWLOCATION>"
                                        "%app%data/keep/below</NEWLOCATION></ACTION>");
       },
       "", -1, "", "ERROR: ", 4},
      {"a cancel during the install", [&] { return Release("rcancel", run(announcer)); },
       "RUNTIMEOUT=10\r\n", -1, marker, kCancelled, 5},
      {"a connection dropped mid-download",
       [&] { return Release("rdrop", "", servers.FaultUrl() + "/drop/1000/300000"); }, "", -1, "",
       "ERROR: ", 3},
      {"a stalled download",
       [&] { return Release("rstall", "", servers.FaultUrl() + "/stall/1000/300000"); },
       "[UPDATEINFO]\r\nSERVERTIMEOUT=1000\r\n", -1, "", "ERROR: ", 3},
      {"a dripping download", [&] { return Release("rdrip", "", servers.FaultUrl() + "/drip/2"); },
       "[UPDATEINFO]\r\nSERVERTIMEOUT=1000\r\n", -1, "", "Downloading error: Operation too slow",
       3},
      {"an endless description", [&] { return servers.FaultUrl() + "/endless"; }, "", -1, "",
       "Downloading error: the file is larger than 16777216 bytes", 3},
      {"a cancel during an endless download",
       [&] { return Release("rcendless", "", servers.FaultUrl() + "/drip/100000"); },
       "[UPDATEINFO]\r\nSERVERTIMEOUT=30000\r\n", -1, "log:CDownload::InitInstance", kCancelled, 5},
      {"a proxy asking for credentials that are not set", [&] { return Release("rproxy"); },
       "[PROXY]\r\nTYPE=manual\r\nHTTP=" + servers.FaultProxyAddress() + "\r\n", -1, "",
       "ERROR: ", 3},
      {"a target that cannot be written",
       [&] {
         return Release("rtarget",
                        "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%rtarget-payload.bin"
                        "</OLDLOCATION><NEWLOCATION>%app%data/keep/below</NEWLOCATION>"
                        "<OVERWRITE>true</OVERWRITE></ACTION>");
       },
       "", -1, "", "ERROR: ", 4},
      {"an INI file that cannot be written",
       [&] {
         return Release("rini", "", "",
                        "<INI><ITEM><LOCATION>%app%payload.bin/demo.ini</LOCATION>"
                        "<GROUP>Main</GROUP><KEY>Version</KEY><VALUE>2.0</VALUE>"
                        "</ITEM></INI>");
       },
       "", -1, "", "ERROR: ", 4},
      {"a cancel during the check", [&] { return servers.FaultUrl() + "/stallheaders"; }, "", -1,
       "log:starting task: TASK_CHECKVERSION", kCancelled, 5},
      {"a payload altered in transit into an installed destination",
       [&] {
         servers.WriteDocument("raltered.cfg", "new settings, altered");
         return Release("raltered", IntoApplication(http + "raltered.cfg", "new settings"));
       },
       "", -1, "", "Download refused (its SHA-256 is not the one the update description gives)", 3},
      {"a transfer cut into an installed destination",
       [&] {
         return Release("rcut", IntoApplication(servers.FaultUrl() + "/drop/1000/300000",
                                                std::string(300000, 's')));
       },
       "", -1, "", "ERROR: ", 3},
      {"a cancel during the download",
       [&] { return Release("rcdl", "", servers.FaultUrl() + "/stall/1000/300000"); },
       "[UPDATEINFO]\r\nSERVERTIMEOUT=30000\r\n", -1, "log:CDownload::InitInstance", kCancelled, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::filesystem::remove(marker);
    const std::string before = Tree();
    WriteSettings(c.url(), c.settings);
    if (c.writeFault >= 0) SetWriteFaultAfter(c.writeFault);
    const int exitCode = RunUpdate([&](CThread& process) {
      if (c.cancelWhen.empty()) return;
      if (c.cancelWhen.starts_with("log:")) {
        for (int i = 0; i < 1000 && Log().find(c.cancelWhen.substr(4)) == std::string::npos; ++i)
          std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);
      } else {
        ASSERT_TRUE(WaitForFile(c.cancelWhen));
      }
      process.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
    });
    SetWriteFaultAfter(-1);
    EXPECT_EQ(c.exitCode, exitCode);
    EXPECT_EQ(before, Tree());
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    ExpectNothingFinalised();
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/rollback/" +
                                         CBackupJournal::kFileName))
        << "a completed rollback leaves no journal";
  }

  // The same release without a fault is installed and finished.
  Reset();
  WriteSettings(Release("rgood"));
  EXPECT_EQ(0, RunUpdate());
  EXPECT_EQ(std::string(300000, 'n'), ReadFileText(m_folder / "app/payload.bin"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "app/lib/a.so"));
  EXPECT_TRUE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restoreinfo.xml"));
  EXPECT_TRUE(WaitForFile(m_onClose + ".ran"));
  // The downloaded payload is gone; what a restore needs stays.
  std::set<std::string> left;
  for (const auto& entry :
       std::filesystem::directory_iterator(m_updater + "/updater_temp_Demo/1.0"))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"restoreinfo.xml", "rollback"}));
}

TEST_F(Reliability, ARollbackOfAnUnzipOverTheUpdatersFolderKeepsItsCurrentLog) {
  Reset();
  CTestServers& servers = CTestServers::Get();
  // Unpacked over the folder that holds the application and the updater,
  // then a run action fails.
  WriteZip(m_folder / "over.zip", {{"app/data/extra", "extra"}});
  const std::string archive = ReadFileText(m_folder / "over.zip");
  servers.WriteDocument("over.zip", archive);
  const std::string sleeper = Script(m_folder, "bin/sleeper", "sleep 5");
  WriteSettings(Release("rover", "<ACTION type=\"download\"><LOCATION>" + servers.HttpUrl() +
                                     "/over.zip</LOCATION><SHA256>" + Sha256Hex(archive) +
                                     "</SHA256></ACTION><ACTION type=\"unzip\"><LOCATION>"
                                     "%updatertemp%over.zip</LOCATION><DESTINATION>" +
                                     m_folder.Path().string() +
                                     "</DESTINATION></ACTION><ACTION type=\"run\"><LOCATION>" +
                                     sleeper + "</LOCATION><WAIT>true</WAIT></ACTION>"));
  RunUpdate();
  EXPECT_FALSE(std::filesystem::exists(m_folder / "app/data/extra"));
  const std::string log = Log();
  EXPECT_NE(std::string::npos,
            log.find("BACKUP: start backup of folder " + m_folder.Path().string()))
      << log;
  EXPECT_NE(std::string::npos, log.find("task ready: TASK_ROLLBACK")) << log;
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/rollback" + m_updater +
                                       "/Updater log for Demo.txt"))
      << "the log is not backed up";
}

TEST_F(Reliability, ACopyThenAnUnzipOverItsFolderIsRestoredByteForByte) {
  Reset();
  const std::string before = Tree();
  WriteSettings(Release("rrestore", UnzipOverApplication()));
  ASSERT_EQ(0, RunUpdate());
  ASSERT_EQ("the archive's payload", ReadFileText(m_folder / "app/payload.bin"));

  // The restore tool, on the settings the finished run left.
  CSettings::GetInstance().Load(m_updater + "/updatersettings.ini");
  CRestoreTool tool;
  ASSERT_EQ("1.0", tool.FindPreviousVersion());
  TestInbox dialog;
  ASSERT_TRUE(tool.StartRestore(dialog.Ref()));
  std::optional<SMessage> report;
  while ((report = dialog.Next(30s)) && report->m_id != WM_TASK_DONE &&
         report->m_id != WM_TASK_ERROR) {
  }
  ASSERT_TRUE(report);
  EXPECT_EQ(WM_TASK_DONE, report->m_id) << report->m_text;
  tool.OnRestoreDone(report->m_id == WM_TASK_DONE);
  EXPECT_EQ(before, Tree());
}

TEST_F(Reliability, AKillInTheMiddleOfTheInstallIsRolledBackAtTheNextStart) {
  Reset();
  const std::string marker = m_folder / "install-reached";
  // Leaves its pid, then waits to be killed with the updater.
  const std::string stopper = Script(
      m_folder, "bin/stopper",
      "echo $$ > \"" + marker + ".tmp\"; mv \"" + marker + ".tmp\" \"" + marker + "\"; sleep 30");
  const std::string before = Tree();
  // The installed settings file is replaced by a download before the kill.
  CTestServers::Get().WriteDocument("rkill.cfg", "new settings");
  WriteSettings(Release("rkill", IntoApplication(CTestServers::Get().HttpUrl() + "/rkill.cfg",
                                                 "new settings") +
                                     "<ACTION type=\"run\"><LOCATION>" + stopper +
                                     "</LOCATION><WAIT>true</WAIT></ACTION>"),
                "RUNTIMEOUT=60\r\n");
  const pid_t updater = StartUpdater();
  ASSERT_TRUE(WaitForFile(marker, 30s));
  ::kill(updater, SIGKILL);
  WaitForExit(updater);
  ::kill(std::stoi(ReadFileText(marker)), SIGKILL);
  EXPECT_NE(before, Tree()) << "the install had begun";
  EXPECT_EQ("new settings", ReadFileText(m_folder / "app/data/settings.cfg"));
  const std::string journal =
      m_updater + "/updater_temp_Demo/1.0/rollback/" + CBackupJournal::kFileName;
  ASSERT_TRUE(std::filesystem::exists(journal));

  // Any start rolls it back first: here the restore tool's.
  const SProgramResult next = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-restore"});
  EXPECT_EQ(0, next.exitCode) << next.errors;
  EXPECT_EQ(before, Tree());
  EXPECT_FALSE(std::filesystem::exists(journal));
  ExpectNothingFinalised();
}

// Whatever shape the settings give the application's path, each file a run
// writes for the next start is one that start takes up: the journals of an
// install cut off by SIGKILL (the backups and the copies' targets) roll it
// back, and the restore information of a finished run puts the old version
// back when its restore is cut off. The lexical form of "lbin/../.." names
// another folder than the one the system reaches through the link; so does
// that of "ldir/.." in the description's path, with ldir a link to a folder
// inside the application: the file the download replaces is the one backed up.
TEST_F(Reliability, EveryFileARunWritesIsTakenUpWhateverShapeTheLocationHas) {
  const std::string marker = m_folder / "install-reached";
  const std::string stopper = Script(
      m_folder, "bin/stopper",
      "echo $$ > \"" + marker + ".tmp\"; mv \"" + marker + ".tmp\" \"" + marker + "\"; sleep 30");
  std::filesystem::create_directories(m_folder / "nest/inner");
  std::filesystem::create_symlink(m_folder / "app", m_folder / "lapp");
  std::filesystem::create_symlink(m_folder / "nest/inner", m_folder / "lbin");
  const std::string root = m_folder.Path().string();
  const std::string plain = root + "/app/reliadem";
  const std::string settingsFile = "%app%data/settings.cfg";
  const struct {
    const char* what;
    std::string location;
    std::string destination;  // of the download into the application
  } shapes[] = {
      {"a \"..\" part", root + "/bin/../app/reliadem", settingsFile},
      {"\".\" parts", root + "/./app/./reliadem", settingsFile},
      {"doubled slashes", root + "//app//reliadem", settingsFile},
      {"a link to the folder", root + "/lapp/reliadem", settingsFile},
      {"a link, then \"..\" out of it", root + "/lbin/../../app/reliadem", settingsFile},
      // From the updater's folder, where the run starts.
      {"a relative location", "../app/reliadem", settingsFile},
      {"a relative location through a link, then \"..\" out of it", "../lbin/../../app/reliadem",
       settingsFile},
      {"a \"..\" part in the description's path", plain, "%app%lib/../data/settings.cfg"},
      {"a \".\" part and doubled slashes in the description's path", plain,
       "%app%./data//settings.cfg"},
      {"a link inside the application, then \"..\", in the description's path", plain,
       "%app%ldir/../settings.cfg"},
  };
  CTestServers::Get().WriteDocument("rshape.cfg", "new settings");
  const std::string journals = m_updater + "/updater_temp_Demo/1.0/rollback/";
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.what);
    Reset();
    // ldir/.. is data, where the system goes; lexically it is the application folder.
    std::filesystem::create_directories(m_folder / "app/data/inner");
    std::filesystem::create_symlink(m_folder / "app/data/inner", m_folder / "app/ldir");
    std::filesystem::remove(marker);
    m_location = shape.location;
    const std::string before = Tree();
    const std::string download =
        "<ACTION type=\"download\"><LOCATION>" + CTestServers::Get().HttpUrl() +
        "/rshape.cfg</LOCATION><DESTINATION>" + shape.destination + "</DESTINATION><SHA256>" +
        Sha256Hex("new settings") + "</SHA256></ACTION>";

    // An install cut off while its last action waits.
    WriteSettings(Release("rshape", download + "<ACTION type=\"run\"><LOCATION>" + stopper +
                                        "</LOCATION><WAIT>true</WAIT></ACTION>"),
                  "RUNTIMEOUT=60\r\n");
    const pid_t updater = StartUpdater();
    ASSERT_TRUE(WaitForFile(marker, 30s)) << Log();
    ::kill(updater, SIGKILL);
    WaitForExit(updater);
    ::kill(std::stoi(ReadFileText(marker)), SIGKILL);
    ASSERT_EQ("new settings", ReadFileText(m_folder / "app/data/settings.cfg"));
    for (const char* name : {CBackupJournal::kFileName, CBackupJournal::kCopyTargetsFileName})
      ASSERT_TRUE(std::filesystem::exists(journals + name)) << name;
    const SProgramResult recovered =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(1, recovered.exitCode) << recovered.errors;
    EXPECT_EQ(std::string::npos, recovered.errors.find("left alone")) << recovered.errors;
    EXPECT_EQ(before, Tree());
    for (const char* name : {CBackupJournal::kFileName, CBackupJournal::kCopyTargetsFileName})
      EXPECT_FALSE(std::filesystem::exists(journals + name)) << name << " is taken up";

    // A finished run, then its restore cut off before it began.
    WriteSettings(Release("rshape-whole", download));
    const SProgramResult installed = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
    ASSERT_EQ(0, installed.exitCode) << installed.errors << Log();
    ASSERT_EQ("new settings", ReadFileText(m_folder / "app/data/settings.cfg"));
    const std::string restoreJournal = m_folder.Write(
        "updater/updater_temp_Demo/1.0/restorejournal.txt", "<RESTORE version=\"1.0\" />\n");
    const SProgramResult restored =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(std::string::npos, restored.errors.find("left alone")) << restored.errors;
    EXPECT_EQ(before, Tree()) << restored.errors << Log();
    EXPECT_FALSE(std::filesystem::exists(restoreJournal)) << "the restore is completed";
    platform::CIniFile ini;
    ini.Load(m_updater + "/updatersettings.ini");
    EXPECT_EQ("1.0", ini.Find("APPLICATION", "VERSION").value_or(""));
  }
}

// The journals that the previous release left, read as it wrote them: an
// install cut off by SIGKILL (its rollback journal and its copy journal)
// and the restore information of a finished run, for LOCATIONs written
// with "..", relative to the updater's folder and through a link. Each is
// taken up where its writes landed: the install is rolled back (the
// temporary file of a copy removed), the restore completed, and nothing is
// left alone. The fixtures are those files, the folder the run was made in
// replaced by @ROOT@.
TEST_F(Reliability, TheJournalsThePreviousReleaseLeftAreTakenUp) {
  const std::string root = m_folder.Path().string();
  std::filesystem::create_symlink(m_folder / "app", m_folder / "lapp");
  const std::string fixtures = std::string(TORVANE_FIXTURES_DIR) + "/updater/previous-release/";
  const auto fixture = [&](const std::string& file) {
    std::string text = ReadFileText(fixtures + file);
    for (size_t at = text.find("@ROOT@"); at != std::string::npos; at = text.find("@ROOT@", at))
      text.replace(at, 6, root);
    return text;
  };
  const std::string temp = m_updater + "/updater_temp_Demo/1.0/";
  const auto plant = [&](const std::string& path, const std::string& text) {
    m_folder.Write(std::filesystem::path(path).lexically_relative(m_folder.Path()).string(), text);
    ::chmod(path.c_str(), 0600);
  };
  // The application as the previous release's run left it: the saved
  // copies its actions name, then its changes.
  const auto changeAsTheRunDid = [&](const std::vector<CBackupAction>& actions) {
    for (const CBackupAction& action : actions) {
      if (action.GetKind() != CBackupAction::BACKUP_COPY) continue;
      std::filesystem::create_directories(std::filesystem::path(action.GetFirst()).parent_path());
      std::filesystem::copy_file(action.GetSecond(), action.GetFirst(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    m_folder.Write("app/payload.bin", "new payload");
    m_folder.Write("app/data/settings.cfg", "new settings");
    m_folder.Write("app/added.txt", "added");
    std::filesystem::remove(m_folder / "app/lib/a.so");
  };
  const struct {
    const char* shape;
    std::string location;
  } rows[] = {
      {"dotdot", root + "/bin/../app/reliadem"},
      {"relative", "../app/reliadem"},
      {"link", root + "/lapp/reliadem"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shape);
    Reset();
    m_location = row.location;
    const std::string before = Tree();
    const std::string shape = std::string(row.shape) + "/";

    // The install cut off.
    const std::string journal = temp + "rollback/" + CBackupJournal::kFileName;
    const std::string copies = temp + "rollback/" + CBackupJournal::kCopyTargetsFileName;
    plant(journal, fixture(shape + CBackupJournal::kFileName));
    plant(copies, fixture(shape + CBackupJournal::kCopyTargetsFileName));
    const auto recorded = CBackupJournal::Load(journal);
    ASSERT_TRUE(recorded && !recorded->actions.empty());
    changeAsTheRunDid(recorded->actions);
    m_folder.Write("app/payload.bin.tmpAB12", "a copy cut off");
    WriteSettings(Release("rprev"));
    const SProgramResult recovered =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(1, recovered.exitCode) << recovered.errors;
    EXPECT_EQ(std::string::npos, recovered.errors.find("left alone")) << recovered.errors;
    EXPECT_EQ(before, Tree()) << recovered.errors << Log();
    EXPECT_FALSE(std::filesystem::exists(journal)) << "the rollback journal is taken up";
    EXPECT_FALSE(std::filesystem::exists(copies)) << "the copy journal is taken up";

    // The finished run's restore, cut off before it began.
    const std::string info = temp + "restoreinfo.xml";
    plant(info, fixture(shape + "restoreinfo.xml"));
    CRestoreInfo read;
    ASSERT_TRUE(read.Read(info));
    std::vector<CBackupAction> actions;
    for (int i = 0; i < read.GetActionCount(); ++i)
      actions.push_back(ToBackupAction(*read.GetAction(i)));
    changeAsTheRunDid(actions);
    platform::WritePrivateProfileText(m_updater + "/updatersettings.ini", "APPLICATION", "VERSION",
                                      "2.0");
    plant(temp + "restorejournal.txt", "<RESTORE version=\"1.0\" />\n");
    const SProgramResult restored =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(std::string::npos, restored.errors.find("left alone")) << restored.errors;
    EXPECT_EQ(before, Tree()) << restored.errors << Log();
    EXPECT_FALSE(std::filesystem::exists(temp + "restorejournal.txt"))
        << "the restore is completed";
    platform::CIniFile ini;
    ini.Load(m_updater + "/updatersettings.ini");
    EXPECT_EQ("1.0", ini.Find("APPLICATION", "VERSION").value_or(""));

    // The same restore information, taken up by the restore tool.
    changeAsTheRunDid(actions);
    platform::WritePrivateProfileText(m_updater + "/updatersettings.ini", "APPLICATION", "VERSION",
                                      "2.0");
    const std::string logPath = m_updater + "/restore log.txt";
    std::filesystem::remove(logPath);
    CLog::GetInstance().Open(logPath, false);
    const uint32_t report = RestoreInProcess();
    CLog::GetInstance().Close();
    EXPECT_EQ(WM_TASK_DONE, report) << ReadFileText(logPath);
    EXPECT_EQ(before, Tree()) << ReadFileText(logPath);
    ini.Load(m_updater + "/updatersettings.ini");
    EXPECT_EQ("1.0", ini.Find("APPLICATION", "VERSION").value_or(""));
  }
}

TEST_F(Reliability, ADownloadIntoTheApplicationIsInstalledAndRolledBackLikeACopysTarget) {
  CTestServers& servers = CTestServers::Get();
  servers.WriteDocument("rplace.cfg", "new settings");
  const std::string download = IntoApplication(servers.HttpUrl() + "/rplace.cfg", "new settings");
  const std::string sleeper = Script(m_folder, "bin/sleeper", "sleep 5");
  // A run action failing after it: the settings file is put back.
  Reset();
  const std::string before = Tree();
  WriteSettings(Release("rplacefail", download + "<ACTION type=\"run\"><LOCATION>" + sleeper +
                                          "</LOCATION><WAIT>true</WAIT></ACTION>"));
  RunUpdate();
  EXPECT_EQ(before, Tree());
  const std::string log = Log();
  EXPECT_NE(std::string::npos,
            log.find("BACKUP: start backup of file " + (m_folder / "app/data/settings.cfg")))
      << log;
  ExpectNothingFinalised();

  Reset();
  WriteSettings(Release("rplace", download));
  RunUpdate();
  EXPECT_EQ("new settings", ReadFileText(m_folder / "app/data/settings.cfg"));
}

TEST_F(Reliability, NoSpaceAtTheRollbackKeepsTheJournalAndTheNextStartRestoresTheTree) {
  Reset();
  const std::string marker = m_folder / "install-reached";
  const std::string slow = Script(m_folder, "bin/slow", "touch \"" + marker + "\"; sleep 5");
  const std::string before = Tree();
  WriteSettings(Release(
      "rfull", "<ACTION type=\"run\"><LOCATION>" + slow + "</LOCATION><WAIT>true</WAIT></ACTION>"));
  // The disk fills up once the payload is in place, before the run action
  // fails: the rollback cannot copy the old payload back.
  RunUpdate([&](CThread&) {
    ASSERT_TRUE(WaitForFile(marker));
    SetWriteFaultAfter(0);
  });
  SetWriteFaultAfter(-1);
  EXPECT_NE(before, Tree());
  const std::string journal =
      m_updater + "/updater_temp_Demo/1.0/rollback/" + CBackupJournal::kFileName;
  EXPECT_TRUE(std::filesystem::exists(journal));
  const std::string log = Log();
  EXPECT_NE(std::string::npos,
            log.find("ROLLBACK: cannot undo the change of " + (m_folder / "app/payload.bin")))
      << log;
  ExpectNothingFinalised();

  const SProgramResult next = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-log"});
  EXPECT_EQ(0, next.exitCode) << next.errors;
  EXPECT_EQ(before, Tree());
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(Reliability, TheApplicationRunningAndTheUserAnsweringNoChangesNothing) {
  Reset();
  SleeperProcess application(m_folder / "app/reliadem");
  const std::string before = Tree();
  // The release asks to close the application.
  m_general = "<CLOSEAPPLICATION>true</CLOSEAPPLICATION>";
  WriteSettings(Release("rno"));
  RefusingWindows windows;
  RunUpdate({}, &windows);
  EXPECT_EQ(before, Tree());
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("QUESTIONANSWER_ID: question: 2 -> answer: 1")) << log;
  EXPECT_NE(std::string::npos, log.find("ERROR: ")) << log;
  ExpectNothingFinalised();
  EXPECT_TRUE(
      CFunctions::GetInstance().IsProcessRunning(m_folder / "app/reliadem", m_folder / "app"));
}

TEST_F(Reliability, ASelfUpdateRunEndsWithHandoverReplacingTheProgramOnceUpdaterHasEnded) {
  // The second program's path, split as one text and joined again, once
  // named a file beside it as the target ("victim") and another as the source.
  for (const std::string name : {"updater", "x\" \"victim\" \"/updater\\"}) {
    SCOPED_TRACE(name);
    Reset();
    m_folder.Write("updater/x", "not to be touched");
    m_folder.Write("updater/victim", "not to be touched");
    WriteSettings(Release("self"), OfferSelfUpdate("self", name));
    const SProgramResult run = RunBuiltProgram(m_updater + "/" + name, m_updater, {});
    EXPECT_EQ(0, run.exitCode) << run.errors;
    EXPECT_EQ(std::string(300000, 'n'), ReadFileText(m_folder / "app/payload.bin"));
    EXPECT_TRUE(WaitForNewUpdater(name)) << Log();
    EXPECT_EQ("not to be touched", ReadFileText(m_updater + "/x"));
    EXPECT_EQ("not to be touched", ReadFileText(m_updater + "/victim"));
  }
}

TEST_F(Reliability, AnInterruptedRunEndsAsItsJournalSaysAtTheNextStart) {
  const std::string bigSource = m_folder / "big-source.bin";
  m_folder.Write("big-source.bin", std::string(32 << 20, 'b'));
  const std::string newPayload(300000, 'n');
  // The application ignores SIGTERM, so closing it after the install holds
  // the run between "install done" and its finish until the test ends it.
  const std::string closeAfterInstall =
      "<AFTERINSTALL><ACTION type=\"closeapplication\"><FILENAME>%app%reliadem</FILENAME>"
      "<ASKUSER>false</ASKUSER></ACTION></AFTERINSTALL>";
  struct Case {
    const char* what;
    int signal;            // sent once the log has the line below; 0: the limit ends it
    rlim_t fileSizeLimit;  // of the interrupted run
    int exitCode;          // of the interrupted run
    bool installed;        // the next start finds the new version in place
    bool rollback = true;
    bool ontoLink = false;  // the large copy's target is a link to big.bin.1
  };
  const Case cases[] = {
      {"SIGTERM after the install, before the finish", SIGTERM, RLIM_INFINITY, 0, true},
      {"SIGKILL after the install, before the finish", SIGKILL, RLIM_INFINITY, 128 + SIGKILL, true},
      {"killed in the middle of a large copy", 0, 8 << 20, 128 + SIGXFSZ, false},
      {"killed in the middle of a large copy onto a link", 0, 8 << 20, 128 + SIGXFSZ, false, true,
       true},
      {"killed in the middle of a large copy, rollback off", 0, 8 << 20, 128 + SIGXFSZ, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    m_rollback = c.rollback;
    if (c.ontoLink) {
      m_folder.Write("app/big.bin.1", std::string(1 << 20, 'o'));
      std::filesystem::create_symlink("big.bin.1", m_folder / "app/big.bin");
    }
    std::optional<SleeperProcess> application;
    std::string more, events;
    if (c.signal != 0) {
      application.emplace(m_folder / "app/reliadem", /*bIgnoreTerm=*/true);
      events = closeAfterInstall;
    } else {
      more = "<ACTION type=\"copy\"><OLDLOCATION>" + bigSource +
             "</OLDLOCATION><NEWLOCATION>%app%big.bin</NEWLOCATION><OVERWRITE>true</OVERWRITE>"
             "</ACTION>";
    }
    const std::string before = Tree();
    m_events = events;
    WriteSettings(Release("rint" + std::to_string(&c - cases), more));
    const pid_t updater = StartUpdater({}, c.fileSizeLimit);
    if (c.signal != 0) {
      ASSERT_TRUE(WaitForText(m_updater + "/Updater log for Demo.txt",
                              "handle eventaction CLOSEAPPLICATION"));
      ::kill(updater, c.signal);
      if (c.signal == SIGTERM) {
        ASSERT_TRUE(WaitForText(m_updater + "/Updater log for Demo.txt", "signal 15"));
      }
      // Now the close can end.
      ::kill(application->Pid(), SIGKILL);
    }
    EXPECT_EQ(c.exitCode, WaitForExit(updater)) << Log();
    if (c.signal == 0) {
      bool partial = false;
      // A copy onto the link writes beside the file the link leads to.
      const char* written = c.ontoLink ? "big.bin.1" : "big.bin";
      for (const auto& entry : std::filesystem::directory_iterator(m_folder / "app"))
        partial = partial || platform::IsTemporaryName(entry.path().filename().string(), written);
      ASSERT_TRUE(partial) << "the copy was under way";
    }

    const SProgramResult next =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    const std::string log = Log();
    EXPECT_EQ(c.installed ? 2 : 1, next.exitCode) << next.errors << log;
    if (!c.rollback) {
      // Nothing is rolled back, but the copy's temporary file goes all the same.
      for (const auto& entry : std::filesystem::directory_iterator(m_folder / "app"))
        EXPECT_FALSE(platform::IsTemporaryName(entry.path().filename().string(), "big.bin"))
            << entry.path();
      EXPECT_NE(std::string::npos, log.find("left by the cut-off run")) << log;
    } else if (c.installed) {
      EXPECT_EQ(newPayload, ReadFileText(m_folder / "app/payload.bin"));
      EXPECT_FALSE(std::filesystem::exists(m_folder / "app/lib/a.so"));
      ExpectFinalised();
    } else {
      EXPECT_EQ(before, Tree()) << "the copy's temporary file is gone with the rest";
      ExpectNothingFinalised();
      EXPECT_NE(std::string::npos, log.find("The interrupted install was rolled back")) << log;
    }
    if (c.signal == SIGKILL) {
      EXPECT_NE(std::string::npos, log.find("The interrupted install was finished")) << log;
    }
  }
}

// A signal during the install ends the run as a cancel does: with rollback
// every change is undone (5); without it the changes stay, so the run failed
// (3), and the log names what the install changed.
TEST_F(Reliability, ASignalDuringTheInstallEndsAsItsRollbackSettingAllows) {
  const std::string marker = m_folder / "install-reached";
  const std::string hold = Script(m_folder, "bin/hold", "touch \"" + marker + "\"; sleep 60");
  const struct {
    const char* what;
    int signal;
    bool rollback;
    int exitCode;
  } cases[] = {
      {"SIGTERM, rollback disabled", SIGTERM, false, RUN_RESULT_FAILED},
      {"SIGINT, rollback disabled", SIGINT, false, RUN_RESULT_FAILED},
      {"SIGHUP, rollback disabled", SIGHUP, false, RUN_RESULT_FAILED},
      {"SIGTERM, rollback enabled", SIGTERM, true, RUN_RESULT_CANCELLED},
  };
  // The README's rows for these codes name the case.
  const auto readme = ReadmeExitCodes();
  const std::string update = "update (full, silent, verysilent, hidden)";
  EXPECT_NE(readme.at({update, "3"})
                .find("SIGTERM, SIGINT or SIGHUP ended the install with "
                      "rollback disabled (the log names each file"),
            std::string::npos);
  EXPECT_NE(readme.at({update, "5"})
                .find("SIGTERM, SIGINT or SIGHUP before the install was done, whatever box or "
                      "dialog the run shows then (an error's box too: the boxes close with the "
                      "run; a change already made is undone)"),
            std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::filesystem::remove(marker);
    m_rollback = c.rollback;
    const std::string before = Tree();
    WriteSettings(
        Release("sig" + std::to_string(c.signal) + (c.rollback ? "r" : ""),
                "<ACTION type=\"run\"><LOCATION>" + hold + "</LOCATION><WAIT>true</WAIT></ACTION>"),
        "RUNTIMEOUT=120\r\n");
    const pid_t updater = StartUpdater();
    ASSERT_TRUE(WaitForFile(marker, 30s));
    ::kill(updater, c.signal);
    EXPECT_EQ(c.exitCode, WaitForExit(updater));
    const std::string log = Log();
    if (c.rollback) {
      EXPECT_EQ(before, Tree());
    } else {
      EXPECT_EQ(std::string(300000, 'n'), ReadFileText(m_folder / "app/payload.bin"));
      EXPECT_FALSE(std::filesystem::exists(m_folder / "app/lib/a.so"));
      for (const std::string changed : {m_folder / "app/payload.bin", m_folder / "app/lib/a.so"})
        EXPECT_NE(std::string::npos, log.find("INSTALL: changed " + changed)) << log;
      EXPECT_NE(std::string::npos,
                log.find("ROLLBACK: disabled, so what the install changed (the \"INSTALL: "
                         "changed\" lines above) stays as it is"))
          << log;
    }
    ExpectNothingFinalised();
  }
  m_rollback = true;
}

// A payload sent without end and without a signed size, cut by a signal:
// nothing of it can be resumed (no remote time), so nothing of it stays.
TEST_F(Reliability, ASignalDuringAnEndlessDownloadLeavesNoPartialFile) {
  Reset();
  const std::string before = Tree();
  WriteSettings(Release("endless", "", CTestServers::Get().FaultUrl() + "/endless"));
  const std::string downloads = m_updater + "/updater_temp_Demo/1.0/downloads";
  // The biggest file below the downloads folder, in bytes. A name that is
  // listed but gone by the time its size is read (the resume file's
  // temporary, renamed into place meanwhile) counts for nothing.
  const auto staged = [&] {
    off_t biggest = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(downloads, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
        biggest = std::max(biggest, st.st_size);
    }
    return biggest;
  };
  const pid_t updater = StartUpdater();
  ASSERT_TRUE(WaitUntil([&] { return staged() >= (1 << 20); })) << staged() << "\n" << Log();
  ::kill(updater, SIGTERM);
  EXPECT_EQ(RUN_RESULT_CANCELLED, WaitForExit(updater));
  EXPECT_EQ(0, staged()) << "no partial file stays";
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("is deleted: no resume takes it up")) << log;
  EXPECT_EQ(before, Tree());
  ExpectNothingFinalised();
}

TEST_F(Reliability, ASecondStartDuringASelfUpdateLeavesItsHandoverAlone) {
  Reset();
  // The install waits at a run action until the test lets it go on.
  const std::string marker = m_folder / "install-reached";
  const std::string go = m_folder / "go";
  const std::string hold =
      Script(m_folder, "bin/hold",
             "touch \"" + marker + "\"; while [ ! -e \"" + go + "\" ]; do sleep 0.05; done");
  const std::string selfUpdate = OfferSelfUpdate("held");
  WriteSettings(Release("held", "<ACTION type=\"run\"><LOCATION>" + hold +
                                    "</LOCATION><WAIT>true</WAIT></ACTION>"),
                selfUpdate + "RUNTIMEOUT=60\r\n");
  const pid_t first = StartUpdater({}, RLIM_INFINITY, m_updater + "/updater");
  ASSERT_TRUE(WaitForFile(marker, 30s));
  ASSERT_TRUE(std::filesystem::exists(m_updater + "/handover"));

  // A scheduled check meanwhile: it has no answer and leaves the run alone.
  const SProgramResult check =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
  EXPECT_EQ(255, check.exitCode);
  EXPECT_NE(std::string::npos, check.errors.find("another run")) << check.errors;
  EXPECT_TRUE(std::filesystem::exists(m_updater + "/handover"));

  m_folder.Write("go", "");
  EXPECT_EQ(0, WaitForExit(first));
  EXPECT_TRUE(WaitForNewUpdater()) << Log();
}

TEST_F(Reliability, TwoRunsOfOneInstallationExcludeEachOtherWhateverTheirHomeOrAccount) {
  Reset();
  const std::string before = Tree();
  // The first run waits at a run action until the test lets it go on; a
  // second run that got that far goes straight on.
  const std::string marker = m_folder / "install-reached";
  const std::string go = m_folder / "go";
  const std::string hold = Script(m_folder, "bin/hold",
                                  "[ -e \"" + marker + "\" ] && exit 0; touch \"" + marker +
                                      "\"; while [ ! -e \"" + go + "\" ]; do sleep 0.05; done");
  WriteSettings(Release("twohomes", "<ACTION type=\"run\"><LOCATION>" + hold +
                                        "</LOCATION><WAIT>true</WAIT></ACTION>"),
                "RUNTIMEOUT=60\r\n");
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (nobody) {
    // The other account may read the installation (its settings are its own).
    std::filesystem::permissions(
        m_folder.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    std::filesystem::create_directories(m_folder / "home-nobody/config");
    GiveTreeTo(m_folder / "home-nobody", *nobody);
  }
  const pid_t first = StartUpdater();
  ASSERT_TRUE(WaitForFile(marker, 30s));
  // A run that is let in writes a log of its own over this one.
  const std::string firstLog = Log();

  struct Case {
    const char* who;
    std::string home;
    const SOrdinaryUser* user;
    std::vector<std::string> arguments;
    int exitCode;
    std::string errors;  // all of stderr
  };
  const std::string active = "Updater: another run for Demo is active (pid " +
                             std::to_string(first) + "): nothing was done\n";
  const Case cases[] = {
      {"the same account with another home: a check",
       m_folder / "home2",
       nullptr,
       {"-checkforupdates"},
       255,
       active},
      {"the same account with another home: an update run",
       m_folder / "home2",
       nullptr,
       {},
       0,
       active},
      // It may not write the lock, so it cannot change the installation: it
      // holds no lock and ends at once.
      {"another account with its own home: a check",
       m_folder / "home-nobody",
       nobody ? &*nobody : nullptr,
       {"-checkforupdates"},
       255,
       "Updater: cannot take the lock " + m_updater +
           "/updater_Demo.lock: Permission denied: nothing was run\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    if (c.home.ends_with("nobody") && !nobody) continue;  // skipped, see the end
    m_env.Set("HOME", c.home);
    m_env.Set("XDG_CONFIG_HOME", c.home + "/config");
    const SProgramResult second =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, c.arguments, {}, c.user);
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    EXPECT_EQ(c.exitCode, second.exitCode) << second.errors;
    EXPECT_EQ(c.errors, second.errors);
    EXPECT_TRUE(Log().starts_with(firstLog)) << "it did not run: " << Log();
  }

  m_folder.Write("go", "");
  EXPECT_EQ(0, WaitForExit(first)) << Log();
  ExpectFinalised();
  // The backups of 1.0 hold 1.0: the restore gives back the tree byte for byte.
  EXPECT_EQ(WM_TASK_DONE, RestoreInProcess());
  EXPECT_EQ(before, Tree());
  if (!nobody) GTEST_SKIP() << "the row of another account: " << why;
}

// Whether the process waits for the lock at path: a waiter keeps it open
// read-only between its tries (a try, as the start-up's look at the lock,
// opens it for writing). What the system tells of each descriptor at once
// (its flags and inode) is read, since a descriptor's number may be another
// file's a moment later.
bool WaitsFor(pid_t pid, const std::string& path) {
  struct stat wanted {};
  if (::stat(path.c_str(), &wanted) != 0) return false;
  const std::string process = "/proc/" + std::to_string(pid);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(process + "/fdinfo", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream info(it->path());
    unsigned long flags = 0;
    unsigned long long inode = 0;
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("flags:", 0) == 0) flags = std::stoul(line.substr(6), nullptr, 8);
      if (line.rfind("ino:", 0) == 0) inode = std::stoull(line.substr(4));
    }
    if (inode == wanted.st_ino && (flags & O_ACCMODE) == O_RDONLY) return true;
  }
  return false;
}

// Every lock file a run takes, as an earlier release left it (0644, so
// other accounts could open it), held: by another account alone (also one
// that then became root through a setuid program) it keeps no run out, the
// run replaces it and installs; by a live run of this account (an earlier
// release's) the new run does not run beside it.
TEST_F(Reliability, EveryLockARunTakesKeepsOutOnlyARunOfThisAccount) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  std::filesystem::permissions(
      m_folder.Path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  using EAs = LockHolder::EAs;
  const struct {
    const char* lock;
    EAs as;
    // The earlier release made it 0600 when it took it, after the other
    // account had opened it: it looks like root's own.
    bool madeOwn;
  } rows[] = {
      {"updater_Demo.lock", EAs::OtherAccount, false},
      {"updater_Demo.lock", EAs::OtherAccountBecomeRoot, true},
      {"updatersettings.ini.lock", EAs::OtherAccount, false},
      {"updatersettings.ini.lock", EAs::OtherAccountBecomeRoot, true},
      {"updater_Demo.lock", EAs::ThisAccount, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.lock) + (row.as == EAs::ThisAccount ? ", a run of this account"
                                          : row.as == EAs::OtherAccount
                                              ? ", another account"
                                              : ", another account become root by setuid"));
    Reset();
    WriteSettings(Release("rlocks"));
    const std::string lock = m_updater + "/" + row.lock;
    m_folder.Write("updater/" + std::string(row.lock), "1\n");
    ASSERT_EQ(0, ::chmod(lock.c_str(), 0644));
    std::string skipped;
    const LockHolder holder(lock, row.as, nobody ? &*nobody : nullptr, &skipped);
    if (!holder.Holds()) {
      why = skipped;
      continue;
    }
    if (row.madeOwn) ASSERT_EQ(0, ::chmod(lock.c_str(), 0600));
    struct stat old {};
    ASSERT_EQ(0, ::stat(lock.c_str(), &old));
    if (row.as == EAs::ThisAccount) {
      // As the earlier release's run did.
      m_folder.Write("updater/" + std::string(row.lock), std::to_string(holder.Pid()) + "\n");
      const std::string active = "Updater: another run for Demo is active (pid " +
                                 std::to_string(holder.Pid()) + "): nothing was done\n";
      const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
      EXPECT_EQ(0, run.exitCode) << run.errors;
      EXPECT_EQ(active, run.errors);
      const SProgramResult check =
          RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
      EXPECT_EQ(255, check.exitCode) << check.errors;
      EXPECT_EQ(active, check.errors);
      ExpectNothingFinalised();
      EXPECT_FALSE(std::filesystem::exists(m_updater + "/Updater log for Demo.txt"));
      continue;
    }
    const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
    EXPECT_EQ(0, run.exitCode) << run.errors << Log();
    EXPECT_EQ("", run.errors);
    ExpectFinalised();
    struct stat now {};
    ASSERT_EQ(0, ::lstat(lock.c_str(), &now));
    EXPECT_NE(old.st_ino, now.st_ino) << "a lock of the run's own stands in its place";
    EXPECT_EQ(0600u, now.st_mode & 07777);
  }
  if (!why.empty()) GTEST_SKIP() << "some rows: " << why;
}

// The lock files each earlier release's runs left (an update, a restore, a
// save of its proxy tool), under each umask, made by the calls that release
// made them with: the settings' lock as the umask left 0666 (every run and
// tool of those releases wrote the settings through that one lock), the
// instance lock 0644 (f341627, as the umask left it), 0600 made so once it
// was taken (df1f74b), or 0600 whatever the umask (7799b85). The next update
// installs and writes its version, each lock replaced by one of its own
// (a 0600 one stays), and a restore after that release's tools saved the
// settings again writes the version back.
TEST_F(Reliability, TheLocksEachEarlierReleaseLeftUnderEachUmaskAreTakenUp) {
  const struct {
    const char* release;
    mode_t instanceMode;   // as its open asked for
    bool instanceMadeOwn;  // made 0600 once taken
  } releases[] = {
      {"f341627", 0644, false},
      {"df1f74b", 0600, true},
      {"7799b85", 0600, false},
  };
  const mode_t umasks[] = {000, 002, 022, 077};
  const std::string instanceLock = m_updater + "/updater_Demo.lock";
  const std::string settingsLock = m_updater + "/updatersettings.ini.lock";
  // The lock at path as the release's call made it under the umask.
  const auto leave = [](const std::string& path, mode_t umask, mode_t mode, bool madeOwn,
                        const std::string& holder) {
    std::filesystem::remove(path);
    const mode_t before = ::umask(umask);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    ::umask(before);
    if (fd < 0) return false;
    if (madeOwn) ::fchmod(fd, 0600);
    const bool written =
        ::write(fd, holder.data(), holder.size()) == static_cast<ssize_t>(holder.size());
    ::close(fd);
    return written;
  };
  struct stat st {};
  const auto modeOf = [&st](const std::string& path) {
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const auto inodeOf = [&st](const std::string& path) {
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  for (const auto& release : releases) {
    for (const mode_t umask : umasks) {
      char name[32];
      std::snprintf(name, sizeof name, "%s, umask %03o", release.release,
                    static_cast<unsigned>(umask));
      SCOPED_TRACE(name);
      Reset();
      WriteSettings(Release("rumask"));
      ASSERT_TRUE(leave(instanceLock, umask, release.instanceMode, release.instanceMadeOwn, "1\n"));
      ASSERT_TRUE(leave(settingsLock, umask, 0666, false, ""));
      const mode_t settingsMode = modeOf(settingsLock);
      const ino_t instanceBefore = inodeOf(instanceLock);
      const ino_t settingsBefore = inodeOf(settingsLock);
      const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
      EXPECT_EQ(0, run.exitCode) << run.errors << Log();
      EXPECT_EQ("", run.errors);
      ExpectFinalised();
      EXPECT_EQ(0600u, modeOf(instanceLock));
      EXPECT_EQ(0600u, modeOf(settingsLock));
      EXPECT_EQ(release.instanceMode == 0600 || umask == 077,
                inodeOf(instanceLock) == instanceBefore);
      EXPECT_EQ(settingsMode == 0600, inodeOf(settingsLock) == settingsBefore);

      // That release's proxy tool saved the settings once more.
      ASSERT_TRUE(leave(settingsLock, umask, 0666, false, ""));
      EXPECT_EQ(WM_TASK_DONE, RestoreInProcess());
      platform::CIniFile ini;
      ini.Load(m_updater + "/updatersettings.ini");
      EXPECT_EQ("1.0", ini.Find("APPLICATION", "VERSION").value_or("")) << Log();
      EXPECT_EQ(0600u, modeOf(settingsLock));
    }
  }
}

// The runs a lock the finish needs stops before they change anything, with
// the code each ends with.
const struct {
  const char* what;
  std::vector<std::string> arguments;
  int exitCode;
} kRunsThatEndBeforeAnyChange[] = {
    {"an update", {}, RUN_RESULT_FAILED},
    {"a check", {"-checkforupdates"}, 255},
    {"the restore tool", {"-restore"}, 0},
};

// A lock that the run's end would be refused (the settings' lock of another
// account) stops every run before it changes anything: it says why and the
// way out, nothing is installed, and nothing is taken up.
TEST_F(Reliability, ALockTheFinishWouldBeRefusedStopsTheRunBeforeItChangesAnything) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << "a lock of another account: " << why;
  const std::string lock = m_updater + "/updatersettings.ini.lock";
  for (const auto& row : kRunsThatEndBeforeAnyChange) {
    SCOPED_TRACE(row.what);
    Reset();
    const std::string before = Tree();
    WriteSettings(Release("rrefused"));
    m_folder.Write("updater/updatersettings.ini.lock", "");
    ASSERT_EQ(0, ::chown(lock.c_str(), nobody->uid, nobody->gid));
    ASSERT_EQ(0, ::chmod(lock.c_str(), 0600));
    const SProgramResult run =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, row.arguments);
    EXPECT_EQ(row.exitCode, run.exitCode) << run.errors << Log();
    EXPECT_EQ("Updater: Lock refused, nothing was done: " + lock +
                  " is owned by another user (uid " + std::to_string(nobody->uid) +
                  "); the way out: " + WayOutOwner() +
                  ", no write for group or others: chown root " + Word(lock) + "\n",
              run.errors);
    EXPECT_EQ(before, Tree());
    ExpectNothingFinalised();
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0"));
    // The way out, as it says, and the next run installs.
    ASSERT_EQ(0, std::system(("chown root " + Word(lock)).c_str()));
    if (row.arguments.empty()) {
      const SProgramResult next = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
      EXPECT_EQ(0, next.exitCode) << next.errors << Log();
      ExpectFinalised();
    }
    std::filesystem::remove(lock);
  }
}

// An earlier release left the locks readable by others; another account
// opened one and holds it, and the account has a process of its own that
// it may not look into (an agent): the hold never stops the account's run,
// which replaces the lock and installs. A hidden process of the account
// whose id the lock holds (as the run that took it wrote it) may be a run
// of the account: then every run ends before it changes anything, never
// with 0 for an update, and says which process to end; ended as it says,
// by the account, the next run installs.
TEST_F(Reliability, AnotherAccountsHoldOnALockNeverStopsTheRunOfTheAccountThatOwnsIt) {
  std::string why;
  const std::optional<SOrdinaryUser> account = FindOrdinaryAccount(&why);
  if (!account) GTEST_SKIP() << "the run of an ordinary account: " << why;
  const SOrdinaryUser* as = SwitchToAccount(account);
  std::string noOther;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&noOther);
  const std::string instanceLock = m_updater + "/updater_Demo.lock";
  const std::string settingsLock = m_updater + "/updatersettings.ini.lock";
  struct Row {
    const char* what;
    std::string lock;
    mode_t mode;      // as the earlier release left it
    bool hidden;      // held by a hidden process of the account whose id it holds
    std::string end;  // how a run that cannot go on ends its line
  };
  const Row rows[] = {
      {"the instance lock, held by another account", instanceLock, 0644, false},
      {"the settings' lock, held by another account", settingsLock, 0666, false},
      {"the settings' lock, readable by others, held by another account", settingsLock, 0644,
       false},
      {"the instance lock, held by a hidden process of the account", instanceLock, 0644, true,
       ": nothing was done\n"},
      {"the settings' lock, held by a hidden process of the account", settingsLock, 0644, true,
       ": nothing was run\n"},
  };
  std::set<std::string> skips;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.hidden && !nobody) {
      skips.insert("another account holds the lock: " + noOther);
      continue;
    }
    for (const auto& run : kRunsThatEndBeforeAnyChange) {
      if (!row.hidden && run.exitCode != RUN_RESULT_FAILED) continue;  // the update alone
      SCOPED_TRACE(run.what);
      Reset();
      WriteSettings(Release("rforeign"));
      const std::string lock = "updater/" + std::filesystem::path(row.lock).filename().string();
      m_folder.Write(lock, "");
      ASSERT_EQ(0, ::chmod(row.lock.c_str(), row.mode));
      // Another account may reach the locks.
      ::chmod(m_folder.Path().c_str(), 0755);
      ::chmod(m_updater.c_str(), 0755);
      if (as) GiveTreeTo(m_folder.Path(), *as);
      const std::string before = Tree();
      std::string skipped;
      const HiddenProcess agent(as, "ssh-agent", "", &skipped);
      std::optional<LockHolder> other;
      std::optional<HiddenProcess> keeper;
      if (agent.Started() && !row.hidden) {
        other.emplace(row.lock, LockHolder::EAs::OtherAccount, &*nobody, &skipped);
      } else if (agent.Started()) {
        keeper.emplace(as, "keeper", row.lock, &skipped);
        // As the run that took it wrote it.
        if (keeper->Started()) m_folder.Write(lock, std::to_string(keeper->Pid()) + "\n");
      }
      if (!agent.Started() || (other && !other->Holds()) || (keeper && !keeper->Started())) {
        skips.insert(skipped);
        GiveTreeTo(m_folder.Path(), SOrdinaryUser{});
        continue;
      }
      const SProgramResult result =
          RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, run.arguments, {}, as);
      if (!row.hidden) {
        EXPECT_EQ(0, result.exitCode) << result.errors << Log();
        EXPECT_EQ("", result.errors);
        ExpectFinalised();
        struct stat st {};
        EXPECT_EQ(0, ::lstat(row.lock.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777) << "replaced by one of the account's own";
        EXPECT_EQ(account->uid, st.st_uid);
      } else {
        const std::string id = std::to_string(keeper->Pid());
        EXPECT_EQ(run.exitCode, result.exitCode) << result.errors << Log();
        EXPECT_EQ("Updater: the lock " + row.lock +
                      " is held, and who holds it cannot be told: process " + id +
                      " (keeper) of this account, whose id the lock holds, may hold it, but its "
                      "descriptors cannot be read (Permission denied); the way out: end it "
                      "(kill " +
                      id + ") or wait until it ends, and run again" + row.end,
                  result.errors);
        EXPECT_EQ(before, Tree());
        ExpectNothingFinalised();
        EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0"));
        // The way out, as it says, run by the account; the next run installs.
        const std::string command = "kill " + id;
        EXPECT_EQ(0, RunAsUser(*account, [&] {
                    ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
                    return 127;
                  }));
        keeper->End();
        if (run.exitCode == RUN_RESULT_FAILED) {
          const SProgramResult next =
              RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, {}, as);
          EXPECT_EQ(0, next.exitCode) << next.errors << Log();
          ExpectFinalised();
        }
      }
      other.reset();
      keeper.reset();
      GiveTreeTo(m_folder.Path(), SOrdinaryUser{});
      std::filesystem::remove(instanceLock);
      std::filesystem::remove(settingsLock);
    }
  }
  if (!skips.empty()) {
    std::string all;
    for (const std::string& skip : skips) all += (all.empty() ? "" : "; ") + skip;
    GTEST_SKIP() << "some rows could not be set up: " << all;
  }
}

// The settings' lock held by a process of this account: the run that
// installed waits a bounded time at its finish, then ends 3 naming the lock,
// its holder and the way out; the version stays whole (the old one), its
// journal says the install completed. Every later start waits as long and
// says so (a signal during that wait ends it at once, as one during the
// finish's wait does), the restore tool ends too, and once the holder is
// gone the next start finishes the install.
TEST_F(Reliability, AHeldSettingsLockEndsEveryRunInAWayOutAndTheVersionStaysWhole) {
  Reset();
  const std::string before = Tree();
  WriteSettings(Release("rlockheld"));
  const std::string settings = m_updater + "/updatersettings.ini";
  const std::string lock = settings + ".lock";
  const std::string journal =
      m_updater + "/updater_temp_Demo/1.0/rollback/" + CBackupJournal::kFileName;
  m_folder.Write("updater/updatersettings.ini.lock", "");
  ASSERT_EQ(0, ::chmod(lock.c_str(), 0600));
  std::string why;
  std::optional<LockHolder> holder(std::in_place, lock, LockHolder::EAs::ThisAccount, nullptr,
                                   &why);
  ASSERT_TRUE(holder->Holds()) << why;
  const std::string pid = std::to_string(holder->Pid());

  const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  EXPECT_EQ(RUN_RESULT_FAILED, run.exitCode) << run.errors << Log();
  EXPECT_NE(std::string::npos,
            Log().find("ERROR: cannot write the new version (2.0) to " + settings + ": the lock " +
                       lock + " is held by process " + pid + " ("))
      << Log();
  EXPECT_NE(std::string::npos, Log().find("; the way out: end it (kill " + pid + ")")) << Log();
  const auto version = [&] {
    platform::CIniFile ini;
    ini.Load(settings);
    return ini.Find("APPLICATION", "VERSION").value_or("");
  };
  EXPECT_EQ("1.0", version());
  const auto contents = CBackupJournal::Load(journal);
  ASSERT_TRUE(contents && contents->completion) << "the journal says: completed, not finished";

  // A later start's recovery waits as long, and its check has no answer:
  // it says the lock and its holder.
  const SProgramResult check =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
  EXPECT_EQ(255, check.exitCode) << check.errors;
  EXPECT_NE(std::string::npos, check.errors.find("could not be taken up")) << check.errors;
  EXPECT_NE(std::string::npos,
            check.errors.find("the install of version 2.0 that a run left unfinished could not "
                              "be finished: cannot write the new version (2.0) to " +
                              settings + ": the lock " + lock + " is held by process " + pid +
                              " ("))
      << check.errors;
  EXPECT_NE(std::string::npos, check.errors.find("; the way out: end it (kill " + pid + ")"))
      << check.errors;
  EXPECT_NE(std::string::npos, Log().find("the lock " + lock + " is held by process " + pid))
      << Log();

  // A signal while a start waits for the lock ends the run at once.
  const std::string errors = m_folder / "errors.txt";
  const pid_t waiting = StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, errors);
  EXPECT_TRUE(WaitUntil([&] { return WaitsFor(waiting, lock); })) << "it waits for the lock";
  ::kill(waiting, SIGTERM);
  const SProgramResult ended = WaitForBuiltProgram(waiting, errors);
  EXPECT_EQ(RUN_RESULT_CANCELLED, ended.exitCode) << ended.errors << Log();
  EXPECT_NE(std::string::npos, Log().find("a signal ended the wait for the lock " + lock)) << Log();
  EXPECT_EQ("1.0", version());

  // Once the holder is gone, the next start finishes the install.
  holder.reset();
  const SProgramResult next =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
  EXPECT_EQ(2, next.exitCode) << next.errors << Log();
  ExpectFinalised();

  // The restore tool ends too while the lock is held; the next start
  // completes the restore it began.
  holder.emplace(lock, LockHolder::EAs::ThisAccount, nullptr, &why);
  ASSERT_TRUE(holder->Holds()) << why;
  EXPECT_EQ(WM_TASK_DONE, RestoreInProcess()) << "the files are put back";
  EXPECT_EQ("2.0", version()) << "the version is not written";
  EXPECT_TRUE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restorejournal.txt"));
  holder.reset();
  const SProgramResult restored =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
  EXPECT_EQ(1, restored.exitCode) << restored.errors << Log();
  EXPECT_EQ(before, Tree());
  EXPECT_EQ("1.0", version());

  // A signal while an install's finish waits for the lock ends the run at
  // once: 3, the version not written, the journal kept for the next start.
  holder.emplace(lock, LockHolder::EAs::ThisAccount, nullptr, &why);
  ASSERT_TRUE(holder->Holds()) << why;
  const pid_t finishing = StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, errors);
  EXPECT_TRUE(WaitUntil([&] { return WaitsFor(finishing, lock); })) << "its finish waits";
  ::kill(finishing, SIGTERM);
  const SProgramResult cut = WaitForBuiltProgram(finishing, errors);
  EXPECT_EQ(RUN_RESULT_FAILED, cut.exitCode) << cut.errors << Log();
  EXPECT_NE(std::string::npos,
            Log().find("ERROR: cannot write the new version (2.0) to " + settings +
                       ": a signal ended the wait for the lock " + lock))
      << Log();
  EXPECT_EQ("1.0", version());
  const auto kept = CBackupJournal::Load(journal);
  EXPECT_TRUE(kept && kept->completion) << "the journal says: completed, not finished";
  holder.reset();
  const SProgramResult finished =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
  EXPECT_EQ(2, finished.exitCode) << finished.errors << Log();
  EXPECT_EQ("2.0", version());

  // With rollback off (no backups), what the finish owes is kept all the
  // same: no check takes the old version for the installed one, every start
  // says the lock and its holder, and once the holder is gone the next
  // start writes the version.
  m_rollback = false;
  Reset();
  WriteSettings(Release("rlockheld"));
  holder.emplace(lock, LockHolder::EAs::ThisAccount, nullptr, &why);
  ASSERT_TRUE(holder->Holds()) << why;
  const std::string holderId = std::to_string(holder->Pid());
  const SProgramResult unfinished = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  EXPECT_EQ(RUN_RESULT_FAILED, unfinished.exitCode) << unfinished.errors << Log();
  EXPECT_EQ("1.0", version());
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restoreinfo.xml"));
  for (int start = 0; start < 2; ++start) {
    const SProgramResult owed =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    EXPECT_EQ(255, owed.exitCode) << owed.errors << Log();
    EXPECT_NE(std::string::npos,
              owed.errors.find("the install of version 2.0 that a run left unfinished could not "
                               "be finished: cannot write the new version (2.0) to " +
                               settings + ": the lock " + lock + " is held by process " +
                               holderId + " ("))
        << owed.errors;
  }
  holder.reset();
  const SProgramResult owedDone =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
  EXPECT_EQ(2, owedDone.exitCode) << owedDone.errors << Log();
  EXPECT_EQ("2.0", version());
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restoreinfo.xml"))
      << "rollback off keeps no restore information";
}

TEST_F(Reliability, AFinishThatCannotWriteEndsThreeKeepsItsJournalAndTheNextStartFinishesIt) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  const std::string temp = m_updater + "/updater_temp_Demo/1.0";
  const std::string savedPayload = temp + "/rollback" + (m_folder / "app/payload.bin");
  const std::string journal = temp + "/rollback/" + CBackupJournal::kFileName;
  struct Case {
    const char* what;
    bool asNobody;      // the blocked folder stops only an ordinary user
    std::string block;  // run after the install, before the finish
    std::string unblock;
    std::vector<std::string> errors;  // in the run's log
  };
  const Case cases[] = {
      {"the updater folder read-only",
       true,
       "chmod 0555 \"" + m_updater + "\"",
       "chmod 0755 \"" + m_updater + "\"",
       {"ERROR: cannot write the new version (2.0) to " + m_updater +
            "/updatersettings.ini: Permission denied",
        "ERROR: cannot write the installed sections to " + m_updater +
            "/sections.xml: Permission denied"}},
      {"the temp folder read-only",
       true,
       "chmod 0555 \"" + temp + "\"",
       "chmod 0755 \"" + temp + "\"",
       {"ERROR: cannot write the restore information to " + temp +
        "/restoreinfo.xml: Permission denied"}},
      {"a folder where the sections file goes",
       false,
       "mkdir -p \"" + m_updater + "/sections.xml/in-the-way\"",
       "rm -r \"" + m_updater + "/sections.xml\"",
       {"ERROR: cannot write the installed sections to " + m_updater + "/sections.xml: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asNobody && !nobody) continue;  // skipped, see the end
    Reset();
    const std::string before = Tree();
    const std::string block = Script(m_folder, "bin/block", c.block);
    m_events = "<AFTERINSTALL><ACTION type=\"run\"><LOCATION>" + block +
               "</LOCATION><WAIT>true</WAIT></ACTION></AFTERINSTALL>";
    WriteSettings(Release("rfinish"));
    const SOrdinaryUser* user = c.asNobody ? &*nobody : nullptr;
    // The settings must be the running account's own.
    GiveTreeTo(m_folder.Path(), user ? *user : SOrdinaryUser{});
    const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, {}, user);
    std::string log = Log();
    EXPECT_EQ(RUN_RESULT_FAILED, run.exitCode) << run.errors << log;
    for (const std::string& error : c.errors) EXPECT_NE(std::string::npos, log.find(error)) << log;
    EXPECT_NE(std::string::npos, log.find("ERROR: the install is not finished")) << log;
    const auto contents = CBackupJournal::Load(journal);
    ASSERT_TRUE(contents && contents->completion) << "the journal says: completed, not finished";
    EXPECT_EQ("old payload", ReadFileText(savedPayload));

    if (c.asNobody && c.what == cases[0].what) {
      // Still blocked: the next run's retry fails again, and its install
      // does not back up over the backups of 1.0.
      const SProgramResult again =
          RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, {}, user);
      log = Log();
      // Its journal not taken up, the run installs nothing and fails.
      EXPECT_EQ(RUN_RESULT_FAILED, again.exitCode) << log;
      EXPECT_NE(std::string::npos,
                log.find("no install and no restore runs while the journal of a cut-off run "
                         "could not be taken up"))
          << log;
      EXPECT_EQ("old payload", ReadFileText(savedPayload)) << log;
    }

    ASSERT_EQ(0, std::system(c.unblock.c_str()));
    const SProgramResult next =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"}, {}, user);
    EXPECT_EQ(2, next.exitCode) << next.errors << Log();
    ExpectFinalised();
    EXPECT_NE(std::string::npos, Log().find("The interrupted install was finished")) << Log();
    m_events.clear();
    // The restore information and the backups it names are whole. (Here
    // the restore runs as root, which restores only into folders of its
    // own: the tree is given back first.)
    GiveTreeTo(m_folder.Path(), SOrdinaryUser{});
    EXPECT_EQ(WM_TASK_DONE, RestoreInProcess());
    EXPECT_EQ(before, Tree());
  }
  if (!nobody) GTEST_SKIP() << "the rows of an ordinary user: " << why;
}

TEST_F(Reliability, ARestoreCutOffIsCompletedByTheNextStart) {
  // 2.0 replaces a large file as well: a restore cut off in its copy
  // leaves half of it under a temporary name.
  const std::string bigSource = m_folder / "big-source.bin";
  m_folder.Write("big-source.bin", std::string(32 << 20, 'b'));
  const std::string bigCopy = "<ACTION type=\"copy\"><OLDLOCATION>" + bigSource +
                              "</OLDLOCATION><NEWLOCATION>%app%big.bin</NEWLOCATION><OVERWRITE>"
                              "true</OVERWRITE></ACTION>";
  struct Case {
    const char* what;
    int killAtProgress;    // the restore kills itself at this progress report (0: not)
    bool killAtDone;       // ... or when every action was replayed, before the version is written
    rlim_t fileSizeLimit;  // ... or this limit ends it in the large copy
  };
  const Case cases[] = {
      {"killed as its first action has been replayed", 2, false, RLIM_INFINITY},
      {"cut off in the middle of the large copy", 0, false, 8 << 20},
      {"killed after the replay, before the version is written", 0, true, RLIM_INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    m_folder.Write("app/big.bin", std::string(32 << 20, 'o'));
    m_folder.Write("app/readme.txt", "1.0 readme");
    const std::string before = Tree();
    WriteSettings(Release("rcut", bigCopy));
    ASSERT_EQ(0, RunUpdate());
    const std::string after = Tree();
    ASSERT_NE(before, after);

    // The restore tool's engine in a child of its own, cut off as the row says.
    const pid_t restore = ::fork();
    if (restore == 0) {
      const rlimit size{c.fileSizeLimit, c.fileSizeLimit};
      const rlimit core{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &size);
      ::setrlimit(RLIMIT_CORE, &core);
      CSettings::GetInstance().Load(m_updater + "/updatersettings.ini");
      CRestoreTool tool;
      tool.FindPreviousVersion();
      TestInbox dialog;
      if (!tool.StartRestore(dialog.Ref())) ::_exit(10);
      int progress = 0;
      while (auto report = dialog.Next(60s)) {
        if (report->m_id == WM_TOTAL_PROGRESS && ++progress == c.killAtProgress) ::raise(SIGKILL);
        if (report->m_id == WM_TASK_DONE || report->m_id == WM_TASK_ERROR) {
          if (c.killAtDone) ::raise(SIGKILL);
          tool.OnRestoreDone(report->m_id == WM_TASK_DONE);
          ::_exit(0);
        }
      }
      ::_exit(11);
    }
    const int ended = WaitForExit(restore);
    ASSERT_EQ(c.fileSizeLimit == RLIM_INFINITY ? 128 + SIGKILL : 128 + SIGXFSZ, ended);
    platform::CIniFile ini;
    ini.Load(m_updater + "/updatersettings.ini");
    ASSERT_EQ("2.0", ini.Find("APPLICATION", "VERSION").value_or("")) << "the restore was cut off";
    if (c.fileSizeLimit != RLIM_INFINITY) ASSERT_NE(after, Tree()) << "half restored";

    // The next start, a scheduled check, completes the restore first: the
    // tree of 1.0 byte for byte, no temporary file, 1.0 in the settings.
    const SProgramResult next =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"});
    const std::string log = Log();
    EXPECT_EQ(1, next.exitCode) << "2.0 is newer again: " << next.errors << log;
    EXPECT_EQ(before, Tree()) << log;
    ini.Load(m_updater + "/updatersettings.ini");
    EXPECT_EQ("1.0", ini.Find("APPLICATION", "VERSION").value_or(""));
    EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restorejournal.txt"));
    EXPECT_NE(std::string::npos, log.find("The interrupted restore was completed: version 1.0"))
        << log;
    if (c.fileSizeLimit != RLIM_INFINITY) {
      EXPECT_NE(std::string::npos, log.find("removed " + m_folder / "app" + "/" +
                                            platform::TemporaryNamePrefix("big.bin")))
          << log;
    }
  }
}

TEST_F(Reliability, ARestoreWhoseJournalCannotBeWrittenChangesNothing) {
  Reset();
  WriteSettings(Release("rnojournal"));
  ASSERT_EQ(0, RunUpdate());
  const std::string after = Tree();
  // A folder in the way of the journal.
  m_folder.Write("updater/updater_temp_Demo/1.0/restorejournal.txt/in-the-way", "");
  EXPECT_EQ(WM_TASK_ERROR, RestoreInProcess());
  EXPECT_EQ(after, Tree());
  platform::CIniFile ini;
  ini.Load(m_updater + "/updatersettings.ini");
  EXPECT_EQ("2.0", ini.Find("APPLICATION", "VERSION").value_or(""));
}

// The descriptors that a program started by a run ACTION and by an ONCLOSE
// event holds: its own standard three and what it opens itself, never a
// socket, a file or a pipe of the updater's.
TEST_F(Reliability, ProgramsThatARunStartsInheritNoneOfItsDescriptors) {
  Reset();
  // ls lists its descriptors: 0 to 2 and the folder it reads; the shell's
  // standard input, output and error are what the program got.
  const std::string listing =
      "ls -l /proc/self/fd > \"$0.fds\"; a=$(readlink /proc/$$/fd/0); b=$(readlink "
      "/proc/$$/fd/1); c=$(readlink /proc/$$/fd/2); printf '%s\\n%s\\n%s\\n' \"$a\" \"$b\" \"$c\" "
      "> "
      "\"$0.std\"; touch \"$0.ran\"";
  const std::string action = Script(m_folder, "bin/action-fds", listing);
  const std::string letGo = Script(m_folder, "bin/action-let-go", listing);
  m_onClose = Script(m_folder, "bin/onclose-fds", listing);
  // The application a restart starts again.
  const std::string application = Script(m_folder, "app/reliadem", listing);
  m_general = "<CLOSEAPPLICATION>restart</CLOSEAPPLICATION>";
  WriteSettings(Release("rfds", "<ACTION type=\"run\"><LOCATION>" + action +
                                    "</LOCATION><WAIT>true</WAIT></ACTION><ACTION type=\"run\">"
                                    "<LOCATION>" +
                                    letGo + "</LOCATION></ACTION>"));
  m_general.clear();
  const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  EXPECT_EQ(RUN_RESULT_OK, run.exitCode) << run.errors << Log();
  // A program the run waits for shares its standard descriptors; one it
  // lets go has none of them (a pipe reading the run's output, or cron's
  // mail, would wait for it), only /dev/null.
  const std::string errors = m_updater + "/stderr.txt";
  const struct {
    std::string program;
    std::string standard;  // how the list of its 0, 1 and 2 ends
  } started[] = {
      {action, "\n" + errors + "\n"},
      {letGo, "/dev/null\n/dev/null\n/dev/null\n"},
      {m_onClose, "/dev/null\n/dev/null\n/dev/null\n"},
      {application, "/dev/null\n/dev/null\n/dev/null\n"},
  };
  for (const auto& [program, standard] : started) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(WaitForFile(program + ".ran")) << Log();
    const std::string listed = ReadFileText(program + ".std");
    EXPECT_TRUE(listed.ends_with(standard) && std::count(listed.begin(), listed.end(), '\n') == 3)
        << listed;
    const std::string fds = ReadFileText(program + ".fds");
    std::vector<std::string> inherited;
    std::istringstream lines(fds);
    for (std::string line; std::getline(lines, line);) {
      const size_t arrow = line.find(" -> ");
      if (arrow == std::string::npos) continue;
      const size_t number = line.rfind(' ', arrow - 1);
      const int fd = std::stoi(line.substr(number + 1, arrow - number - 1));
      const std::string target = line.substr(arrow + 4);
      // Its own listing of /proc/self/fd.
      if (fd > 2 && !(target.starts_with("/proc/") && target.ends_with("/fd")))
        inherited.push_back(line);
    }
    EXPECT_TRUE(inherited.empty()) << fds;
    EXPECT_NE(fds.find(" 0 -> "), std::string::npos) << fds;
  }
}

// Update 1.0 -> 2.0, then its backups removed by hand: the restore fails,
// names them, and leaves 2.0 installed as it is, its version too.
TEST_F(Reliability, ARestoreWhoseBackupsWereRemovedChangesNothingAndSaysWhich) {
  Reset();
  WriteSettings(Release("rnobackups"));
  ASSERT_EQ(0, RunUpdate());
  ExpectFinalised();
  const std::string after = Tree();
  std::filesystem::remove_all(m_updater + "/updater_temp_Demo/1.0/rollback");
  CLog::GetInstance().Open(m_updater + "/restore log.txt", false);
  EXPECT_EQ(WM_TASK_ERROR, RestoreInProcess());
  CLog::GetInstance().Close();
  const std::string log = ReadFileText(m_updater + "/restore log.txt");
  EXPECT_EQ(after, Tree());
  platform::CIniFile ini;
  ini.Load(m_updater + "/updatersettings.ini");
  EXPECT_EQ("2.0", ini.Find("APPLICATION", "VERSION").value_or(""));
  EXPECT_NE(std::string::npos,
            log.find("RESTORE: ERROR: the backup " + m_updater + "/updater_temp_Demo/1.0/rollback" +
                     (m_folder / "app/payload.bin") + " is missing"))
      << log;
  EXPECT_NE(std::string::npos, log.find("nothing restored")) << log;
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/restorejournal.txt"));
}

TEST_F(Reliability, ARollbackGivesBackLinksModesAndFoldersAndLeavesNothingOfTheRun) {
  const std::string sleeper = Script(m_folder, "bin/sleeper", "sleep 5");
  const std::string failing =
      "<ACTION type=\"run\"><LOCATION>" + sleeper + "</LOCATION><WAIT>true</WAIT></ACTION>";
  const auto copyOnto = [](const std::string& name, const std::string& target) {
    return "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" + name +
           "-payload.bin</OLDLOCATION><NEWLOCATION>%app%" + target +
           "</NEWLOCATION><OVERWRITE>true</OVERWRITE></ACTION>";
  };
  // An INI value written, then one that cannot be (below a file).
  const auto ini = [](const std::string& location) {
    return "<INI><ITEM><LOCATION>%app%" + location +
           "</LOCATION><GROUP>Main</GROUP><KEY>Version</KEY><VALUE>2.0</VALUE></ITEM>"
           "<ITEM><LOCATION>%app%payload.bin/demo.ini</LOCATION><GROUP>Main</GROUP><KEY>Version"
           "</KEY><VALUE>2.0</VALUE></ITEM></INI>";
  };
  const std::string outside = m_folder / "outside/ext.so";
  struct Case {
    const char* what;
    std::string name;         // of the release
    std::string copyTarget;   // the payload copied there, then a failing action
    std::string iniLocation;  // an INI value written there, then a failing one
    std::string logged;
  };
  const Case cases[] = {
      {"a copy onto a link to a library", "rlink", "lib/libx.so", "", "task ready: TASK_ROLLBACK"},
      {"a copy onto a link that leads outside the application", "rout", "lib/ext.so", "",
       "COPY: " + (m_folder / "app/lib/ext.so") + " leads through a link to " + outside +
           ", outside the application folder"},
      {"a copy into folders that do not exist yet", "rnew", "new/deep/file", "",
       "task ready: TASK_ROLLBACK"},
      {"a copy over a read-only file", "rro", "data/readonly", "", "task ready: TASK_ROLLBACK"},
      {"an INI value, then a failing one", "rini1", "", "data/demo.ini", "INI: cannot write"},
      {"an INI value in a new folder, then a failing one", "rini2", "", "conf/sub/new.ini",
       "INI: cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    m_folder.Write("app/lib/libx.so.1", "old library 1");
    std::filesystem::create_symlink("libx.so.1", m_folder / "app/lib/libx.so");
    m_folder.Write("outside/ext.so", "not the application's");
    std::filesystem::create_symlink(outside, m_folder / "app/lib/ext.so");
    ::chmod(m_folder.Write("app/data/readonly", "read only").c_str(), 0444);
    m_folder.Write("app/data/demo.ini", "[Main]\r\nVersion=1.0\r\n");
    const std::string before = Tree();
    WriteSettings(Release(c.name,
                          c.copyTarget.empty() ? "" : copyOnto(c.name, c.copyTarget) + failing, "",
                          c.iniLocation.empty() ? "" : ini(c.iniLocation)));
    EXPECT_EQ(4, RunUpdate());
    EXPECT_EQ(before, Tree());
    EXPECT_EQ("not the application's", ReadFileText(outside));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    ExpectNothingFinalised();
  }

  // An INI install that succeeds leaves its value and nothing beside it.
  Reset();
  WriteSettings(Release("rinigood", "", "",
                        "<INI><ITEM><LOCATION>%app%data/demo.ini</LOCATION><GROUP>Main</GROUP>"
                        "<KEY>Version</KEY><VALUE>2.0</VALUE></ITEM></INI>"));
  EXPECT_EQ(0, RunUpdate());
  EXPECT_EQ("[Main]\r\nVersion=2.0\r\n", ReadFileText(m_folder / "app/data/demo.ini"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "app/data/demo.ini.lock"));
}

TEST_F(Reliability, ARollbackAsAnOrdinaryUserPutsBackWhatChangedPastAReadOnlyFolder) {
  // The application holds pack/sub read-only; an archive replaces pack/a.txt,
  // then cannot write pack/sub/b.txt. Run as nobody, since root writes
  // into read-only folders.
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  Reset();
  m_folder.Write("app/pack/a.txt", "old a");
  m_folder.Write("app/pack/sub/b.txt", "old b");
  WriteZip(m_folder / "pack.zip", {{"a.txt", "new a"}, {"sub/b.txt", "new b"}});
  const std::string archive = ReadFileText(m_folder / "pack.zip");
  CTestServers::Get().WriteDocument("rpack.zip", archive);
  WriteSettings(Release("rpack", "<ACTION type=\"download\"><LOCATION>" +
                                     CTestServers::Get().HttpUrl() +
                                     "/rpack.zip</LOCATION><SHA256>" + Sha256Hex(archive) +
                                     "</SHA256></ACTION><ACTION type=\"unzip\"><LOCATION>"
                                     "%updatertemp%rpack.zip</LOCATION><DESTINATION>%app%pack"
                                     "</DESTINATION></ACTION>"));
  m_env.Set("HOME", m_folder / "home");
  std::filesystem::create_directories(m_folder / "home");
  GiveTreeTo(m_folder.Path(), *nobody);
  ::chmod((m_folder / "app/pack/sub").c_str(), 0555);
  const std::string before = Tree();

  const SProgramResult run =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {}, {}, &*nobody);
  const std::string log = Log();
  EXPECT_EQ(4, run.exitCode) << run.errors << log;
  EXPECT_NE(std::string::npos, log.find("UNZIP: cannot unpack entry sub/b.txt")) << log;
  EXPECT_EQ(before, Tree());
  EXPECT_EQ("old a", ReadFileText(m_folder / "app/pack/a.txt"));
  EXPECT_EQ(std::string::npos, log.find("ROLLBACK: cannot undo")) << log;
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/updater_temp_Demo/1.0/rollback/" +
                                       CBackupJournal::kFileName));
  ExpectNothingFinalised();
}

// Under a login umask that lets the group (002) or everyone (000) write, the
// folders a run makes are still its own, so it can undo what it did: a
// failed install is rolled back, one cut off by SIGKILL is rolled back by
// the next start, and a restore goes back, for root and for an ordinary
// account alike.
TEST_F(Reliability, ARunUnderAnyUmaskCanUndoWhatItDid) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  const std::string marker = m_folder / "install-reached";
  const std::string sleeper = Script(m_folder, "bin/sleeper", "sleep 5");
  // Holds the install until it is killed.
  const std::string stopper = StopperScript(m_folder, marker);
  const auto run = [](const std::string& program) {
    return "<ACTION type=\"run\"><LOCATION>" + program + "</LOCATION><WAIT>true</WAIT></ACTION>";
  };
  const std::string errors = m_folder / "errors.txt";
  const std::string journal =
      m_updater + "/updater_temp_Demo/1.0/rollback/" + CBackupJournal::kFileName;
  m_env.Set("HOME", m_folder / "home");
  std::filesystem::create_directories(m_folder / "home");
  for (const bool asNobody : {false, true}) {
    for (const mode_t mask : {mode_t{002}, mode_t{000}}) {
      if (asNobody && !nobody) continue;  // skipped, see the end
      const SOrdinaryUser* user = asNobody ? &*nobody : nullptr;
      SCOPED_TRACE(std::string(asNobody ? "nobody" : "root") + ", umask " +
                   (mask == 0 ? "000" : "002"));
      // The program takes the mask with the fork; the test's own files do not.
      const auto start = [&](const std::vector<std::string>& arguments) {
        const mode_t old = ::umask(mask);
        const pid_t pid =
            StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, arguments, errors, {}, user);
        ::umask(old);
        return pid;
      };
      const auto prepare = [&](const std::string& release, const std::string& more = "") {
        Reset();
        std::filesystem::remove(marker);
        WriteSettings(release, more);
        if (user) GiveTreeTo(m_folder.Path(), *user);
        return Tree();
      };

      // No folder the run made below the updater folder or the
      // application may be changed by another account.
      const auto expectOwnFolders = [&] {
        for (const std::string top : {m_updater, m_folder / "app"}) {
          for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
              EXPECT_EQ(0u, st.st_mode & (S_IWGRP | S_IWOTH)) << entry.path();
          }
        }
      };

      // A failed install is rolled back.
      const std::string before = prepare(Release("rmask-fail", run(sleeper)));
      const SProgramResult failed = WaitForBuiltProgram(start({}), errors);
      EXPECT_EQ(4, failed.exitCode) << failed.errors << Log();
      expectOwnFolders();
      EXPECT_EQ(before, Tree());
      EXPECT_FALSE(std::filesystem::exists(journal));
      ExpectNothingFinalised();

      // An install cut off by SIGKILL is rolled back by the next start.
      prepare(Release("rmask-kill", run(stopper)), "RUNTIMEOUT=120\r\n");
      const pid_t updater = start({});
      ASSERT_TRUE(WaitForFile(marker, 30s)) << Log();
      ::kill(updater, SIGKILL);
      WaitForBuiltProgram(updater, errors);
      ::kill(std::stoi(ReadFileText(marker)), SIGKILL);
      ASSERT_NE(before, Tree()) << "the install had begun";
      ASSERT_TRUE(std::filesystem::exists(journal));
      expectOwnFolders();
      const SProgramResult next = WaitForBuiltProgram(start({"-checkforupdates"}), errors);
      EXPECT_EQ(1, next.exitCode) << next.errors << Log();
      EXPECT_NE(std::string::npos, Log().find("The interrupted install was rolled back")) << Log();
      EXPECT_EQ(before, Tree());
      EXPECT_FALSE(std::filesystem::exists(journal));
      ExpectNothingFinalised();

      // Cut off by SIGKILL while downloading, a run leaves staging folders of
      // its own, which the next run takes up: a good update, then a restore
      // goes back to what was there.
      prepare(Release("rmask-endless", "", CTestServers::Get().FaultUrl() + "/endless"));
      const std::string downloads = m_updater + "/updater_temp_Demo/1.0/downloads";
      const pid_t downloading = start({});
      ASSERT_TRUE(WaitUntil([&] {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(downloads, ec), end; !ec && it != end;
             it.increment(ec)) {
          if (it->is_regular_file(ec) && it->file_size(ec) >= (1u << 20)) return true;
        }
        return false;
      })) << Log();
      ::kill(downloading, SIGKILL);
      WaitForBuiltProgram(downloading, errors);
      expectOwnFolders();
      WriteSettings(Release("rmask-good"));
      if (user) GiveTreeTo(m_folder.Path(), *user);
      const SProgramResult good = WaitForBuiltProgram(start({}), errors);
      EXPECT_EQ(0, good.exitCode) << good.errors << Log();
      ExpectFinalised();
      // The restore tool in this process (for nobody in a child of it, the
      // test having no threads of its own then).
      const auto restore = [&] {
        const mode_t old = ::umask(mask);
        const uint32_t ended = RestoreInProcess();
        ::umask(old);
        return ended == WM_TASK_DONE ? 0 : 1;
      };
      EXPECT_EQ(0, user ? RunAsUser(*user, restore) : restore()) << Log();
      EXPECT_EQ(before, Tree());
    }
  }
  if (!nobody) GTEST_SKIP() << "the rows of an ordinary user: " << why;
}

TEST_F(Reliability, AHandoverCutOffIsCompletedByTheNextStart) {
  // A self-update staged its program, then its handover was cut off half
  // way through the write.
  Reset();
  WriteSettings(CTestServers::Get().HttpUrl() + "/no-such-description.xml");
  const std::string program = m_updater + "/updater";
  std::filesystem::copy_file(TORVANE_BIN_DIR "/updater", program);
  m_folder.Write("updater/updater.new", kNewUpdater);
  ::chmod((program + ".new").c_str(), 0755);
  m_folder.Write("updater/updater.tmpA1b2C3", "#!/bin/sh\necho the n");
  RunBuiltProgram(program, m_updater, {"-checkforupdates"});
  EXPECT_TRUE(ReadFileText(program) == kNewUpdater) << "the staged program is in place";
  EXPECT_FALSE(std::filesystem::exists(program + ".new"));
  EXPECT_FALSE(std::filesystem::exists(program + ".tmpA1b2C3"));
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("The self-update that was cut off is completed")) << log;
  EXPECT_NE(std::string::npos, log.find("left by a cut-off self-update")) << log;
}

// An install cut off by SIGKILL is rolled back by the next start; what the
// cut-off run downloaded into the temp folder goes once a later release is
// installed, as that release's own downloads do, and so do the temporary
// files of runs cut off while they wrote the helper.
TEST_F(Reliability, TheDownloadsOfACutOffInstallGoWhenALaterReleaseIsFinished) {
  Reset();
  const std::string marker = m_folder / "install-reached";
  const std::string stopper = StopperScript(m_folder, marker);
  WriteSettings(Release("rcut-first", "<ACTION type=\"run\"><LOCATION>" + stopper +
                                          "</LOCATION><WAIT>true</WAIT></ACTION>"),
                "RUNTIMEOUT=120\r\n");
  const pid_t updater = StartUpdater();
  ASSERT_TRUE(WaitForFile(marker, 30s)) << Log();
  ::kill(updater, SIGKILL);
  WaitForExit(updater);
  ::kill(std::stoi(ReadFileText(marker)), SIGKILL);
  const std::string downloaded = m_updater + "/updater_temp_Demo/1.0/rcut-first-payload.bin";
  ASSERT_TRUE(std::filesystem::exists(downloaded)) << "the cut-off run's download";
  m_folder.Write("updater/.handover.tmpK1ll3d", "a helper cut off half way");

  WriteSettings(Release("rcut-later"));
  const SProgramResult later = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  EXPECT_EQ(0, later.exitCode) << later.errors << Log();
  EXPECT_NE(std::string::npos, Log().find("The interrupted install was rolled back")) << Log();
  ExpectFinalised();
  EXPECT_FALSE(std::filesystem::exists(m_updater + "/.handover.tmpK1ll3d"));
}

// A journal the recovery will not take up still holds the way back of its
// run: while it is left alone nothing installs over it or restores, and once
// its cause is gone the next start rolls it back and installs.
TEST_F(Reliability, AJournalLeftAloneStopsInstallsAndRestoresUntilItsCauseIsGone) {
  Reset();
  const std::string before = Tree();
  const std::string marker = m_folder / "install-reached";
  // Holds the first install until it is killed; a later one goes on.
  const std::string stopper = StopperScript(m_folder, marker, true);
  WriteSettings(Release("rleft", "<ACTION type=\"run\"><LOCATION>" + stopper +
                                     "</LOCATION><WAIT>true</WAIT></ACTION>"),
                "RUNTIMEOUT=120\r\n");
  const pid_t updater = StartUpdater();
  ASSERT_TRUE(WaitForFile(marker, 30s));
  ::kill(updater, SIGKILL);
  WaitForExit(updater);
  ::kill(std::stoi(ReadFileText(marker)), SIGKILL);
  const std::string temp = m_updater + "/updater_temp_Demo/1.0";
  const std::string journal = temp + "/rollback/" + CBackupJournal::kFileName;
  const std::string savedPayload = temp + "/rollback" + (m_folder / "app/payload.bin");
  ASSERT_TRUE(std::filesystem::exists(journal));
  ASSERT_EQ("old payload", ReadFileText(savedPayload));
  const std::string halfNew = Tree();
  ASSERT_NE(before, halfNew);

  // An administrator opens the version folder to the group: the journal is
  // no longer trusted.
  ASSERT_EQ(0, ::chmod(temp.c_str(), 0775));
  const std::string reason = temp +
                             " is writable by group or others; the way out: " + WayOutOwner() +
                             ", no write for group or others: "
                             "chmod go-w " +
                             Word(temp);
  const std::string leftAlone = "The journal " + journal + " is left alone: " + reason;
  const std::string stopped =
      "no install and no restore runs while the journal " + journal + " is left alone: ";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
  } runs[] = {{{}, RUN_RESULT_FAILED}, {{"-checkforupdates"}, 255}, {{"-restore"}, 0}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.arguments.empty() ? "hidden run" : run.arguments[0]);
    std::filesystem::remove(m_updater + "/Updater log for Demo.txt");
    const SProgramResult result =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, run.arguments);
    EXPECT_EQ(run.exitCode, result.exitCode) << result.errors;
    // Said once on stderr, in the line that says what it stops.
    EXPECT_NE(std::string::npos, result.errors.find(stopped + reason)) << result.errors;
    const std::string named = journal + " is left alone: ";
    EXPECT_EQ(result.errors.find(named), result.errors.rfind(named)) << result.errors;
    EXPECT_NE(std::string::npos, Log().find(leftAlone)) << Log();
    EXPECT_NE(std::string::npos, Log().find(stopped)) << Log();
    EXPECT_EQ(halfNew, Tree());
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_EQ("old payload", ReadFileText(savedPayload)) << "the saved copies stay as they were";
    ExpectNothingFinalised();
  }

  // The cause removed, the next start takes the journal up, then installs.
  ASSERT_EQ(0, ::chmod(temp.c_str(), 0755));
  const SProgramResult next = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
  EXPECT_EQ(0, next.exitCode) << next.errors << Log();
  EXPECT_NE(std::string::npos, Log().find("The interrupted install was rolled back")) << Log();
  ExpectFinalised();
  // Its backups are of 1.0: the restore gives back the tree byte for byte.
  EXPECT_EQ(WM_TASK_DONE, RestoreInProcess());
  EXPECT_EQ(before, Tree());
}

// The updater folder full when the install is done: the finish cannot write,
// the run fails (3), and since its log could not take every line, stderr
// says why it failed and gives the lines the log lost.
TEST_F(Reliability, AFinishOnAFullUpdaterFolderSaysWhyOnStderr) {
  Reset();
  // Fills the folder, and the last block of the log too, so that the log
  // cannot take the finish's lines.
  const std::string log = m_updater + "/Updater log for Demo.txt";
  const std::string fill = Script(m_folder, "bin/fill",
                                  "dd if=/dev/zero of=\"" + m_updater +
                                      "/filler\" bs=4096 2>/dev/null; yes 'the run goes on' "
                                      ">> \"" +
                                      log + "\" 2>/dev/null; true");
  m_events = "<AFTERINSTALL><ACTION type=\"run\"><LOCATION>" + fill +
             "</LOCATION><WAIT>true</WAIT></ACTION></AFTERINSTALL>";
  WriteSettings(Release("rfull-finish"));
  m_events.clear();
  const std::string settings = ReadFileText(m_updater + "/updatersettings.ini");
  const std::string errors = m_folder / "errors.txt";
  const int exitCode = RunInMountsOfItsOwn(
      [&] { return MountUpdaterFolder(m_updater, settings, "4m"); }, m_updater, {}, errors);
  if (exitCode == 125) GTEST_SKIP() << "no mount namespace or small file system can be made here";
  const std::string text = ReadFileText(errors);
  EXPECT_EQ(RUN_RESULT_FAILED, exitCode) << text;
  EXPECT_NE(text.find("Updater: the run failed (exit code 3), and its log " + m_updater +
                      "/Updater log for Demo.txt could not be written: No space left on device"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ERROR: the install is not finished"), std::string::npos) << text;
}

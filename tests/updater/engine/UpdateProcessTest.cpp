/*
 * Runs the whole update process against task doubles and checks its course through the log, a
 * journal of task events and a count of finish calls. The fixture points the XDG folders, PATH and
 * the working folder at a temp folder, writes hidden-mode settings and opens the log. Each test
 * then writes an update description with Describe, scripts tasks through m_tasks.m_scripts and
 * calls RunProcess. RunProcess builds a CUpdateProcess from the fixture's parts; it either starts
 * the process on its own thread and joins it, or pumps it on the calling thread. Course boils the
 * log down to short steps that the expectations compare in order.
 */
#include "engine/UpdateProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "engine/ModeHidden.h"
#include "foundation/BackupActions.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"
#include "support/UpdateProcessParts.h"
#include "updater/engine/PumpOnThisThread.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/engine/TaskDoubles.h"

namespace {

using namespace std::chrono_literals;
using EReport = TaskScript::EReport;

// This is the order in which the events are written into the description.
const char* const kEvents[] = {
    "ONNEWVERSION",  "ONNONEWVERSION",     "BEFOREHTMLMESSAGE", "AFTERHTMLMESSAGE", "BEFORELICENSE",
    "AFTERLICENSE",  "BEFORESELECTUPDATE", "AFTERSELECTUPDATE", "BEFOREDOWNLOAD",   "AFTERDOWNLOAD",
    "BEFOREINSTALL", "AFTERINSTALL",       "BEFOREROLLBACK",    "AFTERROLLBACK",    "ONCLOSE",
};

// Every event gets a run action of a web address that names it (so the log
// shows which events ran, in order), then the extra actions given for it.
std::string Events(const std::map<std::string, std::string>& extra) {
  std::string events = "<EVENTS>";
  for (const char* event : kEvents) {
    const auto it = extra.find(event);
    events += std::string("<") + event + "><ACTION type=\"run\"><LOCATION>http://event/" + event +
              "</LOCATION></ACTION>" + (it == extra.end() ? "" : it->second) + "</" + event + ">";
  }
  return events + "</EVENTS>";
}

// Action("setmode", "<MODE>x</MODE>") gives <ACTION type="setmode"><MODE>x</MODE></ACTION>.
std::string Action(const std::string& type, const std::string& children = "") {
  return "<ACTION type=\"" + type + "\">" + children + "</ACTION>";
}

class UpdateProcessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Config and data folders inside the temp folder keep the run away from the user's own files.
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    // Run actions of web addresses go to a quiet stand-in.
    const std::string opener = m_folder.Write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
    ::chmod(opener.c_str(), 0755);
    // The fake xdg-open in bin comes first on PATH.
    m_env.Set("PATH", (m_folder / "bin") + ":/usr/bin:/bin");
    std::filesystem::create_directories(m_folder / "updater");
    m_env.ChangeFolder(m_folder / "updater");
    CPaths::GetInstance().Init();
    // The default run mode is hidden, which answers questions without showing a window.
    WriteSettings("hidden");
    CLog::GetInstance().Open(m_folder / "log.txt", false);
  }
  void TearDown() override { CLog::GetInstance().Close(); }

  void WriteSettings(const std::string& mode) {
    // Each value written here appears in the network test: proxy pat, http hal, ftp fay and
    // timeout 7.
    CSettings::GetInstance().Load(m_folder.Write(
        "updater/updatersettings.ini",
        "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\n[UPDATER]\r\nRUNMODE=" + mode +
            "\r\n[PROXY]\r\nUSERNAME=pat\r\n[CONNECTION]\r\nHTTPUSERNAME=hal\r\nFTPUSERNAME="
            "fay\r\n[UPDATEINFO]\r\nSERVERTIMEOUT=7\r\n"));
  }
  void Describe(const std::string& general, const std::string& rest) {
    const std::string path =
        m_folder.Write("updatefile.xml", "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION>" + general +
                                             "</GENERAL>" + rest + "</UPDATEINFO>");
    // General values outlive the description's Clear: every run reads a fresh one.
    m_infoObject = NewInfo();
    ASSERT_TRUE(m_infoObject->LoadUpdateFile(path));
  }

  std::unique_ptr<CUpdateInfo> NewInfo() {
    return std::make_unique<CUpdateInfo>(CFunctions::GetInstance(), CPaths::GetInstance(),
                                         CLog::GetInstance(), m_events);
  }

  // The fixture owns every part, and each part outlives any process built from it.
  UpdateProcessParts Parts() {
    return {m_infoObject.get(), &m_events, &m_sections, &m_backups,
            &m_windows,         &m_tasks,  &m_presenter};
  }
  SUpdateProcessServices Services() {
    // Starts from the parts' services, then replaces the network, the finish hook and the length
    // of a wait round.
    SUpdateProcessServices services = Parts().Services();
    services.network = &m_network;
    // Counting the calls lets tests tell a finished run (1) from a cancelled or rolled-back one
    // (0).
    services.finishUpdate = [this](CUpdateProcess& process) {
      ++m_finishCalls;
      if (m_onFinish) m_onFinish(process);
    };
    // A shorter round lets a test reach the last round quickly; the default is 1000 ms.
    services.waitRound = m_waitRound;
    return services;
  }
  void RunProcess(const std::function<void(CUpdateProcess&)>& meanwhile = {}) {
    CUpdateProcess process(Parts().Context(), Services());
    // A pumped run ignores meanwhile.
    if (m_pumpHere) {
      PumpOnThisThread(process);
      return;
    }
    ASSERT_TRUE(process.Start());
    // meanwhile runs on the test's thread while the process runs, so it can post controls to the
    // process.
    if (meanwhile) meanwhile(process);
    process.Join();
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText(m_folder / "log.txt"));
    for (std::string line; std::getline(in, line);) {
      // A trailing CR is removed, so a line compares equal whether the log ends it with CRLF or
      // LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : LogLines()) {
      if (l == line) return true;
    }
    return false;
  }
  // The run's course in short: "start X", "ready X", "@EVENT" for an event
  // that ran, commands as "-> ...", and the lines of modes and errors.
  std::vector<std::string> Course() const {
    std::vector<std::string> course;
    // Gives the rest of line after prefix, or returns false when line does not start with prefix.
    const auto strip = [](const std::string& line, const std::string& prefix, std::string& rest) {
      if (!line.starts_with(prefix)) return false;
      rest = line.substr(prefix.size());
      return true;
    };
    for (const std::string& line : LogLines()) {
      std::string rest;
      // The longer prefix, for event run actions, is tried before the plain "handle eventaction ",
      // so those runs become @NAME rather than a raw action line.
      if (strip(line, "starting task: TASK_", rest)) {
        course.push_back("start " + rest);
      } else if (strip(line, "task ready: TASK_", rest)) {
        course.push_back("ready " + rest);
      } else if (strip(line, "handle eventaction RUN (http://event/", rest)) {
        // Drops the closing parenthesis, so "ONCLOSE)" becomes "@ONCLOSE".
        course.push_back("@" + rest.substr(0, rest.size() - 1));
      } else if (strip(line, "handle eventaction ", rest)) {
        course.push_back(rest);
      } else if (strip(line, "  create new user interface: ", rest)) {
        course.push_back(rest);
      } else if (strip(line, "CUpdateProcess::OnThreadMessage -> ", rest)) {
        // Parameter dumps and "start next task" are left out.
        if (!rest.starts_with("wParam") && rest != "start next task")
          course.push_back("-> " + rest);
      } else if (line.starts_with("ERROR: ") || line.starts_with("No new version") ||
                 line.starts_with("CHANGING OF USER") || line.starts_with("no user interface")) {
        course.push_back(line);
      }
    }
    return course;
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  CEventActionTable m_events{CPaths::GetInstance(), CFunctions::GetInstance()};
  std::unique_ptr<CUpdateInfo> m_infoObject = NewInfo();
  CInstalledSections m_sections;
  CBackupActionList m_backups;
  Journal m_journal;
  TaskFactoryDouble m_tasks{m_journal};
  NetworkDouble m_network;
  CBuiltInRunModes m_windows{SHiddenPauses{0ms, 0ms}};
  RecordingPresenter m_presenter;
  int m_finishCalls = 0;
  std::function<void(CUpdateProcess&)> m_onFinish;
  std::chrono::milliseconds m_waitRound{1000};
  bool m_pumpHere = false;
};

TEST_F(UpdateProcessRun, AHiddenRunFollowsItsEventsAndCommands) {
  const std::string content = "<LICENSE>Be nice.</LICENSE>";
  const std::string contentRest =
      "<HTMLMESSAGE><URL>http://example.com/news</URL></HTMLMESSAGE>"
      "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>";
  struct Case {
    const char* what;
    std::string general;
    std::string rest;
    std::map<std::string, std::string> extra;
    std::map<int32_t, TaskScript> scripts;
    std::vector<std::string> course;
    int finishCalls;
  };
  using Steps = std::vector<std::string>;
  // The course as pieces: each case joins those it goes through.
  const auto join = [](std::initializer_list<Steps> pieces) {
    Steps course;
    for (const Steps& piece : pieces) course.insert(course.end(), piece.begin(), piece.end());
    return course;
  };
  const Steps check{"ready INIT", "HIDDEN MODE", "start CHECKVERSION", "ready CHECKVERSION",
                    "@ONNEWVERSION"};
  const Steps html{"start HTMLMESSAGE", "ready HTMLMESSAGE", "@AFTERHTMLMESSAGE"};
  const Steps license{"start LICENSE", "ready LICENSE", "@AFTERLICENSE"};
  const Steps select{"start SELECTUPDATE", "ready SELECTUPDATE", "@AFTERSELECTUPDATE"};
  const Steps download{"start DOWNLOAD", "@BEFOREDOWNLOAD", "ready DOWNLOAD", "@AFTERDOWNLOAD"};
  const Steps install{"start INSTALL", "@BEFOREINSTALL", "ready INSTALL", "@AFTERINSTALL"};
  const Steps rollback{"start ROLLBACK", "@BEFOREROLLBACK", "ready ROLLBACK", "@AFTERROLLBACK"};
  const Steps finish{"-> finish update process", "@ONCLOSE"};
  // Every run that reaches the download passes through these four pieces first.
  const Steps beforeDownload = join({check, html, license, select});
  const Case cases[] = {
      {"without content the content steps complete themselves: only their AFTER events",
       "",
       "",
       {},
       {},
       join({beforeDownload, download, install, finish}),
       1},
      {"content steps with content run both events and are confirmed at once",
       content,
       contentRest,
       {},
       {},
       join({check,
             {"start HTMLMESSAGE", "@BEFOREHTMLMESSAGE", "ready HTMLMESSAGE", "@AFTERHTMLMESSAGE",
              "start LICENSE", "@BEFORELICENSE", "ready LICENSE", "@AFTERLICENSE",
              "start SELECTUPDATE", "@BEFORESELECTUPDATE", "ready SELECTUPDATE",
              "@AFTERSELECTUPDATE"},
             download,
             install,
             finish}),
       1},
      {"a notifier outside the silent mode and a run of a missing file end their event",
       "",
       "",
       {{"ONNEWVERSION", Action("shownotifier", "<TITLE>New</TITLE>") + Action("skipnexttask")},
        {"AFTERLICENSE",
         Action("run", "<LOCATION>/no/such/program</LOCATION>") + Action("skipnexttask")}},
       {},
       join({check, {"SHOWNOTIFIER"}, html, license, select, download, install, finish}),
       1},
      {"skipnexttask passes over the HTML message step",
       "",
       "",
       {{"ONNEWVERSION", Action("skipnexttask")}},
       {},
       join({check,
             {"SKIPNEXTTASK", "-> skip next task"},
             license,
             select,
             download,
             install,
             finish}),
       1},
      {"startnexttask starts the install without waiting for the window",
       "",
       "",
       {{"AFTERDOWNLOAD", Action("startnexttask")}},
       {},
       join({beforeDownload, download, {"STARTNEXTTASK"}, install, finish}),
       1},
      {"setmode to no known mode before the install ends the run like a cancel",
       "",
       "",
       {{"BEFOREDOWNLOAD", Action("setmode", "<MODE>sideways</MODE>")}},
       {{TASK_DOWNLOAD, Script(EReport::Nothing, 0, "", true)}},
       join({beforeDownload,
             {"start DOWNLOAD", "@BEFOREDOWNLOAD", "SETMODE",
              "no user interface for run mode \"sideways\": the run is cancelled",
              "-> cancel update process"}}),
       0},
      {"setmode to no known mode after the install rolls back (names are case-sensitive)",
       "",
       "",
       {{"AFTERINSTALL", Action("setmode", "<MODE>Hidden</MODE>")}},
       {},
       join({beforeDownload,
             download,
             install,
             {"SETMODE", "no user interface for run mode \"Hidden\": the run is cancelled",
              "-> cancel update process"},
             rollback}),
       0},
      {"close after the install finishes the run; later window changes are refused",
       "",
       "",
       {{"AFTERINSTALL", Action("close") + Action("setmode", "<MODE>full</MODE>")}},
       {},
       join({beforeDownload,
             download,
             install,
             {"CLOSE", "HIDDEN MODE", "SETMODE", "CHANGING OF USER INTERFACE NOT ALLOWED"},
             finish}),
       1},
      {"close before the install cancels the run without rollback",
       "",
       "",
       {{"ONNEWVERSION", Action("close")}},
       {},
       join({check, {"CLOSE", "HIDDEN MODE", "-> cancel update process"}}),
       0},
      {"no new version finishes the run",
       "",
       "",
       {},
       {{TASK_CHECKVERSION, Script(EReport::Error, UPDATE_ERROR_NO_NEW_VERSION)}},
       join({{"ready INIT", "HIDDEN MODE", "start CHECKVERSION", "No new version is found",
              "@ONNONEWVERSION"},
             finish}),
       0},
      {"an error of the install rolls back; a rolled-back run runs no ONCLOSE",
       "",
       "",
       {},
       {{TASK_INSTALL, Script(EReport::Error, UPDATE_ERROR_COPY_FILE, "lib/a.so")}},
       join({beforeDownload,
             download,
             {"start INSTALL", "@BEFOREINSTALL", "ERROR: copy file lib/a.so",
              "-> start specific task"},
             rollback,
             {"-> finish update process"}}),
       0},
  };
  // Each case gets a fresh log, a fresh description and a finish counter reset to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is removed and reopened, so Course reads only this case's lines.
    std::filesystem::remove(m_folder / "log.txt");
    CLog::GetInstance().Open(m_folder / "log.txt", false);
    m_finishCalls = 0;
    m_tasks.m_scripts = c.scripts;
    Describe(c.general, c.rest + Events(c.extra));
    RunProcess();
    CLog::GetInstance().Close();
    EXPECT_EQ(Course(), c.course);
    EXPECT_EQ(m_finishCalls, c.finishCalls);
    // After each run, the event table holds no ONCLOSE actions and the description has no
    // sections, even in the case that had one.
    EXPECT_EQ(m_events.GetEvent(ONCLOSE).GetCount(), 0) << "the events are freed at the end";
    EXPECT_EQ(m_infoObject->GetSectionCount(), 0) << "the description is cleared at the end";
  }
}

TEST_F(UpdateProcessRun, RollbackWaitsUntilTheInstallAndItsWorkersHaveEnded) {
  struct Case {
    const char* what;
    TaskScript install;
    bool cancelFromOutside;
  };
  const Case cases[] = {
      {"an install that reports an error and runs on",
       Script(EReport::Error, UPDATE_ERROR_WRITE_FILE, "a.ini", true, true, true), false},
      {"a cancel during the install", Script(EReport::Nothing, 0, "", true, true, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The journal is cleared, so the positions below count only this case's entries.
    m_journal.Clear();
    m_finishCalls = 0;
    m_tasks.m_scripts = {{TASK_INSTALL, c.install}};
    Describe("<ENABLEROLLBACK>true</ENABLEROLLBACK>", "");
    // In the cancel case, the cancel is posted only after the install has started.
    RunProcess([&](CUpdateProcess& process) {
      if (!c.cancelFromOutside) return;
      ASSERT_TRUE(m_journal.WaitFor("start INSTALL"));
      process.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
    });
    const std::vector<std::string> entries = m_journal.Entries();
    // Gives an entry's index, or entries.size() if the entry is absent, so a missing entry
    // compares as last.
    const auto at = [&](const std::string& entry) {
      return std::find(entries.begin(), entries.end(), entry) - entries.begin();
    };
    // start ROLLBACK must be present; the orderings checked below rely on it.
    ASSERT_LT(at("start ROLLBACK"), static_cast<long>(entries.size()));
    EXPECT_LT(at("cancel INSTALL"), at("worker ended INSTALL"));
    EXPECT_LT(at("worker ended INSTALL"), at("end INSTALL"));
    EXPECT_LT(at("end INSTALL"), at("start ROLLBACK")) << "never beside a live install";
    EXPECT_TRUE(Logged("ignoring the completion of an ended task: TASK_INSTALL"))
        << "its late completion counts for nothing";
    EXPECT_FALSE(Logged("task ready: TASK_INSTALL"));
    EXPECT_EQ(m_finishCalls, 0) << "a rolled-back run is never finalised";
  }
}

TEST_F(UpdateProcessRun, ACancelBeforeTheInstallStopsTheTaskAndEndsWithoutRollback) {
  m_tasks.m_scripts = {{TASK_DOWNLOAD, Script(EReport::Nothing, 0, "", true, true)}};
  Describe("<ENABLEROLLBACK>true</ENABLEROLLBACK>", Events({}));
  RunProcess([&](CUpdateProcess& process) {
    ASSERT_TRUE(m_journal.WaitFor("start DOWNLOAD"));
    process.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
  });
  EXPECT_TRUE(m_journal.Has("cancel DOWNLOAD"));
  EXPECT_TRUE(m_journal.Has("worker ended DOWNLOAD"));
  // A cancel before the install leaves nothing to undo.
  EXPECT_FALSE(m_journal.Has("start ROLLBACK"));
  const std::vector<std::string> course = Course();
  ASSERT_FALSE(course.empty());
  EXPECT_EQ(course.back(), "-> cancel update process");
  EXPECT_EQ(m_finishCalls, 0);
}

TEST_F(UpdateProcessRun, StartTaskOnlyGoesForwardAndACancelledRunStartsNothingButARollback) {
  m_tasks.m_scripts = {{TASK_DOWNLOAD, Script(EReport::Nothing, 0, "", true)}};
  Describe("", "");
  RunProcess([&](CUpdateProcess& process) {
    ASSERT_TRUE(m_journal.WaitFor("start DOWNLOAD"));
    // CHECKVERSION lies behind the run and DOWNLOAD is the current task. Each request is logged as
    // a specific start, but the counts of 1 below show neither task starts again.
    process.Post(WM_TASK_CONTROL, TASKCTL_START_TASK, TASK_CHECKVERSION);
    process.Post(WM_TASK_CONTROL, TASKCTL_START_TASK, TASK_DOWNLOAD);
    process.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
    process.Post(WM_TASK_CONTROL, TASKCTL_NEXT_TASK);
  });
  const std::vector<std::string> entries = m_journal.Entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "start CHECKVERSION"), 1);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "start DOWNLOAD"), 1);
  EXPECT_FALSE(m_journal.Has("start INSTALL")) << "the next task after a cancel";
  const std::vector<std::string> course = Course();
  // The last three steps are the two refused starts and the cancel; NEXT_TASK after the cancel
  // adds no step.
  const std::vector<std::string> tail(course.end() - 3, course.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"-> start specific task", "-> start specific task",
                                            "-> cancel update process"}));
}

TEST_F(UpdateProcessRun, ATaskThatOutlivesTheRoundsIsToldToQuitBeforeTheNextStarts) {
  // With 1 ms rounds, a check task that keeps running after Done soon outlasts every round.
  m_waitRound = 1ms;
  m_tasks.m_scripts = {{TASK_CHECKVERSION, Script(EReport::Done, 0, "", true)}};
  Describe("", "");
  RunProcess();
  const std::vector<std::string> lines = LogLines();
  const auto toldToQuit =
      std::find(lines.begin(), lines.end(), "task thread still running: told to quit");
  ASSERT_NE(toldToQuit, lines.end());
  // Walks back over the Waiting lines that directly precede the quit notice, to count them.
  auto firstRound = toldToQuit;
  while (firstRound != lines.begin() &&
         *(firstRound - 1) == "CUpdateProcess::OnTaskComplete - Waiting...") {
    --firstRound;
  }
  // Exactly kWaitRounds Waiting lines come before the notice.
  EXPECT_EQ(toldToQuit - firstRound, CUpdateProcess::kWaitRounds);
  const std::vector<std::string> entries = m_journal.Entries();
  const auto at = [&](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) - entries.begin();
  };
  // The next task starts only after the lingering one has ended.
  EXPECT_LT(at("end CHECKVERSION"), at("start DOWNLOAD"));
  EXPECT_EQ(m_finishCalls, 1);
}

TEST_F(UpdateProcessRun, TheHiddenModeAnswersQuestionsAndWarningsAndTheProcessLogsThem) {
  TaskScript install;
  install.question = QUESTION_CLOSE_APPLICATION;
  install.unregistered = "/opt/demo/plugin.so";
  m_tasks.m_scripts = {{TASK_INSTALL, install}};
  Describe("", "");
  RunProcess();
  // The journal and the log both pair question 2 with answer 0 from the hidden mode.
  EXPECT_TRUE(m_journal.Has("answer 2 0"));
  EXPECT_TRUE(m_journal.Has("ack INSTALL"));
  EXPECT_TRUE(Logged("QUESTION_ID: 2"));
  EXPECT_TRUE(Logged("QUESTIONANSWER_ID: question: 2 -> answer: 0"));
  EXPECT_TRUE(Logged("WARNING: file /opt/demo/plugin.so not registered"));
  EXPECT_EQ(m_finishCalls, 1);
}

TEST_F(UpdateProcessRun, TheAboutBoxHoldsTheTaskBetweenMessages) {
  m_tasks.m_scripts = {{TASK_DOWNLOAD, Script(EReport::Nothing, 0, "", true)}};
  bool pingWhileOpen = true;
  // Runs while the about box is open: it pings the download task, waits 30 ms, writes to the log,
  // then records whether the ping was handled meanwhile.
  m_presenter.m_whileOpen = [&](const std::string&) {
    m_tasks.m_created[TASK_DOWNLOAD]->Post(kTaskPing);
    std::this_thread::sleep_for(30ms);
    CLog::GetInstance().Write("written while the task is held");
    pingWhileOpen = m_journal.Has("ping DOWNLOAD");
  };
  Describe("", "");
  RunProcess([&](CUpdateProcess& process) {
    ASSERT_TRUE(m_journal.WaitFor("start DOWNLOAD"));
    process.Post(WM_SHOW_ABOUT);
    process.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
  });
  EXPECT_EQ(m_presenter.Kinds(), std::vector<std::string>{"about"});
  EXPECT_FALSE(pingWhileOpen);
  EXPECT_TRUE(m_journal.Has("ping DOWNLOAD")) << "handled once the box closed";
  EXPECT_TRUE(Logged("ABOUT: user wants to see about dialog"));
  EXPECT_TRUE(Logged("ABOUT: user closed about dialog"));
}

TEST_F(UpdateProcessRun, AnExceptionInTheProcessIsReportedAsUnknownErrorAndEndsTheRun) {
  // The task factory throws when it is asked for the download task.
  m_tasks.m_throwFor = TASK_DOWNLOAD;
  Describe("", "");
  RunProcess();
  EXPECT_TRUE(Logged("EXCEPTION in CUpdateProcess: no task for you"));
  EXPECT_TRUE(Logged("ERROR: unknown error"));
  // Before the install: nothing to undo, so no rollback task.
  EXPECT_TRUE(Logged("ROLLBACK: nothing was changed, so there is nothing to roll back"));
  EXPECT_FALSE(Logged("starting task: TASK_ROLLBACK"));
  EXPECT_EQ(m_finishCalls, 0);
}

TEST_F(UpdateProcessRun, SetsUpTheNetworkAndAppliesTheSectionSelection) {
  // Installed sections before the run: core and extras, both at 1.0.
  m_folder.Write("updater/sections.xml",
                 "<SECTIONS><SECTION name=\"core\" version=\"1.0\"/>"
                 "<SECTION name=\"extras\" version=\"1.0\"/></SECTIONS>");
  // File d names section "Core" and c names no section; extras carries check="false" and, as the
  // results show, ends unselected.
  Describe("",
           "<FILES><FILE name=\"a\" section=\"core\"/><FILE name=\"b\" section=\"extras\"/>"
           "<FILE name=\"c\"/><FILE name=\"d\" section=\"Core\"/></FILES>"
           "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/>"
           "<SECTION name=\"extras\" version=\"3.0\" check=\"false\"/></SECTIONS>");
  std::vector<bool> toUpdate;
  std::string coreNow, coreBefore, extrasNow;
  // Read in the finish hook, before the end of the run clears the description.
  m_onFinish = [&](CUpdateProcess& process) {
    for (int i = 0; i < m_infoObject->GetFileCount(); ++i)
      toUpdate.push_back(m_infoObject->GetFile(i)->GetToUpdate());
    coreNow = m_sections.GetVersion("core");
    extrasNow = m_sections.GetVersion("extras");
    coreBefore = process.GetSectionsAtStart().GetVersion("core");
  };
  RunProcess();
  EXPECT_EQ(m_network.m_calls,
            (std::vector<std::string>{"proxy pat", "http hal", "ftp fay", "timeout 7", "stop"}));
  // The network double was given a nonzero owner id.
  EXPECT_NE(m_network.m_owner, 0u);
  // a (core) and c (no section) are marked for update; b (extras) and d (Core) are not.
  EXPECT_EQ(toUpdate, (std::vector<bool>{true, false, true, false}))
      << "files of unselected sections, and section names of another case, are left";
  EXPECT_EQ(coreNow, "2.0");
  EXPECT_EQ(extrasNow, "1.0");
  EXPECT_EQ(coreBefore, "1.0") << "the copy from the start keeps the old versions";
  EXPECT_TRUE(Logged("  * core -> 2.0"));
}

TEST_F(UpdateProcessRun, APumpOnTheCallersThreadRunsTheProcessAndItsWindowAlike) {
  const std::string rest =
      "<HTMLMESSAGE><URL>http://example.com/news</URL></HTMLMESSAGE>" + Events({});
  Describe("", rest);
  // The first run happens on the process's own thread and gives the reference course.
  RunProcess();
  CLog::GetInstance().Close();
  const std::vector<std::string> onItsOwnThread = Course();

  std::filesystem::remove(m_folder / "log.txt");
  CLog::GetInstance().Open(m_folder / "log.txt", false);
  m_pumpHere = true;
  // The second run pumps on this thread with a download script; its course must match the first
  // run's.
  m_tasks.m_scripts = {{TASK_DOWNLOAD, Script(EReport::Done, 0, "", false, true)}};
  Describe("", rest);
  RunProcess();
  CLog::GetInstance().Close();
  EXPECT_EQ(Course(), onItsOwnThread);
  EXPECT_TRUE(Logged("CUpdateProcess::OnTaskComplete - Waiting..."));
  EXPECT_TRUE(m_journal.Has("worker ended DOWNLOAD"));
  // Two runs, and each of them finished once.
  EXPECT_EQ(m_finishCalls, 2);
}

TEST_F(UpdateProcessRun, RunAndCloseApplicationActionsReachTheirPrograms) {
  // The tool writes its working folder, then each argument in brackets, to the file named first.
  // It writes through a .part file renamed at the end, so the test never reads a half-written
  // file.
  const std::string tool = m_folder.Write(
      "app/tool",
      "#!/bin/sh\nout=\"$1\"; shift\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } "
      "> \"$out.part\"; mv \"$out.part\" \"$out\"\n");
  ::chmod(tool.c_str(), 0755);
  const std::string out = m_folder / "ran.txt";
  // A sleeping process started from app/procdemo plays the application that closeapplication must
  // end.
  SleeperProcess application(m_folder / "app/procdemo");
  // Only a program inside the application's folder is the application.
  CSettings::GetInstance().Load(
      m_folder.Write("updater/updatersettings.ini",
                     "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=" +
                         (m_folder / "app/procdemo") + "\r\n[UPDATER]\r\nRUNMODE=hidden\r\n"));
  ASSERT_TRUE(CPaths::GetInstance().InitUpdaterFolders());
  Describe(
      "",
      Events({{"ONNEWVERSION", Action("run", "<LOCATION>" + tool + "</LOCATION><PARAMETERS>\"" +
                                                 out + "\" \"two words\" $(x)</PARAMETERS>") +
                                   Action("closeapplication",
                                          "<TITLE>Demo</TITLE><FILENAME>procdemo</FILENAME>")}}));
  RunProcess();
  // Polls up to 5000 times, 1 ms apart, for the tool's output file.
  for (int i = 0; i < 5000 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(1ms);
  // The tool ran in app, its own folder; "two words" arrives as one argument, and $(x) arrives
  // unexpanded.
  EXPECT_EQ(ReadFileText(out), (m_folder / "app") + "\n[two words]\n[$(x)]\n");
  EXPECT_TRUE(Logged("handle eventaction RUN (" + tool + ")"));
  EXPECT_TRUE(Logged("handle eventaction CLOSEAPPLICATION"));
  // Reap gives the signal that ended the sleeper, which must be SIGTERM.
  EXPECT_EQ(application.Reap(), SIGTERM) << "the hidden mode says yes to closing it";
  EXPECT_FALSE(Logged("ERROR: close app"));
}

}  // namespace

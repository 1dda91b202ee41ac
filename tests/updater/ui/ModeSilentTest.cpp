// Update runs in the tray modes, offscreen: the process with task doubles on
// the Qt main loop, the mode's window over a recording notification area,
// its pauses at zero.
#include "ui/ModeSilent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <filesystem>

#include "engine/UpdateProcess.h"
#include "foundation/BackupActions.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "support/FileText.h"
#include "support/ModalWindows.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/UpdateProcessParts.h"
#include "support/UpdaterStart.h"
#include "support/WayOutOwner.h"
#include "ui/MessageDlg.h"
#include "ui/NotifyDlg.h"
#include "ui/QtPump.h"
#include "ui/SystemTray.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/engine/TaskDoubles.h"
#include "updater/ui/FakeTrayHost.h"

namespace {

using namespace std::chrono_literals;
using EReport = TaskScript::EReport;

// Runs `act` from the event loop once `ready` holds; the timer goes with
// the context.
void WhenTrue(QObject* context, std::function<bool()> ready, std::function<void()> act) {
  auto* timer = new QTimer(context);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start();
}

std::vector<std::string> MenuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  for (const QAction* action : menu.actions()) {
    texts.push_back(action->isSeparator()
                        ? "-"
                        : action->text().toStdString() + (action->isEnabled() ? "" : " (grey)"));
  }
  return texts;
}

QAction* FindAction(const QMenu& menu, int command) {
  for (QAction* action : menu.actions()) {
    if (action->data().toInt() == command) return action;
  }
  return nullptr;
}

// Answers a confirmation with its Yes or No button, or closes it.
void Answer(QWidget* dialog, int answer) {
  auto* confirm = static_cast<CMessageDlg*>(dialog);
  if (answer == IDCANCEL) {
    confirm->reject();
    return;
  }
  static_cast<QPushButton*>(
      confirm->GetControl(answer == IDYES ? CMessageDlg::kYesId : CMessageDlg::kNoId))
      ->click();
}

// Makes the tray modes over the recording notification area and tells the
// test when a window is made and dropped.
class CTestModes : public IRunModeFactory {
 public:
  class CWatched : public IRunModeWindow {
   public:
    CWatched(std::unique_ptr<CModeSilentWindow> inner, std::function<void(CModeSilent&)> onDrop)
        : m_inner(std::move(inner)), m_onDrop(std::move(onDrop)) {}
    ~CWatched() override {
      if (m_onDrop && m_inner->GetMode()) m_onDrop(*m_inner->GetMode());
    }
    void OnCreate() override { m_inner->OnCreate(); }
    void OnShowStep(int32_t step) override { m_inner->OnShowStep(step); }
    void OnWindowMessage(const SMessage& message) override { m_inner->OnWindowMessage(message); }
    bool AskCloseApplication(const std::string& caption, const std::string& title,
                             const std::string& explanation, const std::string& yes,
                             const std::string& no) override {
      return m_inner->AskCloseApplication(caption, title, explanation, yes, no);
    }

   private:
    std::unique_ptr<CModeSilentWindow> m_inner;
    std::function<void(CModeSilent&)> m_onDrop;
  };

  std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                      CUpdateProcess& process,
                                                      int32_t currentTask) override {
    if (mode != "silent" && mode != "verysilent") return nullptr;
    auto window = CreateModeSilent(
        process, currentTask, mode,
        m_desktopTray ? MakeSystemTrayHost() : std::make_unique<CFakeTrayHost>(m_record), m_pauses);
    m_mode = window->GetMode();
    m_record->tray = &m_mode->GetTray();
    return std::make_unique<CWatched>(std::move(window), m_onDrop);
  }

  std::shared_ptr<STrayRecord> m_record = std::make_shared<STrayRecord>();
  SSilentPauses m_pauses{0ms, 0ms, 0ms, 0ms};
  // The desktop's own notification area instead of the recording one.
  bool m_desktopTray = false;
  QPointer<CModeSilent> m_mode;
  std::function<void(CModeSilent&)> m_onDrop;
};

class ModeSilentRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("LANG", "C");
    WriteSettings("silent");
  }

  void WriteSettings(const std::string& mode, const std::string& updater = "",
                     const std::string& notify = "") {
    m_start.Settings(
        "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=" + (m_folder / "app/demo") +
        "\r\n[UPDATER]\r\nRUNMODE=" + mode + "\r\n" + updater + "[NOTIFY]\r\n" + notify);
  }
  void Describe(const std::string& general, const std::string& rest = "") {
    const std::string path =
        m_folder.Write("updatefile.xml", "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION>" + general +
                                             "</GENERAL>" + rest + "</UPDATEINFO>");
    m_info = std::make_unique<CUpdateInfo>(CFunctions::GetInstance(), CPaths::GetInstance(),
                                           CLog::GetInstance(), m_events);
    ASSERT_TRUE(m_info->LoadUpdateFile(path));
  }
  void Run() {
    const UpdateProcessParts parts{m_info.get(), &m_events, &m_sections, &m_backups,
                                   &m_modes,     &m_tasks,  &m_presenter};
    CUpdateProcess process(parts.Context(), parts.CountingServices(m_finishCalls, 10ms));
    RunProcessPumped(process);
    ASSERT_TRUE(process.HasEnded());
  }
  const STrayRecord& Tray() const { return *m_modes.m_record; }
  std::vector<int> Icons() const {
    std::vector<int> icons;
    for (int icon : Tray().icons) {
      if (icon != 0) icons.push_back(icon);
    }
    return icons;
  }

  UpdaterStart m_start;
  const TempFolder& m_folder = m_start.Folder();
  ScopedEnvironment m_env;
  CEventActionTable m_events{CPaths::GetInstance(), CFunctions::GetInstance()};
  std::unique_ptr<CUpdateInfo> m_info;
  CInstalledSections m_sections;
  CBackupActionList m_backups;
  Journal m_journal;
  TaskFactoryDouble m_tasks{m_journal};
  RecordingPresenter m_presenter;
  CTestModes m_modes;
  int m_finishCalls = 0;
  QObject m_context;
};

const std::string kBar37 = "[||||||" + std::string(14, ' ') + "]";
const std::string kProgressTip37 =
    "Downloading files...\n 37%\n" + kBar37 + "\nTotal progress: 37%\n" + kBar37;

TEST_F(ModeSilentRun, AVerySilentRunShowsNoNoticeAnswersYesAndStillShowsItsProgress) {
  for (const char* notify : {"false", "true"}) {
    SCOPED_TRACE(std::string("CUSTOMNOTIFY=") + notify);
    m_modes.m_record = std::make_shared<STrayRecord>();
    m_journal.Clear();
    m_finishCalls = 0;
    WriteSettings("verysilent", std::string("CUSTOMNOTIFY=") + notify + "\r\n");
    Describe("");
    m_tasks.m_scripts[TASK_DOWNLOAD].progress = 37;
    m_tasks.m_scripts[TASK_INSTALL].question = QUESTION_DELETE_FILE;
    bool notifierSeen = true;
    m_modes.m_onDrop = [&](CModeSilent& mode) {
      notifierSeen = mode.GetNotifier()->GetOpacity() > 0 || mode.GetNotifier()->IsShowing();
    };
    Run();

    EXPECT_TRUE(Tray().balloons.empty());
    EXPECT_FALSE(notifierSeen);
    EXPECT_TRUE(m_journal.Has("answer 1 0")) << "the question is answered yes";
    EXPECT_EQ(m_finishCalls, 1);
    EXPECT_EQ(Icons(), (std::vector<int>{112, 117, 121, 111}));
    ASSERT_FALSE(Tray().tips.empty());
    EXPECT_EQ(Tray().tips.front(), "Welcome to Brackwell Auto-Updater!");
    EXPECT_NE(std::find(Tray().tips.begin(), Tray().tips.end(), kProgressTip37), Tray().tips.end());
    EXPECT_FALSE(Tray().visible) << "the icon goes with the run";
  }
}

TEST_F(ModeSilentRun, ANoticeOfTheDescriptionTakesThePlaceOfTheModesNextOne) {
  Describe("",
           "<EVENTS><BEFOREDOWNLOAD><ACTION type=\"shownotifier\"><TITLE>News</TITLE>"
           "<DESCRIPTION>Fresh cams inside</DESCRIPTION></ACTION></BEFOREDOWNLOAD></EVENTS>");
  m_tasks.m_scripts[TASK_INSTALL].unregistered = "C:\\lib\\demo.dll";
  Run();

  EXPECT_EQ(Tray().BalloonTexts(),
            (std::vector<std::string>{"Checking for new version...", "Fresh cams inside",
                                      "Installing...", "Unable to register file demo.dll",
                                      "You are ready!\nNew version: 2.0"}));
  ASSERT_EQ(Tray().balloons.size(), 5u);
  EXPECT_EQ(Tray().balloons[1].title, "News");
  EXPECT_EQ(Tray().balloons[3].kind, NIIF_WARNING);
  EXPECT_EQ(Tray().balloons[4].title, "Auto-Updater notification");
  EXPECT_EQ(Tray().balloons[4].milliseconds, 10000);
  EXPECT_EQ(Tray().tips.back(), "You are ready!\nNew version: 2.0");
  EXPECT_TRUE(m_journal.Has("ack INSTALL"));
  EXPECT_EQ(m_finishCalls, 1);
}

TEST_F(ModeSilentRun, QuestionsAreAskedAndClosingOneAnswersNo) {
  const std::pair<int, std::string> answers[] = {
      {IDYES, "answer 3 0"}, {IDNO, "answer 3 1"}, {IDCANCEL, "answer 3 1"}};
  for (const auto& [button, answer] : answers) {
    SCOPED_TRACE(answer + " by " + std::to_string(button));
    m_journal.Clear();
    Describe("");
    m_tasks.m_scripts[TASK_INSTALL].question = QUESTION_REGISTER_FILE;
    std::string explanation;
    WhenModal([&, button = button](QWidget* dialog) {
      explanation = static_cast<QLabel*>(
                        static_cast<CMessageDlg*>(dialog)->GetControl(CMessageDlg::kExplanationId))
                        ->text()
                        .toStdString();
      Answer(dialog, button);
    });
    Run();
    EXPECT_TRUE(m_journal.Has(answer));
    EXPECT_NE(explanation.find("Demo"), std::string::npos) << explanation;
  }
}

TEST_F(ModeSilentRun, AForcedUpdateGreysExitUntilTheRunIsFinishedAndThenTheMenuHasItsItems) {
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(
      QString::fromStdString(CPaths::GetInstance().GetUpdaterTempFolder() + "cam.bmp"), "BMP"));
  Describe("<FORCEUPDATE>true</FORCEUPDATE>",
           "<POPUPMENU><ITEM><TEXT>Read me</TEXT></ITEM><ITEM><TEXT>-</TEXT></ITEM>"
           "<ITEM><TEXT>Cam list</TEXT><BITMAP>http://example.com/pics/cam.bmp</BITMAP></ITEM>"
           "</POPUPMENU>");
  m_tasks.m_scripts[TASK_INSTALL].question = QUESTION_DELETE_FILE;

  std::vector<std::string> during, after;
  bool menuShown = false, hasPicture = false;
  WhenModal([&](QWidget* dialog) {
    // While the install asks, the run is not finished.
    Tray().click(WM_RBUTTONUP);
    during = MenuTexts(*m_modes.m_mode->GetTrayMenu());
    Answer(dialog, IDYES);
    WhenTrue(
        &m_context, [&] { return m_modes.m_mode && m_modes.m_mode->IsFinished(); },
        [&] {
          Tray().click(WM_RBUTTONUP);
          QMenu& menu = *m_modes.m_mode->GetTrayMenu();
          after = MenuTexts(menu);
          menuShown = menu.isVisible();
          hasPicture = !FindAction(menu, CModeSilent::kCommandFirstPopupItem + 2)->icon().isNull();
          menu.hide();
          FindAction(menu, CModeSilent::kCommandExit)->trigger();
        });
  });
  Run();

  EXPECT_EQ(during, (std::vector<std::string>{"About Updater...", "-", "Exit (grey)"}));
  EXPECT_EQ(after, (std::vector<std::string>{"About Updater...", "-", "Read me", "-", "Cam list",
                                             "Exit"}));
  EXPECT_TRUE(menuShown);
  EXPECT_TRUE(hasPicture) << "the picture is the name part of BITMAP in the updater temp folder";
  EXPECT_EQ(m_finishCalls, 1);
}

TEST_F(ModeSilentRun, AnErrorShowsItsNoticeOrRemovesTheIconAndRollsBack) {
  struct SCase {
    const char* showErrors;
    std::vector<std::string> balloons;
    bool errorIcon;
  } cases[] = {
      {"true",
       {"Checking for new version...", "Downloading files...", "Installing...",
        "Can't copy file big.zip", "Rolling back changes..."},
       true},
      {"false", {"Checking for new version...", "Downloading files...", "Installing..."}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string("SHOWERRORS ") + c.showErrors);
    m_modes.m_record = std::make_shared<STrayRecord>();
    m_journal.Clear();
    Describe(std::string("<SHOWERRORS>") + c.showErrors + "</SHOWERRORS>");
    m_tasks.m_scripts[TASK_INSTALL] =
        Script(EReport::Error, UPDATE_ERROR_COPY_FILE, "C:\\dl\\big.zip (http://x/big.zip)");
    Run();

    EXPECT_EQ(Tray().BalloonTexts(), c.balloons);
    if (c.errorIcon) {
      ASSERT_GE(Tray().balloons.size(), 4u);
      EXPECT_EQ(Tray().balloons[3].title, "Error");
      EXPECT_EQ(Tray().balloons[3].kind, NIIF_ERROR);
    }
    const std::vector<int> icons = Icons();
    EXPECT_EQ(std::find(icons.begin(), icons.end(), 110) != icons.end(), c.errorIcon);
    EXPECT_EQ(Tray().tips.back(), "Can't copy file big.zip");
    EXPECT_EQ(m_finishCalls, 0);
  }
}

// A refusal names its reason in the error notice and the tooltip; a run
// that failed before its install says that nothing was changed instead of
// rolling back.
TEST_F(ModeSilentRun, ARefusalIsNamedAndAFailureBeforeTheInstallChangedNothing) {
  const std::string folderRefusal =
      "The download is refused, nothing was changed: /opt/app/t/downloads is writable by group or "
      "others, so another account could lead its writes out of the installation; the way out: " +
      WayOutOwner() + ", no write for group or others: chmod go-w /opt/app/t/downloads";
  struct SCase {
    const char* what;
    int32_t task;  // the task that fails
    int32_t error;
    std::string detail;
    int64_t number;
    std::string notice;
    std::string reason;  // the refusal's text, as stderr gives it
  } cases[] = {
      {"unsigned", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "updatefile.xml", REFUSAL_UNSIGNED,
       "Update refused: updatefile.xml is not signed"},
      {"signature", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "updatefile.xml",
       REFUSAL_SIGNATURE, "Update refused: the signature of updatefile.xml does not verify"},
      {"no key", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "updatefile.xml", REFUSAL_NO_KEY,
       "Update refused: no publisher key is set"},
      {"replay", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "selfupdate.xml", REFUSAL_REPLAY,
       "Update refused: selfupdate.xml offers an older version"},
      {"size", TASK_DOWNLOAD, UPDATE_ERROR_FILE_CORRUPT, "cams.zip", REFUSAL_SIZE,
       "Update refused: cams.zip is larger than signed"},
      {"hash", TASK_DOWNLOAD, UPDATE_ERROR_FILE_CORRUPT, "cams.zip", REFUSAL_HASH,
       "Update refused: cams.zip does not match its SHA-256"},
      {"no hash", TASK_DOWNLOAD, UPDATE_ERROR_FILE_CORRUPT, "cams.zip", REFUSAL_NO_HASH,
       "Update refused: cams.zip has no SHA-256"},
      {"no key phrase", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "updatefile.enc.xml",
       REFUSAL_NO_SCRAMBLE_KEY,
       "Update refused: no key phrase is set to unscramble updatefile.enc.xml"},
      {"another key phrase", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "updatefile.enc.xml",
       REFUSAL_SCRAMBLE_KEY,
       "Update refused: the key phrase does not unscramble updatefile.enc.xml"},
      {"damaged", TASK_CHECKVERSION, UPDATE_ERROR_FILE_CORRUPT, "updatefile.xml", REFUSAL_DAMAGED,
       "File updatefile.xml is corrupt"},
      {"another error", TASK_DOWNLOAD, UPDATE_ERROR_COPY_FILE, "cams.zip", 0,
       "Can't copy file cams.zip"},
      // Not "Can't write to file downloads": the folder, and where the way out is.
      {"a folder another account may change", TASK_DOWNLOAD, UPDATE_ERROR_WRITE_FILE,
       "/opt/app/t/downloads", 0,
       "Update refused: another account may change /opt/app/t/downloads (the log says how to "
       "mend it)",
       folderRefusal},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_modes.m_record = std::make_shared<STrayRecord>();
    m_journal.Clear();
    m_tasks.m_scripts.clear();
    Describe("");
    m_tasks.m_scripts[c.task] = Script(EReport::Error, c.error, c.detail);
    m_tasks.m_scripts[c.task].number = c.number;
    m_tasks.m_scripts[c.task].reason = c.reason;
    Run();

    const std::vector<std::string> balloons = Tray().BalloonTexts();
    ASSERT_GE(balloons.size(), 2u);
    EXPECT_EQ(balloons[balloons.size() - 2], c.notice);
    EXPECT_EQ(balloons.back(), "Update failed, nothing was changed:\n" + c.notice);
    EXPECT_EQ(std::count(balloons.begin(), balloons.end(), "Rolling back changes..."), 0);
    EXPECT_EQ(Tray().tips.back(), c.notice);
    EXPECT_FALSE(m_journal.Has("start INSTALL"));
  }
}

TEST_F(ModeSilentRun, TheMenuDoesNotOpenWhileTheRunRollsBack) {
  Describe("<ENABLEROLLBACK>true</ENABLEROLLBACK>");
  // An error of the install: before it nothing would be rolled back.
  m_tasks.m_scripts[TASK_INSTALL] = Script(EReport::Error, UPDATE_ERROR_SERVER);
  // The rollback asks, which keeps it going while the test clicks.
  m_tasks.m_scripts[TASK_ROLLBACK].question = QUESTION_DELETE_FILE;
  bool rollingBack = false, menuShown = true;
  WhenModal([&](QWidget* dialog) {
    rollingBack = m_modes.m_mode->IsRollingBack();
    Tray().click(WM_RBUTTONUP);
    menuShown = m_modes.m_mode->GetTrayMenu()->isVisible();
    Answer(dialog, IDYES);
  });
  Run();
  EXPECT_TRUE(rollingBack);
  EXPECT_FALSE(menuShown);
  EXPECT_TRUE(m_journal.Has("start ROLLBACK")) << "a server error rolls back too";
}

TEST_F(ModeSilentRun, NoNewVersionFinishesWithTheReadyIconAndItsNotice) {
  Describe("");
  m_tasks.m_scripts[TASK_CHECKVERSION] = Script(EReport::Error, UPDATE_ERROR_NO_NEW_VERSION);
  Run();
  const std::string text = "No new version available. You are up to date. Check again later.";
  EXPECT_EQ(Tray().BalloonTexts(), (std::vector<std::string>{"Checking for new version...", text}));
  EXPECT_EQ(Icons(), (std::vector<int>{112, 111}));
  EXPECT_EQ(Tray().tips.back(), text);
  EXPECT_FALSE(m_journal.Has("start ROLLBACK"));
  EXPECT_EQ(m_finishCalls, 0);
}

// Offscreen there is no notification area: the run goes on without its
// icon, and the log says so once.
TEST_F(ModeSilentRun, WithTheDesktopsTrayOffscreenTheRunGoesOn) {
  struct SCase {
    const char* mode;
    const char* updater;
    const char* logged;
  } cases[] = {
      {"silent", "",
       "SILENT: no notification area is available, so the silent run goes on without its icon, "
       "tooltip and menu and without its notices"},
      {"silent", "CUSTOMNOTIFY=true\r\n",
       "SILENT: no notification area is available, so the silent run goes on without its icon, "
       "tooltip and menu; its notices are shown in the notifier window"},
      {"verysilent", "",
       "SILENT: no notification area is available, so the verysilent run goes on without its "
       "icon, tooltip and menu\r\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.updater);
    WriteSettings(c.mode, c.updater);
    Describe("");
    m_finishCalls = 0;
    m_modes.m_desktopTray = true;
    bool enabled = true;
    m_modes.m_onDrop = [&](CModeSilent& mode) { enabled = mode.GetTray().IsEnabled(); };
    const size_t before = ReadFileText(m_start.LogPath()).size();
    Run();
    EXPECT_FALSE(enabled);
    EXPECT_EQ(m_finishCalls, 1);
    const std::string log = ReadFileText(m_start.LogPath()).substr(before);
    const size_t first = log.find(c.logged);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("no notification area", first + std::strlen(c.logged)), std::string::npos)
        << "once";
  }
}

// The notifier's last notice has faded out before the run ends.
TEST_F(ModeSilentRun, TheLastNoticeStaysInViewUntilItHasFadedOut) {
  QImage skin(120, 60, QImage::Format_RGB32);
  skin.fill(QColor(20, 40, 90));
  const std::string skinPath = m_folder / "skin.bmp";
  ASSERT_TRUE(skin.save(QString::fromStdString(skinPath), "BMP"));
  WriteSettings("silent", "CUSTOMNOTIFY=true\r\n",
                "SKIN=" + skinPath + "\r\nSPEEDFADEIN=100\r\nSPEEDFADEOUT=100\r\nSHOWTIME=1\r\n");
  Describe("");
  m_tasks.m_scripts[TASK_CHECKVERSION] = Script(EReport::Error, UPDATE_ERROR_NO_NEW_VERSION);
  bool showingAtEnd = true;
  int opacityAtEnd = -1;
  m_modes.m_onDrop = [&](CModeSilent& mode) {
    showingAtEnd = mode.GetNotifier()->IsShowing();
    opacityAtEnd = mode.GetNotifier()->GetOpacity();
  };
  bool shown = false;
  WhenTrue(
      &m_context,
      [&] {
        return m_modes.m_mode && m_modes.m_mode->GetNotifier() &&
               m_modes.m_mode->GetNotifier()->GetOpacity() == 200;
      },
      [&] { shown = true; });
  Run();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(showingAtEnd);
  EXPECT_EQ(opacityAtEnd, 0);
  EXPECT_TRUE(Tray().balloons.empty()) << "the notifier stands in for the balloons";
}

// The description's menu items start only what a user expects of them.
TEST_F(ModeSilentRun, AMenuItemRunsOnlyFilesOfTheApplicationOrOpensWebAddresses) {
  // Each stand-in writes what it was given to a temporary name and renames
  // it, so its output file appears whole: the test may read it the moment
  // it exists.
  const auto script = [&](const std::string& path, const std::string& body,
                          const std::string& out) {
    const std::string file =
        m_folder.Write(path, "#!/bin/sh\n{\n" + body + "} > '" + out + ".part' && mv '" + out +
                                 ".part' '" + out + "'\n");
    ::chmod(file.c_str(), 0755);
    return file;
  };
  const std::string echoArguments = "pwd\nfor a in \"$@\"; do echo \"$a\"; done\n";
  const std::string inside = script("app/tools/notes", echoArguments, m_folder / "inside.txt");
  const std::string outside = script("elsewhere/notes", echoArguments, m_folder / "outside.txt");
  script("bin/xdg-open", "echo \"$1\"\n", m_folder / "opened.txt");
  m_env.Set("PATH", (m_folder / "bin") + ":/usr/bin:/bin");
  Describe("",
           "<POPUPMENU>"
           "<ITEM><TEXT>in</TEXT><LOCATION>" +
               inside +
               "</LOCATION><PARAMETERS>\"two words\" ;rm</PARAMETERS></ITEM>"
               "<ITEM><TEXT>out</TEXT><LOCATION>" +
               outside +
               "</LOCATION></ITEM>"
               "<ITEM><TEXT>ftp</TEXT><LOCATION>ftp://example.com/x</LOCATION></ITEM>"
               "<ITEM><TEXT>web</TEXT><LOCATION>https://example.com/cams</LOCATION></ITEM>"
               "</POPUPMENU>");
  CUpdateProcess process(
      [&] {
        SUpdateProcessContext context = SUpdateProcessContext::Singletons();
        context.info = m_info.get();
        return context;
      }(),
      {});
  CModeSilent mode(process, TASK_INIT, "silent", std::make_unique<CFakeTrayHost>(m_modes.m_record));
  for (int i = 0; i < 4; ++i) mode.RunPopupItem(i);

  ASSERT_TRUE(SpinUntil(
      [&] {
        return std::filesystem::exists(m_folder / "opened.txt") &&
               std::filesystem::exists(m_folder / "inside.txt");
      },
      60000));
  EXPECT_EQ(ReadFileText(m_folder / "inside.txt"), (m_folder / "app") + "\ntwo words\n;rm\n")
      << "in the application's folder, no shell";
  EXPECT_EQ(ReadFileText(m_folder / "opened.txt"), "https://example.com/cams\n");
  EXPECT_FALSE(std::filesystem::exists(m_folder / "outside.txt"));
}

}  // namespace

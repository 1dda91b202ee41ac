/*
 * Tests of the shell: the launchers for the manual, the tutorial and the updater; the order of
 * window, splash, help and messages at start; the hand-over of a document from a later start to a
 * running program, which only goes to a program on the same display and of the same user; the
 * display key that names the hand-over socket; desktop registration; the file dialog and its
 * filters; the dialog item helpers; and the help and about boxes. Every fixture test runs in
 * ShellTest's temporary home, and TorvaneAppTest adds a program folder below it. Start fills the
 * start options the same way for each test. Outcomes that arrive later, such as a launched
 * script's output, a handed-over document or a message from a failed opener, are waited for with
 * WaitFor.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSplashScreen>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "ChildFrm.h"
#include "Controls/SimSpec.h"
#include "DesktopEntry.h"
#include "Dialogs/InfoDialogs.h"
#include "DlgItems.h"
#include "HandOver.h"
#include "Resources.h"
#include "ShellFixture.h"
#include "Sound.h"
#include "TorvaneApp.h"
#include "support/AppDirectoryOverride.h"
#include "support/OrdinaryUser.h"
#include "support/OtherAccountSocket.h"

namespace {

// Reads the whole file. A file that is missing or still empty reads as an empty string, and the
// updater test waits until the text is no longer empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// 0755 lets the scripts written by the tests run. The result of chmod is not checked.
void MakeExecutable(const std::string& path) {
  ::chmod(path.c_str(), 0755);
}

// Looks at every top-level widget, because the splash is its own window and not a child of the
// frame.
bool AnySplashVisible() {
  for (QWidget* pWidget : QApplication::topLevelWidgets())
    if (qobject_cast<QSplashScreen*>(pWidget) && pWidget->isVisible()) return true;
  return false;
}

}  // namespace

// Adds a program folder, m_home/program, for the launchers to use. The updater test shows that the
// updater runs with this folder as its working folder.
class TorvaneAppTest : public ShellTest {
 protected:
  // m_folder is built before the constructor body runs, so the override exists before the folder
  // is created on disk.
  TorvaneAppTest() : m_folder(m_home / "program") {
    std::filesystem::create_directories(m_home / "program");
  }

  // Starts an application on the line documents, the help dialog and the
  // desktop registration left out unless asked.
  // bDisplaySocket: the hand-over socket the program finds for itself, in
  // the runtime folder for its display.
  bool Start(CTorvaneApp& app, const QStringList& arguments, bool bShowHelp = false,
             bool bDisplaySocket = false) {
    // Colours are reset before every start, including the second and later starts within one test.
    ResetAppColorsForTest();
    app.GetDocumentType() = LineDocType();
    SStartOptions options;
    options.nScreenDepth = 24;
    options.bShowHelp = bShowHelp;
    options.bRegisterDesktop = false;
    // Without bDisplaySocket, every start in a test uses the same fixed socket in the temporary
    // home, so a second start finds the first. With bDisplaySocket the name is left empty, and the
    // program builds it from its display and runtime folder.
    if (!bDisplaySocket) options.handOverName = QString::fromStdString(m_home / "handover.sock");
    // True means the program keeps running with its window. False covers a start that handed its
    // document over, printed, or failed, and the tests use GetExitCode to tell these apart (0 or
    // not).
    return app.InitInstance(arguments, options);
  }
  // DISPLAY is set before the start because the program takes its socket's name from it.
  bool StartOnDisplay(CTorvaneApp& app, const char* pszDisplay, const QStringList& arguments) {
    m_env.Set("DISPLAY", pszDisplay);
    return Start(app, arguments, false, true);
  }

  AppDirectoryOverride m_folder;
};

// The program folder holds no updater and no manuals, so each launcher must report exactly one
// message.
TEST_F(TorvaneAppTest, LaunchersReportWhatCannotStart) {
  CTorvaneApp app;
  ASSERT_TRUE(Start(app, {}));
  // Each case pairs a launcher, called through a member pointer, with the start of the message it
  // must show.
  const struct {
    void (CTorvaneApp::*pCommand)();
    const char* pszText;
  } cases[] = {
      {&CTorvaneApp::OnHelpUserGuide, "Unable to start the Acrobat Reader program."},
      {&CTorvaneApp::StartTutorial, "Unable to start the Tutorial program."},
      {&CTorvaneApp::OnCheckForUpdates, "Unable to run the Updater program."},
  };
  for (const auto& c : cases) {
    // The list is cleared for each case so that the count covers this launcher alone.
    m_capture.m_boxes.clear();
    (app.*c.pCommand)();
    ASSERT_EQ(m_capture.m_boxes.size(), 1u) << c.pszText;
    // rfind(text, 0) can only return 0 when the message starts with text, so this is a prefix test
    // that allows more words after it.
    EXPECT_EQ(m_capture.Last().m_text.rfind(c.pszText, 0), 0u) << m_capture.Last().m_text;
  }
}

TEST_F(TorvaneAppTest, LaunchersStartFromTheProgramFolderWithoutWaiting) {
  CTorvaneApp app;
  ASSERT_TRUE(Start(app, {}));
  // The updater is started directly, in the program folder, with no
  // arguments; the manual goes to the user's opener, here one that fails.
  const std::string updater = m_home.Write(
      "program/updater", "#!/bin/sh\necho \"$(pwd) $#\" > \"" + (m_home / "ran") + "\"\n");
  // The script writes "<working folder> <argument count>", so a correct start leaves
  // "<home>/program 0" in the file.
  MakeExecutable(updater);
  m_home.Write("program/Manuals & Videos/TorvaneUsersManual.pdf", "%PDF-1.4\n");
  m_home.Write("program/Manuals & Videos/Torvane2MinTutorial.avi", "RIFF");
  // This opener fails with exit code 4, but only after 0.2 s, so the test can tell whether the
  // launcher waits for it.
  const std::string opener = m_home.Write("bin/xdg-open", "#!/bin/sh\nsleep 0.2\nexit 4\n");
  MakeExecutable(opener);
  // The scripted xdg-open comes first on the search path, ahead of the system's.
  m_env.Set("PATH", (m_home / "bin") + ":" + getenv("PATH"));

  app.OnCheckForUpdates();
  // The shell creates the file as soon as it redirects output, before echo writes anything, so the
  // test waits first for the file and then for its text.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(m_home / "ran"); }));
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(m_home / "ran").empty(); }));
  EXPECT_EQ(ReadFile(m_home / "ran"), (m_home / "program") + " 0\n");

  app.OnHelpUserGuide();
  // The launcher returns before the opener ends, so no message exists yet. The failure is reported
  // later from the event loop.
  EXPECT_TRUE(m_capture.m_boxes.empty());  // the opener is not waited for
  ASSERT_TRUE(WaitFor([&] { return m_capture.m_boxes.size() == 1; }));
  EXPECT_EQ(m_capture.Last().m_text.rfind("Unable to start the Acrobat", 0), 0u);

  // An opener that succeeds says nothing.
  m_home.Write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
  // The opener now exits with 0. The count must stay at the one message left from the failed
  // manual start.
  app.StartTutorial();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(m_capture.m_boxes.size(), 1u);
}

TEST_F(TorvaneAppTest, LaunchersNeedAProgramFolder) {
  CTorvaneApp app;
  // An empty program folder is a broken precondition: the updater launcher raises AssertionFailed,
  // with "TorvaneApp" as its source, instead of showing a message.
  SetAppDirectory("");
  ASSERT_TRUE(Start(app, {}));
  try {
    app.OnCheckForUpdates();
    // Reached only when nothing was thrown.
    FAIL() << "no assertion";
  } catch (const AssertionFailed& failure) {
    EXPECT_EQ(failure.m_source, "TorvaneApp");
  }
}

// The help dialog is modal and opens inside InitInstance, so its handler is queued before Start.
// When it runs, the document from the command line must already be open and maximised, and the
// splash must be gone.
TEST_F(TorvaneAppTest, CommandLineDocumentOpensMaximisedThenTheHelp) {
  const std::string path = WriteDoc("engine.tvn", "v8");
  CTorvaneApp app;
  bool bSawHelp = false;
  WhenModal<CHelpDlg>([&](CHelpDlg* pHelp) {
    bSawHelp = true;
    // If an ASSERT fails, it returns only from this lambda. The dialog is already closed by then,
    // so Start still returns.
    pHelp->accept();  // first, so a failed check cannot leave the dialog open
    CMainFrame* pFrame = app.GetMainFrame();
    EXPECT_TRUE(pFrame->isMaximized());
    ASSERT_EQ(pFrame->GetChildren().size(), 1);
    EXPECT_TRUE(pFrame->GetChildren()[0]->isMaximized());
    EXPECT_EQ(pFrame->GetChildren()[0]->GetDocument().GetPathName(), path);
    EXPECT_FALSE(AnySplashVisible());
  });
  ASSERT_TRUE(Start(app, {QString::fromStdString(path)}, true));
  EXPECT_TRUE(bSawHelp);
}

TEST_F(TorvaneAppTest, AFailingCommandLineClosesTheSplashBeforeItsMessage) {
  CTorvaneApp app;
  // Starts as true, so the check also fails if no message was ever shown.
  bool bSplashAtMessage = true;
  // A document type whose every open shows error 45 and fails, like a file that cannot be read.
  struct CUnreadableDoc : CDocument {
    bool OnOpenDocument(const std::string&) override {
      ShowErrorMessage(45);
      return false;
    }
  };
  SDocumentType type;
  type.create = [] { return std::make_unique<CUnreadableDoc>(); };
  ResetAppColorsForTest();
  SStartOptions options;
  options.nScreenDepth = 24;
  options.bShowHelp = false;
  options.bRegisterDesktop = false;
  options.handOverName = QString::fromStdString(m_home / "handover.sock");
  // Forwards every message to the capture after noting whether a splash was visible at that
  // moment.
  struct Watch final : IMessagePresenter {
    bool* pSplash;
    IMessagePresenter* pNext;
    int Show(const std::string& t, const std::string& x, MsgButtons b, MsgIcon i) override {
      *pSplash = AnySplashVisible();
      return pNext->Show(t, x, b, i);
    }
  } watch;
  watch.pSplash = &bSplashAtMessage;
  watch.pNext = &m_capture;
  SetMessagePresenter(&watch);
  app.GetDocumentType() = type;
  // Built by hand instead of with Start, so that the message presenter is in place before
  // InitInstance runs.
  EXPECT_FALSE(app.InitInstance({QString::fromStdString(m_home / "bad.tvn")}, options));
  // watch lives on this function's stack, so the presenter is switched back before watch goes out
  // of scope.
  SetMessagePresenter(&m_capture);
  // A failed command-line open ends the program with a non-zero code. A hand-over or a print ends
  // it with 0.
  EXPECT_NE(app.GetExitCode(), 0);
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_FALSE(bSplashAtMessage);
  EXPECT_FALSE(AnySplashVisible());
}

// The print start asks for a printer: the splash must not stand over the
// print dialog while the user chooses one.
TEST_F(TorvaneAppTest, APrintStartClosesTheSplashBeforeThePrintDialog) {
  const std::string path = WriteDoc("engine.tvn", "v8");
  CTorvaneApp app;
  std::vector<std::string> printed;
  // Starts as true, so the check also fails if the print hook is never called.
  bool bSplashWhilePrinting = true;
  app.m_printReport = [&](CDocument& doc) {
    printed.push_back(doc.GetPathName());
    bSplashWhilePrinting = AnySplashVisible();
  };
  // "-p" prints the document and ends the program: Start returns false, the exit code is 0, and
  // the report is printed once, for this path.
  EXPECT_FALSE(Start(app, {QStringLiteral("-p"), QString::fromStdString(path)}));
  EXPECT_EQ(app.GetExitCode(), 0);
  EXPECT_EQ(printed, std::vector<std::string>{path});
  EXPECT_FALSE(bSplashWhilePrinting);
  EXPECT_FALSE(AnySplashVisible());
}

TEST_F(TorvaneAppTest, ASecondStartHandsItsDocumentToTheFirst) {
  CTorvaneApp first;
  ASSERT_TRUE(Start(first, {}));
  const std::string path = WriteDoc("handed.tvn", "over");
  CTorvaneApp second;
  // The second start returns false, exits with 0 and opens nothing itself.
  EXPECT_FALSE(Start(second, {QString::fromStdString(path)}));
  EXPECT_EQ(second.GetExitCode(), 0);
  EXPECT_TRUE(second.GetMainFrame()->GetChildren().isEmpty());
  // The first start, made with no arguments, already has one child window, so two children means
  // the handed document arrived. That document must then become the active one.
  ASSERT_TRUE(WaitFor([&] { return first.GetMainFrame()->GetChildren().size() == 2; }));
  EXPECT_TRUE(WaitFor([&] {
    CDocument* pDoc = first.GetMainFrame()->GetActiveDocument();
    return pDoc && pDoc->GetPathName() == path;
  }));
}

// One account on two displays (a local and a remote session): a start hands
// its document to the program on its own display, whatever form the
// display's name has, never to the one on the other; a start on a display
// with no program opens its own window.
TEST_F(TorvaneAppTest, AStartHandsItsDocumentOnlyToTheProgramOnItsDisplay) {
  const std::filesystem::path runtime = m_home / "runtime";
  std::filesystem::create_directories(runtime);
  // The runtime folder is private to the owner, like a session's runtime folder.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  m_env.Set("XDG_RUNTIME_DIR", runtime.string());
  // Without WAYLAND_DISPLAY, the X11 display alone decides the key.
  m_env.Unset("WAYLAND_DISPLAY");
  const auto shows = [](CTorvaneApp& app, const std::string& path) {
    for (CChildFrame* pChild : app.GetMainFrame()->GetChildren())
      if (pChild->GetDocument().GetPathName() == path) return true;
    return false;
  };
  CTorvaneApp onA, onB;
  ASSERT_TRUE(StartOnDisplay(onA, ":71", {}));
  ASSERT_TRUE(StartOnDisplay(onB, ":72", {}));
  const struct {
    const char* pszDisplay;
    const char* pszFile;
    bool bToA;
  } starts[] = {
      {":71.0", "a.tvn", true},
      {":72", "b.tvn", false},
      {"unix:71", "c.tvn", true},
      {":72.0", "d.tvn", false},
  };
  for (const auto& start : starts) {
    const std::string path = WriteDoc(start.pszFile, start.pszFile);
    CTorvaneApp later;
    EXPECT_FALSE(StartOnDisplay(later, start.pszDisplay, {QString::fromStdString(path)}))
        << start.pszDisplay;
    EXPECT_EQ(later.GetExitCode(), 0);
    CTorvaneApp& to = start.bToA ? onA : onB;
    CTorvaneApp& other = start.bToA ? onB : onA;
    // The document must appear on the program for its own display and must never reach the other
    // one.
    EXPECT_TRUE(WaitFor([&] { return shows(to, path); })) << start.pszDisplay;
    EXPECT_FALSE(shows(other, path)) << start.pszDisplay;
  }
  // Another display: a program of its own with the document.
  const std::string path = WriteDoc("e.tvn", "e");
  CTorvaneApp onC;
  // "remote:10.0" matches no running program, so this start keeps its own window (it returns true)
  // and shows the document itself.
  EXPECT_TRUE(StartOnDisplay(onC, "remote:10.0", {QString::fromStdString(path)}));
  EXPECT_TRUE(shows(onC, path));
  EXPECT_FALSE(shows(onA, path) || shows(onB, path));
}

// No other account can receive, block or steer a hand-over: the socket lies
// only in a folder of the user's own that no other account can change (the
// runtime folder, else one made for it in the temp folder), and each end
// talks only to a program of its own user. Where there is no such folder,
// every start opens its own window. The other account ("nobody") listens
// where a start might look and calls the first program; an ordinary account
// runs the rows that need no other one.
TEST_F(TorvaneAppTest, AStartHandsItsDocumentOnlyToAProgramOfItsOwnUser) {
  namespace fs = std::filesystem;
  std::string whyNoOther;
  // The account may be missing, for example when no ordinary account exists. The rows that need it
  // are then skipped, and whyNoOther is printed with each skipped row.
  const std::optional<SOrdinaryUser> other = FindOrdinaryUser(&whyNoOther);
  const SOrdinaryUser* pOther = other ? &*other : nullptr;
  // The other account passes through the test's folder to its own.
  fs::permissions(m_home.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  m_env.Unset("WAYLAND_DISPLAY");
  m_env.Set("DISPLAY", ":73");
  const std::string self = std::to_string(::getuid());
  const passwd* pEntry = ::getpwuid(::getuid());
  // Falls back to the numeric id when the account has no passwd entry.
  const std::string userName = pEntry ? pEntry->pw_name : self;
  // Builds the socket path a start would use in folder: "torvane-<uid>-<key>.sock", with the key
  // for display ":73". On the offscreen platform, for example, that key is "x11-_3a73", as the key
  // test's table shows.
  const auto socketIn = [&](const fs::path& folder) {
    const QString key = CHandOverServer::DisplayKey(QGuiApplication::platformName(),
                                                    QStringLiteral(":73"), QString(), QString());
    return (folder / ("torvane-" + self + "-" + key.toStdString() + ".sock")).string();
  };
  const auto shows = [](CTorvaneApp& app, const std::string& path) {
    for (CChildFrame* pChild : app.GetMainFrame()->GetChildren())
      if (pChild->GetDocument().GetPathName() == path) return true;
    return false;
  };
  // The folders of a row: its temp folder (shared with every account, as
  // the system's is), folders of the user's (one open to every account) and
  // one of the other account's.
  struct SPlaces {
    fs::path temp, own, open, others;
  };
  std::vector<std::unique_ptr<COtherAccountListener>> listeners;
  // The other account listens at path (in a folder where it may).
  const auto listenAt = [&](const std::string& path) {
    listeners.push_back(std::make_unique<COtherAccountListener>());
    // A listener that cannot start is recorded as a failure, but the row still runs.
    if (!listeners.back()->Start(*pOther, path))
      ADD_FAILURE() << "nobody cannot listen at " << path;
  };
  // The toolkit's own runtime folder in the temp folder, which it refuses
  // when another account made it: the places a start looks for want of one.
  const auto takeToolkitsFolder = [&](const SPlaces& places) {
    // The toolkit's folder, made here and owned by the other account. The socket name in the temp
    // folder is also taken by a listener, so a start that falls back to the temp folder runs into
    // the other account at both places.
    const fs::path folder = places.temp / ("runtime-" + userName);
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), pOther->uid, pOther->gid), 0);
    listenAt(socketIn(places.temp));
  };
  // The "/" that stands in as a runtime folder belongs to root, so it is foreign unless the test
  // runs as root. Only in that case does the row need the other account.
  const bool bForeignFolder = pOther || ::geteuid() != 0;
  const struct {
    const char* pszWhat;
    bool bNeedsOther;  // the row shows nothing without the other account
    std::function<void(const SPlaces&)> prepare;
    bool bHandsOver;   // a later start hands its document to the first
    bool bOtherCalls;  // the other account hands the first program a document
  } rows[] = {
      {"no runtime folder", false,
       [&](const SPlaces& places) {
         // Without a runtime folder, the program must make its own folder in the temp folder, and
         // the hand-over must still work there.
         m_env.Unset("XDG_RUNTIME_DIR");
         if (pOther) takeToolkitsFolder(places);
       },
       true, false},
      {"the runtime folder another account's", !bForeignFolder,
       [&](const SPlaces& places) {
         m_env.Set("XDG_RUNTIME_DIR", pOther ? places.others.string() : std::string("/"));
         if (pOther) {
           takeToolkitsFolder(places);
           listenAt(socketIn(places.others));
         }
       },
       true, false},
      {"the runtime folder the user's, open to every account", false,
       [&](const SPlaces& places) {
         m_env.Set("XDG_RUNTIME_DIR", places.open.string());
         if (pOther) {
           takeToolkitsFolder(places);
           listenAt(socketIn(places.open));
         }
       },
       true, false},
      {"no runtime folder, the temp folder open to every account (no sticky bit)", false,
       [&](const SPlaces& places) {
         m_env.Unset("XDG_RUNTIME_DIR");
         // With the temp folder writable by everyone and no sticky bit, any account could replace
         // what is in it. So no hand-over happens, and each start opens its own window.
         fs::permissions(places.temp, fs::perms::all);
         if (pOther) takeToolkitsFolder(places);
       },
       false, false},
      {"no runtime folder, the user's folder in the temp folder made by another account", true,
       [&](const SPlaces& places) {
         m_env.Unset("XDG_RUNTIME_DIR");
         const fs::path taken = places.temp / ("torvane-" + self);
         fs::create_directory(taken);
         // This row needs the other account, so pOther is set here.
         EXPECT_EQ(::chown(taken.c_str(), pOther->uid, pOther->gid), 0);
         listenAt(socketIn(taken));
       },
       false, false},
      {"no runtime folder, the user's folder in the temp folder a link", false,
       [&](const SPlaces& places) {
         m_env.Unset("XDG_RUNTIME_DIR");
         const fs::path link = places.temp / ("torvane-" + self);
         // The user's folder name in the temp folder is a link to the user's own private folder. A
         // link is refused, so each start opens its own window.
         fs::create_directory_symlink(places.own, link);
         if (pOther) {
           // lchown changes the owner of the link itself, not of the folder it points to.
           EXPECT_EQ(::lchown(link.c_str(), pOther->uid, pOther->gid), 0);
         }
       },
       false, false},
      {"a listener of another account at the socket's name in the runtime folder", true,
       [&](const SPlaces& places) {
         m_env.Set("XDG_RUNTIME_DIR", places.own.string());
         const std::string bound = (places.others / "listener.sock").string();
         listenAt(bound);
         // A socket bound by the other account is moved to the first program's socket name. The
         // hand-over must still reach the first program, and the listener must receive no bytes.
         EXPECT_EQ(::rename(bound.c_str(), socketIn(places.own).c_str()), 0);
       },
       true, false},
      {"a caller of another account", true,
       [&](const SPlaces& places) { m_env.Set("XDG_RUNTIME_DIR", places.own.string()); }, true,
       true},
  };
  int nRow = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pszWhat);
    ++nRow;
    if (row.bNeedsOther && !pOther) {
      std::printf("skipped \"%s\": %s\n", row.pszWhat, whyNoOther.c_str());
      continue;
    }
    // Each row gets its own folder tree, so sockets, links and folders from earlier rows cannot
    // affect it.
    const fs::path folder = m_home.Path() / ("row" + std::to_string(nRow));
    const SPlaces places{folder / "temp", folder / "own", folder / "open", folder / "others"};
    for (const fs::path& made : {places.temp, places.own, places.open, places.others})
      fs::create_directories(made);
    // World-writable with the sticky bit, as the system's temp folder is.
    fs::permissions(places.temp, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(places.own, fs::perms::owner_all);
    fs::permissions(places.open, fs::perms::all);
    fs::permissions(places.others, fs::perms::owner_all);
    if (pOther) {
      EXPECT_EQ(::chown(places.others.c_str(), pOther->uid, pOther->gid), 0);
    }
    // The program's fallback folder is looked for under TMPDIR, which now points at this row's
    // temp folder.
    m_env.Set("TMPDIR", places.temp.string());
    // Destroys the previous row's listeners, which have already been finished.
    listeners.clear();
    row.prepare(places);

    const std::string tag = std::to_string(nRow);
    const std::string first = WriteDoc("first" + tag + ".tvn", "first");
    const std::string fromOther = WriteDoc("other" + tag + ".tvn", "other");
    const std::string later = WriteDoc("later" + tag + ".tvn", "later");
    CTorvaneApp firstApp;
    EXPECT_TRUE(Start(firstApp, {QString::fromStdString(first)}, false, true));
    EXPECT_TRUE(shows(firstApp, first));
    if (row.bOtherCalls) {
      // The first program's socket, where the other account may reach it.
      const std::string reachable = (places.others / "first.sock").string();
      // A hard link to the first program's socket, in the other account's folder, and made 0666 so
      // that the other account can connect to it.
      EXPECT_EQ(::link(socketIn(places.own).c_str(), reachable.c_str()), 0);
      EXPECT_EQ(::chmod(reachable.c_str(), 0666), 0);
      COtherAccountCaller caller;
      ASSERT_TRUE(caller.Start(*pOther, reachable, fromOther + "\n"));
      EXPECT_TRUE(WaitFor([&] { return caller.Ended(); }));
      // The other account's connection is ended by the program, and its document must not open.
      EXPECT_EQ(caller.Result(), COtherAccountCaller::kHeardTheEnd);
      EXPECT_FALSE(shows(firstApp, fromOther));
    }
    CTorvaneApp laterApp;
    if (row.bHandsOver) {
      // A later start that hands over returns false with exit code 0, and the document then
      // appears in the first program.
      EXPECT_FALSE(Start(laterApp, {QString::fromStdString(later)}, false, true));
      EXPECT_EQ(laterApp.GetExitCode(), 0);
      EXPECT_TRUE(WaitFor([&] { return shows(firstApp, later); }));
    } else {
      // Without a usable folder, the later start keeps its own window and shows the document
      // itself, and the first program never gets it.
      EXPECT_TRUE(Start(laterApp, {QString::fromStdString(later)}, false, true));
      EXPECT_TRUE(shows(laterApp, later));
      EXPECT_FALSE(shows(firstApp, later));
    }
    for (const auto& pListener : listeners) {
      // Every listener the row started must have ended without receiving a byte.
      const COtherAccountListener::SHeard heard = pListener->Finish();
      EXPECT_TRUE(heard.bEnded);
      EXPECT_FALSE(heard.bBytes) << "the other account received a document";
    }
  }
}

// The display as the socket's name carries it: one key for each display,
// whatever form its name has, and another for every other display, also one
// of another kind (an X11 and a Wayland display, or the platform's name).
TEST(HandOverDisplayKey, OneNameForEachDisplaySafeAsAFileName) {
  const QString runtime = QStringLiteral("/run/user/1000");
  const struct {
    const char* pszPlatform;
    const char* pszX11;
    const char* pszWayland;
    const char* pszDisplay;  // the display the windows go to
    const char* pszKey;
  } rows[] = {
      {"xcb", ":0", "", "X11 :0", "x11-_3a0"},
      {"xcb", ":0.0", "", "X11 :0", "x11-_3a0"},
      {"xcb", ":0.1", "", "X11 :0", "x11-_3a0"},
      {"xcb", "unix:0", "", "X11 :0", "x11-_3a0"},
      {"xcb", ":1", "", "X11 :1", "x11-_3a1"},
      {"xcb", "localhost:10.0", "", "X11 localhost:10", "x11-localhost_3a10"},
      {"offscreen", ":71", "", "X11 :71", "x11-_3a71"},
      {"wayland", ":0", "wayland-0", "Wayland wayland-0", "wayland-wayland-0"},
      {"wayland", ":0", "/run/user/1000/wayland-0", "Wayland wayland-0", "wayland-wayland-0"},
      {"wayland", "", "", "Wayland wayland-0", "wayland-wayland-0"},
      {"offscreen", "", "wayland-1", "Wayland wayland-1", "wayland-wayland-1"},
      {"offscreen", "", "", "platform offscreen", "platform-offscreen"},
      {"xcb", "host/../x:0", "", "X11 host/../x:0", "x11-host_2f.._2fx_3a0"},
      {"xcb", "a_3a0", "", "X11 a_3a0", "x11-a_5f3a0"},
      // A name of one kind written as one of another.
      {"offscreen", "", ":0", "Wayland :0", "wayland-_3a0"},
      {"xcb", "wayland-0", "", "X11 wayland-0", "x11-wayland-0"},
      {"xcb", "offscreen", "", "X11 offscreen", "x11-offscreen"},
  };
  std::vector<std::string> keys;
  for (const auto& row : rows) {
    keys.push_back(CHandOverServer::DisplayKey(QString::fromLatin1(row.pszPlatform),
                                               QString::fromLatin1(row.pszX11),
                                               QString::fromLatin1(row.pszWayland), runtime)
                       .toStdString());
    EXPECT_EQ(keys.back(), row.pszKey) << row.pszX11 << " " << row.pszWayland;
  }
  // Over every pair of rows, two keys are equal exactly when the two rows name the same display.
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      EXPECT_EQ(keys[i] == keys[j], std::string(rows[i].pszDisplay) == rows[j].pszDisplay)
          << rows[i].pszDisplay << " (" << keys[i] << ") and " << rows[j].pszDisplay << " ("
          << keys[j] << ")";
  // A long name keeps the socket's path short.
  const QString key = CHandOverServer::DisplayKey(
      QStringLiteral("wayland"), QString(),
      QStringLiteral("/some/very/long/folder/of/the/session/wayland-0"), runtime);
  // Even for a long Wayland path the key stays short, and two paths that differ only at the end
  // still give different keys.
  EXPECT_LE(key.size(), 40);
  EXPECT_NE(key, CHandOverServer::DisplayKey(
                     QStringLiteral("wayland"), QString(),
                     QStringLiteral("/some/very/long/folder/of/the/session/wayland-1"), runtime));
}

TEST_F(TorvaneAppTest, DesktopEntryKeepsTheUsersDefault) {
  const std::string config = m_home / "config";
  // The user's existing associations are kept. A Default Applications section naming the program
  // is added after them.
  m_home.Write("config/mimeapps.list", "[Added Associations]\ntext/plain=editor.desktop;\n");
  ASSERT_TRUE(RegisterDesktopEntry("/opt/My Apps/torvane"));
  const std::string entry = ReadFile(m_home / "data/applications/torvane.desktop");
  // The path contains a space, so Exec quotes it. There is one entry for opening and one for
  // printing (-p).
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/torvane\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/torvane\" -p %f\n"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=application/x-torvane;"), std::string::npos);
  EXPECT_NE(ReadFile(m_home / "data/mime/packages/torvane.xml").find("*.tvn"), std::string::npos);
  EXPECT_EQ(ReadFile(config + "/mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
            "application/x-torvane=torvane.desktop\n");

  // A default the user chose stays.
  const std::string chosen = "[Default Applications]\napplication/x-torvane=other.desktop\n";
  // When the user has already chosen a default for the type, registering leaves the whole file
  // untouched.
  m_home.Write("config/mimeapps.list", chosen);
  ASSERT_TRUE(RegisterDesktopEntry("/opt/torvane"));
  EXPECT_EQ(ReadFile(config + "/mimeapps.list"), chosen);
  // A path without spaces is written without quotes.
  EXPECT_NE(ReadFile(m_home / "data/applications/torvane.desktop").find("Exec=/opt/torvane %f"),
            std::string::npos);
}

TEST(DesktopEntry, QuotesProgramPathsForExec) {
  const struct {
    const char* pszPath;
    const char* pszExec;
  } cases[] = {
      {"/usr/bin/torvane", "/usr/bin/torvane"},
      {"/opt/my apps/torvane", "\"/opt/my apps/torvane\""},
      {"/opt/$x/100%/t", "\"/opt/\\\\$x/100%%/t\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteExecArgument(c.pszPath), c.pszExec) << c.pszPath;
}

TEST(FileDialogChooser, FiltersInQtsForm) {
  const struct {
    FileFilter filter;
    const char* pszQt;
  } cases[] = {
      {{"Torvane Files (*.tvn)", "*.tvn"}, "Torvane Files (*.tvn)"},
      {{"All Files (*.*)", "*.*"}, "All Files (*)"},  // every name, dot or not
      {{"Airflow Files (*.pfw)", "*.pfw;*.flw"}, "Airflow Files (*.pfw *.flw)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFileDialogChooser::ToNameFilter(c.filter).toStdString(), c.pszQt);
}

TEST_F(ShellTest, FileDialogStartsInTheAskedFolder) {
  m_home.Write("docs/engine.tvn", "x\n");
  FileChooserRequest request;
  request.filters = {{"Torvane Files (*.tvn)", "*.tvn"}, {"All Files (*.*)", "*.*"}};
  request.defaultExtension = "tvn";
  request.initialFolder = m_home / "docs";
  request.bSave = true;
  // The handler checks the starting folder, types a name without an extension and closes the
  // dialog.
  WhenModal<QFileDialog>([&](QFileDialog* pDialog) {
    EXPECT_EQ(pDialog->directory().absolutePath().toStdString(), m_home / "docs");
    auto* pName = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_TRUE(pName);
    if (pName) pName->setText(QStringLiteral("fresh"));
    // Closed whatever happened, so a failure cannot leave the test waiting.
    static_cast<QDialog*>(pDialog)->done(pName ? QDialog::Accepted : QDialog::Rejected);
  });
  CFileDialogChooser chooser;
  std::string name;
  std::string path;
  ASSERT_TRUE(chooser.Choose(request, name, path));
  // The default extension is added to the typed name, and the path joins it to the starting
  // folder.
  EXPECT_EQ(name, "fresh.tvn");
  EXPECT_EQ(path, m_home / "docs/fresh.tvn");
}

namespace {
class CCount : public CSimSpecInt {
 public:
  // A whole-number spec with the range 1 to 16.
  CCount() : CSimSpecInt("Number of Cylinders", 1, 16) {}
};
}  // namespace

TEST(DlgItems, FillAndReadControlsById) {
  MessageCapture capture;
  CSoundRecorder sounds;
  QLineEdit edit;
  QLabel label;
  const DlgItemMap items = {{1001, &edit}, {1002, &label}};
  CCount count;
  // The spec has no value yet, so the edit stays empty.
  SetDlgItemSpecValue(items, 1001, count);
  EXPECT_EQ(edit.text(), QString());  // no value yet
  count.SetValue(8);
  SetDlgItemSpecValue(items, 1001, count);
  EXPECT_EQ(edit.text(), QStringLiteral("8"));
  SetDlgItemCString(items, 1002, "  Bore  ");
  std::string text;
  EXPECT_TRUE(GetDlgItemTrimmedText(items, 1002, text));
  EXPECT_EQ(text, "Bore");
  // Text that is only blanks reads as missing, and the call returns false.
  SetDlgItemCString(items, 1002, "   ");
  EXPECT_FALSE(GetDlgItemTrimmedText(items, 1002, text));
  SelectAllDlgItemText(items, 1001);
  EXPECT_EQ(edit.selectedText(), QStringLiteral("8"));
  // Gives the edit the focus and plays one beep, which the recorder captures.
  FocusDlgItemWithBeep(items, 1001);
  EXPECT_EQ(sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep});
  // An id that is not in the map raises AssertionFailed.
  EXPECT_THROW(SetDlgItemCString(items, 1003, "x"), AssertionFailed);
}

TEST_F(ShellTest, HelpDialogOpensTwiceAndPaintsItsHeading) {
  // The dialog is opened twice to show that a second instance builds and paints the same way as
  // the first.
  for (int n = 0; n < 2; ++n) {
    CHelpDlg dialog;
    dialog.resize(520, 420);
    dialog.show();
    QApplication::processEvents();
    const QImage image = dialog.grab().toImage();
    // The corner pixel is the dialog's background colour.
    EXPECT_EQ(image.pixel(1, 1), qRgb(250, 250, 250));
    QLabel* pHeading = dialog.GetHeading(CHelpDlg::kHeadingLine1);
    EXPECT_EQ(pHeading->text().toStdString(), "Additional Expert Camshaft And Component");
    // The heading is painted black over its placeholder.
    const QRect r = pHeading->geometry();
    bool bBlack = false;
    // Searches the first 80 pixels of each row of the heading's area for black, which is where the
    // painted text starts.
    for (int y = r.top(); y <= r.bottom() && !bBlack; ++y)
      for (int x = r.left(); x < r.left() + 80 && !bBlack; ++x)
        bBlack = image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(bBlack);
    dialog.accept();
  }
  MessageCapture capture;
  CHelpDlg dialog;
  // An unknown heading id raises AssertionFailed.
  EXPECT_THROW(dialog.GetHeading(1199), AssertionFailed);
}

// The logo's magenta is its transparent colour: none of it shows in the box.
TEST_F(ShellTest, AboutBoxShowsTheLogoWithoutItsMagenta) {
  const auto countMagenta = [](const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int nCount = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == qRgb(255, 0, 255)) ++nCount;
    return nCount;
  };
  // The logo must contain some magenta, otherwise the check below would pass without proving
  // anything.
  ASSERT_GT(countMagenta(LoadResourceBitmap(171)), 0);
  CAboutDlg dialog;
  dialog.show();
  QApplication::processEvents();
  // In the painted box, every magenta pixel of the logo has been replaced by what lies behind it.
  EXPECT_EQ(countMagenta(dialog.grab().toImage()), 0);
}

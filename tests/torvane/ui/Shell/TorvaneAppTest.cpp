#include <sys/stat.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSplashScreen>

#include <filesystem>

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

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void MakeExecutable(const std::string& path) {
  ::chmod(path.c_str(), 0755);
}

bool AnySplashVisible() {
  for (QWidget* pWidget : QApplication::topLevelWidgets())
    if (qobject_cast<QSplashScreen*>(pWidget) && pWidget->isVisible()) return true;
  return false;
}

}  // namespace

class TorvaneAppTest : public ShellTest {
 protected:
  TorvaneAppTest() : m_folder(m_home / "program") {
    std::filesystem::create_directories(m_home / "program");
  }

  // Starts an application on the line documents, the help dialog and the
  // desktop registration left out unless asked.
  // bDisplaySocket: the hand-over socket the program finds for itself, in
  // the runtime folder for its display.
  bool Start(CTorvaneApp& app, const QStringList& arguments, bool bShowHelp = false,
             bool bDisplaySocket = false) {
    ResetAppColorsForTest();
    app.GetDocumentType() = LineDocType();
    SStartOptions options;
    options.nScreenDepth = 24;
    options.bShowHelp = bShowHelp;
    options.bRegisterDesktop = false;
    if (!bDisplaySocket) options.handOverName = QString::fromStdString(m_home / "handover.sock");
    return app.InitInstance(arguments, options);
  }
  bool StartOnDisplay(CTorvaneApp& app, const char* pszDisplay, const QStringList& arguments) {
    m_env.Set("DISPLAY", pszDisplay);
    return Start(app, arguments, false, true);
  }

  AppDirectoryOverride m_folder;
};

TEST_F(TorvaneAppTest, LaunchersReportWhatCannotStart) {
  CTorvaneApp app;
  ASSERT_TRUE(Start(app, {}));
  const struct {
    void (CTorvaneApp::*pCommand)();
    const char* pszText;
  } cases[] = {
      {&CTorvaneApp::OnHelpUserGuide, "Unable to start the Acrobat Reader program."},
      {&CTorvaneApp::StartTutorial, "Unable to start the Tutorial program."},
      {&CTorvaneApp::OnCheckForUpdates, "Unable to run the Updater program."},
  };
  for (const auto& c : cases) {
    m_capture.m_boxes.clear();
    (app.*c.pCommand)();
    ASSERT_EQ(m_capture.m_boxes.size(), 1u) << c.pszText;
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
  MakeExecutable(updater);
  m_home.Write("program/Manuals & Videos/TorvaneUsersManual.pdf", "%PDF-1.4\n");
  m_home.Write("program/Manuals & Videos/Torvane2MinTutorial.avi", "RIFF");
  const std::string opener = m_home.Write("bin/xdg-open", "#!/bin/sh\nsleep 0.2\nexit 4\n");
  MakeExecutable(opener);
  m_env.Set("PATH", (m_home / "bin") + ":" + getenv("PATH"));

  app.OnCheckForUpdates();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(m_home / "ran"); }));
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(m_home / "ran").empty(); }));
  EXPECT_EQ(ReadFile(m_home / "ran"), (m_home / "program") + " 0\n");

  app.OnHelpUserGuide();
  EXPECT_TRUE(m_capture.m_boxes.empty());  // the opener is not waited for
  ASSERT_TRUE(WaitFor([&] { return m_capture.m_boxes.size() == 1; }));
  EXPECT_EQ(m_capture.Last().m_text.rfind("Unable to start the Acrobat", 0), 0u);

  // An opener that succeeds says nothing.
  m_home.Write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
  app.StartTutorial();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(m_capture.m_boxes.size(), 1u);
}

TEST_F(TorvaneAppTest, LaunchersNeedAProgramFolder) {
  CTorvaneApp app;
  SetAppDirectory("");
  ASSERT_TRUE(Start(app, {}));
  try {
    app.OnCheckForUpdates();
    FAIL() << "no assertion";
  } catch (const AssertionFailed& failure) {
    EXPECT_EQ(failure.m_source, "TorvaneApp");
  }
}

TEST_F(TorvaneAppTest, CommandLineDocumentOpensMaximisedThenTheHelp) {
  const std::string path = WriteDoc("engine.tvn", "v8");
  CTorvaneApp app;
  bool bSawHelp = false;
  WhenModal<CHelpDlg>([&](CHelpDlg* pHelp) {
    bSawHelp = true;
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
  bool bSplashAtMessage = true;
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
  EXPECT_FALSE(app.InitInstance({QString::fromStdString(m_home / "bad.tvn")}, options));
  SetMessagePresenter(&m_capture);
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
  bool bSplashWhilePrinting = true;
  app.m_printReport = [&](CDocument& doc) {
    printed.push_back(doc.GetPathName());
    bSplashWhilePrinting = AnySplashVisible();
  };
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
  EXPECT_FALSE(Start(second, {QString::fromStdString(path)}));
  EXPECT_EQ(second.GetExitCode(), 0);
  EXPECT_TRUE(second.GetMainFrame()->GetChildren().isEmpty());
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
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  m_env.Set("XDG_RUNTIME_DIR", runtime.string());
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
    EXPECT_TRUE(WaitFor([&] { return shows(to, path); })) << start.pszDisplay;
    EXPECT_FALSE(shows(other, path)) << start.pszDisplay;
  }
  // Another display: a program of its own with the document.
  const std::string path = WriteDoc("e.tvn", "e");
  CTorvaneApp onC;
  EXPECT_TRUE(StartOnDisplay(onC, "remote:10.0", {QString::fromStdString(path)}));
  EXPECT_TRUE(shows(onC, path));
  EXPECT_FALSE(shows(onA, path) || shows(onB, path));
}

// The display as the socket's name carries it.
TEST(HandOverDisplayKey, OneNameForEachDisplaySafeAsAFileName) {
  const QString runtime = QStringLiteral("/run/user/1000");
  const struct {
    const char* pszPlatform;
    const char* pszX11;
    const char* pszWayland;
    const char* pszKey;
  } rows[] = {
      {"xcb", ":0", "", "_3a0"},
      {"xcb", ":0.0", "", "_3a0"},
      {"xcb", ":0.1", "", "_3a0"},
      {"xcb", "unix:0", "", "_3a0"},
      {"xcb", ":1", "", "_3a1"},
      {"xcb", "localhost:10.0", "", "localhost_3a10"},
      {"offscreen", ":71", "", "_3a71"},
      {"wayland", ":0", "wayland-0", "wayland-0"},
      {"wayland", ":0", "/run/user/1000/wayland-0", "wayland-0"},
      {"wayland", "", "", "wayland-0"},
      {"offscreen", "", "wayland-1", "wayland-1"},
      {"offscreen", "", "", "offscreen"},
      {"xcb", "host/../x:0", "", "host_2f.._2fx_3a0"},
      {"xcb", "a_3a0", "", "a_5f3a0"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CHandOverServer::DisplayKey(QString::fromLatin1(row.pszPlatform),
                                          QString::fromLatin1(row.pszX11),
                                          QString::fromLatin1(row.pszWayland), runtime)
                  .toStdString(),
              row.pszKey)
        << row.pszX11 << " " << row.pszWayland;
  }
  // A long name keeps the socket's path short.
  const QString key = CHandOverServer::DisplayKey(
      QStringLiteral("wayland"), QString(),
      QStringLiteral("/some/very/long/folder/of/the/session/wayland-0"), runtime);
  EXPECT_LE(key.size(), 40);
  EXPECT_NE(key, CHandOverServer::DisplayKey(
                     QStringLiteral("wayland"), QString(),
                     QStringLiteral("/some/very/long/folder/of/the/session/wayland-1"), runtime));
}

TEST_F(TorvaneAppTest, DesktopEntryKeepsTheUsersDefault) {
  const std::string config = m_home / "config";
  m_home.Write("config/mimeapps.list", "[Added Associations]\ntext/plain=editor.desktop;\n");
  ASSERT_TRUE(RegisterDesktopEntry("/opt/My Apps/torvane"));
  const std::string entry = ReadFile(m_home / "data/applications/torvane.desktop");
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/torvane\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/torvane\" -p %f\n"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=application/x-torvane;"), std::string::npos);
  EXPECT_NE(ReadFile(m_home / "data/mime/packages/torvane.xml").find("*.tvn"), std::string::npos);
  EXPECT_EQ(ReadFile(config + "/mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
            "application/x-torvane=torvane.desktop\n");

  // A default the user chose stays.
  const std::string chosen = "[Default Applications]\napplication/x-torvane=other.desktop\n";
  m_home.Write("config/mimeapps.list", chosen);
  ASSERT_TRUE(RegisterDesktopEntry("/opt/torvane"));
  EXPECT_EQ(ReadFile(config + "/mimeapps.list"), chosen);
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
  EXPECT_EQ(name, "fresh.tvn");
  EXPECT_EQ(path, m_home / "docs/fresh.tvn");
}

namespace {
class CCount : public CSimSpecInt {
 public:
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
  SetDlgItemSpecValue(items, 1001, count);
  EXPECT_EQ(edit.text(), QString());  // no value yet
  count.SetValue(8);
  SetDlgItemSpecValue(items, 1001, count);
  EXPECT_EQ(edit.text(), QStringLiteral("8"));
  SetDlgItemCString(items, 1002, "  Bore  ");
  std::string text;
  EXPECT_TRUE(GetDlgItemTrimmedText(items, 1002, text));
  EXPECT_EQ(text, "Bore");
  SetDlgItemCString(items, 1002, "   ");
  EXPECT_FALSE(GetDlgItemTrimmedText(items, 1002, text));
  SelectAllDlgItemText(items, 1001);
  EXPECT_EQ(edit.selectedText(), QStringLiteral("8"));
  FocusDlgItemWithBeep(items, 1001);
  EXPECT_EQ(sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep});
  EXPECT_THROW(SetDlgItemCString(items, 1003, "x"), AssertionFailed);
}

TEST_F(ShellTest, HelpDialogOpensTwiceAndPaintsItsHeading) {
  for (int n = 0; n < 2; ++n) {
    CHelpDlg dialog;
    dialog.resize(520, 420);
    dialog.show();
    QApplication::processEvents();
    const QImage image = dialog.grab().toImage();
    EXPECT_EQ(image.pixel(1, 1), qRgb(250, 250, 250));
    QLabel* pHeading = dialog.GetHeading(CHelpDlg::kHeadingLine1);
    EXPECT_EQ(pHeading->text().toStdString(), "Additional Expert Camshaft And Component");
    // The heading is painted black over its placeholder.
    const QRect r = pHeading->geometry();
    bool bBlack = false;
    for (int y = r.top(); y <= r.bottom() && !bBlack; ++y)
      for (int x = r.left(); x < r.left() + 80 && !bBlack; ++x)
        bBlack = image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(bBlack);
    dialog.accept();
  }
  MessageCapture capture;
  CHelpDlg dialog;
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
  ASSERT_GT(countMagenta(LoadResourceBitmap(171)), 0);
  CAboutDlg dialog;
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(countMagenta(dialog.grab().toImage()), 0);
}

#include "TorvaneApp.h"

#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <QPixmap>
#include <QPointer>
#include <QSplashScreen>
#include <QTimer>

#include <filesystem>
#include <thread>

#include "AppColors.h"
#include "ChildFrm.h"
#include "DesktopEntry.h"
#include "Dialogs/InfoDialogs.h"
#include "FocusStyle.h"
#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "Misc/OSDetect.h"
#include "Resources.h"
#include "TorvaneDoc.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr const char* kSource = "TorvaneApp";

// While the splash is up, a box first closes it, so no box hides behind it.
class CSplashPresenter final : public IMessagePresenter {
 public:
  CSplashPresenter(IMessagePresenter& next, std::function<void()> closeSplash)
      : m_next(next), m_closeSplash(std::move(closeSplash)) {}
  int Show(const std::string& title, const std::string& text, MsgButtons buttons,
           MsgIcon icon) override {
    m_closeSplash();
    return m_next.Show(title, text, buttons, icon);
  }
  IMessagePresenter& Next() { return m_next; }

 private:
  IMessagePresenter& m_next;
  std::function<void()> m_closeSplash;
};

}  // namespace

CTorvaneApp::CTorvaneApp() {
  m_docType.create = [] { return std::make_unique<CTorvaneDoc>(); };
}

CTorvaneApp::~CTorvaneApp() {
  CloseSplash();
  m_handOver.Close();
}

bool CTorvaneApp::InitInstance(const QStringList& arguments, const SStartOptions& options) {
  m_nExitCode = 1;
  // 1. The program folder, from the executable.
  m_szAppDirectory = ::GetAppDirectory();
  // The colours are chosen before the first window.
  if (options.nScreenDepth > 0) {
    InitAppColors(options.nScreenDepth);
  } else {
    InitAppColors();
  }
  // A focus mark a keyboard user sees at once, in every window.
  InstallFocusStyle();
  // 2-5. Profile, document manager and main frame.
  m_pMainFrame = std::make_unique<CMainFrame>();
  m_pMainFrame->GetRecentFileList().ReadList();
  m_pMainFrame->SetDocManager(CDocManagerExt(EnsureDocumentFolder(m_szAppDirectory)));
  m_pMainFrame->SetDocumentType(m_docType);
  m_pMainFrame->SetAppCommands(this);

  // 6. The splash.
  if (options.bShowSplash && GetOSVersionCode() == OSV_LATER) {
    m_pSplash = std::make_unique<QSplashScreen>(QPixmap::fromImage(LoadResourceBitmap(173)));
    m_pSplash->show();
    QApplication::processEvents();
  }
  m_pSplashPresenter =
      std::make_unique<CSplashPresenter>(GetMessagePresenter(), [this] { CloseSplash(); });
  IMessagePresenter& previous = static_cast<CSplashPresenter&>(*m_pSplashPresenter).Next();
  SetMessagePresenter(m_pSplashPresenter.get());
  struct RestorePresenter {
    IMessagePresenter& previous;
    ~RestorePresenter() { SetMessagePresenter(&previous); }
  } restore{previous};

  // 7. Documents handed over by later starts, dropped files, the desktop.
  const QString handOverName =
      options.handOverName.isEmpty() ? CHandOverServer::DefaultName() : options.handOverName;
  if (arguments.size() == 1 && !arguments[0].startsWith(QLatin1Char('-'))) {
    const QString path =
        QString::fromStdString(std::filesystem::absolute(arguments[0].toStdString()).string());
    if (CHandOverServer::SendToRunning(handOverName, {path})) {
      CloseSplash();
      m_nExitCode = 0;
      return false;
    }
  }
  m_handOver.Listen(handOverName, [this](const QString& path) {
    // The frame comes forward first: activating it afterwards would give
    // the window that was active before back its place.
    m_pMainFrame->raise();
    m_pMainFrame->activateWindow();
    QPointer<CChildFrame> pChild = m_pMainFrame->OpenDocumentFile(path.toStdString());
    QTimer::singleShot(0, m_pMainFrame.get(), [this, pChild] {
      if (pChild) m_pMainFrame->GetMdiArea()->setActiveSubWindow(pChild);
    });
  });
  if (options.bRegisterDesktop) RegisterDesktopEntry(platform::GetProgramPath());

  // 8. The command line.
  const bool bPrint = !arguments.isEmpty() && arguments[0] == QStringLiteral("-p");
  if (!ProcessCommandLine(arguments)) {
    CloseSplash();
    return false;
  }
  if (bPrint) {
    CloseSplash();
    m_nExitCode = 0;
    return false;
  }

  // 9-11. The splash goes, the main window comes maximised, then the help.
  CloseSplash();
  m_pMainFrame->show();
  m_pMainFrame->showMaximized();
  m_pMainFrame->repaint();
  if (options.bShowHelp) OnHelpTorvane();
  m_nExitCode = 0;
  return true;
}

bool CTorvaneApp::ProcessCommandLine(const QStringList& arguments) {
  if (arguments.isEmpty()) return m_pMainFrame->OnFileNew() != nullptr;
  if (arguments[0] == QStringLiteral("-p")) {
    if (arguments.size() != 2) return false;
    CChildFrame* pChild = m_pMainFrame->OpenDocumentFile(arguments[1].toStdString());
    if (!pChild) return false;
    // The print dialog comes next: the splash must not stand over it.
    CloseSplash();
    if (m_printReport) m_printReport(pChild->GetDocument());
    pChild->GetDocument().SetModifiedFlag(false);
    pChild->close();
    return true;
  }
  if (arguments.size() != 1 || arguments[0].startsWith(QLatin1Char('-'))) return false;
  return m_pMainFrame->OpenDocumentFile(arguments[0].toStdString()) != nullptr;
}

void CTorvaneApp::CloseSplash() {
  if (!m_pSplash) return;
  m_pSplash->close();
  m_pSplash.reset();
}

void CTorvaneApp::OnHelpTorvane() {
  CHelpDlg dialog(m_pMainFrame.get());
  dialog.exec();
}

void CTorvaneApp::OnAppAbout() {
  CAboutDlg dialog(m_pMainFrame.get());
  dialog.exec();
}

void CTorvaneApp::OnHelpTutorial() {
  CTutWarnDlg dialog(m_pMainFrame.get());
  dialog.exec();
  StartTutorial();
}

void CTorvaneApp::OnHelpUserGuide() {
  TORVANE_VERIFY(!m_szAppDirectory.empty(), kSource);
  const std::string folder = m_szAppDirectory + "/" + kManualsFolder;
  StartFile(folder + "/" + kManual, folder, 76);
}

void CTorvaneApp::StartTutorial() {
  TORVANE_VERIFY(!m_szAppDirectory.empty(), kSource);
  const std::string folder = m_szAppDirectory + "/" + kManualsFolder;
  StartFile(folder + "/" + kTutorial, folder, 243);
}

void CTorvaneApp::OnCheckForUpdates() {
  TORVANE_VERIFY(!m_szAppDirectory.empty(), kSource);
  StartFile(m_szAppDirectory + "/" + kUpdater, m_szAppDirectory, 242);
}

void CTorvaneApp::StartFile(const std::string& file, const std::string& folder, uint16_t nMessage) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    ShowErrorMessage(nMessage);
    return;
  }
  const bool bOpener = ::access(file.c_str(), X_OK) != 0;
  std::optional<platform::CShellProcess> process = platform::ShellExecute({file, "", folder});
  if (!process) {
    ShowErrorMessage(nMessage);
    return;
  }
  if (!bOpener) return;  // a program is let go; the platform reaps it
  // The opener tells by its exit whether it found a program for the file;
  // it is waited for beside the event loop, which shows the message.
  QObject* pContext = qApp;
  std::thread([process = std::move(*process), pContext, nMessage]() mutable {
    if (process.Wait() != 0)
      QMetaObject::invokeMethod(
          pContext, [nMessage] { ShowErrorMessage(nMessage); }, Qt::QueuedConnection);
  }).detach();
}

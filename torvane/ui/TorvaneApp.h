// The application object: start-up (program folder, colours, profile,
// document manager, main frame, splash, hand-over, desktop registration,
// command line, the maximised main window and the help dialog) and the
// commands of the Help menu, which start the manual, the tutorial video and
// the updater from the program folder without waiting for them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "HandOver.h"
#include "MainFrm.h"
#include "Misc/ErrCode.h"

class QSplashScreen;

struct SStartOptions {
  int nScreenDepth = 0;   // the colour depth that picks the scheme; 0: the screen's
  bool bShowHelp = true;  // the help dialog at the end of start-up
  bool bShowSplash = true;
  bool bRegisterDesktop = true;  // the desktop entry and the document type
  QString handOverName;          // the hand-over socket; empty: the user's one
};

class CTorvaneApp : public IAppCommands {
 public:
  CTorvaneApp();
  ~CTorvaneApp() override;

  // Runs on an existing QApplication; false ends the program (GetExitCode
  // says with what). The arguments leave out the program's own path.
  bool InitInstance(const QStringList& arguments, const SStartOptions& options = SStartOptions());
  int GetExitCode() const { return m_nExitCode; }

  const std::string& GetAppDirectory() const { return m_szAppDirectory; }
  CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }

  // How documents are made (the engine document; tests use their own).
  SDocumentType& GetDocumentType() { return m_docType; }
  // Prints a document's report (the -p start); unset, nothing is printed.
  std::function<void(CDocument&)> m_printReport;

  void OnHelpUserGuide() override;
  void OnHelpTutorial() override;
  void OnHelpTorvane() override;
  void OnAppAbout() override;
  void OnCheckForUpdates() override;
  void StartTutorial();

  // The files the commands start, below the program folder.
  static constexpr const char* kManualsFolder = "Manuals & Videos";
  static constexpr const char* kManual = "TorvaneUsersManual.pdf";
  static constexpr const char* kTutorial = "Torvane2MinTutorial.avi";
  static constexpr const char* kUpdater = "updater";

 private:
  bool ProcessCommandLine(const QStringList& arguments);
  void CloseSplash();
  // Starts a file (a program directly, a document through the user's
  // opener); a missing file, a failed start or an opener that fails shows
  // the message.
  void StartFile(const std::string& file, const std::string& folder, uint16_t nMessage);

  std::string m_szAppDirectory;
  SDocumentType m_docType;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  std::unique_ptr<QSplashScreen> m_pSplash;
  std::unique_ptr<IMessagePresenter> m_pSplashPresenter;
  CHandOverServer m_handOver;
  int m_nExitCode = 0;
};

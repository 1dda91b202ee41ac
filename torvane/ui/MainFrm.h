// The main window of Torvane: the document windows in a workspace whose
// windows are always maximised, the document tabs below them, the menus
// (one set without a document, one with), the toolbar, the status bar with
// its prompt pane and the logo at the right end of the menu bar. It also
// keeps the open documents: new, open, save, save as and close, with the
// question before a modified document is closed.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DocMgrExt.h"
#include "FileDialogChooser.h"
#include "RecentFileList.h"
#include "ShellFrame.h"

class CChildFrame;
class CDocument;
class CMDITabBar;
class CShellDocumentHost;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;

// The application's own commands of the Help menu and the toolbar.
class IAppCommands {
 public:
  virtual ~IAppCommands() = default;
  virtual void OnHelpUserGuide() = 0;
  virtual void OnHelpTutorial() = 0;
  virtual void OnHelpTorvane() = 0;
  virtual void OnAppAbout() = 0;
  virtual void OnCheckForUpdates() = 0;
};

// How documents are made; they read and write themselves
// (CDocument::OnOpenDocument, OnSaveDocument).
struct SDocumentType {
  std::function<std::unique_ptr<CDocument>()> create;
};

// The answer to the question before a modified document closes.
enum class ESaveAnswer { Save, Discard, Cancel };

class CMainFrame : public QMainWindow, public IShellFrame {
 public:
  // Command ids of the menus and the toolbar.
  enum : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_FOLIOSET_PRINT = 33912,
    ID_FOLIOSET_PREVIEW = 33913,
    ID_FOLIOSET_SETUP = 33914,
    ID_UNITS_ENGLISH = 33920,
    ID_UNITS_METRIC = 33921,
    ID_HELP_USER_GUIDE = 33917,
    ID_HELP_TUTORIAL = 33919,
    ID_HELP_TORVANE = 33910,
    ID_CHECK_FOR_UPDATES = 33923,
    ID_LOGO = 33795,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
  };

  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  void SetAppCommands(IAppCommands* pCommands) { m_pCommands = pCommands; }
  void SetDocumentType(SDocumentType type) { m_docType = std::move(type); }
  void SetDocManager(CDocManagerExt manager) { m_docManager = std::move(manager); }
  void SetFileChooser(IFileChooser* pChooser) { m_pChooser = pChooser; }
  IFileChooser& GetFileChooser() override { return m_pChooser ? *m_pChooser : m_fileDialog; }
  const CDocManagerExt& GetDocManager() const { return m_docManager; }
  // Asks whether a modified document is saved before it closes.
  void SetSaveQuestion(std::function<ESaveAnswer(const QString& title)> ask) {
    m_askSave = std::move(ask);
  }
  CRecentFileList& GetRecentFileList() { return m_recentFiles; }

  // Puts the text into the prompt pane and repaints it at once.
  void SetStatusText(const QString& text);
  QString GetStatusText() const;

  // The frame's title and the tabs follow the active window and the titles.
  void OnUpdateFrameTitle() override;

  // Documents. Each returns the window of the document, or null when none
  // was opened.
  CChildFrame* OnFileNew();
  CChildFrame* OnFileOpen();
  // An open file's window is activated instead of opening it again.
  CChildFrame* OpenDocumentFile(const std::string& path);
  // A document is written to its file, or asked a name for when it has none.
  bool SaveDocument(CChildFrame& child);
  bool SaveDocumentAs(CChildFrame& child);
  // True when the document may close (it was saved or not modified, or the
  // user chose not to save it).
  bool SaveModified(CChildFrame& child);

  // The Window menu: another window on the active document (both follow
  // its changes), and the windows cascaded, tiled, or the minimised ones
  // lined up at the bottom. Cascaded or tiled windows stay as they are
  // until one is maximised.
  CChildFrame* OnWindowNew();
  void OnWindowCascade();
  void OnWindowTile();
  void OnWindowArrange();

  // The desktop session is ending: the question of File > Exit for each
  // modified document; false when the user cancelled (or a save failed),
  // which cancels the end of the session.
  bool QueryEndSession();

  CChildFrame* GetActiveChild() const;
  CDocument* GetActiveDocument() const override;
  QList<CChildFrame*> GetChildren() const;

  QMdiArea* GetMdiArea() const { return m_pMdiArea; }
  CMDITabBar* GetTabBar() const { return m_pTabBar; }
  QWidget* GetLogo() const { return m_pLogo; }
  // The buttons of the maximised document window, right of the logo
  // (minimise, restore, close); hidden while no window is maximised.
  QWidget* GetCaptionButtons() const { return m_pCaption; }
  // The command's action (menus, toolbar and accelerators share them).
  QAction* GetAction(int nId) const;
  // The titles of the menu bar now ("&File", "&View" ...).
  QStringList GetMenuTitles() const;

 protected:
  // IShellFrame, for the documents' hosts and windows.
  QWidget* GetFrameWidget() override { return this; }
  std::string GetDocumentFolder() const override { return m_docManager.GetInitialFolder(); }
  IDocumentWindow* GetActiveWindow() const override;
  bool SaveModified(CShellDocumentHost& host) override;
  bool KeepsWindowsMaximised() const override { return m_bKeepMaximised; }
  void OnWindowStateChanged(bool bMaximised) override;

  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* AddAction(int nId, const QString& text, std::function<void()> handler,
                     const QList<QKeySequence>& keys = {});
  void CreateActions();
  void CreateToolBar();
  void CreateStatusBar();
  void RebuildMenus();
  void FillRecentFiles(QMenu* pMenu);
  void FillWindowMenu(QMenu* pMenu);
  void UpdateCommandStates();
  void CreateCaptionButtons(QWidget* parent);
  void UpdateCaptionButtons();
  CChildFrame* AddChild(std::unique_ptr<CDocument> pDoc);
  CChildFrame* AddWindow(const std::shared_ptr<CShellDocumentHost>& pHost);
  bool SaveDocument(CShellDocumentHost& host);
  bool SaveDocumentAs(CShellDocumentHost& host);
  void SetUnits(int nUnits);
  // Asks about each modified document as File > Exit does; false when the
  // user cancelled or a save failed.
  bool SaveAllModified();
  void ForwardToFocus(const char* pszSlot);
  void FocusNextPane(int nStep);

  IAppCommands* m_pCommands = nullptr;
  SDocumentType m_docType;
  CDocManagerExt m_docManager;
  CFileDialogChooser m_fileDialog;
  IFileChooser* m_pChooser = nullptr;  // null: the file dialog
  std::function<ESaveAnswer(const QString&)> m_askSave;
  CRecentFileList m_recentFiles;
  int m_nNewCount = 0;  // "Torvane1", "Torvane2" ...

  QMdiArea* m_pMdiArea = nullptr;
  CMDITabBar* m_pTabBar = nullptr;
  QMenuBar* m_pMenuBar = nullptr;  // menuBar() is never asked: the row holds it
  QWidget* m_pLogo = nullptr;
  QWidget* m_pCaption = nullptr;
  QLabel* m_pPrompt = nullptr;
  QToolBar* m_pToolBar = nullptr;
  std::map<int, QAction*> m_actions;
  bool m_bDocumentMenus = false;
  bool m_bMenusBuilt = false;
  bool m_bKeepMaximised = true;  // false while cascaded or tiled
};

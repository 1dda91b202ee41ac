/*
 * The main window of the program: a document workspace with a tab strip beneath it, a menu row
 * with a logo and caption buttons, a toolbar and a status bar. CreateActions makes each command
 * once, keyed by id in m_actions, and the toolbar, menus and enable states all look actions up by
 * that id, so the actions must exist first. Changes of window activation, title or lifetime all go
 * through OnUpdateFrameTitle, which refreshes the title, the tabs, the menus and the command
 * states together. Opening, saving and the save-before-close questions go through the document
 * host of each window, so several windows on one document share one document and one question.
 */
#include "MainFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSessionManager>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "AppColors.h"
#include "ChildFrm.h"
#include "Controls/ReadOnlyBox.h"
#include "Document.h"
#include "MDITabBar.h"
#include "Resources.h"
#include "ShellDocumentHost.h"
#include "TorvaneDoc.h"
#include "TransparentBitmap.h"

namespace {

// Shown alone when no document is active, and otherwise before the active document's title, as in
// "Torvane6 - name".
constexpr const char* kFrameTitle = "Torvane6";

// The logo at the right end of the menu bar: bitmap 171 drawn transparently,
// on application colour 100 except in the grey scheme.
class CLogoItem : public QWidget {
 public:
  // The widget is exactly as wide as the bitmap and at least as tall; extra height is taken up by
  // the centring in paintEvent.
  explicit CLogoItem(QWidget* parent) : QWidget(parent) {
    m_bitmap.LoadBitmap(171);
    setFixedWidth(m_bitmap.GetBitmap().width());
    setMinimumHeight(m_bitmap.GetBitmap().height());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  // Centres the bitmap vertically: in a row 30 pixels high, a bitmap 20 pixels high starts 5
  // pixels down. A bitmap taller than the row is pinned to the top by the max with 0. Colour
  // scheme 0 leaves the background unfilled.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect r = rect();
    if (GetColorScheme() != 0) painter.fillRect(r, GetAppColor(100));
    const int nTop =
        r.top() + std::max(0, (r.bottom() - r.top() + 1 - m_bitmap.GetBitmap().height()) / 2);
    if (!m_bitmap.GetBitmap().isEmpty()) m_bitmap.Draw(&painter, r.left(), nTop);
  }

 private:
  CTransparentBitmap m_bitmap;
};

// Each application's windows close with the same question.
ESaveAnswer AskWithBox(QWidget* pParent, const QString& title) {
  // Save is the default button. Any answer other than Save or Discard, including closing the box,
  // counts as Cancel.
  const QMessageBox::StandardButton answer = QMessageBox::question(
      pParent, QStringLiteral("Torvane"), QStringLiteral("Save changes to %1?").arg(title),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Save) return ESaveAnswer::Save;
  if (answer == QMessageBox::Discard) return ESaveAnswer::Discard;
  return ESaveAnswer::Cancel;
}

// Lets two spellings of one file compare equal by resolving dot segments and symbolic links in the
// part of the path that exists. If resolution fails, the input is returned unchanged.
std::string CanonicalPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

// m_askSave is a replaceable callback; SaveModified asks through it rather than calling AskWithBox
// directly.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), m_fileDialog(this) {
  setWindowTitle(QString::fromLatin1(kFrameTitle));
  setWindowIcon(LoadResourceIcon(128));
  resize(1024, 720);
  setAcceptDrops(true);
  m_askSave = [this](const QString& title) { return AskWithBox(this, title); };

  auto* pCentre = new QWidget(this);
  auto* pLayout = new QVBoxLayout(pCentre);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  m_pMdiArea = new QMdiArea(pCentre);
  m_pMdiArea->setBackground(QColor(128, 128, 128));
  m_pTabBar = new CMDITabBar(m_pMdiArea, pCentre);
  pLayout->addWidget(m_pMdiArea, 1);
  pLayout->addWidget(m_pTabBar, 0);
  setCentralWidget(pCentre);
  // A change of the active window refreshes the title, tabs, menus and caption buttons together.
  connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [this] { OnUpdateFrameTitle(); });
  // The end of the desktop session asks what File > Exit asks.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    // Without interaction allowed, nothing is asked and nothing blocks the end of the session.
    if (!manager.allowsInteraction()) return;
    const bool bEnd = QueryEndSession();
    // The session manager is released before any cancel, so that other programs may go on
    // interacting; if the user cancelled a save, the end of the session is then cancelled.
    manager.release();
    if (!bEnd) manager.cancel();
  });

  // Actions come first, because the toolbar and the menus look them up by id.
  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  // The menu bar shares its row with the logo, which sits at its right end.
  auto* pMenuRow = new QWidget(this);
  auto* pRowLayout = new QHBoxLayout(pMenuRow);
  pRowLayout->setContentsMargins(0, 0, 0, 0);
  pRowLayout->setSpacing(0);
  m_pMenuBar = new QMenuBar(pMenuRow);
  m_pLogo = new CLogoItem(pMenuRow);
  pRowLayout->addWidget(m_pMenuBar, 1);
  pRowLayout->addWidget(m_pLogo, 0);
  CreateCaptionButtons(pMenuRow);
  pRowLayout->addWidget(m_pCaption, 0);
  setMenuWidget(pMenuRow);
  // The first call always builds the menus, because m_bMenusBuilt is still false.
  RebuildMenus();
  UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
  // The windows go first, while the frame they ask is still whole.
  for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList()) delete pWindow;
}

// Storing a second action under the same id replaces the map entry. A null handler connects
// nothing, so that action does nothing unless it is wired up elsewhere.
QAction* CMainFrame::AddAction(int nId, const QString& text, std::function<void()> handler,
                               const QList<QKeySequence>& keys) {
  auto* pAction = new QAction(text, this);
  pAction->setData(nId);
  if (!keys.isEmpty()) pAction->setShortcuts(keys);
  if (handler) connect(pAction, &QAction::triggered, this, [handler] { handler(); });
  m_actions[nId] = pAction;
  addAction(pAction);  // the accelerators work whatever menu is shown
  return pAction;
}

QAction* CMainFrame::GetAction(int nId) const {
  const auto it = m_actions.find(nId);
  return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions() {
  // Wraps an application command so it does nothing while m_pCommands is null.
  auto app = [this](void (IAppCommands::*pCommand)()) {
    return [this, pCommand] {
      if (m_pCommands) (m_pCommands->*pCommand)();
    };
  };
  // Wraps a window command so it does nothing while no child window is active.
  auto child = [this](auto handler) {
    return [this, handler] {
      if (CChildFrame* pChild = GetActiveChild()) handler(*pChild);
    };
  };
  QAction* pNew = AddAction(ID_FILE_NEW, QStringLiteral("&New"), [this] { OnFileNew(); },
                            {QKeySequence(Qt::CTRL | Qt::Key_N)});
  pNew->setIcon(ToolbarIcon(0));
  QAction* pOpen = AddAction(ID_FILE_OPEN, QStringLiteral("&Open..."), [this] { OnFileOpen(); },
                             {QKeySequence(Qt::CTRL | Qt::Key_O)});
  pOpen->setIcon(ToolbarIcon(1));
  AddAction(ID_FILE_CLOSE, QStringLiteral("&Close"), child([](CChildFrame& c) { c.close(); }));
  QAction* pSave = AddAction(ID_FILE_SAVE, QStringLiteral("&Save"),
                             child([this](CChildFrame& c) { SaveDocument(c); }),
                             {QKeySequence(Qt::CTRL | Qt::Key_S)});
  pSave->setIcon(ToolbarIcon(2));
  AddAction(ID_FILE_SAVE_AS, QStringLiteral("Save &As..."),
            child([this](CChildFrame& c) { SaveDocumentAs(c); }));
  // No one handles Print Setup; the toolbar's Print prints the report.
  AddAction(ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."), nullptr)->setEnabled(false);
  // Runs a report command only when the active document is a CTorvaneDoc; for any other document,
  // or none, it does nothing.
  auto report = [this](void (CTorvaneDoc::*command)()) {
    return [this, command] {
      if (auto* pDoc = dynamic_cast<CTorvaneDoc*>(GetActiveDocument())) (pDoc->*command)();
    };
  };
  // The toolbar's Print runs the same command as the Folioset menu item.
  QAction* pPrint =
      AddAction(ID_FILE_PRINT, QStringLiteral("&Print"), report(&CTorvaneDoc::OnFoliosetPrint));
  pPrint->setIcon(ToolbarIcon(3));
  AddAction(ID_FOLIOSET_PRINT, QStringLiteral("Folioset..."),
            report(&CTorvaneDoc::OnFoliosetPrint));
  AddAction(ID_FOLIOSET_PREVIEW, QStringLiteral("Folioset Preview..."),
            report(&CTorvaneDoc::OnFoliosetPreview));
  AddAction(ID_FOLIOSET_SETUP, QStringLiteral("Folioset Setup..."),
            report(&CTorvaneDoc::OnFoliosetSetup));
  AddAction(ID_APP_EXIT, QStringLiteral("E&xit"), [this] { close(); });

  QAction* pToolbar = AddAction(ID_VIEW_TOOLBAR, QStringLiteral("&Toolbar"), nullptr);
  pToolbar->setCheckable(true);
  pToolbar->setChecked(true);
  connect(pToolbar, &QAction::toggled, this, [this](bool bOn) { m_pToolBar->setVisible(bOn); });
  QAction* pStatus = AddAction(ID_VIEW_STATUS_BAR, QStringLiteral("&Status Bar"), nullptr);
  pStatus->setCheckable(true);
  pStatus->setChecked(true);
  connect(pStatus, &QAction::toggled, this, [this](bool bOn) { statusBar()->setVisible(bOn); });

  // The two unit actions are not grouped; their checks come from the document in
  // UpdateCommandStates, and any value other than 0 selects metric.
  QAction* pEnglish =
      AddAction(ID_UNITS_ENGLISH, QStringLiteral("&Domestic/English"), [this] { SetUnits(0); });
  QAction* pMetric =
      AddAction(ID_UNITS_METRIC, QStringLiteral("&Foreign/Metric Units"), [this] { SetUnits(1); });
  pEnglish->setCheckable(true);
  pMetric->setCheckable(true);

  AddAction(ID_HELP_USER_GUIDE, QStringLiteral("User Guide"), app(&IAppCommands::OnHelpUserGuide));
  AddAction(ID_HELP_TUTORIAL, QStringLiteral("Two-Minute Tutorial Video"),
            app(&IAppCommands::OnHelpTutorial));
  AddAction(ID_HELP_TORVANE, QStringLiteral("Torvane Help..."), app(&IAppCommands::OnHelpTorvane));
  AddAction(ID_APP_ABOUT, QStringLiteral("&About Torvane..."), app(&IAppCommands::OnAppAbout))
      ->setIcon(ToolbarIcon(4));
  AddAction(ID_CHECK_FOR_UPDATES, QStringLiteral("Check For Updates..."),
            app(&IAppCommands::OnCheckForUpdates));

  AddAction(ID_WINDOW_NEW, QStringLiteral("&New Window"), [this] { OnWindowNew(); });
  AddAction(ID_WINDOW_CASCADE, QStringLiteral("&Cascade"), [this] { OnWindowCascade(); });
  AddAction(ID_WINDOW_TILE, QStringLiteral("&Tile"), [this] { OnWindowTile(); });
  AddAction(ID_WINDOW_ARRANGE, QStringLiteral("&Arrange Icons"), [this] { OnWindowArrange(); });

  // Editing keys with their alternates go to the control with the focus;
  // F6 and Shift+F6 move between the two views of the active window.
  struct EditKey {
    int nId;
    const char* pszSlot;
    QList<QKeySequence> keys;
  };
  const EditKey editKeys[] = {
      {57643,
       "undo",
       {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
      {57635,
       "cut",
       {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
      {57634,
       "copy",
       {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
      {57637,
       "paste",
       {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
  };
  for (const EditKey& key : editKeys) {
    // The slot name is a string literal, so capturing the pointer stays valid for the life of the
    // action. The same name serves as the action text and as the method invoked on the focused
    // widget.
    const char* pszSlot = key.pszSlot;
    AddAction(
        key.nId, QString::fromLatin1(pszSlot), [this, pszSlot] { ForwardToFocus(pszSlot); },
        key.keys);
  }
  AddAction(59904, QStringLiteral("Next Pane"), [this] { FocusNextPane(1); },
            {QKeySequence(Qt::Key_F6)});
  AddAction(59905, QStringLiteral("Previous Pane"), [this] { FocusNextPane(-1); },
            {QKeySequence(Qt::SHIFT | Qt::Key_F6)});
}

void CMainFrame::CreateToolBar() {
  // The object name and the fixed, unmovable toolbar give it a stable identity. Its buttons reuse
  // the menu actions, so enable states are shared.
  m_pToolBar = addToolBar(QStringLiteral("Standard"));
  m_pToolBar->setObjectName(QStringLiteral("toolbar128"));
  m_pToolBar->setIconSize(QSize(kToolbarButtonWidth, kToolbarButtonHeight));
  m_pToolBar->setMovable(false);
  m_pToolBar->addAction(GetAction(ID_FILE_NEW));
  m_pToolBar->addAction(GetAction(ID_FILE_OPEN));
  m_pToolBar->addAction(GetAction(ID_FILE_SAVE));
  m_pToolBar->addSeparator();
  m_pToolBar->addAction(GetAction(ID_FILE_PRINT));
  m_pToolBar->addSeparator();
  m_pToolBar->addAction(GetAction(ID_APP_ABOUT));
}

// These buttons stand in for the maximised child's own title-bar buttons in the menu row. Each
// acts on whichever child is active at click time; captureless lambdas convert to the plain
// function pointers in the table.
void CMainFrame::CreateCaptionButtons(QWidget* parent) {
  m_pCaption = new QWidget(parent);
  auto* pLayout = new QHBoxLayout(m_pCaption);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  const struct {
    QStyle::StandardPixmap icon;
    const char* pszName;
    void (*act)(CChildFrame&);
  } buttons[] = {
      {QStyle::SP_TitleBarMinButton, "Minimize", [](CChildFrame& c) { c.showMinimized(); }},
      {QStyle::SP_TitleBarNormalButton, "Restore", [](CChildFrame& c) { c.showNormal(); }},
      {QStyle::SP_TitleBarCloseButton, "Close", [](CChildFrame& c) { c.close(); }},
  };
  for (const auto& button : buttons) {
    auto* pButton = new QToolButton(m_pCaption);
    pButton->setIcon(style()->standardIcon(button.icon, nullptr, pButton));
    pButton->setAutoRaise(true);
    pButton->setFocusPolicy(Qt::NoFocus);
    pButton->setObjectName(QString::fromLatin1(button.pszName));
    pButton->setToolTip(QString::fromLatin1(button.pszName));
    const auto act = button.act;
    connect(pButton, &QToolButton::clicked, this, [this, act] {
      if (CChildFrame* pChild = GetActiveChild()) act(*pChild);
    });
    pLayout->addWidget(pButton);
  }
  m_pCaption->hide();
}

void CMainFrame::UpdateCaptionButtons() {
  CChildFrame* pChild = GetActiveChild();
  // Shown only while the active child is maximised, and hidden when no child is active.
  m_pCaption->setVisible(pChild != nullptr && pChild->isMaximized());
}

void CMainFrame::OnWindowStateChanged(bool bMaximised) {
  // Maximising sets m_bKeepMaximised; only cascade and tile clear it again.
  if (bMaximised) m_bKeepMaximised = true;
  UpdateCaptionButtons();
}

void CMainFrame::CreateStatusBar() {
  m_pPrompt = new QLabel(QStringLiteral("Ready"), statusBar());
  statusBar()->addWidget(m_pPrompt, 1);
  // The lock keys' state is not known to a Qt program; the panes are kept
  // for the layout users know and stay dimmed.
  for (const char* pszKey : {"CAP", "NUM", "SCRL"}) {
    auto* pPane = new QLabel(QString::fromLatin1(pszKey), statusBar());
    pPane->setEnabled(false);
    pPane->setObjectName(QString::fromLatin1(pszKey));
    statusBar()->addPermanentWidget(pPane);
  }
}

void CMainFrame::SetStatusText(const QString& text) {
  m_pPrompt->setText(text);
  // Repaints at once, so the new text shows even before control returns to the event loop.
  m_pPrompt->repaint();
}

QString CMainFrame::GetStatusText() const {
  return m_pPrompt->text();
}

void CMainFrame::RebuildMenus() {
  const bool bDocument = GetActiveChild() != nullptr;
  // Rebuilds only when the frame switches between having a document and having none; later calls
  // in the same state change nothing.
  if (m_bMenusBuilt && bDocument == m_bDocumentMenus) return;
  m_bMenusBuilt = true;
  m_bDocumentMenus = bDocument;
  QMenuBar* pBar = m_pMenuBar;
  // Clearing the bar does not destroy the actions, because each belongs to the frame through
  // AddAction.
  pBar->clear();

  QMenu* pFile = pBar->addMenu(QStringLiteral("&File"));
  pFile->addAction(GetAction(ID_FILE_NEW));
  pFile->addAction(GetAction(ID_FILE_OPEN));
  if (bDocument) {
    pFile->addAction(GetAction(ID_FILE_CLOSE));
    pFile->addAction(GetAction(ID_FILE_SAVE));
    pFile->addAction(GetAction(ID_FILE_SAVE_AS));
    pFile->addSeparator();
    pFile->addAction(GetAction(ID_FOLIOSET_PRINT));
    pFile->addAction(GetAction(ID_FOLIOSET_PREVIEW));
    pFile->addAction(GetAction(ID_FOLIOSET_SETUP));
  } else {
    pFile->addSeparator();
    pFile->addAction(GetAction(ID_FILE_PRINT_SETUP));
  }
  pFile->addSeparator();
  // A hidden marker separator: FillRecentFiles inserts the recent files before it and shows it
  // only when the list is not empty.
  QAction* pRecentStart = pFile->addSeparator();
  pRecentStart->setVisible(false);
  pFile->addAction(GetAction(ID_APP_EXIT));
  // Refilled on every opening, so the list reflects files added or removed since the menu was
  // built.
  connect(pFile, &QMenu::aboutToShow, this, [this, pFile] { FillRecentFiles(pFile); });
  FillRecentFiles(pFile);

  QMenu* pView = pBar->addMenu(QStringLiteral("&View"));
  pView->addAction(GetAction(ID_VIEW_TOOLBAR));
  pView->addAction(GetAction(ID_VIEW_STATUS_BAR));

  if (bDocument) {
    QMenu* pUnits = pBar->addMenu(QStringLiteral("&Units"));
    pUnits->addAction(GetAction(ID_UNITS_ENGLISH));
    pUnits->addAction(GetAction(ID_UNITS_METRIC));
    QMenu* pWindow = pBar->addMenu(QStringLiteral("&Window"));
    connect(pWindow, &QMenu::aboutToShow, this, [this, pWindow] { FillWindowMenu(pWindow); });
    FillWindowMenu(pWindow);
  }

  QMenu* pHelp = pBar->addMenu(QStringLiteral("&Help"));
  pHelp->addAction(GetAction(ID_HELP_USER_GUIDE));
  pHelp->addAction(GetAction(ID_HELP_TUTORIAL));
  pHelp->addSeparator();
  pHelp->addAction(GetAction(ID_HELP_TORVANE));
  pHelp->addAction(GetAction(ID_APP_ABOUT));
  pHelp->addAction(GetAction(ID_CHECK_FOR_UPDATES));
}

QStringList CMainFrame::GetMenuTitles() const {
  QStringList titles;
  // Returns the menu texts with their mnemonic ampersands, for example "&File".
  for (QAction* pAction : m_pMenuBar->actions()) titles << pAction->text();
  return titles;
}

void CMainFrame::FillRecentFiles(QMenu* pMenu) {
  // Drops the entries of the previous fill, which are found by their "recent" property, so that
  // refilling never duplicates them.
  for (QAction* pAction : pMenu->actions())
    if (pAction->property("recent").toBool()) pMenu->removeAction(pAction), delete pAction;
  // The list goes between the last two separators, before Exit.
  QList<QAction*> actions = pMenu->actions();
  // After the removal, the menu ends with the separator, the hidden marker and Exit, so the second
  // to last action is the marker. With files present, they go between the two separators, and the
  // marker, now visible, sets them apart from Exit.
  QAction* pBefore = actions.size() >= 2 ? actions[actions.size() - 2] : nullptr;
  const std::vector<std::string>& files = m_recentFiles.GetFiles();
  if (pBefore) pBefore->setVisible(!files.empty());
  int n = 0;
  const QFontMetrics metrics(pMenu->font());
  pMenu->setToolTipsVisible(true);
  for (const std::string& path : files) {
    auto* pAction = new QAction(
        QStringLiteral("&%1 %2").arg(++n).arg(RecentFileMenuText(path, metrics)), pMenu);
    pAction->setToolTip(QString::fromStdString(path));
    pAction->setProperty("recent", true);
    connect(pAction, &QAction::triggered, this, [this, path] {
      // An entry whose file no longer opens is taken off the list.
      if (!OpenDocumentFile(path)) m_recentFiles.Remove(path);
    });
    pMenu->insertAction(pBefore, pAction);
  }
}

void CMainFrame::FillWindowMenu(QMenu* pMenu) {
  // Rebuilt each time the menu opens, so the list and its check mark follow the current windows.
  pMenu->clear();
  for (int nId : {int(ID_WINDOW_NEW), int(ID_WINDOW_CASCADE), int(ID_WINDOW_TILE),
                  int(ID_WINDOW_ARRANGE)})
    pMenu->addAction(GetAction(nId));
  pMenu->addSeparator();
  CChildFrame* pActive = GetActiveChild();
  int n = 0;
  for (CChildFrame* pChild : GetChildren()) {
    QAction* pAction = pMenu->addAction(
        QStringLiteral("&%1 %2").arg(++n).arg(ShownAsTyped(pChild->windowTitle())));
    pAction->setCheckable(true);
    pAction->setChecked(pChild == pActive);
    // Guarded pointer: choosing an entry whose window has since closed does nothing.
    QPointer<CChildFrame> pTarget(pChild);
    connect(pAction, &QAction::triggered, this, [this, pTarget] {
      if (pTarget) m_pMdiArea->setActiveSubWindow(pTarget);
    });
  }
}

void CMainFrame::UpdateCommandStates() {
  CDocument* pDoc = GetActiveDocument();
  const bool bDocument = pDoc != nullptr;
  for (int nId : {int(ID_FILE_SAVE), int(ID_FILE_SAVE_AS), int(ID_FILE_CLOSE)})
    GetAction(nId)->setEnabled(bDocument);
  // Only an engine document enables the report and unit commands; other documents get just Save,
  // Save As and Close.
  const auto* pTorvaneDoc = dynamic_cast<const CTorvaneDoc*>(pDoc);
  // The report commands are always on while an engine is open.
  for (int nId : {int(ID_FILE_PRINT), int(ID_FOLIOSET_PRINT), int(ID_FOLIOSET_PREVIEW),
                  int(ID_FOLIOSET_SETUP)})
    GetAction(nId)->setEnabled(pTorvaneDoc != nullptr);
  GetAction(ID_UNITS_ENGLISH)->setEnabled(pTorvaneDoc != nullptr);
  GetAction(ID_UNITS_METRIC)->setEnabled(pTorvaneDoc != nullptr);
  GetAction(ID_UNITS_ENGLISH)->setChecked(pTorvaneDoc && pTorvaneDoc->IsUnitsEnglishChecked());
  GetAction(ID_UNITS_METRIC)->setChecked(pTorvaneDoc && pTorvaneDoc->IsUnitsMetricChecked());
}

// The single refresh path for activation, title changes, new windows and destroyed windows.
void CMainFrame::OnUpdateFrameTitle() {
  CDocument* pDoc = GetActiveDocument();
  setWindowTitle(pDoc ? QStringLiteral("%1 - %2").arg(QString::fromLatin1(kFrameTitle),
                                                      QString::fromStdString(pDoc->GetTitle()))
                      : QString::fromLatin1(kFrameTitle));
  m_pTabBar->Update();
  RebuildMenus();
  UpdateCommandStates();
  UpdateCaptionButtons();
}

void CMainFrame::SetUnits(int nUnits) {
  if (auto* pDoc = dynamic_cast<CTorvaneDoc*>(GetActiveDocument())) {
    if (nUnits == 0) {
      pDoc->OnUnitsEnglish();
    } else {
      pDoc->OnUnitsMetric();
    }
  }
  UpdateCommandStates();
}

void CMainFrame::ForwardToFocus(const char* pszSlot) {
  // A read-only box only copies; its own undo(), cut() and paste() would
  // change it all the same.
  QWidget* pFocus = QApplication::focusWidget();
  if (pFocus && MayRunEditCommand(pFocus, pszSlot)) QMetaObject::invokeMethod(pFocus, pszSlot);
}

// Cycles focus between the child's two panes. For example, with focus in pane 0 and a step of -1,
// (0 - 1 + 2) % 2 gives pane 1; adding nPanes keeps the operand non-negative. Focus outside both
// panes counts as pane 0.
void CMainFrame::FocusNextPane(int nStep) {
  CChildFrame* pChild = GetActiveChild();
  if (!pChild) return;
  const int nPanes = 2;
  int nCurrent = 0;
  for (int n = 0; n < nPanes; ++n)
    if (pChild->GetPane(n)->isAncestorOf(QApplication::focusWidget()) ||
        pChild->GetPane(n) == QApplication::focusWidget())
      nCurrent = n;
  pChild->GetPane((nCurrent + nStep + nPanes) % nPanes)->setFocus(Qt::TabFocusReason);
}

CChildFrame* CMainFrame::OnWindowNew() {
  CChildFrame* pChild = GetActiveChild();
  // The new window shares the active window's host, so both show the same document; with no active
  // window, nothing is created.
  return pChild ? AddWindow(pChild->GetSharedHost()) : nullptr;
}

void CMainFrame::OnWindowCascade() {
  m_bKeepMaximised = false;
  m_pMdiArea->cascadeSubWindows();
}

void CMainFrame::OnWindowTile() {
  m_bKeepMaximised = false;
  m_pMdiArea->tileSubWindows();
}

// Only minimised children are moved, left to right in creation order, each placed flush with the
// viewport's bottom edge.
void CMainFrame::OnWindowArrange() {
  // The minimised windows in a row along the bottom of the workspace.
  int x = 0;
  for (CChildFrame* pChild : GetChildren()) {
    if (!pChild->isMinimized()) continue;
    const QSize size = pChild->size();
    pChild->move(x, m_pMdiArea->viewport()->height() - size.height());
    x += size.width();
  }
}

IDocumentWindow* CMainFrame::GetActiveWindow() const {
  return GetActiveChild();
}

// activeSubWindow is null while the application is inactive, so the area's current window is used
// instead. A window that is not a CChildFrame yields null.
CChildFrame* CMainFrame::GetActiveChild() const {
  QMdiSubWindow* pWindow = m_pMdiArea->activeSubWindow();
  if (!pWindow) pWindow = m_pMdiArea->currentSubWindow();
  return qobject_cast<CChildFrame*>(pWindow);
}

CDocument* CMainFrame::GetActiveDocument() const {
  CChildFrame* pChild = GetActiveChild();
  return pChild ? &pChild->GetDocument() : nullptr;
}

QList<CChildFrame*> CMainFrame::GetChildren() const {
  QList<CChildFrame*> children;
  for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* pChild = qobject_cast<CChildFrame*>(pWindow)) children << pChild;
  return children;
}

CChildFrame* CMainFrame::AddChild(std::unique_ptr<CDocument> pDoc) {
  // Each new document gets its own host; only OnWindowNew shares one.
  return AddWindow(std::make_shared<CShellDocumentHost>(*this, std::move(pDoc)));
}

CChildFrame* CMainFrame::AddWindow(const std::shared_ptr<CShellDocumentHost>& pHost) {
  auto* pChild = new CChildFrame(pHost, *this);
  m_pMdiArea->addSubWindow(pChild);
  connect(pChild, &QWidget::windowTitleChanged, this, [this] { OnUpdateFrameTitle(); });
  connect(
      pChild, &QObject::destroyed, this, [this] { OnUpdateFrameTitle(); }, Qt::QueuedConnection);
  pChild->showMaximized();
  m_pMdiArea->setActiveSubWindow(pChild);
  // The keyboard starts in the first view: Tab goes on to its first field.
  if (QWidget* pPane = pChild->GetPane(0)) pPane->setFocus(Qt::OtherFocusReason);
  OnUpdateFrameTitle();
  return pChild;
}

CChildFrame* CMainFrame::OnFileNew() {
  // The counter is incremented only after creation succeeds, so the first new document is titled
  // "Torvane1" and failed attempts use up no number.
  if (!m_docType.create) return nullptr;
  std::unique_ptr<CDocument> pDoc = m_docType.create();
  if (!pDoc || !pDoc->OnNewDocument()) return nullptr;
  pDoc->SetTitle("Torvane" + std::to_string(++m_nNewCount));
  return AddChild(std::move(pDoc));
}

CChildFrame* CMainFrame::OnFileOpen() {
  std::string path;
  if (!m_docManager.DoPromptFileName(GetFileChooser(), path, true)) return nullptr;
  return OpenDocumentFile(path);
}

CChildFrame* CMainFrame::OpenDocumentFile(const std::string& path) {
  // Documents that are already open are matched by canonical path, and unsaved ones (with an empty
  // path) are skipped, so opening a file twice only activates its window.
  const std::string canonical = CanonicalPath(path);
  for (CChildFrame* pChild : GetChildren()) {
    const std::string& open = pChild->GetDocument().GetPathName();
    if (!open.empty() && CanonicalPath(open) == canonical) {
      m_pMdiArea->setActiveSubWindow(pChild);
      return pChild;
    }
  }
  if (!m_docType.create) return nullptr;
  // The document is read before any window exists; a failed read opens none.
  std::unique_ptr<CDocument> pDoc = m_docType.create();
  if (!pDoc || !pDoc->OnOpenDocument(canonical)) return nullptr;
  // The path stored and added to the recent list is the canonical one, not the spelling passed in.
  pDoc->SetPathName(canonical);
  pDoc->SetTitle(std::filesystem::path(canonical).filename().string());
  pDoc->SetModifiedFlag(false);
  m_recentFiles.Add(canonical);
  return AddChild(std::move(pDoc));
}

bool CMainFrame::SaveDocument(CChildFrame& child) {
  return SaveDocument(child.GetHost());
}

bool CMainFrame::SaveDocumentAs(CChildFrame& child) {
  return SaveDocumentAs(child.GetHost());
}

bool CMainFrame::SaveModified(CChildFrame& child) {
  return SaveModified(child.GetHost());
}

bool CMainFrame::SaveDocument(CShellDocumentHost& host) {
  CDocument& doc = host.GetDocument();
  // A document that has never been saved goes through Save As instead.
  if (doc.GetPathName().empty()) return SaveDocumentAs(host);
  if (!doc.OnSaveDocument(doc.GetPathName())) return false;
  doc.SetModifiedFlag(false);
  return true;
}

bool CMainFrame::SaveDocumentAs(CShellDocumentHost& host) {
  CDocument& doc = host.GetDocument();
  if (auto* pTorvaneDoc = dynamic_cast<CTorvaneDoc*>(&doc)) {
    // The engine document's own command: the host gives it the chooser
    // and rebuilds the tabs.
    const std::string before = doc.GetPathName();
    const bool bWasModified = doc.IsModified();
    pTorvaneDoc->OnFileSaveAs();
    // Success is inferred from the document's state: a changed path, or a modified flag that was
    // set and is now clear. Saving an unmodified document to the same path counts as not saved and
    // leaves the recent list alone.
    const bool bSaved = doc.GetPathName() != before || (bWasModified && !doc.IsModified());
    if (bSaved) m_recentFiles.Add(doc.GetPathName());
    return bSaved;
  }
  // An unsaved document offers its title as the starting file name.
  std::string path = doc.GetPathName().empty() ? doc.GetTitle() : doc.GetPathName();
  if (!m_docManager.DoPromptFileName(GetFileChooser(), path, false)) return false;
  if (!doc.OnSaveDocument(path)) return false;
  doc.SetPathName(path);
  doc.SetTitle(std::filesystem::path(path).filename().string());
  doc.SetModifiedFlag(false);
  m_recentFiles.Add(path);
  doc.UpdateAllViews();
  host.UpdateTabs();
  return true;
}

// Returns true when closing may go on: the document is unmodified, it was saved, or its changes
// were discarded. Cancel or a failed save returns false.
bool CMainFrame::SaveModified(CShellDocumentHost& host) {
  CDocument& doc = host.GetDocument();
  if (!doc.IsModified()) return true;
  switch (m_askSave(QString::fromStdString(doc.GetTitle()))) {
    case ESaveAnswer::Save:
      return SaveDocument(host);
    case ESaveAnswer::Discard:
      return true;
    case ESaveAnswer::Cancel:
      break;
  }
  return false;
}

bool CMainFrame::SaveAllModified() {
  // One question a document, however many windows it has.
  std::vector<CShellDocumentHost*> asked;
  for (CChildFrame* pChild : GetChildren()) {
    CShellDocumentHost* pHost = &pChild->GetHost();
    if (std::find(asked.begin(), asked.end(), pHost) != asked.end()) continue;
    asked.push_back(pHost);
    // The first cancel stops the whole close; documents saved before it stay saved.
    if (!SaveModified(*pHost)) return false;
  }
  // Every document may go: no second question as the windows close.
  for (CShellDocumentHost* pHost : asked) pHost->GetDocument().SetModifiedFlag(false);
  return true;
}

bool CMainFrame::QueryEndSession() {
  return SaveAllModified();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A cancelled question keeps the main window and all its documents open.
  if (!SaveAllModified()) {
    event->ignore();
    return;
  }
  m_pMdiArea->closeAllSubWindows();
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag that carries URLs is accepted; non-local ones are filtered out on drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) OpenDocumentFile(url.toLocalFile().toStdString());
  event->acceptProposedAction();
}

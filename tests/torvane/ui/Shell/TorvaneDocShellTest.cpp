// The shell with the engine document itself: its Save As and unit commands
// reach the document through the menus and the document's host.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "Controls/SkinListCtrl.h"
#include "Dialogs/AirFlowDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "MDITabBar.h"
#include "Print/FoliosetDlg.h"
#include "ShellFixture.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "Views/OutputForm.h"
#include "support/AppDirectoryOverride.h"
#include "support/EngineDocument.h"
#include "support/FileText.h"
#include "support/LongFileNames.h"

class TorvaneDocShellTest : public ShellTest {
 protected:
  TorvaneDocShellTest() : m_folder(TORVANE_BIN_DIR) {}

  std::unique_ptr<CMainFrame> MakeEngineFrame() {
    auto pFrame = MakeFrame();
    SDocumentType type;
    type.create = [] { return std::make_unique<CTorvaneDoc>(); };
    pFrame->SetDocumentType(type);
    pFrame->SetDocManager(CDocManagerExt(m_home / "documents"));
    return pFrame;
  }

  AppDirectoryOverride m_folder;
};

TEST_F(TorvaneDocShellTest, SaveAsAsksInTheDocumentFolderAndAFailedSaveKeepsTheName) {
  auto pFrame = MakeEngineFrame();
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_TRUE(pChild);
  m_chooser.m_answers = {m_home / "documents/engine.tvn"};
  const bool bSaved = pFrame->SaveDocumentAs(*pChild);
  ASSERT_EQ(m_chooser.m_requests.size(), 1u);
  // The document asks without a folder; the host starts it in the documents'.
  EXPECT_EQ(m_chooser.m_requests[0].initialFolder, m_home / "documents");
  EXPECT_EQ(m_chooser.m_requests[0].proposedName, "Torvane1");
  CDocument& doc = pChild->GetDocument();
  if (bSaved) {
    EXPECT_EQ(doc.GetPathName(), m_home / "documents/engine.tvn");
  } else {
    // A new engine is incomplete: the save is refused with its message.
    EXPECT_FALSE(m_capture.m_boxes.empty());
    EXPECT_EQ(doc.GetTitle(), "Torvane1");
  }
  EXPECT_EQ(pFrame->GetTabBar()->tabText(0).toStdString(), doc.GetTitle());
}

// What a tab or a menu item shows of its text: "&&" is an ampersand, and a
// single "&" marks the next character as the mnemonic without being shown.
QString Displayed(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Every name the folder takes saves the engine, up to the longest, in ASCII
// and UTF-8, and the saved file reads back as the same engine; the title,
// the tab and the Window menu show the name as it was typed.
TEST_F(TorvaneDocShellTest, SaveAsWritesEveryNameTheFolderTakes) {
  auto pFrame = MakeEngineFrame();
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_TRUE(pChild);
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  Build350V8(doc);
  std::filesystem::create_directories(m_home.Path() / "documents");
  std::vector<SLongFileName> names = LongFileNames(".tvn");
  for (const char* pszName :
       {"U1 Lima & E85 turbo.tvn", "&E85.tvn", "E85 &.tvn", "A && B.tvn", "R&D &Co & more.tvn"})
    names.push_back({"ampersands", pszName});
  QMenu* pWindowMenu = MenuTitled(*pFrame, QStringLiteral("&Window"));
  ASSERT_TRUE(pWindowMenu);
  for (const SLongFileName& c : names) {
    SCOPED_TRACE(c.what + ": " + c.name);
    const std::string path = (m_home.Path() / "documents" / c.name).string();
    m_chooser.m_answers = {path};
    m_capture.m_boxes.clear();
    EXPECT_TRUE(pFrame->SaveDocumentAs(*pChild));
    EXPECT_TRUE(m_capture.m_boxes.empty()) << m_capture.Last().m_text;
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(pFrame->windowTitle().toStdString(), "Torvane6 - " + c.name);
    EXPECT_EQ(Displayed(pFrame->GetTabBar()->tabText(0)).toStdString(), c.name);
    emit pWindowMenu->aboutToShow();
    QStringList windows;
    for (QAction* pAction : pWindowMenu->actions())
      if (pAction->isCheckable()) windows << Displayed(pAction->text());
    EXPECT_EQ(windows.join(QLatin1Char('|')).toStdString(), "1 " + c.name);
    CTorvaneDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path));
    EXPECT_EQ(reread.m_shortBlockType.GetPN(), doc.m_shortBlockType.GetPN());
    std::filesystem::remove(path);
  }
}

// An engine whose turbo map is cut short: one message when its document
// opens, none at its later runs while the map stays as it is, and neither
// peak nor average figures of runs that did not happen. A mended map runs.
TEST_F(TorvaneDocShellTest, ADamagedTurboMapIsReportedOnceAndShowsNoFigures) {
  const std::string path = m_home / "turbo.tvn";
  // Built with the shipped map; it keeps the shared menus loaded from there.
  CTorvaneDoc built(TORVANE_BIN_DIR);
  ASSERT_TRUE(built.OnNewDocument());
  Build350V8(built);
  built.m_bForcedInduction = true;
  ChooseMenuItem(built, built.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_60");
  built.Recalculate();
  ASSERT_TRUE(built.m_averageHorsepower.IsValid()) << "the engine runs on the shipped map";
  ASSERT_TRUE(built.WriteFile(path.c_str()));
  const std::string map =
      ReadFileText(std::string(TORVANE_BIN_DIR) + "/Manuals & Videos/Menus/Maps/TRB60.MAP");
  TempFolder program;
  const std::string damaged =
      program.Write("Manuals & Videos/Menus/Maps/TRB60.MAP", map.substr(0, map.size() / 2));
  AppDirectoryOverride programFolder(program.Path().string());
  auto pFrame = MakeEngineFrame();
  m_capture.m_boxes.clear();
  CChildFrame* pChild = pFrame->OpenDocumentFile(path);
  ASSERT_TRUE(pChild);
  const auto settle = [] {
    for (int n = 0; n < 10; ++n) QApplication::processEvents();
  };
  settle();
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.m_boxes[0].m_text, WarningText(211));
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  for (const CSimSpec* pSpec : {static_cast<const CSimSpec*>(&doc.m_maxHorsepower),
                                static_cast<const CSimSpec*>(&doc.m_maxTorque),
                                static_cast<const CSimSpec*>(&doc.m_averageHorsepower),
                                static_cast<const CSimSpec*>(&doc.m_averageTorque)})
    EXPECT_FALSE(pSpec->IsValid()) << pSpec->GetName() << " " << pSpec->GetValueString();
  doc.Recalculate();
  settle();
  EXPECT_EQ(m_capture.m_boxes.size(), 1u);

  std::ofstream(damaged, std::ios::binary | std::ios::trunc) << map;
  doc.Recalculate();
  settle();
  EXPECT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_TRUE(doc.m_maxHorsepower.IsValid());
  EXPECT_TRUE(doc.m_averageHorsepower.IsValid());
}

TEST_F(TorvaneDocShellTest, UnitItemsAreCheckedByTheDocumentsUnits) {
  auto pFrame = MakeEngineFrame();
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_TRUE(pChild);
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  QAction* pEnglish = pFrame->GetAction(CMainFrame::ID_UNITS_ENGLISH);
  QAction* pMetric = pFrame->GetAction(CMainFrame::ID_UNITS_METRIC);
  EXPECT_EQ(pEnglish->isChecked(), doc.GetUnits() == 0);
  pMetric->trigger();
  EXPECT_EQ(doc.GetUnits(), 1);
  EXPECT_TRUE(pMetric->isChecked());
  EXPECT_FALSE(pEnglish->isChecked());
  EXPECT_FALSE(doc.IsModified());  // a unit switch is no change
  pEnglish->trigger();
  EXPECT_EQ(doc.GetUnits(), 0);
  EXPECT_TRUE(pEnglish->isChecked());
}

TEST_F(TorvaneDocShellTest, ReportCommandsServeTheActiveEngine) {
  auto pFrame = MakeEngineFrame();
  ASSERT_TRUE(pFrame->OnFileNew());
  for (int nId : {int(CMainFrame::ID_FILE_PRINT), int(CMainFrame::ID_FOLIOSET_PRINT),
                  int(CMainFrame::ID_FOLIOSET_PREVIEW), int(CMainFrame::ID_FOLIOSET_SETUP)})
    EXPECT_TRUE(pFrame->GetAction(nId)->isEnabled()) << nId;
  bool bShown = false;
  WhenModal<CFoliosetDlg>([&](CFoliosetDlg* pDialog) {
    bShown = true;
    pDialog->reject();
  });
  pFrame->GetAction(CMainFrame::ID_FOLIOSET_SETUP)->trigger();
  EXPECT_TRUE(bShown);
}

// The document's calculator and airflow commands open their dialogs over
// the main frame through the document's host; the editor's files go
// through the frame's chooser.
TEST_F(TorvaneDocShellTest, CalculatorAndAirflowEditorOpenOverTheFrame) {
  auto pFrame = MakeEngineFrame();
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_TRUE(pChild);
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  Build350V8(doc);
  QWidget* pCalculatorParent = nullptr;
  WhenModal<CCompRatioDlg>([&](CCompRatioDlg* pDialog) {
    pCalculatorParent = pDialog->parentWidget();
    pDialog->reject();
  });
  doc.OnCompressionCalculator();
  EXPECT_EQ(pCalculatorParent, pFrame.get());
  EXPECT_FALSE(doc.m_bCalculatorUsed);

  QWidget* pEditorParent = nullptr;
  m_chooser.m_answers = {""};
  WhenModal<CAirFlowDlg>([&](CAirFlowDlg* pDialog) {
    pEditorParent = pDialog->parentWidget();
    pDialog->OnOpen();
    pDialog->accept();
  });
  doc.OnPortFlow();
  EXPECT_EQ(pEditorParent, pFrame.get());
  ASSERT_EQ(m_chooser.m_requests.size(), 1u);
  EXPECT_EQ(m_chooser.m_requests[0].initialFolder,
            std::string(TORVANE_BIN_DIR) + "/FlowFiles (.PFW)");
  EXPECT_EQ(doc.m_cylinderHeadType.GetPN(), "PN_CYLHD_USER_SPECIFIED");
  EXPECT_FALSE(doc.IsAutoValveSize());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

namespace {

// Counts the window state changes of the watched windows.
class StateChanges : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) ++m_nCount;
    return false;
  }
  int m_nCount = 0;
};

// Lets the event loop run its pending work, then counts the state changes
// of the document windows over as many more rounds: a settled frame has none.
int StateChangesOnceIdle(CMainFrame& frame) {
  StateChanges changes;
  for (CChildFrame* pChild : frame.GetChildren()) pChild->installEventFilter(&changes);
  for (int n = 0; n < 20; ++n) QApplication::processEvents();
  changes.m_nCount = 0;
  for (int n = 0; n < 40; ++n) QApplication::processEvents();
  return changes.m_nCount;
}

// The document window whose widgets the user sees at the point of the frame.
CChildFrame* ChildShownAt(CMainFrame& frame, QWidget& view, QPoint at) {
  const QPoint point = view.mapTo(&frame, at);
  for (QWidget* pWidget = frame.childAt(point); pWidget; pWidget = pWidget->parentWidget())
    if (auto* pChild = qobject_cast<CChildFrame*>(pWidget)) return pChild;
  return nullptr;
}

QStringList TabTexts(const CMDITabBar& bar) {
  QStringList texts;
  for (int n = 0; n < bar.count(); ++n) texts << bar.tabText(n);
  return texts;
}

}  // namespace

// Three engines open at once: one active, maximised window that the tabs,
// the title, what is shown and every command follow, and nothing keeps
// changing once the event loop has caught up.
TEST_F(TorvaneDocShellTest, ThreeDocumentsShowAndServeTheActiveOne) {
  auto pFrame = MakeEngineFrame();
  CMainFrame& frame = *pFrame;
  CMDITabBar& bar = *frame.GetTabBar();
  std::vector<CChildFrame*> children;
  for (int n = 0; n < 3; ++n) {
    children.push_back(frame.OnFileNew());
    ASSERT_TRUE(children.back());
  }
  const auto expectActive = [&](CChildFrame* pActive, int nTab) {
    EXPECT_EQ(StateChangesOnceIdle(frame), 0);
    EXPECT_EQ(frame.GetActiveChild(), pActive);
    EXPECT_TRUE(pActive->isMaximized());
    EXPECT_EQ(bar.currentIndex(), nTab);
    EXPECT_EQ(frame.windowTitle().toStdString(),
              "Torvane6 - " + pActive->GetDocument().GetTitle());
    // What the user sees and points at is the active window's.
    CInputForm* pInput = pActive->GetInputView();
    ASSERT_TRUE(pInput);
    QWidget* pPortFlow = pInput->GetControl(2126);
    ASSERT_TRUE(pPortFlow);
    EXPECT_EQ(ChildShownAt(frame, *pPortFlow, pPortFlow->rect().center()), pActive);
    EXPECT_EQ(ChildShownAt(frame, *pActive->GetOutputView(), QPoint(20, 20)), pActive);
    // Units > Metric converts the active engine only.
    frame.GetAction(CMainFrame::ID_UNITS_METRIC)->trigger();
    for (CChildFrame* pChild : frame.GetChildren())
      EXPECT_EQ(static_cast<CTorvaneDoc&>(pChild->GetDocument()).GetUnits(),
                pChild == pActive ? 1 : 0);
    frame.GetAction(CMainFrame::ID_UNITS_ENGLISH)->trigger();
    // Save As asks for the active engine.
    m_chooser.m_requests.clear();
    m_chooser.m_answers = {""};
    frame.GetAction(CMainFrame::ID_FILE_SAVE_AS)->trigger();
    ASSERT_EQ(m_chooser.m_requests.size(), 1u);
    EXPECT_EQ(m_chooser.m_requests[0].proposedName, pActive->GetDocument().GetTitle());
  };
  {
    SCOPED_TRACE("the newest");
    expectActive(children[2], 2);
  }
  {
    SCOPED_TRACE("by tab");
    bar.setCurrentIndex(0);
    expectActive(children[0], 0);
  }
  {
    SCOPED_TRACE("by the Window menu");
    QMenu* pWindowMenu = MenuTitled(frame, QStringLiteral("&Window"));
    ASSERT_TRUE(pWindowMenu);
    emit pWindowMenu->aboutToShow();
    QAction* pSecond = nullptr;
    for (QAction* pAction : pWindowMenu->actions())
      if (pAction->text() == QStringLiteral("&2 Torvane2")) pSecond = pAction;
    ASSERT_TRUE(pSecond);
    pSecond->trigger();
    expectActive(children[1], 1);
  }
  {
    SCOPED_TRACE("the middle one closed");
    children[1]->close();
    ASSERT_TRUE(WaitFor([&] { return bar.count() == 2; }));
    CChildFrame* pActive = frame.GetActiveChild();
    ASSERT_TRUE(pActive == children[0] || pActive == children[2]);
    expectActive(pActive, pActive == children[0] ? 0 : 1);
  }
}

// Window > New Window: a second window on the same engine; both follow the
// document, and the document goes with the last of them. Cascade and Tile
// arrange the windows, which then stay as they are until one is maximised.
TEST_F(TorvaneDocShellTest, WindowMenuOpensMoreWindowsOnADocumentAndArrangesThem) {
  auto pFrame = MakeEngineFrame();
  CMainFrame& frame = *pFrame;
  CChildFrame* pFirst = frame.OnFileNew();
  ASSERT_TRUE(pFirst);
  auto& doc = static_cast<CTorvaneDoc&>(pFirst->GetDocument());
  Build350V8(doc);
  doc.SearchAndSimulate(false);
  doc.Recalculate();
  doc.UpdateAllViews();
  doc.SetModifiedFlag(false);
  ASSERT_GT(doc.m_search.m_nResultCount, 2);
  const std::string cam = doc.m_camSet.m_lowSpeed.m_camType.GetPN();

  QMenu* pWindowMenu = MenuTitled(frame, QStringLiteral("&Window"));
  ASSERT_TRUE(pWindowMenu);
  emit pWindowMenu->aboutToShow();
  QStringList items;
  for (QAction* pAction : pWindowMenu->actions())
    if (!pAction->isSeparator()) items << pAction->text();
  EXPECT_EQ(items.mid(0, 4), QStringList({"&New Window", "&Cascade", "&Tile", "&Arrange Icons"}));

  frame.GetAction(CMainFrame::ID_WINDOW_NEW)->trigger();
  CChildFrame* pSecond = frame.GetActiveChild();
  ASSERT_TRUE(pSecond && pSecond != pFirst);
  EXPECT_EQ(&pSecond->GetDocument(), &doc);
  EXPECT_EQ(StateChangesOnceIdle(frame), 0);
  EXPECT_TRUE(pSecond->isMaximized());
  EXPECT_EQ(TabTexts(*frame.GetTabBar()), QStringList({"Torvane1:1", "Torvane1:2"}));
  // Opening it changed nothing of the engine; its list shows the engine's cam.
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.m_camSet.m_lowSpeed.m_camType.GetPN(), cam);
  COutputForm& firstList = *pFirst->GetOutputView();
  COutputForm& secondList = *pSecond->GetOutputView();
  EXPECT_EQ(secondList.GetCamList().GetFirstSelectedRow(),
            firstList.GetCamList().GetFirstSelectedRow());

  // A change made through one window shows in both.
  const QString bore = pFirst->GetInputView()->GetField(1021)->GetText();
  frame.GetAction(CMainFrame::ID_UNITS_METRIC)->trigger();
  EXPECT_NE(pSecond->GetInputView()->GetField(1021)->GetText(), bore);
  EXPECT_EQ(pFirst->GetInputView()->GetField(1021)->GetText(),
            pSecond->GetInputView()->GetField(1021)->GetText());
  CSkinListCtrl& list = secondList.GetCamList();
  const QRect row = list.visualItemRect(list.topLevelItem(2));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, row.center().y()));
  ASSERT_EQ(list.GetFirstSelectedRow(), 2);
  EXPECT_EQ(firstList.GetCamList().GetFirstSelectedRow(), 2);
  EXPECT_EQ(firstList.GetDetails().m_places.at(1098), secondList.GetDetails().m_places.at(1098));

  // Cascaded and tiled windows keep their places.
  frame.GetAction(CMainFrame::ID_WINDOW_TILE)->trigger();
  EXPECT_EQ(StateChangesOnceIdle(frame), 0);
  EXPECT_FALSE(pFirst->isMaximized() || pSecond->isMaximized());
  EXPECT_FALSE(pFirst->geometry().intersects(pSecond->geometry()));
  frame.GetAction(CMainFrame::ID_WINDOW_CASCADE)->trigger();
  EXPECT_EQ(StateChangesOnceIdle(frame), 0);
  EXPECT_FALSE(pFirst->isMaximized() || pSecond->isMaximized());
  EXPECT_NE(pFirst->pos(), pSecond->pos());
  // Minimised, they line up at the bottom.
  pFirst->showMinimized();
  pSecond->showMinimized();
  frame.GetAction(CMainFrame::ID_WINDOW_ARRANGE)->trigger();
  EXPECT_EQ(StateChangesOnceIdle(frame), 0);
  const int nBottom = frame.GetMdiArea()->viewport()->height();
  for (CChildFrame* pChild : {pFirst, pSecond}) {
    EXPECT_TRUE(pChild->isMinimized());
    EXPECT_EQ(pChild->geometry().bottom() + 1, nBottom);
  }
  EXPECT_FALSE(pFirst->geometry().intersects(pSecond->geometry()));
  // Maximising one keeps the windows maximised again.
  pSecond->showMaximized();
  frame.GetMdiArea()->setActiveSubWindow(pSecond);
  pSecond->showNormal();
  EXPECT_EQ(StateChangesOnceIdle(frame), 0);
  EXPECT_TRUE(pSecond->isMaximized());

  // Closing one of the two asks nothing; the other keeps the document.
  doc.SetModifiedFlag();
  m_questions.clear();
  pSecond->close();
  EXPECT_TRUE(WaitFor([&] { return TabTexts(*frame.GetTabBar()) == QStringList({"Torvane1"}); }))
      << TabTexts(*frame.GetTabBar()).join(",").toStdString() << pFirst->windowTitle().toStdString();
  EXPECT_TRUE(m_questions.empty());
  EXPECT_EQ(&pFirst->GetDocument(), &doc);
  EXPECT_TRUE(doc.IsModified());
}

// A maximised document window gives its caption to the main window: its
// views take the whole workspace, and its buttons sit right of the logo and
// act on the active window. An arranged window has its caption again.
TEST_F(TorvaneDocShellTest, AMaximisedWindowGivesItsCaptionToTheMainWindow) {
  auto pFrame = MakeEngineFrame();
  CMainFrame& frame = *pFrame;
  QWidget* pCaption = frame.GetCaptionButtons();
  EXPECT_TRUE(pCaption->isHidden());
  CChildFrame* pFirst = frame.OnFileNew();
  CChildFrame* pSecond = frame.OnFileNew();
  ASSERT_TRUE(pFirst && pSecond);
  QWidget* pViewport = frame.GetMdiArea()->viewport();
  const auto expectWhole = [&](CChildFrame* pChild) {
    QApplication::processEvents();
    EXPECT_EQ(pChild->widget()->mapTo(pViewport, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(pChild->GetInputView()->height(), pViewport->height());
    EXPECT_EQ(pChild->GetOutputView()->height(), pViewport->height());
    EXPECT_TRUE(pCaption->isVisible());
    QWidget* pLogo = frame.GetLogo();
    EXPECT_EQ(pLogo->mapTo(&frame, QPoint(pLogo->width(), 0)).x(),
              pCaption->mapTo(&frame, QPoint(0, 0)).x());
    EXPECT_EQ(pCaption->mapTo(&frame, QPoint(pCaption->width(), 0)).x(), frame.width());
  };
  for (const QSize size : {QSize(1280, 1024), QSize(1024, 768)}) {
    frame.resize(size);
    expectWhole(pSecond);
  }
  // The smaller screen: the input view scrolls.
  EXPECT_GT(pSecond->GetInputView()->verticalScrollBar()->maximum(), 0);
  frame.GetTabBar()->setCurrentIndex(0);
  expectWhole(pFirst);

  auto* pClose = pCaption->findChild<QToolButton*>(QStringLiteral("Close"));
  ASSERT_TRUE(pClose);
  pClose->click();
  ASSERT_EQ(frame.GetChildren(), QList<CChildFrame*>({pSecond}));
  EXPECT_EQ(StateChangesOnceIdle(frame), 0);
  expectWhole(pSecond);

  frame.GetAction(CMainFrame::ID_WINDOW_CASCADE)->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(pCaption->isVisible());
  EXPECT_GT(pSecond->widget()->mapTo(pSecond, QPoint(0, 0)).y(), 0);
}

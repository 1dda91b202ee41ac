// The shell with the engine document itself: its Save As and unit commands
// reach the document through the menus and the document's host.
#include <QAction>

#include "Dialogs/AirFlowDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "MDITabBar.h"
#include "Print/FoliosetDlg.h"
#include "ShellFixture.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"
#include "support/EngineDocument.h"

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

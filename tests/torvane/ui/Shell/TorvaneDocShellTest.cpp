// The shell with the engine document itself: its Save As and unit commands
// reach the document through the menus and the document's host.
#include <QAction>

#include "MDITabBar.h"
#include "ShellFixture.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"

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

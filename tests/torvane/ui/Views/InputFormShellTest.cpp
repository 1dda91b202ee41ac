// The input view in the program's own window: an engine document's window
// holds it, the status bar shows its prompts, the host saves its chart, and
// a message the document posts during an edit waits for the edit window.
#include "../Shell/ShellFixture.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ComponentData.h"
#include "Controls/SimSpecEditCtrl.h"
#include "Dialogs/AirFlowDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "Sound.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "support/EngineDocument.h"

namespace {

// Notes whether a modal window was open when each box came up.
struct ModalAwarePresenter final : IMessagePresenter {
  int Show(const std::string&, const std::string& text, MsgButtons, MsgIcon) override {
    m_shown.push_back({text, QApplication::activeModalWidget() != nullptr});
    return kMsgOk;
  }
  std::vector<std::pair<std::string, bool>> m_shown;
};

}  // namespace

TEST_F(ShellTest, AnEngineWindowShowsTheInputView) {
  auto pFrame = MakeFrame();
  SDocumentType type;
  type.create = [] {
    return std::make_unique<CTorvaneDoc>(std::filesystem::path(TORVANE_BIN_DIR));
  };
  pFrame->SetDocumentType(type);
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_NE(pChild, nullptr);
  CInputForm* pView = pChild->GetInputView();
  ASSERT_NE(pView, nullptr);
  EXPECT_EQ(pChild->GetPane(0), pView);
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  EXPECT_EQ(pView->GetDocument(), &doc);

  // The fields' prompts go to the main frame's status bar.
  QApplication::setActiveWindow(pFrame.get());
  pView->GetField(1014)->setFocus();
  EXPECT_EQ(pFrame->GetStatusText().toStdString(), CSimSpecEditCtrl::kEditPrompt);

  // The report's chart picture comes from the view's chart.
  Build350V8(doc);
  doc.UpdateAllViews();
  const std::string picture = (m_home.Path() / "chart.bmp").string();
  ASSERT_TRUE(pChild->GetHost().SaveChartPicture(doc, picture));
  std::ifstream in(picture, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "BM");

  // The buttons open the program's calculator and airflow editor.
  bool bCalculator = false, bAirflow = false;
  WhenModal<CCompRatioDlg>([&](CCompRatioDlg* pDlg) {
    bCalculator = true;
    pDlg->reject();
  });
  QTest::mouseClick(pView->GetControl(2128), Qt::LeftButton);
  EXPECT_TRUE(bCalculator);
  WhenModal<CAirFlowDlg>([&](CAirFlowDlg* pDlg) {
    bAirflow = true;
    pDlg->reject();
  });
  QTest::mouseClick(pView->GetControl(2126), Qt::LeftButton);
  EXPECT_TRUE(bAirflow);

  // A choice applied inside the edit window posts its information box,
  // which shows once the window has closed.
  ModalAwarePresenter presenter;
  SetMessagePresenter(&presenter);
  CSimSpecEditCtrl* pHeads = pView->GetField(1036);
  bool bChecked = false;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CSimSpecEditDlg* pDlg = pHeads->GetEditDlg();
    if (!pDlg || !pDlg->isVisible()) return;
    poll.stop();
    const int k =
        GetComponentData().GetTable(kMenuCylinderHeads).FindKey("PN_CYLHD_4VAL_STOCK_PORT_VAL");
    ASSERT_GE(k, 0);
    doc.ApplyMenuSelection(&doc.m_cylinderHeadType, kFirstMenuCommandId + k);
    QApplication::processEvents();  // the posted box is offered, and held back
    EXPECT_TRUE(presenter.m_shown.empty());
    bChecked = true;
    pDlg->accept();
  });
  poll.start();
  pHeads->setFocus();
  pHeads->PostStart();
  EXPECT_TRUE(WaitFor([&] { return !presenter.m_shown.empty(); }));
  SetMessagePresenter(&m_capture);
  EXPECT_TRUE(bChecked);
  ASSERT_EQ(presenter.m_shown.size(), 1u);
  EXPECT_FALSE(presenter.m_shown[0].second);
  EXPECT_EQ(pView->GetField(1056)->GetText(), QStringLiteral("2"));
  doc.SetModifiedFlag(false);
}

// A typed text the bore cannot read whole is refused in place: a beep, and
// the status bar keeps the bore's range prompt while the edit window stays.
TEST_F(ShellTest, ABoreTextWithTwoSeparatorsKeepsTheRangePromptShown) {
  auto pFrame = MakeFrame();
  SDocumentType type;
  type.create = [] {
    return std::make_unique<CTorvaneDoc>(std::filesystem::path(TORVANE_BIN_DIR));
  };
  pFrame->SetDocumentType(type);
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_NE(pChild, nullptr);
  CInputForm* pView = pChild->GetInputView();
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  Build350V8(doc);
  doc.SetUnits(1);
  doc.UpdateAllViews();
  QApplication::setActiveWindow(pFrame.get());

  CSoundRecorder sounds;
  CSimSpecEditCtrl* pBore = pView->GetField(1021);
  bool bChecked = false;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CSimSpecEditDlg* pDlg = pBore->GetEditDlg();
    if (!pDlg || !pDlg->isVisible()) return;
    poll.stop();
    pDlg->GetEdit()->selectAll();
    QTest::keyClicks(pDlg->GetEdit(), QStringLiteral("85,5.0"));
    QTest::keyClick(pDlg->GetEdit(), Qt::Key_Return);
    EXPECT_TRUE(pDlg->isVisible());
    EXPECT_EQ(pFrame->GetStatusText().toStdString(), doc.m_bore.GetPrompt());
    EXPECT_EQ(sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep});
    bChecked = true;
    QTest::keyClick(pDlg->GetEdit(), Qt::Key_Escape);
  });
  poll.start();
  pBore->setFocus();
  pBore->PostStart();
  EXPECT_TRUE(WaitFor([&] { return bChecked && !pBore->GetEditDlg(); }));
  EXPECT_FLOAT_EQ(doc.m_bore.GetValue(), 101.6f);
  doc.SetModifiedFlag(false);
}

// Each kind of value field reads a typed text whole or refuses it: a
// refused text beeps, keeps the edit window open with the field's range
// prompt shown, and Escape then leaves the old value.
TEST_F(ShellTest, TypedTextIsReadWholeOrRefusedInEveryKindOfValueField) {
  auto pFrame = MakeFrame();
  SDocumentType type;
  type.create = [] {
    return std::make_unique<CTorvaneDoc>(std::filesystem::path(TORVANE_BIN_DIR));
  };
  pFrame->SetDocumentType(type);
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_NE(pChild, nullptr);
  CInputForm* pView = pChild->GetInputView();
  auto& doc = static_cast<CTorvaneDoc&>(pChild->GetDocument());
  BuildMetricTurboFour(doc, "PN_FI_TURBO_50", "PN_INDUCT_EFI_600");
  doc.UpdateAllViews();
  QApplication::setActiveWindow(pFrame.get());

  const auto bore = [&] { return doc.m_bore.GetValue(); };
  const auto turbos = [&] { return static_cast<float>(doc.m_numTurbos.GetValue()); };
  const struct {
    const char* pszKind;
    int nUnits, nField;
    std::function<float()> stored;
    const char* pszText;
    bool bRead;
    float fValue;
  } rows[] = {
      {"mm", 1, 1021, bore, "102, 5", false, 0},
      {"mm", 1, 1021, bore, "85abc", false, 0},
      {"mm", 1, 1021, bore, "86.2.3", false, 0},
      {"mm", 1, 1021, bore, "86.2 in", false, 0},
      {"mm", 1, 1021, bore, "-", false, 0},
      {"mm", 1, 1021, bore, "86.2 mm", true, 86.2f},
      {"mm", 1, 1021, bore, " 86,4 ", true, 86.4f},
      {"mm", 1, 1021, bore, "102,5", true, 102.5f},
      {"inches", 0, 1021, bore, "4 ,5", false, 0},
      {"inches", 0, 1021, bore, "4,5 6", false, 0},
      {"inches", 0, 1021, bore, "3.5abc", false, 0},
      {"inches", 0, 1021, bore, "3.5 mm", false, 0},
      {"inches", 0, 1021, bore, "3,5", true, 3.5f},
      {"inches", 0, 1021, bore, "3.625 in", true, 3.625f},
      {"integer", 1, 1096, turbos, "1.5", false, 0},
      {"integer", 1, 1096, turbos, "2.5", false, 0},
      {"integer", 1, 1096, turbos, "1,5", false, 0},
      {"integer", 1, 1096, turbos, "2abc", false, 0},
      {"integer", 1, 1096, turbos, " 2 ", true, 2.0f},
  };
  CSoundRecorder sounds;
  for (const auto& row : rows) {
    const std::string name = std::string(row.pszKind) + " \"" + row.pszText + "\"";
    if (doc.GetUnits() != row.nUnits) {
      doc.SetUnits(row.nUnits);
      doc.UpdateAllViews();
    }
    CSimSpecEditCtrl* pField = pView->GetField(row.nField);
    ASSERT_TRUE(pField->isEnabled()) << name;
    const float fOld = row.stored();
    sounds.m_sounds.clear();
    bool bTyped = false, bStayed = false;
    std::string status;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CSimSpecEditDlg* pDlg = pField->GetEditDlg();
      if (!pDlg || !pDlg->isVisible()) return;
      poll.stop();
      pDlg->GetEdit()->selectAll();
      QTest::keyClicks(pDlg->GetEdit(), QString::fromLatin1(row.pszText));
      bTyped = true;
      QTest::keyClick(pDlg->GetEdit(), Qt::Key_Return);
      bStayed = pField->GetEditDlg() == pDlg && pDlg->isVisible();
      status = pFrame->GetStatusText().toStdString();
      if (bStayed) QTest::keyClick(pDlg->GetEdit(), Qt::Key_Escape);
    });
    poll.start();
    QApplication::setActiveWindow(pFrame.get());
    pField->setFocus();
    pField->PostStart();
    ASSERT_TRUE(WaitFor([&] {
      return bTyped && !pField->GetEditDlg() && !pField->IsDonePending();
    })) << name;
    EXPECT_EQ(bStayed, !row.bRead) << name;
    const auto nBeeps =
        std::count(sounds.m_sounds.begin(), sounds.m_sounds.end(), CSoundRecorder::kBeep);
    EXPECT_EQ(nBeeps, row.bRead ? 0 : 1) << name;
    if (!row.bRead) EXPECT_EQ(status, pField->GetSpec()->GetPrompt()) << name;
    EXPECT_FLOAT_EQ(row.stored(), row.bRead ? row.fValue : fOld) << name;
  }
  doc.SetModifiedFlag(false);
}

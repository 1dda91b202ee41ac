// The airflow editor on a document's airflow record, shown offscreen and
// driven through its fields, up-down controls and buttons; its files go
// through a scripted chooser into a temporary folder.
#include "Dialogs/AirFlowDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sound.h"
#include "support/LongFileNames.h"
#include "support/MessageCapture.h"
#include "support/ReadOnlyBoxEdits.h"
#include "support/RecordText.h"
#include "support/ScriptedChooser.h"
#include "support/TempFolder.h"

namespace {

// Dialog item ids. Each side's lift and flow fields run on consecutively from point 1, so point
// i+1 is at kIntakeLift1 + i.
constexpr int kIntakeLift1 = 1264, kIntakeFlow1 = 1274;
constexpr int kExhaustLift1 = 1292, kExhaustFlow1 = 1302;
constexpr int kIntakeCount = 1289, kExhaustCount = 1336;
constexpr int kOk = 1, kCalcOthers = 1612, kResetAll = 1610, kSaveAs = 1614, kOpen = 1616;

// Each test fills the document record and file, opens the dialog over them with Open and drives it
// through item ids. The message capture, sound recorder, temp folder and scripted chooser are
// members, built before any dialog, so they record what each dialog does.
class AirFlowDlgTest : public testing::Test {
 protected:
  // The fixture names the document file "Airflow File" and fills the record from a head type's
  // defaults.
  AirFlowDlgTest() : m_docFile("Airflow File") {
    // Eight points a side: lifts .2 .3 .4 .5 .55 .6 .65 .7.
    m_docFlow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
  }

  void Open() {
    // The dialog gets the document record and file, no parent and the scripted chooser, so its
    // file requests are answered from m_chooser.m_answers. Each call replaces the previous dialog.
    m_pDlg = std::make_unique<CAirFlowDlg>(&m_docFlow, &m_docFile, nullptr, &m_chooser);
    m_pDlg->show();
    QApplication::setActiveWindow(m_pDlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pDlg.get()));
  }
  QWidget* Item(int nId) const { return m_pDlg->GetItem(nId); }
  QSpinBox* Spin(int nId) const { return qobject_cast<QSpinBox*>(Item(nId)); }
  // Reads a line edit, a plain-text note or a label; the item must be one of these three kinds.
  std::string Text(int nId) const {
    QWidget* pItem = Item(nId);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pItem)) return pEdit->text().toStdString();
    if (auto* pNote = qobject_cast<QPlainTextEdit*>(pItem))
      return pNote->toPlainText().toStdString();
    return qobject_cast<QLabel*>(pItem)->text().toStdString();
  }
  // Types into a field, which keeps the focus.
  void Type(int nId, const char* pszText) {
    auto* pEdit = qobject_cast<QLineEdit*>(Item(nId));
    pEdit->setFocus();
    // Selecting all makes the typed text replace the field. An empty text is sent as Delete, so
    // the field ends up empty.
    pEdit->selectAll();
    if (*pszText) {
      QTest::keyClicks(pEdit, QString::fromLatin1(pszText));
    } else {
      QTest::keyClick(pEdit, Qt::Key_Delete);
    }
  }
  // The focus goes to the intake valves list, which takes no text.
  void Leave() {
    // Moving the focus off the edited field is when the dialog reads that field. processEvents
    // lets that focus change be handled before the checks.
    Item(2279)->setFocus();
    QApplication::processEvents();
  }
  void Click(int nId) {
    // Events are processed after the click, so the dialog's reaction has run before the next
    // check.
    QTest::mouseClick(Item(nId), Qt::LeftButton);
    QApplication::processEvents();
  }
  std::string WorkingText() const {
    // The working copy is written out as text so that two states can be compared as strings.
    CCylHeadFlow copy = m_pDlg->GetWorkingCopy();
    return Written(copy);
  }
  // Sets lifts from point 1 on.
  static void SetLifts(CCylHeadFlow::CFlowSide& side, const std::vector<float>& lifts) {
    // Only the first lifts.size() points change; the rest keep their values.
    for (size_t i = 0; i < lifts.size(); ++i) side.m_lift[i].SetValue(lifts[i]);
  }

  MessageCapture m_capture;
  CSoundRecorder m_sounds;
  TempFolder m_folder;
  ScriptedChooser m_chooser;
  CCylHeadFlow m_docFlow;
  CSimSpecFile m_docFile;
  std::unique_ptr<CAirFlowDlg> m_pDlg;
};

// A lift of 1.6 is refused: one beep, the focus and the text stay in the field, and both count
// steps and OK do nothing. Once 0.5 is taken, the exhaust count steps from 8 to 7.
TEST_F(AirFlowDlgTest, ALiftOutOfRangeHoldsOkAndTheCountsUntilANumberIsTaken) {
  Open();
  Type(kIntakeLift1, "1.6");
  Leave();
  EXPECT_EQ(m_sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep});
  EXPECT_EQ(QApplication::focusWidget(), Item(kIntakeLift1));
  EXPECT_EQ(Text(kIntakeLift1), "1.6");
  Spin(kIntakeCount)->stepUp();
  Spin(kExhaustCount)->stepDown();
  EXPECT_EQ(Spin(kIntakeCount)->value(), 8);
  EXPECT_EQ(Spin(kExhaustCount)->value(), 8);
  Click(kOk);
  EXPECT_TRUE(m_pDlg->isVisible());
  EXPECT_TRUE(m_capture.m_boxes.empty());
  // The refused text never reached the working copy, so lift 1 keeps the default 0.2.
  EXPECT_FLOAT_EQ(m_pDlg->GetWorkingCopy().m_intake.m_lift[0].GetValue(), 0.2f);
  // An emptied field keeps its value and stays empty.
  Type(kIntakeFlow1, "");
  Leave();
  EXPECT_EQ(Text(kIntakeFlow1), "");
  EXPECT_FLOAT_EQ(m_pDlg->GetWorkingCopy().m_intake.m_flow[0].GetValue(), 126.0f);
  Type(kIntakeLift1, "0.5");
  Leave();
  // An accepted lift is shown with three decimals.
  EXPECT_EQ(Text(kIntakeLift1), "0.500");
  Spin(kExhaustCount)->stepDown();
  EXPECT_EQ(Spin(kExhaustCount)->value(), 7);
  EXPECT_TRUE(m_pDlg->GetWorkingCopy().IsModified());
}

// The point counts change only by their steps: their read-only numbers take
// no edit key, typed text, drop or menu item.
TEST_F(AirFlowDlgTest, ThePointCountsRefuseEveryEditOfTheirNumbers) {
  Open();
  for (const int nId : {kIntakeCount, kExhaustCount}) {
    QSpinBox& count = *Spin(nId);
    // ExpectEachEditLeavesTheBox tries each read-only edit on the box; the lambda reactivates the
    // dialog and gives the box focus before each one.
    const std::string name = "count " + std::to_string(nId);
    ExpectEachEditLeavesTheBox(count, name, ReadOnlyBoxEdits(), [&] {
      QApplication::setActiveWindow(m_pDlg.get());
      count.setFocus();
    });
    // Neither side leaves eight points, and nothing is marked modified or sounded.
    EXPECT_EQ(count.value(), 8) << name;
  }
  EXPECT_FALSE(m_pDlg->GetWorkingCopy().IsModified());
  EXPECT_TRUE(m_sounds.m_sounds.empty());
}

// A number field of the editor reads its text whole or refuses it: a text
// of number characters that is no number ("0.3-5") beeps, takes the focus
// back with the field's range prompt and keeps the old value.
TEST_F(AirFlowDlgTest, TypedTextIsReadWholeOrRefused) {
  using Get = std::function<const CSimSpecFloat&(const CCylHeadFlow&)>;
  // Each row names the record value its field writes, so the old value can be read from the
  // document and the new one from the working copy.
  const Get lift = [](const CCylHeadFlow& f) -> const CSimSpecFloat& {
    return f.m_intake.m_lift[0];
  };
  const Get flow = [](const CCylHeadFlow& f) -> const CSimSpecFloat& {
    return f.m_intake.m_flow[0];
  };
  const Get diameter = [](const CCylHeadFlow& f) -> const CSimSpecFloat& {
    return f.m_intake.m_testDiameter;
  };
  const struct {
    const char* pszKind;
    int nId;
    Get spec;
    bool bMetric;
    const char* pszText;
    bool bPaste;
    bool bRead;
    float fValue;
  } rows[] = {
      {"lift in", kIntakeLift1, lift, false, "0,25", false, true, 0.25f},
      {"lift in", kIntakeLift1, lift, false, ".3", false, true, 0.3f},
      {"lift in", kIntakeLift1, lift, false, "0.3-5", false, false, 0},
      {"lift in", kIntakeLift1, lift, false, "0.3-", false, false, 0},
      {"lift in", kIntakeLift1, lift, false, "0.4-1", true, false, 0},
      {"flow cfm", kIntakeFlow1, flow, false, "150.", false, true, 150.0f},
      {"flow cfm", kIntakeFlow1, flow, false, "13-0", false, false, 0},
      {"diameter mm", 1258, diameter, true, "45,5", false, true, 45.5f},
      {"diameter mm", 1258, diameter, true, "45-5", false, false, 0},
  };
  for (const auto& row : rows) {
    const std::string name = std::string(row.pszKind) + " \"" + row.pszText + "\"";
    // Units are set before Open because the diameter rows are in millimetres. fOld is read from
    // the document before the dialog exists.
    m_docFlow.SetMetricUnits(row.bMetric ? 1 : 0);
    const float fOld = row.spec(m_docFlow).GetValue();
    Open();
    // Sounds made while opening are cleared, so only this row's beep counts.
    m_sounds.m_sounds.clear();
    auto* pEdit = qobject_cast<QLineEdit*>(Item(row.nId));
    // The pasted "0.4-1" shows that a paste is judged by the same whole-text rule as typing.
    if (row.bPaste) {
      pEdit->setFocus();
      pEdit->selectAll();
      QApplication::clipboard()->setText(QString::fromLatin1(row.pszText));
      QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    } else {
      Type(row.nId, row.pszText);
    }
    Leave();
    const float fStored = row.spec(m_pDlg->GetWorkingCopy()).GetValue();
    if (row.bRead) {
      EXPECT_TRUE(m_sounds.m_sounds.empty()) << name;
      EXPECT_FLOAT_EQ(fStored, row.fValue) << name;
    } else {
      EXPECT_EQ(m_sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep}) << name;
      EXPECT_EQ(QApplication::focusWidget(), pEdit) << name;
      // Item 1262 shows the prompt of the refused field's value.
      EXPECT_EQ(Text(1262), row.spec(m_docFlow).GetPrompt()) << name;
      EXPECT_FLOAT_EQ(fStored, fOld) << name;
    }
    // Each row opens a fresh dialog.
    m_pDlg.reset();
  }
}

// A raise continues the lifts and copies the flow on its own side only.
TEST_F(AirFlowDlgTest, RaisingACountExtendsThatSideAndLoweringItDropsThePoint) {
  // The six intake lifts end with 0.05 steps. Raising the count to seven continues that step (0.45
  // + 0.05 = 0.500) and enables point 7, and exhaust point 8 keeps its 130.
  m_docFlow.SetIntakePointCount(6);
  SetLifts(m_docFlow.m_intake, {0.1f, 0.2f, 0.3f, 0.35f, 0.40f, 0.45f});
  m_docFlow.m_exhaust.m_flow[7].SetValue(130.0f);
  Open();
  EXPECT_FALSE(Item(kIntakeLift1 + 6)->isEnabled());
  Spin(kIntakeCount)->stepUp();
  EXPECT_EQ(Spin(kIntakeCount)->value(), 7);
  EXPECT_EQ(m_pDlg->GetWorkingCopy().GetIntakePointCount(), 7);
  EXPECT_EQ(Text(kIntakeLift1 + 6), "0.500");
  EXPECT_EQ(Text(kIntakeFlow1 + 6), "211.0");
  EXPECT_TRUE(Item(kIntakeLift1 + 6)->isEnabled());
  EXPECT_TRUE(Item(kIntakeFlow1 + 6)->isEnabled());
  EXPECT_EQ(Text(kExhaustFlow1 + 7), "130.0");
  EXPECT_TRUE(m_pDlg->GetWorkingCopy().IsModified());
  // Lowering the count drops point 7: its fields are disabled and show "***".
  Spin(kIntakeCount)->stepDown();
  EXPECT_EQ(m_pDlg->GetWorkingCopy().GetIntakePointCount(), 6);
  EXPECT_FALSE(Item(kIntakeLift1 + 6)->isEnabled());
  EXPECT_EQ(Text(kIntakeLift1 + 6), "***");
  EXPECT_EQ(Text(kIntakeFlow1 + 6), "***");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// A raise is refused when the last two lifts are equal (message 51 for intake, 52 for exhaust) or
// when the side already has ten points (no message). The count and the working copy stay as they
// were.
TEST_F(AirFlowDlgTest, ARaiseWithoutRisingLiftsOrRoomChangesNothing) {
  const struct {
    const char* what;
    bool bIntake;
    int nCount;
    uint16_t nMessage;  // 0: none
  } cases[] = {
      {"equal intake lifts", true, 6, 51},
      {"equal exhaust lifts", false, 5, 52},
      {"intake at ten", true, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_capture.m_boxes.clear();
    m_docFlow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
    CCylHeadFlow::CFlowSide& side = c.bIntake ? m_docFlow.m_intake : m_docFlow.m_exhaust;
    c.bIntake ? m_docFlow.SetIntakePointCount(c.nCount) : m_docFlow.SetExhaustPointCount(c.nCount);
    std::vector<float> lifts;
    // The lifts rise 0.1, 0.2 and so on. In the message cases the last lift is set equal to the
    // one before it, so six intake points end 0.5, 0.5.
    for (int i = 0; i < c.nCount; ++i) lifts.push_back(0.1f * float(i + 1));
    if (c.nMessage) lifts[c.nCount - 1] = lifts[c.nCount - 2];
    SetLifts(side, lifts);
    Open();
    const std::string before = WorkingText();
    QSpinBox* pSpin = Spin(c.bIntake ? kIntakeCount : kExhaustCount);
    pSpin->stepUp();
    EXPECT_EQ(pSpin->value(), c.nCount);
    EXPECT_EQ(WorkingText(), before);
    EXPECT_FALSE(m_pDlg->GetWorkingCopy().IsModified());
    if (c.nMessage) {
      ASSERT_EQ(m_capture.m_boxes.size(), 1u);
      EXPECT_EQ(m_capture.Last().m_text, ErrorText(c.nMessage));
    } else {
      EXPECT_TRUE(m_capture.m_boxes.empty());
      // At ten points the intake up-down handler, called with a step of one, returns 1.
      EXPECT_EQ(m_pDlg->OnIntakePointsDeltaPos(10, 1), 1);
    }
    m_pDlg.reset();
  }
}

// Ten intake points, with a flow of 220 at points 9 and 10. Calc Others is disabled until a lift
// field has the focus.
TEST_F(AirFlowDlgTest, CalcOthersContinuesTheLiftsAndANamedFileAsksAtOk) {
  m_docFlow.SetIntakePointCount(10);
  SetLifts(m_docFlow.m_intake, {0.1f, 0.2f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f});
  for (int i = 8; i < 10; ++i) m_docFlow.m_intake.m_flow[i].SetValue(220.0f);
  m_docFile.SetFromString("head.pfw", false);
  Open();
  EXPECT_FALSE(Item(kCalcOthers)->isEnabled());
  Item(kIntakeLift1 + 2)->setFocus();
  EXPECT_TRUE(Item(kCalcOthers)->isEnabled());
  // With the focus on point 3 (lift 0.3), the lifts from point 4 on are continued in 0.1 steps,
  // 0.4 through 1.0. The focus goes back to point 3.
  Click(kCalcOthers);
  EXPECT_TRUE(m_capture.m_boxes.empty());
  for (int i = 3; i < 10; ++i)
    EXPECT_EQ(Text(kIntakeLift1 + i), QString::number(0.1 * (i + 1), 'f', 3).toStdString()) << i;
  EXPECT_EQ(QApplication::focusWidget(), Item(kIntakeLift1 + 2));
  EXPECT_TRUE(m_pDlg->GetWorkingCopy().IsModified());
  // The data no longer matches head.pfw: OK asks first, Cancel stays.
  m_capture.Answer(kMsgCancel);
  Click(kOk);
  EXPECT_TRUE(m_pDlg->isVisible());
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text, InfoText(108));
  Click(kOk);
  EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_FALSE(m_docFile.IsValid());
  // OK writes the working copy into the document and leaves the document unmodified.
  EXPECT_FLOAT_EQ(m_docFlow.m_intake.m_lift[9].GetValue(), 1.0f);
  EXPECT_FALSE(m_docFlow.IsModified());

  // A point below the one before it is refused with 51.
  m_docFlow.m_intake.m_lift[2].SetValue(0.15f);
  Open();
  const std::string before = WorkingText();
  Item(kIntakeLift1 + 2)->setFocus();
  Click(kCalcOthers);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(51));
  EXPECT_EQ(WorkingText(), before);
  EXPECT_FALSE(m_pDlg->GetWorkingCopy().IsModified());
}

// Enter or Space presses the button that has the focus, not OK.
TEST_F(AirFlowDlgTest, EnterOrSpacePressesTheFocusedButton) {
  // Item 2 is Cancel. Enter or Space on it closes the dialog without accepting; on Reset All they
  // bring up its question, and answered with Cancel the dialog stays open.
  const struct {
    const char* pszName;
    int nButton;
    Qt::Key key;
    bool bAsked;    // Reset All's question came
    bool bVisible;  // the editor stays open
  } rows[] = {
      {"Enter on Reset All", kResetAll, Qt::Key_Return, true, true},
      {"Space on Reset All", kResetAll, Qt::Key_Space, true, true},
      {"Enter on Cancel", 2, Qt::Key_Return, false, false},
      {"Space on Cancel", 2, Qt::Key_Space, false, false},
  };
  for (const auto& row : rows) {
    Open();
    m_capture.m_boxes.clear();
    m_capture.Answer(kMsgCancel);
    // TabFocusReason gives the button the focus as keyboard navigation would.
    Item(row.nButton)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Item(row.nButton)->hasFocus()) << row.pszName;
    QTest::keyClick(Item(row.nButton), row.key);
    QApplication::processEvents();
    EXPECT_EQ(!m_capture.m_boxes.empty() && m_capture.Last().m_text == WarningText(200), row.bAsked)
        << row.pszName;
    EXPECT_EQ(m_pDlg->isVisible(), row.bVisible) << row.pszName;
    // No row may accept: Cancel closes without it and Reset All keeps the dialog open.
    EXPECT_NE(m_pDlg->result(), QDialog::Accepted) << row.pszName;
  }
}

// Reset All asks warning 200 first; cancelled, the description stays. Confirmed, it clears the
// description, restores default points and drops the file name, so OK refuses with message 61
// until a description is typed.
TEST_F(AirFlowDlgTest, ResetAllAsksFirstAndLeavesNoDescription) {
  m_docFile.SetFromString("head.pfw", false);
  Open();
  m_capture.Answer(kMsgCancel);
  Click(kResetAll);
  EXPECT_EQ(m_capture.Last().m_text, WarningText(200));
  EXPECT_EQ(Text(1251), m_docFlow.GetDescription());
  Click(kResetAll);
  EXPECT_EQ(Text(1251), "");
  EXPECT_EQ(Text(kIntakeLift1 + 7), "0.400");
  EXPECT_EQ(Text(kExhaustFlow1), "100.0");
  EXPECT_FALSE(m_pDlg->GetWorkingFile().IsValid());
  Click(kOk);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(61));
  EXPECT_TRUE(m_pDlg->isVisible());
  // A description typed and OK pressed at once is taken.
  Type(1251, "Reset head");
  Click(kOk);
  EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_EQ(m_docFlow.GetDescription(), "Reset head");
  EXPECT_FALSE(m_docFile.IsValid());
}

// A seven-point race head is written to the temporary folder and chosen through an open request of
// the scripted chooser.
TEST_F(AirFlowDlgTest, OpenedFileNamesTheDataUntilAnEdit) {
  CCylHeadFlow race;
  race.SetHeadTypeDefaults("PN_CYLHD_4VAL_RACEPORT");
  race.SetIntakePointCount(7);
  const std::string path = (m_folder.Path() / "race.pfw").string();
  ASSERT_TRUE(race.WriteFile(path));
  m_chooser.m_answers = {path};
  Open();
  Click(kOpen);
  ASSERT_EQ(m_chooser.m_requests.size(), 1u);
  EXPECT_FALSE(m_chooser.m_requests[0].bSave);
  EXPECT_EQ(Text(1251), "4-Valve, Hemi, Race Porting And Mods");
  EXPECT_EQ(Spin(kIntakeCount)->value(), 7);
  EXPECT_FALSE(Item(kIntakeLift1 + 7)->isEnabled());
  // The intake valves list shows the file's value, "2".
  EXPECT_EQ(qobject_cast<QComboBox*>(Item(2279))->currentText(), "2");
  Click(kOk);
  ASSERT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_TRUE(m_capture.m_boxes.empty());
  // Accepted unchanged, the document takes the file's name, and its data matches what was written.
  EXPECT_EQ(m_docFile.GetValueString(), "race.pfw");
  EXPECT_EQ(Written(m_docFlow), Written(race));

  // One changed value: 108 at OK, then the data is no longer the file's.
  Open();
  Type(1258, "1.7");
  Click(kOk);
  EXPECT_EQ(m_capture.Last().m_text, InfoText(108));
  EXPECT_EQ(m_capture.Last().m_buttons, MsgButtons::OkCancel);
  EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_FALSE(m_docFile.IsValid());
  EXPECT_FLOAT_EQ(m_docFlow.m_intake.m_testDiameter.GetValue(), 1.7f);
}

TEST_F(AirFlowDlgTest, AFileThatCannotBeReadChangesNothing) {
  CCylHeadFlow race;
  race.SetHeadTypeDefaults("PN_CYLHD_4VAL_RACEPORT");
  const std::string text = Written(race);
  const struct {
    const char* name;
    std::string text;
    uint16_t nMessage;
  } cases[] = {
      {"race.txt", text, 45}, {"race.flw", text, 49},  // the current format under an older ending
  };
  m_docFile.SetFromString("head.pfw", false);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_chooser.m_answers = {m_folder.Write(c.name, c.text)};
    const std::string before = WorkingText();
    Click(kOpen);
    EXPECT_EQ(m_capture.Last().m_text, ErrorText(c.nMessage));
    EXPECT_EQ(WorkingText(), before);
    EXPECT_EQ(Text(1251), m_docFlow.GetDescription());
    EXPECT_EQ(m_pDlg->GetWorkingFile().GetValueString(), "head.pfw");
  }
}

TEST_F(AirFlowDlgTest, SaveAsWritesTheFileAndNamesTheData) {
  Open();
  Type(1251, "My head");
  // The same valves again is no change; another is.
  auto* pValves = qobject_cast<QComboBox*>(Item(2278));
  emit pValves->activated(0);
  m_chooser.m_answers = {(m_folder.Path() / "mine.pfw").string()};
  Click(kSaveAs);
  ASSERT_EQ(m_chooser.m_requests.size(), 1u);
  EXPECT_TRUE(m_chooser.m_requests[0].bSave);
  // The chooser is offered the description as the proposed name. After the save, the working file
  // is named mine.pfw and the copy counts as unmodified.
  EXPECT_EQ(m_chooser.m_requests[0].proposedName, "My head");
  EXPECT_EQ(m_pDlg->GetWorkingFile().GetValueString(), "mine.pfw");
  EXPECT_FALSE(m_pDlg->GetWorkingCopy().IsModified());
  // Choosing valve index 0 again after the save is still no change.
  emit pValves->activated(0);
  EXPECT_FALSE(m_pDlg->GetWorkingCopy().IsModified());
  CCylHeadFlow saved;
  ASSERT_TRUE(saved.ReadFile((m_folder.Path() / "mine.pfw").string()));
  EXPECT_EQ(saved.GetDescription(), "My head");
  Click(kOk);
  EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_EQ(m_docFile.GetValueString(), "mine.pfw");
  // Index 2 is a different choice, so the copy becomes modified.
  emit pValves->activated(2);
  EXPECT_TRUE(m_pDlg->GetWorkingCopy().IsModified());
}

// Moving through the fields of a metric record without typing changes no
// value, however the fields round them for showing (0.3125 in shows as
// "7.94" mm).
TEST_F(AirFlowDlgTest, FieldsLeftWithoutAnEditKeepTheirValues) {
  // Lifts given to four decimals in inches and a flow of 123.456 are rounded when shown in
  // millimetres. A field that only gains and loses the focus must not write its rounded text back.
  SetLifts(m_docFlow.m_intake, {0.2031f, 0.3125f, 0.4062f, 0.5f});
  SetLifts(m_docFlow.m_exhaust, {0.1953f, 0.3125f, 0.4219f});
  m_docFlow.m_intake.m_flow[1].SetValue(123.456f);
  m_docFlow.SetMetricUnits(1);
  // The copy is taken before Open so that the written texts can be compared afterwards.
  CCylHeadFlow before = m_docFlow;
  Open();
  for (int nFirst : {kIntakeLift1, kIntakeFlow1, kExhaustLift1, kExhaustFlow1}) {
    // Eight fields per side are visited, each taking the focus from the one before.
    for (int i = 0; i < 8; ++i) {
      Item(nFirst + i)->setFocus();
      QApplication::processEvents();
    }
  }
  Leave();
  CCylHeadFlow copy = m_pDlg->GetWorkingCopy();
  EXPECT_FALSE(copy.IsModified());
  EXPECT_EQ(Written(copy), Written(before));
}

// Every name the folder takes can be saved, up to the longest, in ASCII and
// UTF-8, and the editor names the data by it.
TEST_F(AirFlowDlgTest, SaveAsWritesEveryNameTheFolderTakes) {
  Open();
  Type(1251, "Long named head");
  // For each name case, the chooser answers with its path. Save As must show no message, must name
  // the working file after it and must write a file that reads back.
  for (const SLongFileName& c : LongFileNames(".pfw")) {
    SCOPED_TRACE(c.what);
    const std::string path = (m_folder.Path() / c.name).string();
    m_chooser.m_answers = {path};
    m_capture.m_boxes.clear();
    Click(kSaveAs);
    EXPECT_TRUE(m_capture.m_boxes.empty()) << m_capture.Last().m_text;
    EXPECT_EQ(m_pDlg->GetWorkingFile().GetValueString(), c.name);
    CCylHeadFlow saved;
    ASSERT_TRUE(saved.ReadFile(path));
    EXPECT_EQ(saved.GetDescription(), "Long named head");
  }
}

// With TORVANE_SCREENSHOT set, the editor is saved there.
TEST_F(AirFlowDlgTest, Picture) {
  // The note and the focus on lift 4 set the picture's contents; item 1262 then shows that field's
  // prompt.
  m_docFlow.SetIntakeNote("Flowed at 28 inches");
  Open();
  Item(kIntakeLift1 + 3)->setFocus();
  QApplication::processEvents();
  const QImage image = m_pDlg->grab().toImage();
  // The image is saved only when the variable is set; the checks below run either way.
  if (const char* pszPath = std::getenv("TORVANE_SCREENSHOT"))
    image.save(QString::fromUtf8(pszPath));
  // The window says what it edits, in the words of its help lines.
  EXPECT_EQ(m_pDlg->windowTitle(), "Cylinder Head Port Flow Data");
  EXPECT_EQ(Text(1262), m_docFlow.m_intake.m_lift[3].GetPrompt());
  EXPECT_EQ(Text(1314), "in");
  EXPECT_EQ(Text(1328), "cfm");
  EXPECT_EQ(Text(1470), "Flowed at 28 inches");
  // Each side has fields for ten points, and only the first eight, the record's count, are
  // enabled.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Item(kExhaustLift1 + i)->isEnabled(), i < 8) << i;
}

}  // namespace

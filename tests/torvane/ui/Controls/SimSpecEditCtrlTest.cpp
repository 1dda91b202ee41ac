#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <filesystem>
#include <functional>

#include "AppColors.h"
#include "ComponentData.h"
#include "Controls/SimSpecEditCtrl.h"
#include "Sound.h"
#include "TorvaneDoc.h"
#include "support/EditedMenusFolder.h"
#include "support/MessageCapture.h"
#include "support/ReadOnlyBoxEdits.h"

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;
// How long a wait for a state may take before the test gives up; a state
// that comes ends the wait at once, however busy the machine is.
constexpr int kGiveUpMs = 60000;

// The view the fields live on: records what they tell it.
class FakeView : public QWidget, public ISpecEditView {
 public:
  explicit FakeView(CTorvaneDoc* pDoc) : m_pDoc(pDoc) {
    resize(400, 200);
    setFocusPolicy(Qt::StrongFocus);
  }

  void OnSpecEditDone(CSimSpecEditCtrl* pField, bool bOk) override {
    m_done.push_back({pField, bOk});
  }
  void OnSpecEditTab(CSimSpecEditCtrl* pField, bool bForward) override {
    m_tabs.push_back({pField, bForward});
  }
  CTorvaneDoc* GetDocument() override { return m_pDoc; }
  void SetStatusText(const QString& text) override { m_status.push_back(text.toStdString()); }

  CTorvaneDoc* m_pDoc;
  std::vector<std::pair<CSimSpecEditCtrl*, bool>> m_done;
  std::vector<std::pair<CSimSpecEditCtrl*, bool>> m_tabs;
  std::vector<std::string> m_status;
};

void MoveMouse(QWidget& widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class ValueField : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppColorsForTest();
    InitAppColors(24);
    m_pDoc = std::make_unique<CTorvaneDoc>(Folder());
    m_pView = std::make_unique<FakeView>(m_pDoc.get());
    m_pField = new CSimSpecEditCtrl(m_pView.get());
    m_pField->setGeometry(40, 30, 120, 20);
    m_pOther = new CSimSpecEditCtrl(m_pView.get());
    m_pOther->setGeometry(40, 80, 120, 20);
    Spec().SetValue(10.0f);
    m_pField->Setup(7, &Spec(), CSimSpecEditCtrl::kModeTyped,
                    &GetComponentData().GetMenu(kMenuCompRatio));
    m_pOther->Setup(7, &m_pDoc->m_bore, CSimSpecEditCtrl::kModeTyped, nullptr);
    m_pField->RefreshText(true);
    m_pView->show();
    QApplication::setActiveWindow(m_pView.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pView.get()));
    m_pView->setFocus();  // no field has the focus yet
  }
  void TearDown() override {
    m_pView.reset();
    m_pDoc.reset();
    ResetAppColorsForTest();
  }

  CSimSpecFloat& Spec() { return m_pDoc->m_compressionRatio; }
  // The program folder whose menus the fields offer.
  virtual std::filesystem::path Folder() const { return kProgramFolder; }

  // Runs act on the edit window once it shows; returns when the view heard
  // that it closed (or false when the test gives up).
  bool WhileOpen(const std::function<void(CSimSpecEditDlg&)>& act) {
    const size_t nBefore = m_pView->m_done.size();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CSimSpecEditDlg* pDlg = m_pField->GetEditDlg();
      if (pDlg && pDlg->isVisible()) {
        poll.stop();
        act(*pDlg);
      }
    });
    poll.start();
    return QTest::qWaitFor([&] { return m_pView->m_done.size() > nBefore; }, kGiveUpMs);
  }

  // The value 10, no sounds yet, and Enter on the focused field.
  void StartEditAt10() {
    Spec().SetValue(10.0f);
    m_sounds.m_sounds.clear();
    FocusField();
    QTest::keyClick(m_pField, Qt::Key_Return);
  }

  void FocusField() {
    QApplication::setActiveWindow(m_pView.get());
    m_pField->setFocus();
    ASSERT_TRUE(m_pField->hasFocus());
  }

  MessageCapture m_capture;
  CSoundRecorder m_sounds;
  std::unique_ptr<CTorvaneDoc> m_pDoc;
  std::unique_ptr<FakeView> m_pView;
  CSimSpecEditCtrl* m_pField = nullptr;
  CSimSpecEditCtrl* m_pOther = nullptr;
};

void Type(QLineEdit* pEdit, const char* pszText) {
  pEdit->selectAll();
  QTest::keyClicks(pEdit, QString::fromLatin1(pszText));
}

// The fields on menus whose "8.5 : 1" item reads "8.5:1", a cell that is no
// number.
class ValueFieldOnAnEditedMenu : public ValueField {
 protected:
  void SetUp() override {
    m_nRow = m_menus.Replace(kMenuCompRatio, "PN_CR_8_5", 4, "8.5:1");
    ValueField::SetUp();
  }
  std::filesystem::path Folder() const override { return m_menus.Path(); }

  EditedMenusFolder m_menus{kProgramFolder};
  int m_nRow = 0;
};

// The heading, a separator, then the items: the second item is "8.5 : 1".
void ChooseSecondItem(CSimSpecEditDlg& dlg) {
  QTimer::singleShot(0, [&] {
    QMenu* pMenu = dlg.GetShownMenu();
    ASSERT_NE(pMenu, nullptr);
    for (int i = 0; i < 2; ++i) QTest::keyClick(pMenu, Qt::Key_Down);
    QTest::keyClick(pMenu, Qt::Key_Return);
  });
  QTest::mouseClick(dlg.GetDropButton(), Qt::LeftButton);
}

}  // namespace

// The load named the cell and left the item out: the field's menu offers
// the items around it, and the second is "9.0 : 1".
TEST_F(ValueFieldOnAnEditedMenu, AnItemTheMenuFileCannotGiveIsNotOffered) {
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_title, "Menu File Error");
  EXPECT_NE(m_capture.Last().m_text.find("CompRatio.txt, row " + std::to_string(m_nRow) +
                                         ", column 4: \"8.5:1\""),
            std::string::npos)
      << m_capture.Last().m_text;
  m_capture.m_boxes.clear();
  Spec().SetValue(10.0f);
  m_pField->RefreshText(true);
  FocusField();
  QTest::keyClick(m_pField, Qt::Key_Return);
  ASSERT_TRUE(WhileOpen(ChooseSecondItem));
  EXPECT_TRUE(m_pView->m_done.back().second);
  EXPECT_FLOAT_EQ(Spec().GetValue(), 9.0f);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(ValueField, TypedValueIsCheckedConfirmedAndStored) {
  const struct {
    const char* pszName;
    const char* pszFirst;   // typed, then Enter
    const char* pszSecond;  // typed after a refusal, then Enter (or null)
    bool bEscape;
    bool bOk;
    float fValue;
    int nBeeps;
  } cases[] = {
      {"valid", "9.5", nullptr, false, true, 9.5f, 0},
      {"out of range, then corrected", "25", "11", false, true, 11.0f, 1},
      {"not a number, then corrected", "abc", "12.5", false, true, 12.5f, 1},
      {"escape", "9.5", nullptr, true, false, 10.0f, 0},
  };
  for (const auto& c : cases) {
    StartEditAt10();
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      EXPECT_FALSE(dlg.GetEdit()->isReadOnly());
      Type(dlg.GetEdit(), c.pszFirst);
      if (c.bEscape) {
        QTest::keyClick(dlg.GetEdit(), Qt::Key_Escape);
        return;
      }
      QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
      if (!c.pszSecond) return;
      EXPECT_TRUE(dlg.isVisible()) << c.pszName;
      Type(dlg.GetEdit(), c.pszSecond);
      QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
    })) << c.pszName;
    EXPECT_EQ(m_pView->m_done.back(), std::make_pair(m_pField, c.bOk)) << c.pszName;
    EXPECT_FLOAT_EQ(Spec().GetValue(), c.fValue) << c.pszName;
    EXPECT_EQ(std::count(m_sounds.m_sounds.begin(), m_sounds.m_sounds.end(),
                         CSoundRecorder::kBeep),
              c.nBeeps)
        << c.pszName;
    EXPECT_EQ(m_pField->GetEditDlg(), nullptr);
  }
}

TEST_F(ValueField, WarningAboutTheCalculatorAnsweredBothWays) {
  for (const int nAnswer : {kMsgOk, kMsgCancel}) {
    Spec().SetValue(10.0f);
    m_pDoc->m_bCalculatorUsed = true;
    m_capture.m_boxes.clear();
    m_capture.Answer(nAnswer);
    FocusField();
    QTest::keyClick(m_pField, Qt::Key_Return);
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      Type(dlg.GetEdit(), "9");
      QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
    }));
    EXPECT_EQ(m_capture.m_boxes.size(), 1u);
    const bool bAgreed = nAnswer == kMsgOk;
    EXPECT_EQ(m_pView->m_done.back().second, bAgreed);
    EXPECT_FLOAT_EQ(Spec().GetValue(), bAgreed ? 9.0f : 10.0f);
  }
}

TEST_F(ValueField, MenuChoiceIsConfirmedThenAppliedAndShown) {
  // Item 1 of the compression-ratio menu is "8.5 : 1".
  const struct {
    bool bCalculatorUsed;
    int nAnswer;
    bool bOk;
    float fValue;
  } cases[] = {{false, kMsgOk, true, 8.5f}, {true, kMsgOk, true, 8.5f},
               {true, kMsgCancel, false, 10.0f}};
  for (const auto& c : cases) {
    Spec().SetValue(10.0f);
    m_pField->RefreshText(true);
    m_pDoc->m_bCalculatorUsed = c.bCalculatorUsed;
    m_capture.m_boxes.clear();
    if (c.bCalculatorUsed) m_capture.Answer(c.nAnswer);
    FocusField();
    QTest::keyClick(m_pField, Qt::Key_Return);
    QString shownInEdit;
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      QTimer::singleShot(0, [&] {
        QMenu* pMenu = dlg.GetShownMenu();
        ASSERT_NE(pMenu, nullptr);
        EXPECT_FALSE(pMenu->actions().first()->isEnabled());  // the heading
        // The heading, a separator, then the items.
        for (int i = 0; i < 2; ++i) QTest::keyClick(pMenu, Qt::Key_Down);
        QTest::keyClick(pMenu, Qt::Key_Return);
      });
      QTest::mouseClick(dlg.GetDropButton(), Qt::LeftButton);
      shownInEdit = dlg.GetEdit()->text();
    }));
    EXPECT_EQ(m_pView->m_done.back().second, c.bOk);
    EXPECT_FLOAT_EQ(Spec().GetValue(), c.fValue);
    EXPECT_EQ(m_capture.m_boxes.size(), c.bCalculatorUsed ? 1u : 0u);
    EXPECT_EQ(m_pField->GetText(),
              QString::fromStdString(Spec().GetValueStringWithUnits()).trimmed());
    if (c.bOk) EXPECT_EQ(shownInEdit.toStdString(), Spec().GetValueString());
  }
}

TEST_F(ValueField, LossOfActivationCommitsAValidTextAndDropsABadOne) {
  const struct {
    const char* pszText;
    bool bOk;
    float fValue;
  } cases[] = {{"12", true, 12.0f}, {"40", false, 10.0f}};
  for (const auto& c : cases) {
    StartEditAt10();
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      Type(dlg.GetEdit(), c.pszText);
      QEvent deactivate(QEvent::WindowDeactivate);
      QApplication::sendEvent(&dlg, &deactivate);
    })) << c.pszText;
    EXPECT_EQ(m_pView->m_done.back().second, c.bOk) << c.pszText;
    EXPECT_FLOAT_EQ(Spec().GetValue(), c.fValue) << c.pszText;
    EXPECT_TRUE(m_sounds.m_sounds.empty()) << c.pszText;
  }
}

TEST_F(ValueField, SelectionAndDisplayModesShowTheValueReadOnly) {
  for (const int nMode : {CSimSpecEditCtrl::kModeSelect, CSimSpecEditCtrl::kModeDisplay}) {
    m_pField->SetMode(nMode);
    FocusField();
    QTest::keyClick(m_pField, Qt::Key_Return);
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      EXPECT_TRUE(dlg.GetEdit()->isReadOnly());
      EXPECT_EQ(dlg.GetEdit()->text().toStdString(), Spec().GetValueString());
      QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
    }));
    // Enter confirms the shown value: the edit ends as OK.
    EXPECT_TRUE(m_pView->m_done.back().second) << "mode " << nMode;
  }
}

// Shown read-only, the value copies and selects, and no edit key, typed
// text, drop or menu item changes it.
TEST_F(ValueField, SelectionAndDisplayModesRefuseEveryEditOfTheShownValue) {
  for (const int nMode : {CSimSpecEditCtrl::kModeSelect, CSimSpecEditCtrl::kModeDisplay}) {
    m_pField->SetMode(nMode);
    FocusField();
    QTest::keyClick(m_pField, Qt::Key_Return);
    const std::string name = "mode " + std::to_string(nMode);
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      QLineEdit& edit = *dlg.GetEdit();
      ExpectEachEditLeavesTheBox(edit, name, ReadOnlyBoxEdits(), [&] {
        QApplication::setActiveWindow(&dlg);
        edit.setFocus();
      });
      edit.selectAll();
      QApplication::clipboard()->clear();
      QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
      EXPECT_EQ(QApplication::clipboard()->text(), edit.text()) << name;
      QTest::keyClick(&edit, Qt::Key_Escape);
    }));
    EXPECT_FALSE(m_pView->m_done.back().second) << name;
    EXPECT_FLOAT_EQ(Spec().GetValue(), 10.0f) << name;
  }
}

// The edit window of a value too long for it shows the value's start, as the
// field does, with the whole text selected, in every mode.
TEST_F(ValueField, EditWindowOfALongValueShowsItsStart) {
  CSimSpecPopUp& head = m_pDoc->m_cylinderHeadType;
  head.SetSelection("PN_CYLHD_LONG",
                    "Aluminium heads, raised runners, CNC-ported chambers with the larger valves "
                    "and a full-radius seat job",
                    false);
  for (const int nMode : {CSimSpecEditCtrl::kModeTyped, CSimSpecEditCtrl::kModeSelect}) {
    SCOPED_TRACE(nMode);
    m_pField->Setup(7, &head, nMode, &GetComponentData().GetMenu(kMenuCylinderHeads));
    m_pField->RefreshText(true);
    FocusField();
    QTest::keyClick(m_pField, Qt::Key_Return);
    ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
      QLineEdit* pEdit = dlg.GetEdit();
      EXPECT_EQ(pEdit->text().toStdString(), head.GetValueString());
      EXPECT_GT(pEdit->fontMetrics().horizontalAdvance(pEdit->text()), pEdit->width());
      EXPECT_EQ(pEdit->selectedText(), pEdit->text());
      EXPECT_EQ(pEdit->cursorPosition(), 0);
      QTest::keyClick(pEdit, Qt::Key_Escape);
    }));
  }
}

TEST_F(ValueField, ClicksDoubleClicksAndEnterStartTheEditOnce) {
  // A click on a field without the focus focuses it and opens it; so does
  // a click on the focused field.
  m_pOther->setFocus();
  QTest::mouseClick(m_pField, Qt::LeftButton);
  EXPECT_TRUE(m_pField->hasFocus());
  EXPECT_TRUE(m_pField->IsStartPending());
  ASSERT_TRUE(WhileOpen([](CSimSpecEditDlg& dlg) { dlg.reject(); }));
  ASSERT_TRUE(m_pField->hasFocus());
  QTest::mouseClick(m_pField, Qt::LeftButton);
  EXPECT_TRUE(m_pField->IsStartPending());
  ASSERT_TRUE(WhileOpen([](CSimSpecEditDlg& dlg) { dlg.reject(); }));
  // Other buttons open nothing.
  QTest::mouseClick(m_pField, Qt::RightButton);
  EXPECT_FALSE(m_pField->IsStartPending());

  // A double click on a field without the focus focuses it and opens one
  // edit, however many starts it posts.
  m_pOther->setFocus();
  const size_t nDone = m_pView->m_done.size();
  QTest::mouseDClick(m_pField, Qt::LeftButton);
  QTest::mouseRelease(m_pField, Qt::LeftButton);  // a double click ends with its release
  m_pField->PostStart();
  EXPECT_TRUE(m_pField->hasFocus());
  int nOpened = 0;
  ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
    ++nOpened;
    m_pField->PostStart();  // ignored while open
    dlg.reject();
  }));
  QApplication::processEvents();  // a start posted while it was open would run here
  EXPECT_EQ(nOpened, 1);
  EXPECT_EQ(m_pView->m_done.size(), nDone + 1);
  EXPECT_FALSE(m_pField->IsStartPending());
}

TEST_F(ValueField, TabAndShiftTabGoToTheView) {
  FocusField();
  QTest::keyClick(m_pField, Qt::Key_Tab);
  QTest::keyClick(m_pField, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_pView->m_tabs.size() == 2; }, kGiveUpMs));
  EXPECT_EQ(m_pView->m_tabs[0], std::make_pair(m_pField, true));
  EXPECT_EQ(m_pView->m_tabs[1], std::make_pair(m_pField, false));
  // Qt's focus chain did not move on.
  EXPECT_TRUE(m_pField->hasFocus());
}

TEST_F(ValueField, EditWindowGeometryColourAndStatusTexts) {
  FocusField();
  m_pView->m_status.clear();
  QTest::keyClick(m_pField, Qt::Key_Return);
  ASSERT_TRUE(WhileOpen([&](CSimSpecEditDlg& dlg) {
    const QRect F(m_pField->mapToGlobal(QPoint(0, 0)), m_pField->size());
    const QSize B = dlg.GetDropButton()->size();
    const int d = dlg.height() > F.height() ? (dlg.height() - F.height()) / 2 : 0;
    EXPECT_EQ(dlg.geometry(),
              QRect(F.left() - 8, F.top() - d, F.width() + B.width() + 3, dlg.height()));
    EXPECT_EQ(dlg.GetDropButton()->pos(), QPoint(F.width() + 1, 4));
    EXPECT_EQ(dlg.GetEdit()->geometry().topLeft(), QPoint(1, 4));
    EXPECT_EQ(dlg.GetEdit()->width(), F.width() - 2);
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg.isModal());
    EXPECT_EQ(Grab(dlg).pixelColor(0, 0), GetAppColor(61));
    EXPECT_EQ(m_pView->m_status.back(), Spec().GetPrompt());
    dlg.reject();
  }));
  // The field had the focus while editing: "Ready" never showed.
  for (const std::string& text : m_pView->m_status) EXPECT_NE(text, "Ready");
  m_pOther->setFocus();
  ASSERT_GE(m_pView->m_status.size(), 2u);
  EXPECT_EQ(m_pView->m_status[m_pView->m_status.size() - 2], "Ready");
  EXPECT_EQ(m_pView->m_status.back(), CSimSpecEditCtrl::kEditPrompt);
}

TEST_F(ValueField, RefreshTextOnlyWhenTheTrimmedTextsDiffer) {
  const QString padded = QStringLiteral("  ") +
                         QString::fromStdString(Spec().GetValueStringWithUnits()) +
                         QStringLiteral(" ");
  m_pField->SetText(padded);
  m_pField->RefreshText(true);
  EXPECT_EQ(m_pField->GetText(), padded);
  Spec().SetValue(11.0f);
  m_pField->RefreshText(true);
  EXPECT_EQ(m_pField->GetText(),
            QString::fromStdString(Spec().GetValueStringWithUnits()).trimmed());
  m_pField->RefreshText(false);
  EXPECT_EQ(m_pField->GetText(), QString::fromStdString(Spec().GetValueString()).trimmed());
}

TEST_F(ValueField, ColourSetsOfTheModes) {
  using Colors = std::array<uint8_t, CPopUpStatic::kColorSlotCount>;
  const Colors typed{5, 10, 4, 9, 14, 16, 13, 15, 18, 17};
  const Colors display{5, 12, 4, 11, 14, 16, 13, 15, 18, 17};
  for (const int nMode : {0, 1, 2}) {
    CSimSpecEditCtrl field(m_pView.get());
    field.Setup(1, &Spec(), nMode, nullptr);
    EXPECT_EQ(field.GetColorIndices(), nMode == 2 ? display : typed) << "mode " << nMode;
  }
  CSimSpecEditCtrl plain(m_pView.get(), false);
  EXPECT_THROW(plain.Setup(1, &Spec(), 0, nullptr), AssertionFailed);
  EXPECT_THROW(plain.Setup(1, nullptr, 2, nullptr), AssertionFailed);
  plain.Setup(1, &Spec(), 2, nullptr);
  m_pField->SetMode(1);
  EXPECT_THROW(m_pField->ApplyText(QStringLiteral("9")), AssertionFailed);
}

TEST_F(ValueField, HoverMovesTheFocusWithAClickEach) {
  MoveMouse(*m_pField, QPoint(5, 5));
  MoveMouse(*m_pField, QPoint(9, 5));  // within the focused field: nothing
  MoveMouse(*m_pOther, QPoint(5, 5));
  MoveMouse(*m_pField, QPoint(5, 5));
  EXPECT_TRUE(m_pField->hasFocus());
  EXPECT_EQ(m_sounds.m_sounds, (std::vector<int>{134, 134, 134}));
  EXPECT_EQ(m_pField->GetFlashStep(), 1);

  // A display field without the notify style takes no focus by mouse.
  auto* pDisplay = new CSimSpecEditCtrl(m_pView.get(), false);
  pDisplay->setGeometry(200, 30, 100, 20);
  pDisplay->Setup(1, &Spec(), CSimSpecEditCtrl::kModeDisplay, nullptr);
  pDisplay->show();
  QTest::mouseMove(m_pView.get(), QPoint(210, 40));
  QTest::mouseClick(m_pView.get(), Qt::LeftButton, {}, QPoint(210, 40));
  QTest::mouseDClick(m_pView.get(), Qt::LeftButton, {}, QPoint(210, 40));
  QTest::mouseRelease(m_pView.get(), Qt::LeftButton, {}, QPoint(210, 40));
  EXPECT_FALSE(pDisplay->hasFocus());
  EXPECT_FALSE(pDisplay->IsStartPending());
}

// The flash: four fills growing from the centre, inset by 3, 2, 1 and 0
// eighths of the field; the timer steps it every 20 ms.
TEST_F(ValueField, FlashStepsByPixel) {
  m_pField->setGeometry(40, 30, 160, 40);  // eighths of 20 x 5 pixels
  m_pField->SetText(QString());
  const QColor normal = GetAppColor(5), focus = GetAppColor(18);
  ASSERT_NE(normal, focus);
  MoveMouse(*m_pField, QPoint(5, 5));
  const struct {
    int nStep;
    QPoint inside;   // just inside the fill of this step
    QPoint outside;  // just outside it
  } steps[] = {{1, {60, 15}, {59, 14}},
               {2, {40, 10}, {39, 9}},
               {3, {20, 5}, {19, 4}},
               {4, {0, 0}, {-1, -1}}};
  for (const auto& s : steps) {
    ASSERT_EQ(m_pField->GetFlashStep(), s.nStep);
    const QImage image = Grab(*m_pField);
    EXPECT_EQ(image.pixelColor(s.inside), focus) << "step " << s.nStep;
    EXPECT_EQ(image.pixelColor(159 - s.inside.x(), 39 - s.inside.y()), focus)
        << "step " << s.nStep;
    if (s.outside.x() >= 0)
      EXPECT_EQ(image.pixelColor(s.outside), normal) << "step " << s.nStep;
    m_pField->AdvanceFlash();
  }
  EXPECT_EQ(m_pField->GetFlashStep(), 0);
  EXPECT_EQ(Grab(*m_pField).pixelColor(0, 0), focus);
  // Left alone, the timer runs the steps.
  m_pOther->setFocus();
  MoveMouse(*m_pField, QPoint(5, 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_pField->GetFlashStep() == 0; }, kGiveUpMs));
}

TEST_F(ValueField, DisabledTextHasAShadowRightAndBelow) {
  m_pField->SetText(QStringLiteral("HHHH"));
  m_pField->Enable(false);
  const QImage image = Grab(*m_pField);
  const QColor text = GetAppColor(14), shadow = GetAppColor(16);
  ASSERT_NE(text, shadow);
  int nText = 0, nShadowed = 0;
  for (int y = 0; y + 1 < image.height(); ++y)
    for (int x = 0; x + 1 < image.width(); ++x) {
      if (image.pixelColor(x, y) != text) continue;
      ++nText;
      const QColor below = image.pixelColor(x + 1, y + 1);
      if (below == shadow) ++nShadowed;
      EXPECT_TRUE(below == shadow || below == text) << x << "," << y;
    }
  EXPECT_GT(nText, 0);
  EXPECT_GT(nShadowed, 0);
}

// A text longer than the field shows cut short, with the whole as its tip.
TEST_F(ValueField, ALongTextIsCutShortWithTheWholeAsTip) {
  const QString whole = QStringLiteral(
      "Street and strip: weekend bracket racing with a heavy car, towing and the long highway "
      "drive home afterwards");
  m_pField->SetText(whole);
  const QString shown = m_pField->GetShownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
  const QPoint at = m_pField->rect().center();
  QHelpEvent tip(QEvent::ToolTip, at, m_pField->mapToGlobal(at));
  QApplication::sendEvent(m_pField, &tip);
  EXPECT_EQ(QToolTip::text(), whole);
  QToolTip::hideText();

  m_pField->SetText(QStringLiteral("10"));
  EXPECT_EQ(m_pField->GetShownText(), QStringLiteral("10"));
}

// The keys that show a field's menu: Alt+Down, Alt+Up, F4 and Space on the
// focused field open its edit window with the menu shown; in the edit
// window F4 and Alt+Down show it, Space only where nothing can be typed, and
// the arrow button reached by Tab takes Enter and Space. Escape closes the
// menu and leaves the edit window open. A field without a menu, and Down
// alone, open nothing.
TEST_F(ValueField, KeysThatShowTheMenu) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  };
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  const struct {
    const char* pszName;
    bool bMenuField;
    int nMode;
    std::vector<Key> onField;
    std::vector<Key> inEditWindow;
    bool bEditWindow;
    bool bMenu;
  } rows[] = {
      {"F4 on the field", true, CSimSpecEditCtrl::kModeTyped, {{Qt::Key_F4}}, {}, true, true},
      {"Alt+Down on the field",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Down, alt}},
       {},
       true,
       true},
      {"Alt+Up on the field",
       true,
       CSimSpecEditCtrl::kModeSelect,
       {{Qt::Key_Up, alt}},
       {},
       true,
       true},
      {"Space on the field", true, CSimSpecEditCtrl::kModeTyped, {{Qt::Key_Space}}, {}, true, true},
      {"Down alone on the field",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Down}},
       {},
       false,
       false},
      {"F4 on a field without a menu",
       false,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_F4}},
       {},
       false,
       false},
      {"F4 in the edit box",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Return}},
       {{Qt::Key_F4}},
       true,
       true},
      {"Alt+Down in the edit box",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Return}},
       {{Qt::Key_Down, alt}},
       true,
       true},
      {"Space in a typed edit box is a blank",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Return}},
       {{Qt::Key_End}, {Qt::Key_Space}},
       true,
       false},
      {"Space in a selection-only edit box",
       true,
       CSimSpecEditCtrl::kModeSelect,
       {{Qt::Key_Return}},
       {{Qt::Key_Space}},
       true,
       true},
      {"Enter on the arrow button",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Return}},
       {{Qt::Key_Tab}, {Qt::Key_Return}},
       true,
       true},
      {"Space on the arrow button",
       true,
       CSimSpecEditCtrl::kModeTyped,
       {{Qt::Key_Return}},
       {{Qt::Key_Tab}, {Qt::Key_Space}},
       true,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pszName);
    CSimSpecEditCtrl* pField = row.bMenuField ? m_pField : m_pOther;
    m_pField->SetMode(row.nMode);
    QApplication::setActiveWindow(m_pView.get());
    pField->setFocus();
    ASSERT_TRUE(pField->hasFocus());
    const size_t nDone = m_pView->m_done.size();
    for (const Key& key : row.onField) QTest::keyClick(pField, key.key, key.modifiers);
    if (!row.bEditWindow) {
      EXPECT_FALSE(pField->IsStartPending());
      EXPECT_EQ(pField->GetEditDlg(), nullptr);
      continue;
    }
    // Watches the edit window: closes a shown menu with Escape, sends the
    // keys of the edit window, then closes it with Escape.
    bool bMenuSeen = false, bMenuClosing = false, bKeysSent = false, bKeysDone = false;
    bool bClosing = false;
    QString text;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CSimSpecEditDlg* pDlg = pField->GetEditDlg();
      if (!pDlg || !pDlg->isVisible() || bClosing) return;
      if (QMenu* pMenu = pDlg->GetShownMenu(); pMenu && pMenu->isVisible()) {
        bMenuSeen = true;
        if (!bMenuClosing)
          QTimer::singleShot(0, pMenu, [pMenu] { QTest::keyClick(pMenu, Qt::Key_Escape); });
        bMenuClosing = true;
        return;
      }
      bMenuClosing = false;
      if (!row.inEditWindow.empty() && !bKeysSent) {
        bKeysSent = true;
        // From a loop of its own: a key that shows the menu runs the menu's.
        QTimer::singleShot(0, [&] {
          for (const Key& key : row.inEditWindow)
            QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
          bKeysDone = true;
        });
        return;
      }
      if ((row.inEditWindow.empty() || bKeysDone) && (!row.bMenu || bMenuSeen)) {
        bClosing = true;
        text = pDlg->GetEdit()->text();
        QTest::keyClick(pDlg->GetEdit(), Qt::Key_Escape);
      }
    });
    poll.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pView->m_done.size() > nDone; }, kGiveUpMs));
    poll.stop();
    EXPECT_EQ(bMenuSeen, row.bMenu);
    // The menu closed with Escape left the edit window open until its own.
    ASSERT_EQ(m_pView->m_done.size(), nDone + 1);
    EXPECT_FALSE(m_pView->m_done.back().second);
    if (!row.bMenu) EXPECT_TRUE(text.endsWith(QLatin1Char(' '))) << text.toStdString();
  }
}

// The compression-ratio calculator on a real engine document, shown
// offscreen and driven through its fields and buttons.
#include "Dialogs/CompRatioDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sound.h"
#include "TorvaneDoc.h"
#include "support/MessageCapture.h"

namespace {

using Inputs = std::vector<std::pair<int, const char*>>;

class CompRatioDlgTest : public testing::Test {
 protected:
  CompRatioDlgTest() : m_doc(TORVANE_BIN_DIR) {
    m_doc.m_bore.SetValue(4.0f);
    m_doc.m_stroke.SetValue(3.48f);
    m_doc.m_cylinderVolume.SetValue(700.0f);
  }

  void Open() {
    m_pDlg = std::make_unique<CCompRatioDlg>(m_doc);
    m_pDlg->show();
    QApplication::setActiveWindow(m_pDlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pDlg.get()));
  }
  QLineEdit* Edit(int nId) const { return qobject_cast<QLineEdit*>(m_pDlg->GetItem(nId)); }
  std::string Text(int nId) const {
    QWidget* pItem = m_pDlg->GetItem(nId);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pItem)) return pEdit->text().toStdString();
    return qobject_cast<QLabel*>(pItem)->text().toStdString();
  }
  // Types each text into its field, the focus moving from field to field
  // and finally to the radio button of the method shown.
  void Fill(const Inputs& inputs) {
    for (const auto& [nId, pszText] : inputs) {
      QLineEdit* pEdit = Edit(nId);
      pEdit->setFocus();
      pEdit->selectAll();
      QTest::keyClicks(pEdit, QString::fromLatin1(pszText));
    }
    m_pDlg->GetItem(m_pDlg->GetMethod() == 2 ? 2614 : 2644)->setFocus();
    QApplication::processEvents();
  }
  void Apply() {
    QTest::mouseClick(m_pDlg->GetItem(1), Qt::LeftButton);
    QApplication::processEvents();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : m_capture.m_boxes) texts.push_back(box.m_text);
    return texts;
  }

  MessageCapture m_capture;
  CSoundRecorder m_sounds;
  CTorvaneDoc m_doc;
  std::unique_ptr<CCompRatioDlg> m_pDlg;
};

// Method 2's fields: chamber, gasket bore, thickness, dome, reliefs, deck clearance.
Inputs Method2(const char* chamber, const char* bore, const char* thickness, const char* dome,
               const char* reliefs, const char* deck) {
  return {{2616, chamber}, {2626, bore},    {2627, thickness},
          {2617, dome},    {2628, reliefs}, {2654, deck}};
}

TEST_F(CompRatioDlgTest, ResultsFollowTheInputsOfEitherMethodInEitherUnits) {
  const struct {
    const char* what;
    int nUnits, nMethod;
    Inputs inputs;
    const char *gasket, *deck, *total, *ratio;
  } cases[] = {
      {"known specs", 0, 2, Method2("64", "4.100", "0.040", "5", "2", "0.025"), "8.65", "2.15",
       "74.80 cc", "10.36"},
      {"a dome larger than reliefs and clearance", 0, 2,
       Method2("64", "4.100", "0.040", "20", "2", "0.010"), "8.65", "-15.94", "56.71 cc", "13.34"},
      {"burette",
       0,
       1,
       {{2659, "64"}, {2660, "4.100"}, {2661, "0.040"}, {2662, "1.0"}, {2663, "210"}},
       "8.65",
       "4.07",
       "76.72 cc",
       "10.12"},
      {"millimetres", 1, 2, Method2("64", "104.14", "1.016", "5", "2", "0.635"), "8.65", "2.15",
       "74.80 cc", "10.36"},
      {"a total of exactly 0", 0, 2, Method2("10", "4.100", "0", "10", "0", "0"), "0.00", "-10.00",
       "0.00 cc", "Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_doc.SetUnits(c.nUnits);
    m_doc.m_nCalculatorMethod = c.nMethod;
    Open();
    Fill(c.inputs);
    const bool bMethod2 = c.nMethod == 2;
    EXPECT_EQ(Text(bMethod2 ? 2640 : 2675), c.gasket);
    EXPECT_EQ(Text(bMethod2 ? 2633 : 2668), c.deck);
    EXPECT_EQ(Text(2619), c.total);
    EXPECT_EQ(Text(2624), c.ratio);
    EXPECT_EQ(Text(2622), "700.00 cc");
    m_pDlg.reset();
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
  EXPECT_TRUE(m_sounds.m_sounds.empty());
}

TEST_F(CompRatioDlgTest, ApplyReportsTheFirstMissingValueThenARatioItCannotTake) {
  for (int nMethod : {2, 1}) {
    SCOPED_TRACE(nMethod);
    m_doc.m_nCalculatorMethod = nMethod;
    m_capture.m_boxes.clear();
    Open();
    const Inputs steps =
        nMethod == 2
            ? Inputs{{2616, "10"}, {2626, "4.1"}, {2627, "0"},
                     {2617, "10"}, {2628, "0"},   {2654, "0"}}
            : Inputs{{2659, "10"}, {2660, "4.1"}, {2661, "0"}, {2662, "0.5"}, {2663, "92.96"}};
    Apply();
    for (const auto& step : steps) {
      Fill({step});
      Apply();
    }
    // The last one gives a total of 0 (method 1: 92.96 cc is 10 cc less
    // than the bore's half inch), so no ratio.
    std::vector<std::string> expected;
    for (uint16_t n : nMethod == 2 ? std::vector<uint16_t>{90, 91, 92, 177, 178, 179, 96}
                                   : std::vector<uint16_t>{90, 91, 92, 180, 181, 96})
      expected.push_back(ErrorText(n));
    EXPECT_EQ(Messages(), expected);
    EXPECT_TRUE(m_pDlg->isVisible());
    EXPECT_EQ(Text(2624), "Infinity");
    // A ratio of 18.5 is shown, but lies outside what the engine can take.
    if (nMethod == 2) Fill({{2617, "0"}, {2616, "40"}});
    if (nMethod == 1) Fill({{2659, "40"}, {2663, "102.96"}});
    EXPECT_EQ(Text(2624), "18.50");
    Apply();
    EXPECT_EQ(m_capture.Last().m_text, ErrorText(89));
    EXPECT_TRUE(m_pDlg->isVisible());
    m_pDlg.reset();
  }
  EXPECT_FALSE(m_doc.m_headChamberVolume.IsValid());
}

// The other method's inputs stay in the dialog while it is switched; Apply
// writes only the method in use and clears the other's in the document.
TEST_F(CompRatioDlgTest, SwitchingKeepsTheOtherMethodsInputsAndApplyWritesOnlyOne) {
  m_doc.m_nCalculatorMethod = 1;
  m_doc.m_pistonDownBoreDistance.SetValue(1.0f);
  m_doc.m_pistonToDeckMeasuredVolume.SetValue(210.0f);
  Open();
  EXPECT_EQ(Text(2662), "1.000");
  EXPECT_TRUE(m_pDlg->GetItem(2662)->isVisible());
  EXPECT_FALSE(m_pDlg->GetItem(2617)->isVisible());
  QTest::mouseClick(m_pDlg->GetItem(2614), Qt::LeftButton);
  EXPECT_EQ(m_pDlg->GetMethod(), 2);
  EXPECT_FALSE(m_pDlg->GetItem(2662)->isVisible());
  Fill(Method2("64", "4.100", "0.040", "5", "2", "0.025"));
  QTest::mouseClick(m_pDlg->GetItem(2644), Qt::LeftButton);
  // Chamber and gasket are shared; the burette's values are still there.
  EXPECT_EQ(Text(2659), "64.00");
  EXPECT_EQ(Text(2660), "4.100");
  EXPECT_EQ(Text(2663), "210.00");
  EXPECT_EQ(Text(2624), "10.12");
  QTest::mouseClick(m_pDlg->GetItem(2614), Qt::LeftButton);
  EXPECT_EQ(Text(2617), "5.00");
  EXPECT_EQ(Text(2624), "10.36");
  Apply();
  ASSERT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_TRUE(m_capture.m_boxes.empty());
  EXPECT_EQ(m_doc.m_nCalculatorMethod, 2);
  EXPECT_FLOAT_EQ(m_doc.m_pistonDomeVolume.GetValue(), 5.0f);
  EXPECT_FLOAT_EQ(m_doc.m_pistonToDeckAtTdc.GetValue(), 0.025f);
  EXPECT_FALSE(m_doc.m_pistonDownBoreDistance.IsValid());
  EXPECT_FALSE(m_doc.m_pistonToDeckMeasuredVolume.IsValid());
  EXPECT_FLOAT_EQ(m_doc.m_headGasketVolume.GetValue(), 8.65f);
  EXPECT_FLOAT_EQ(m_doc.m_deckVolume.GetValue(), 2.15f);
  EXPECT_FLOAT_EQ(m_doc.m_combustionSpace.GetValue(), 74.8f);
  EXPECT_FLOAT_EQ(m_doc.m_compressionRatio.GetValue(), 10.36f);
}

// Moving through the fields without typing changes no value, however a
// field rounds its value for showing (0.025 in shows as "0.64 mm", 0.040 in
// as "1.02 mm"), and Apply writes the values as they were.
TEST_F(CompRatioDlgTest, FieldsLeftWithoutAnEditKeepTheirValues) {
  const std::vector<std::pair<CSimSpecFloat CTorvaneDoc::*, float>> kInputs = {
      {&CTorvaneDoc::m_headChamberVolume, 64.125f},
      {&CTorvaneDoc::m_gasketBoreDiameter, 4.1f},
      {&CTorvaneDoc::m_gasketThickness, 0.04f},
      {&CTorvaneDoc::m_pistonDomeVolume, 5.0f},
      {&CTorvaneDoc::m_pistonReliefsVolume, 2.0f},
      {&CTorvaneDoc::m_pistonToDeckAtTdc, 0.025f},
      {&CTorvaneDoc::m_pistonDownBoreDistance, 0.995f},
      {&CTorvaneDoc::m_pistonToDeckMeasuredVolume, 210.0f},
  };
  const std::vector<int> kFields[] = {{2659, 2660, 2661, 2662, 2663},
                                      {2616, 2626, 2627, 2617, 2628, 2654}};
  for (int nUnits : {0, 1}) {
    for (int nMethod : {1, 2}) {
      SCOPED_TRACE(std::string(nUnits ? "metric" : "English") + ", method " +
                   std::to_string(nMethod));
      m_doc.SetUnits(0);
      for (const auto& [spec, fValue] : kInputs) (m_doc.*spec).SetValue(fValue);
      m_doc.SetUnits(nUnits);
      m_doc.m_nCalculatorMethod = nMethod;
      std::vector<float> before;
      for (const auto& input : kInputs) before.push_back((m_doc.*input.first).GetValue());
      Open();
      const float fGasket = m_pDlg->GetHeadGasketVolume().GetValue();
      const float fDeck = m_pDlg->GetDeckVolume().GetValue();
      const float fRatio = m_pDlg->GetNewRatio().GetValue();
      for (int nId : kFields[nMethod - 1]) {
        Edit(nId)->setFocus();
        QApplication::processEvents();
      }
      m_pDlg->GetItem(nMethod == 2 ? 2614 : 2644)->setFocus();
      QApplication::processEvents();
      EXPECT_EQ(m_pDlg->GetHeadGasketVolume().GetValue(), fGasket);
      EXPECT_EQ(m_pDlg->GetDeckVolume().GetValue(), fDeck);
      EXPECT_EQ(m_pDlg->GetNewRatio().GetValue(), fRatio);
      Apply();
      ASSERT_EQ(m_pDlg->result(), QDialog::Accepted) << testing::PrintToString(Messages());
      const size_t nFirst = nMethod == 2 ? 3 : 6, nEnd = nMethod == 2 ? 6 : 8;
      for (size_t i = 0; i < kInputs.size(); ++i) {
        if (i >= 3 && (i < nFirst || i >= nEnd)) continue;  // the other method's
        EXPECT_EQ((m_doc.*kInputs[i].first).GetValue(), before[i])
            << (m_doc.*kInputs[i].first).GetName();
      }
      EXPECT_EQ(m_doc.m_headGasketVolume.GetValue(), fGasket);
      EXPECT_EQ(m_doc.m_deckVolume.GetValue(), fDeck);
      m_pDlg.reset();
    }
  }
}

// The calculator opens in its first field, the whole value selected: the
// first number typed goes there, over what the field held.
TEST_F(CompRatioDlgTest, ItOpensInTheFirstFieldOfItsMethod) {
  for (const int nMethod : {2, 1}) {
    for (const bool bHadValue : {false, true}) {
      SCOPED_TRACE("method " + std::to_string(nMethod) + (bHadValue ? ", a value" : ""));
      m_doc.m_nCalculatorMethod = nMethod;
      if (bHadValue)
        m_doc.m_headChamberVolume.SetValue(64.0f);
      else
        m_doc.m_headChamberVolume.ClearValue();
      Open();
      const int nFirst = nMethod == 2 ? 2616 : 2659;
      ASSERT_EQ(QApplication::focusWidget(), Edit(nFirst));
      EXPECT_EQ(Text(2618), m_doc.m_headChamberVolume.GetPrompt());
      // Typed as the user types: to the window, which gives the keys to its
      // focus; Tab takes the number and moves on.
      for (const char c : std::string("58.5")) QTest::keyClick(m_pDlg->windowHandle(), c);
      QTest::keyClick(m_pDlg->windowHandle(), Qt::Key_Tab);
      EXPECT_NE(QApplication::focusWidget(), Edit(nFirst));
      EXPECT_EQ(Text(nFirst), "58.50");  // stored, and shown as stored
      m_pDlg.reset();
    }
  }
  EXPECT_TRUE(m_sounds.m_sounds.empty());
}

TEST_F(CompRatioDlgTest, ARefusedFieldBeepsTakesTheFocusBackAndHoldsApply) {
  Open();
  Fill(Method2("40", "4.100", "0", "0", "0", "0"));
  QLineEdit* pThickness = Edit(2627);
  pThickness->setFocus();
  EXPECT_EQ(Text(2618), m_doc.m_gasketThickness.GetPrompt());
  pThickness->selectAll();
  QTest::keyClicks(pThickness, "9");
  Edit(2628)->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(m_sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep});
  EXPECT_EQ(QApplication::focusWidget(), pThickness);
  EXPECT_EQ(Text(2627), "9");
  EXPECT_EQ(Text(2618), m_doc.m_gasketThickness.GetPrompt());
  // Apply takes the field over again and stops there.
  Apply();
  EXPECT_EQ(m_sounds.m_sounds.size(), 2u);
  EXPECT_TRUE(m_pDlg->isVisible());
  EXPECT_TRUE(m_capture.m_boxes.empty());
  EXPECT_FALSE(m_doc.m_headChamberVolume.IsValid());
  // Typed over, Enter takes the field and applies.
  pThickness->selectAll();
  QTest::keyClicks(pThickness, "0.040");
  QTest::keyClick(pThickness, Qt::Key_Return);
  EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(m_doc.m_gasketThickness.GetValue(), 0.04f);
}

// A calculator field reads its text whole or refuses it: the number
// characters it lets through can still make a text that is no number
// ("6-4", a lone "-"), and such a text beeps, takes the focus back with the
// field's range prompt and keeps the old value.
TEST_F(CompRatioDlgTest, TypedTextIsReadWholeOrRefused) {
  const struct {
    int nId;
    CSimSpecFloat CTorvaneDoc::*spec;
    const char* pszText;
    bool bPaste;
    bool bRead;
    float fValue;
  } rows[] = {
      {2616, &CTorvaneDoc::m_headChamberVolume, "64,5", false, true, 64.5f},
      {2616, &CTorvaneDoc::m_headChamberVolume, "63.", false, true, 63.0f},
      {2616, &CTorvaneDoc::m_headChamberVolume, "6-4", false, false, 0},
      {2616, &CTorvaneDoc::m_headChamberVolume, "64-", false, false, 0},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, "-0,015", false, true, -0.015f},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, "-", false, false, 0},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, ".", false, false, 0},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, "-.", false, false, 0},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, "0.0-25", false, false, 0},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, "1-5", true, false, 0},
      {2654, &CTorvaneDoc::m_pistonToDeckAtTdc, "0,02", true, true, 0.02f},
  };
  for (const auto& row : rows) {
    const std::string name = std::to_string(row.nId) + " \"" + row.pszText + "\"";
    m_doc.m_headChamberVolume.SetValue(60.0f);
    m_doc.m_pistonToDeckAtTdc.SetValue(0.025f);
    m_doc.m_nCalculatorMethod = 2;
    const float fOld = (m_doc.*row.spec).GetValue();
    Open();
    Fill(Method2("60", "4.100", "0.040", "5", "2", "0.025"));
    m_sounds.m_sounds.clear();
    QLineEdit* pEdit = Edit(row.nId);
    pEdit->setFocus();
    pEdit->selectAll();
    if (row.bPaste) {
      QApplication::clipboard()->setText(QString::fromLatin1(row.pszText));
      QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(pEdit, QString::fromLatin1(row.pszText));
    }
    m_pDlg->GetItem(2614)->setFocus();
    QApplication::processEvents();
    if (row.bRead) {
      EXPECT_TRUE(m_sounds.m_sounds.empty()) << name;
      Apply();
      EXPECT_EQ(m_pDlg->result(), QDialog::Accepted) << name;
      EXPECT_FLOAT_EQ((m_doc.*row.spec).GetValue(), row.fValue) << name;
    } else {
      EXPECT_EQ(m_sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep}) << name;
      EXPECT_EQ(QApplication::focusWidget(), pEdit) << name;
      EXPECT_EQ(Text(2618), (m_doc.*row.spec).GetPrompt()) << name;
      Apply();
      EXPECT_TRUE(m_pDlg->isVisible()) << name;
      EXPECT_FLOAT_EQ((m_doc.*row.spec).GetValue(), fOld) << name;
    }
    m_pDlg.reset();
  }
}

// The focus can leave a field as its method is switched away: the text
// still goes to that field's own value.
TEST_F(CompRatioDlgTest, AFieldHiddenWhileEditedKeepsItsText) {
  Open();
  QLineEdit* pDome = Edit(2617);
  pDome->setFocus();
  QTest::keyClicks(pDome, "7");
  static_cast<QRadioButton*>(m_pDlg->GetItem(2644))->click();
  QApplication::processEvents();
  EXPECT_EQ(m_pDlg->GetMethod(), 1);
  EXPECT_NE(QApplication::focusWidget(), pDome);
  static_cast<QRadioButton*>(m_pDlg->GetItem(2614))->click();
  EXPECT_EQ(Text(2617), "7.00");
  EXPECT_TRUE(m_sounds.m_sounds.empty());
}

// The yellow box with its caption, and the picture of the method. With
// TORVANE_SCREENSHOT set, the dialog is saved there.
TEST_F(CompRatioDlgTest, Picture) {
  m_doc.SetUnits(0);
  Open();
  Fill(Method2("64", "4.100", "0.040", "5", "2", "0.025"));
  QApplication::processEvents();
  const QImage image = m_pDlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* pszPath = std::getenv("TORVANE_SCREENSHOT"))
    image.save(QString::fromUtf8(pszPath));
  QWidget* pBox = m_pDlg->GetItem(2861);
  EXPECT_FALSE(pBox->isVisible());
  const QRect box(pBox->mapTo(m_pDlg.get(), QPoint(0, 0)), pBox->size());
  EXPECT_EQ(image.pixelColor(box.topLeft()), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(box.right() - 3, box.center().y()), QColor(255, 255, 0));
  // The caption's ink lies in the box's left part, the ratio to its right.
  bool bInk = false;
  for (int x = box.left() + 3; x < box.left() + 40 && !bInk; ++x)
    for (int y = box.top() + 6; y < box.bottom() - 2 && !bInk; ++y)
      bInk = image.pixelColor(x, y).value() < 100;
  EXPECT_TRUE(bInk);
  QWidget* pRatio = m_pDlg->GetItem(2624);
  EXPECT_TRUE(box.contains(QRect(pRatio->mapTo(m_pDlg.get(), QPoint(0, 0)), pRatio->size())));
  EXPECT_GT(pRatio->mapTo(m_pDlg.get(), QPoint(0, 0)).x(), box.left() + 40);
  const auto* pPicture = qobject_cast<QLabel*>(m_pDlg->GetItem(2600));
  EXPECT_EQ(pPicture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            QImage(":/bitmaps/197.png").convertToFormat(QImage::Format_RGB32));
}

}  // namespace

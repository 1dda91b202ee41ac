// What the input view does: focus movement, the end of an edit, the bore and
// stroke check, the switches, the buttons and the posted messages.
#include "InputFormFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QWhatsThis>

#include <set>
#include <utility>
#include <vector>

#include "Chart/ChartCtrl.h"
#include "ComponentData.h"
#include "Sound.h"
#include "StatusLight.h"
#include "support/AppDirectoryOverride.h"
#include "support/TempFolder.h"

namespace {

constexpr float kEps = 1e-3f;

QWidget* Focused() {
  return QApplication::focusWidget();
}

}  // namespace

// Tab and Shift+Tab go on through the whole form in reading order, out of a
// group as into the next, past what cannot take input now; after a confirmed
// edit the focus goes on to the next field, past the switches and buttons.
TEST_F(InputFormTest, FocusMovesOnInReadingOrder) {
  auto turbo = [](CTorvaneDoc& doc) {
    doc.m_forcedInductionType.SetSelection("PN_TURBO_TEST", "Test turbo", false);
    doc.m_nBlowerKind = kBlowerTurbo;
  };
  auto nitrousFuel = [](CTorvaneDoc& doc) {
    ChooseMenuItem(doc, doc.m_fuelType, kMenuFuelType, "PN_FUEL_GAS_N20_4LBPMIN");
  };
  const struct {
    const char* pszName;
    int nFrom;
    bool bForward;
    std::function<void(CTorvaneDoc&)> setup;
    int nExpected;
  } rows[] = {
      {"next in the group", 1015, true, nullptr, 1207},
      {"the last of a group on to the switches", 1093, true, nullptr, 1203},
      {"the first of the form back to the last", 1015, false, nullptr, 1060},
      {"the switches before the short block", 1014, false, nullptr, 1209},
      {"the short block on to the heads", 1024, true, nullptr, 1036},
      {"previous in the group", 1021, false, nullptr, 1017},
      {"the heads on to their port flow button", 1036, true, nullptr, 2126},
      {"a group of one on to its calculator", 1042, true, nullptr, 2128},
      {"no blower: the blower field on to the fuel", 1070, true, nullptr, 1050},
      {"back from the manifold to the calculator", 1048, false, nullptr, 2128},
      {"a blower: on into its fields", 1070, true, turbo, 1094},
      {"a blower: back from the fuel to its last field", 1050, false, turbo, 1074},
      {"unused blower fields are passed over", 1096, true, turbo, 1086},
      {"plain fuel: on to the exhaust", 1050, true, nullptr, 1060},
      {"nitrous fuel: on to the flow", 1050, true, nitrousFuel, 1052},
      {"nitrous fuel: the flow on to the exhaust", 1052, true, nitrousFuel, 1060},
      {"the exhaust round to the usage", 1060, true, nullptr, 1015},
  };
  for (const auto& row : rows) {
    Doc().OnNewDocument();
    if (row.setup) row.setup(Doc());
    View().OnUpdate();
    Field(row.nFrom)->setFocus();
    View().MoveFocus(Field(row.nFrom), row.bForward);
    EXPECT_EQ(Focused(), View().GetControl(row.nExpected)) << row.pszName;
  }

  const struct {
    const char* pszName;
    int nEdited;
    int nExpected;
  } edits[] = {
      {"past the switches", 1093, 1014},
      {"past the port flow button", 1036, 1038},
      {"past the calculator", 1042, 1048},
      {"round to the usage", 1060, 1015},
  };
  for (const auto& edit : edits) {
    Doc().OnNewDocument();
    View().OnUpdate();
    Field(edit.nEdited)->setFocus();
    View().OnSpecEditDone(Field(edit.nEdited), true);
    EXPECT_EQ(Focused(), View().GetControl(edit.nExpected)) << edit.pszName;
    Doc().SetModifiedFlag(false);
  }
}

// Tab and Shift+Tab pressed on whatever has the focus walk every field,
// switch and button of the form in reading order, round and back again; on
// a field the key goes through the field to the view.
TEST_F(InputFormTest, TabKeysFollowTheFormOrder) {
  const std::vector<int> order = {1015, 1207, 1093, 1203, 1208, 1204, 1209, 1014, 1017, 1021, 1024,
                                  1036, 2126, 1038, 1040, 1042, 2128, 1048, 1046, 1070, 1050, 1060};
  const auto press = [&](Qt::Key key, int nExpected) {
    QWidget* pFrom = Focused();
    QTest::keyClick(pFrom, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    return QTest::qWaitFor([&] { return Focused() == View().GetControl(nExpected); }, kGiveUpMs);
  };
  Field(1015)->setFocus();
  for (size_t k = 1; k <= order.size(); ++k)
    EXPECT_TRUE(press(Qt::Key_Tab, order[k % order.size()]))
        << "Tab from " << order[k - 1] << " to " << order[k % order.size()];
  for (size_t k = order.size(); k > 0; --k)
    EXPECT_TRUE(press(Qt::Key_Backtab, order[k - 1]))
        << "Shift+Tab from " << order[k % order.size()] << " to " << order[k - 1];

  // The switches are tab stops of the form, between the first two groups.
  QWidget* pNitrous = View().GetControl(1208);
  pNitrous->setFocus();
  QTest::keyClick(pNitrous, Qt::Key_Tab);
  EXPECT_EQ(Focused(), View().GetControl(1204));
  pNitrous->setFocus();
  QTest::keyClick(pNitrous, Qt::Key_Backtab);
  EXPECT_EQ(Focused(), View().GetControl(1203));
}

TEST_F(InputFormTest, ArrowKeysUpAndDownDoNothing) {
  View().resize(450, 300);  // scrolls
  QScrollBar* pBar = View().verticalScrollBar();
  ASSERT_GT(pBar->maximum(), 0);
  for (QWidget* pTarget : {static_cast<QWidget*>(Field(1014)), View().GetControl(1208),
                           View().GetControl(1204), static_cast<QWidget*>(&View())}) {
    pTarget->setFocus();
    const bool bChecked = View().GetControl(1204)->property("checked").toBool();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down})
      QTest::keyClick(pTarget, key);
    QApplication::processEvents();
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_EQ(Focused(), pTarget);
    EXPECT_EQ(View().GetControl(1204)->property("checked").toBool(), bChecked);
  }
  // Tab scrolls to the field it moves to, down the form and round to its top.
  Field(1038)->setFocus();
  View().MoveFocus(Field(1038), true);
  ASSERT_EQ(Focused(), Field(1040));
  EXPECT_GT(pBar->value(), 0);
  const int nShown = View().viewport()->height();
  EXPECT_GE(Field(1040)->y(), pBar->value());
  EXPECT_LE(Field(1040)->geometry().bottom(), pBar->value() + nShown);
  Field(1060)->setFocus();
  View().MoveFocus(Field(1060), true);
  ASSERT_EQ(Focused(), Field(1015));
  EXPECT_GE(Field(1015)->y(), pBar->value());
}

TEST_F(InputFormTest, AConfirmedEditMarksRecalculatesAndMovesOn) {
  Build350();
  Doc().SetModifiedFlag(false);
  const int nUpdates = m_host.m_nViewUpdates;
  const int nProgress = m_host.m_nProgressDialogs;
  ASSERT_TRUE(EditField(1046, [](CSimSpecEditDlg& dlg) {
    dlg.GetEdit()->setText(QStringLiteral("800"));
    QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
  }));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_GT(m_host.m_nViewUpdates, nUpdates);
  EXPECT_EQ(Text(1046), "800.0 cfm");
  EXPECT_EQ(Focused(), Field(1070));
  EXPECT_EQ(m_host.m_nProgressDialogs, nProgress);
  EXPECT_FALSE(Doc().m_bMenuChoiceApplied);
  // Enter on a selection-only field confirms its choice and moves on too.
  ASSERT_TRUE(EditField(1036, [](CSimSpecEditDlg& dlg) {
    EXPECT_TRUE(dlg.GetEdit()->isReadOnly());
    QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
  }));
  EXPECT_EQ(Focused(), Field(1038));
}

// Typed into the bore's edit window, a comma is the decimal point, as the
// calculator and the airflow editor read it; a text with more separators
// than one is refused as an out-of-range one is (a beep, the edit window
// stays with the text and the range prompt), never stored in part.
TEST_F(InputFormTest, ADecimalCommaTypedIntoTheBoreIsReadWholeOrRefused) {
  const struct {
    bool bMetric;
    const char* pszTyped;
    float fStored;  // in the document's units; 0: refused
    const char* pszShown;
  } rows[] = {
      {true, "85,5", 85.5f, "85.50 mm"},
      {true, "85.5", 85.5f, "85.50 mm"},
      {true, " 85,25 ", 85.25f, "85.25 mm"},
      {true, "101,", 101.0f, "101.00 mm"},
      {false, "4,030", 4.03f, "4.030 in"},  // no thousands: as the calculator reads it
      {false, "3,875in", 3.875f, "3.875 in"},
      {true, "85,5.0", 0.0f, nullptr},
      {true, "1,234.5", 0.0f, nullptr},
      {true, "85,5,0", 0.0f, nullptr},
      {true, "1,234", 0.0f, nullptr},  // 1.234 mm, below the range
      {true, ",5", 0.0f, nullptr},
      {false, "-4,1", 0.0f, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pszTyped);
    Build350();
    Doc().SetUnits(row.bMetric ? 1 : 0);
    const float fBefore = Doc().m_bore.GetValue();
    CSoundRecorder sounds;
    bool bRefused = false;
    ASSERT_TRUE(EditField(1021, [&](CSimSpecEditDlg& dlg) {
      dlg.GetEdit()->selectAll();
      QTest::keyClicks(dlg.GetEdit(), QString::fromLatin1(row.pszTyped));
      QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
      bRefused = dlg.isVisible();
      if (bRefused) {
        EXPECT_EQ(dlg.GetEdit()->text(), QString::fromLatin1(row.pszTyped));
        QTest::keyClick(dlg.GetEdit(), Qt::Key_Escape);
      }
    }));
    if (row.fStored == 0.0f) {
      EXPECT_TRUE(bRefused);
      EXPECT_EQ(sounds.m_sounds, std::vector<int>{CSoundRecorder::kBeep});
      EXPECT_EQ(Doc().m_bore.GetValue(), fBefore);
    } else {
      EXPECT_FALSE(bRefused);
      EXPECT_TRUE(sounds.m_sounds.empty());
      EXPECT_FLOAT_EQ(Doc().m_bore.GetValue(), row.fStored);
      EXPECT_EQ(Text(1021), row.pszShown);
    }
  }
}

TEST_F(InputFormTest, TheVehicleWeightSearchesAfterEveryEdit) {
  for (bool bOk : {false, true}) {
    Build350();
    Doc().SetModifiedFlag(false);
    const std::string cam = Doc().m_camSet.m_lowSpeed.m_camType.GetPN();
    const int nProgress = m_host.m_nProgressDialogs;
    Doc().m_bMenuChoiceApplied = true;
    ASSERT_TRUE(EditField(1093, [bOk](CSimSpecEditDlg& dlg) {
      dlg.GetEdit()->setText(QStringLiteral("3200"));
      QTest::keyClick(dlg.GetEdit(), bOk ? Qt::Key_Return : Qt::Key_Escape);
    }));
    EXPECT_EQ(m_host.m_nProgressDialogs, nProgress + 1) << bOk;
    EXPECT_EQ(Doc().IsModified(), bOk);
    EXPECT_FALSE(Doc().m_bMenuChoiceApplied);
    EXPECT_FLOAT_EQ(Doc().m_vehicleWeight.GetValue(), bOk ? 3200.0f : 3000.0f);
    // The search still offers the cam, so the engine keeps it.
    EXPECT_EQ(Doc().m_camSet.m_lowSpeed.m_camType.GetPN(), cam);
  }
}

TEST_F(InputFormTest, BoreAndStrokeStayNearTheStockBlock) {
  // The 350's stock bore is 4.000 in and its stroke 3.480 in.
  const struct {
    const char* pszName;
    bool bMetric;
    bool bStroke;
    std::function<void(CTorvaneDoc&)> setup;
    float fEntered;  // in the document's units
    bool bOk;        // how the edit ended
    int nMessage;    // 0: none
    float fInches;   // the value afterwards, in inches (0: none)
    bool bModified;
  } rows[] = {
      {"too large", false, false, nullptr, 6.0f, true, 132, 5.5f, true},
      {"too small", false, false, nullptr, 2.0f, true, 132, 2.5f, true},
      {"within 1.5", false, false, nullptr, 5.4f, false, 0, 5.4f, false},
      {"metric", true, false, nullptr, 152.4f, false, 132, 5.5f, true},
      {"the limit itself in metric", true, false, nullptr, 139.7f, false, 0, 5.5f, false},
      {"metric stroke", true, true, nullptr, 139.192f, false, 133, 4.98f, true},
      {"block not in the menu", false, false,
       [](CTorvaneDoc& doc) { doc.m_shortBlockType.SetSelection("PN_SB_OWN", "Own", false); }, 6.0f,
       false, 0, 6.0f, false},
      {"block without a stock bore", false, false,
       [](CTorvaneDoc& doc) {
         ChooseMenuItem(doc, doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CUSTOM");
         doc.SetModifiedFlag(false);
       },
       6.0f, false, 0, 6.0f, false},
      {"no short block", false, false, [](CTorvaneDoc& doc) { doc.m_shortBlockType.ClearValue(); },
       4.0f, false, 134, 0.0f, true},
      // Last: the narrowed range stays with the document.
      {"the correction would leave the range", false, false,
       [](CTorvaneDoc& doc) { doc.m_bore.SetRange(5.6f, 7.0f); }, 6.0f, false, 0, 6.0f, false},
  };
  for (const auto& row : rows) {
    Build350();
    if (row.bMetric) Doc().SetUnits(1);
    if (row.setup) row.setup(Doc());
    CSimSpecFloat& value = row.bStroke ? Doc().m_stroke : Doc().m_bore;
    value.SetValue(row.fEntered);
    Doc().SetModifiedFlag(false);
    m_capture.m_boxes.clear();
    View().OnSpecEditDone(Field(row.bStroke ? 1024 : 1021), row.bOk);
    if (row.bOk) Doc().SetModifiedFlag(false);  // only the check's own mark counts below
    ASSERT_TRUE(WaitForPostedMessages()) << row.pszName;  // the check is posted
    if (row.bOk) EXPECT_TRUE(value.IsValid());

    if (row.nMessage == 0) {
      EXPECT_TRUE(m_capture.m_boxes.empty()) << row.pszName;
    } else {
      ASSERT_EQ(m_capture.m_boxes.size(), 1u) << row.pszName;
      EXPECT_EQ(m_capture.Last().m_text, MessageText([](uint16_t n) { return ShowInfoMessage(n); },
                                                     static_cast<uint16_t>(row.nMessage)))
          << row.pszName;
      EXPECT_EQ(m_capture.Last().m_buttons, MsgButtons::Ok);
    }
    if (row.fInches == 0.0f) {
      EXPECT_FALSE(value.HasValue()) << row.pszName;
      EXPECT_EQ(Text(1021).substr(0, 3), "***");
    } else {
      CSimSpecFloat inches = value;
      inches.ToEnglishUnits();
      EXPECT_NEAR(inches.GetValue(), row.fInches, kEps) << row.pszName;
      EXPECT_EQ(value.IsEnglish(), !row.bMetric) << row.pszName;
    }
    if (!row.bOk) EXPECT_EQ(Doc().IsModified(), row.bModified) << row.pszName;
  }
  // Shown in the document's units: stock + 38.10 mm.
  Doc().m_bore.SetRange(2.0f, 7.0f);
  Build350();
  Doc().SetUnits(1);
  Doc().m_bore.SetValue(152.4f);
  View().OnSpecEditDone(Field(1021), true);
  ASSERT_TRUE(WaitForPostedMessages());
  EXPECT_EQ(Text(1021), "139.70 mm");
}

// A turbo chosen after the bore and stroke were typed is sized for the block
// as it now stands, and the cams listed are those a fresh search finds: both
// as the same engine gives them once its file is opened again.
TEST_F(InputFormTest, ATurboAfterTypedBoreAndStrokeFitsTheEngineAsItStands) {
  const AppDirectoryOverride program(TORVANE_BIN_DIR);  // the compressor maps
  const struct {
    bool bMetric;
    const char* pszBore;
    const char* pszStroke;
  } rows[] = {{false, "4.125", "3.750"}, {false, "3.875", "3.000"}, {false, "5.000", "4.750"},
              {true, "104.78", "95.25"}, {true, "127.00", "120.65"}};
  auto listOf = [](const CTorvaneDoc& doc) {
    std::vector<std::pair<int, float>> list;
    for (int i = 0; i < doc.m_search.m_nResultCount; ++i)
      list.emplace_back(doc.m_search.m_results.at(static_cast<size_t>(i)).m_nRow,
                        doc.m_search.m_results.at(static_cast<size_t>(i)).m_fScore);
    return list;
  };
  auto inches = [](const CSimSpecFloat& spec) {
    CSimSpecFloat english = spec;
    english.ToEnglishUnits();
    return english.GetValue();
  };
  TempFolder folder;
  std::set<float> diameters;
  std::set<std::vector<std::pair<int, float>>> lists;
  for (const auto& row : rows) {
    const std::string what = std::string(row.pszBore) + " x " + row.pszStroke;
    Build350();
    if (row.bMetric) Doc().SetUnits(1);
    Doc().UpdateAllViews();
    for (const auto& [nId, pszText] : {std::pair{1021, row.pszBore}, {1024, row.pszStroke}}) {
      ASSERT_TRUE(EditField(nId, [pszText = pszText](CSimSpecEditDlg& dlg) {
        dlg.GetEdit()->setText(QString::fromUtf8(pszText));
        QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
      }));
    }
    const std::string path = (folder.Path() / "typed.tvn").string();
    ASSERT_TRUE(Doc().OnSaveDocument(path)) << what;
    ChooseMenuItem(Doc(), Doc().m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_50");
    Doc().Recalculate();
    const float fDiameter = inches(Doc().m_blowerTurbineDiameter);
    const auto list = listOf(Doc());
    ASSERT_FALSE(list.empty()) << what;
    Doc().SearchCams();
    EXPECT_EQ(listOf(Doc()), list) << what;

    CTorvaneDoc reopened{std::filesystem::path(TORVANE_BIN_DIR)};
    ASSERT_TRUE(reopened.OnOpenDocument(path)) << what;
    ChooseMenuItem(reopened, reopened.m_forcedInductionType, kMenuForcedInduction,
                   "PN_FI_TURBO_50");
    reopened.Recalculate();
    EXPECT_EQ(inches(reopened.m_blowerTurbineDiameter), fDiameter) << what;
    EXPECT_EQ(listOf(reopened), list) << what;
    diameters.insert(fDiameter);
    lists.insert(list);
  }
  // The typed blocks gave turbos and cams of their own.
  EXPECT_GT(diameters.size(), 1u);
  EXPECT_GT(lists.size(), 1u);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(InputFormTest, TheNitrousSwitchChoosesTheFuel) {
  const struct {
    const char* pszFuel;
    const char* pszAfter;
    const char* pszText;
    float fRatio;  // the air/fuel ratio of the fuel set, as its menu item has it
  } rows[] = {
      {"PN_FUEL_METHANOL", "PN_FUEL_GAS_N20_1LBPMIN", "Gasoline with Nitrous", 11.8f},
      {"PN_FUEL_NITROMETHANE", "PN_FUEL_GAS_N20_1LBPMIN", "Gasoline with Nitrous", 11.8f},
      {"PN_FUEL_METH_N20_4LBPMIN", "PN_FUEL_METHANOL", "Methanol", 5.5f},
      {"PN_FUEL_METH_N20_16LBPMIN", "PN_FUEL_METHANOL", "Methanol", 5.5f},
      {"PN_FUEL_METH_UNKNOWN", "PN_FUEL_GASOLINE", "Gasoline", 12.5f},
      {"PN_FUEL_GAS_N20_8LBPMIN", "PN_FUEL_GASOLINE", "Gasoline", 12.5f},
  };
  auto* pCheck = dynamic_cast<QCheckBox*>(View().GetControl(1208));
  ASSERT_NE(pCheck, nullptr);
  for (const auto& row : rows) {
    Build350();
    const bool bOn = std::string(row.pszAfter) == "PN_FUEL_GAS_N20_1LBPMIN";
    ChooseMenuItem(Doc(), Doc().m_fuelType, kMenuFuelType, row.pszFuel);
    Doc().m_bNitrous = !bOn;
    View().SyncRadioChecks();
    Doc().SetModifiedFlag(false);
    QTest::mouseClick(pCheck, Qt::LeftButton);
    EXPECT_EQ(Doc().m_bNitrous, bOn) << row.pszFuel;
    EXPECT_EQ(pCheck->isChecked(), bOn) << row.pszFuel;
    EXPECT_EQ(Doc().m_fuelType.GetPN(), row.pszAfter) << row.pszFuel;
    EXPECT_EQ(Doc().m_fuelType.GetText(), row.pszText) << row.pszFuel;
    EXPECT_FLOAT_EQ(Doc().m_fuel.m_airFuelRatio.GetValue(), row.fRatio) << row.pszFuel;
    const CSimSpecFloat& flow = Doc().m_fuel.m_nitrousFlow;
    if (bOn) {
      EXPECT_FALSE(flow.HasValue()) << row.pszFuel;
      EXPECT_FALSE(View().GetLight(5)->IsOk());  // the flow is asked for
      EXPECT_TRUE(Field(1052)->isEnabled());
    } else {
      EXPECT_TRUE(flow.IsValid() && flow.GetValue() == 0.0f) << row.pszFuel;
    }
    EXPECT_TRUE(Doc().IsModified()) << row.pszFuel;
    EXPECT_EQ(Text(1050), Doc().m_fuelType.GetValueString());
  }
}

TEST_F(InputFormTest, InductionSwitchesSearchAndRecalculate) {
  Build350();
  auto* pCarbs = dynamic_cast<QRadioButton*>(View().GetControl(1203));
  auto* pEfi = dynamic_cast<QRadioButton*>(View().GetControl(1204));
  auto* pForced = dynamic_cast<QCheckBox*>(View().GetControl(1209));
  ASSERT_TRUE(pCarbs && pEfi && pForced);
  EXPECT_TRUE(pCarbs->isChecked());

  // The same choice again searches but changes nothing.
  Doc().SetModifiedFlag(false);
  QTest::mouseClick(pCarbs, Qt::LeftButton);
  EXPECT_TRUE(pCarbs->isChecked());
  EXPECT_FALSE(Doc().IsModified());

  const int nProgress = m_host.m_nProgressDialogs;
  Doc().m_search.m_nResultCount = -1;
  Doc().ResetPeaks();
  QTest::mouseClick(pEfi, Qt::LeftButton);
  EXPECT_TRUE(Doc().m_bEfi);
  EXPECT_TRUE(pEfi->isChecked());
  EXPECT_FALSE(pCarbs->isChecked());
  EXPECT_GE(Doc().m_search.m_nResultCount, 0);          // searched again
  EXPECT_GT(Doc().m_maxHorsepower.GetValue(), 100.0f);  // and simulated
  EXPECT_EQ(View().GetChart()->SeriesList().GetSeriesCount(), 2);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(m_host.m_nProgressDialogs, nProgress);

  QTest::mouseClick(pForced, Qt::LeftButton);
  EXPECT_TRUE(Doc().m_bForcedInduction);
  EXPECT_TRUE(pForced->isChecked());
  EXPECT_EQ(Text(1070), "Selection Needed");
}

TEST_F(InputFormTest, ButtonsAndPostedMessagesReachTheDocument) {
  // The calculator needs the whole short block.
  QTest::mouseClick(dynamic_cast<QWidget*>(View().GetControl(2128)), Qt::LeftButton);
  EXPECT_EQ(m_host.m_nCalculatorShown, 0);
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(88));

  Build350();
  QTest::mouseClick(View().GetControl(2128), Qt::LeftButton);
  EXPECT_EQ(m_host.m_nCalculatorShown, 1);
  QTest::mouseClick(View().GetControl(2126), Qt::LeftButton);
  EXPECT_EQ(m_host.m_nAirflowShown, 1);
  View().OnInputViewMessage(WM_OPEN_PORTFLOW, 0, 0);
  EXPECT_EQ(m_host.m_nAirflowShown, 2);

  m_capture.m_boxes.clear();
  View().OnInputViewMessage(WM_SHOW_INFO_MESSAGE, 104, 0);
  View().OnInputViewMessage(WM_SHOW_ERROR_MESSAGE, 42, 0);
  ASSERT_EQ(m_capture.m_boxes.size(), 2u);
  EXPECT_EQ(m_capture.m_boxes[0].m_icon, MsgIcon::Information);
  EXPECT_EQ(m_capture.m_boxes[0].m_buttons, MsgButtons::Ok);
  EXPECT_EQ(m_capture.m_boxes[1].m_text, ErrorText(42));
  EXPECT_EQ(m_capture.m_boxes[1].m_buttons, MsgButtons::Ok);
}

// Typed without its menu, the induction airflow leaves the pressure drop
// without a value, so the dyno cannot run: the Induction light and the
// Engine Output light say what is missing in their tool tips, and the
// fields of both groups say it too, to Shift+F1 and to a screen reader.
// Chosen from the menu, the value is whole again and the words go.
TEST_F(InputFormTest, AValueThatBlocksTheDynoSaysWhy) {
  Build350();
  ASSERT_TRUE(View().GetLight(4)->IsOk());
  ASSERT_TRUE(View().GetLight(7)->IsOk());
  EXPECT_TRUE(View().GetLight(4)->toolTip().isEmpty());
  EXPECT_EQ(View().GetLight(4)->accessibleName(), QStringLiteral("Induction"));
  Doc().m_inductionFlow.ClearValue();
  Doc().m_pressureDrop.ClearValue();
  ASSERT_TRUE(EditField(1046, [](CSimSpecEditDlg& dlg) {
    dlg.GetEdit()->selectAll();
    QTest::keyClicks(dlg.GetEdit(), QStringLiteral("650"));
    QTest::keyClick(dlg.GetEdit(), Qt::Key_Return);
  }));
  ASSERT_EQ(Text(1046), "650.0 cfm");
  EXPECT_FALSE(Doc().m_pressureDrop.IsValid());
  EXPECT_EQ(Text(1189), "*** HP");

  const QString why = QStringLiteral("Induction Flow Pressure Drop value Required");
  for (int nGroup : {4, 7}) {
    const CStatusLight* pLight = View().GetLight(nGroup);
    EXPECT_FALSE(pLight->IsOk()) << nGroup;
    EXPECT_EQ(pLight->toolTip(), why) << nGroup;
    EXPECT_EQ(pLight->accessibleDescription(), why) << nGroup;
  }
  for (int nId : {1046, 1048, 1189, 1191}) {
    EXPECT_EQ(Field(nId)->whatsThis(), why) << nId;
    EXPECT_EQ(Field(nId)->accessibleDescription(), why) << nId;
  }
  // The groups that are whole say nothing.
  EXPECT_TRUE(View().GetLight(1)->toolTip().isEmpty());
  EXPECT_TRUE(Field(1014)->whatsThis().isEmpty());

  // Shift+F1 on the focused field shows the words.
  Field(1046)->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() == Field(1046); }, kGiveUpMs));
  QTest::keyClick(Field(1046), Qt::Key_F1, Qt::ShiftModifier);
  const auto shown = [] {
    for (QWidget* pWidget : QApplication::topLevelWidgets())
      if (pWidget->isVisible() && QByteArray(pWidget->metaObject()->className()) == "QWhatsThat")
        return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(shown, kGiveUpMs));
  QWhatsThis::hideText();

  ChooseMenuItem(Doc(), Doc().m_inductionFlow, kMenuInductAirflow, "PN_INDUCT_4BBL_750");
  Doc().Recalculate();
  Doc().UpdateAllViews();
  EXPECT_TRUE(View().GetLight(4)->IsOk());
  EXPECT_TRUE(View().GetLight(4)->toolTip().isEmpty());
  EXPECT_TRUE(Field(1046)->whatsThis().isEmpty());
  EXPECT_TRUE(Field(1189)->whatsThis().isEmpty());
}

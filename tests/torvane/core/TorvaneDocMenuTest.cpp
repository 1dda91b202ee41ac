#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Sim/Supercharger.h"
#include "support/AppDirectoryOverride.h"
#include "support/CompressorMapText.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

using Post = ScriptedDocumentHost::Post;

class MenuChoiceTest : public testing::Test {
 protected:
  MenuChoiceTest() {
    EXPECT_TRUE(m_doc.OnNewDocument());
    m_doc.m_bSimulate = false;
    m_host.m_bInputView = true;
    m_doc.SetHost(&m_host);
  }
  ~MenuChoiceTest() override { m_doc.SetHost(nullptr); }

  void Choose(const CSimSpec& spec, int nMenu, const char* pszKey) {
    ChooseMenuItem(m_doc, spec, nMenu, pszKey);
  }

  MessageCapture m_capture;
  ScriptedDocumentHost m_host;
  CTorvaneDoc m_doc{kProgramFolder};
};

TEST_F(MenuChoiceTest, EachChoiceSetsItsValuesInEnglishAndShowsThemInTheDocumentsUnits) {
  m_doc.SetUnits(1);
  Choose(m_doc.m_vehicleWeight, kMenuWeight, "PN_WEIGHT_3000");
  EXPECT_NEAR(m_doc.m_vehicleWeight.GetValue(), 1360.8f, 0.05f);
  EXPECT_FALSE(m_doc.m_vehicleWeight.IsEnglish());
  EXPECT_TRUE(m_doc.m_bMenuChoiceApplied);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_GE(m_host.m_nViewUpdates, 1);

  // The fuel's text is its string 2, not the menu's text.
  Choose(m_doc.m_fuelType, kMenuFuelType, "PN_FUEL_GAS_N20_1LBPMIN");
  EXPECT_EQ(m_doc.m_fuelType.GetText(), "Gasoline with Nitrous");
  EXPECT_EQ(m_doc.m_fuel.m_nitrousFlow.GetValue(), 10.0f);
  EXPECT_EQ(m_doc.m_fuel.m_airFuelRatio.GetValue(), 11.8f);

  Choose(m_doc.m_inductionFlow, kMenuInductAirflow, "PN_INDUCT_4BBL_750");
  EXPECT_EQ(m_doc.m_inductionFlow.GetValue(), 750.0f);
  EXPECT_EQ(m_doc.m_pressureDrop.GetValue(), 1.5f);

  // A short block sets the block's figures; the custom one only the choice.
  Choose(m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  EXPECT_NEAR(m_doc.m_bore.GetValue(), 101.6f, 0.001f);
  EXPECT_EQ(m_doc.m_numCylinders.GetValue(), 8);
  EXPECT_EQ(m_doc.m_rodRatio.GetValue(), 1.638f);
  EXPECT_EQ(m_doc.m_wristPinOffset.GetValue(), 0.0f);
  m_doc.m_bore.SetValue(100.0f);
  Choose(m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CUSTOM");
  EXPECT_EQ(m_doc.m_shortBlockType.GetPN(), "PN_SHORTBLOCK_CUSTOM");
  EXPECT_EQ(m_doc.m_bore.GetValue(), 100.0f);

  // The automatic valve item switches the automatic sizes on, a size off.
  Choose(m_doc.m_intakeValveDiameter, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO");
  EXPECT_TRUE(m_doc.IsAutoValveSize());
  Choose(m_doc.m_exhaustValveDiameter, kMenuExhaustValveDiam,
         GetComponentData().GetTable(kMenuExhaustValveDiam).GetItem(1).m_key.c_str());
  EXPECT_FALSE(m_doc.IsAutoValveSize());
  EXPECT_TRUE(m_doc.m_exhaustValveDiameter.IsValid());
  EXPECT_TRUE(m_host.m_posts.empty());
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(MenuChoiceTest, HeadsAndManifoldsPostTheirNotesAndTheUserHeadOpensTheAirflowEditor) {
  struct Case {
    const char* m_what;
    const CSimSpec* m_pSpec;
    int m_nMenu;
    const char* m_pszKey;
    // "Cylinders per Carburetor": the rule compares its part number with a
    // one-character text of code 1, which no part number is, so one barrel
    // per cylinder changes nothing.
    bool m_bOneBarrelPerCylinder;
    std::vector<Post> m_posts;
  };
  const Case cases[] = {
      {"a 2-valve head",
       &m_doc.m_cylinderHeadType,
       kMenuCylinderHeads,
       "PN_CYLHD_WEDGE_STOCK_PORT_VAL",
       false,
       {}},
      {"a 4-valve head",
       &m_doc.m_cylinderHeadType,
       kMenuCylinderHeads,
       "PN_CYLHD_4VAL_STOCK_PORT_VAL",
       false,
       {{WM_SHOW_INFO_MESSAGE, 104, 0}}},
      {"the user's own head",
       &m_doc.m_cylinderHeadType,
       kMenuCylinderHeads,
       "PN_CYLHD_USER_SPECIFIED",
       false,
       {{WM_OPEN_PORTFLOW, 0, 0}}},
      {"individual runners",
       &m_doc.m_manifoldType,
       kMenuIntakeManifold,
       "PN_MANIFOLD_INDIV_RUNNER",
       false,
       {{WM_SHOW_INFO_MESSAGE, 105, 0}, {WM_SHOW_INFO_MESSAGE, 124, 0}}},
      {"injector stacks with a barrel each",
       &m_doc.m_manifoldType,
       kMenuIntakeManifold,
       "PN_MANIFOLD_S_LONG_INJECTOR_STACK",
       true,
       {{WM_SHOW_INFO_MESSAGE, 105, 0}, {WM_SHOW_INFO_MESSAGE, 124, 0}}},
      {"a common plenum",
       &m_doc.m_manifoldType,
       kMenuIntakeManifold,
       "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW",
       false,
       {}},
      {"a common plenum with a barrel each",
       &m_doc.m_manifoldType,
       kMenuIntakeManifold,
       "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW",
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    ASSERT_TRUE(m_doc.OnNewDocument());
    m_host.m_posts.clear();
    if (c.m_bOneBarrelPerCylinder)
      m_doc.m_cylindersPerCarb.SetSelection("PN_CYLPERCARB_ONE", "One barrel", false);
    Choose(*c.m_pSpec, c.m_nMenu, c.m_pszKey);
    EXPECT_EQ(m_host.m_posts, c.m_posts);
  }
  // The user's head leaves the choice to the editor.
  EXPECT_FALSE(m_doc.m_cylinderHeadType.IsValid());
  Choose(m_doc.m_cylinderHeadType, kMenuCylinderHeads, "PN_CYLHD_4VAL_STOCK_PORT_VAL");
  EXPECT_EQ(m_doc.m_cylinderHeadType.GetText(), m_doc.m_cylHeadFlow.GetDescription());
  EXPECT_EQ(m_doc.m_numIntakeValves.GetValue(), 2);
  EXPECT_EQ(m_doc.m_numExhaustValves.GetValue(), 2);
  // Without an input view nothing is posted.
  m_host.m_bInputView = false;
  m_host.m_posts.clear();
  Choose(m_doc.m_cylinderHeadType, kMenuCylinderHeads, "PN_CYLHD_USER_SPECIFIED");
  EXPECT_TRUE(m_host.m_posts.empty());
}

TEST_F(MenuChoiceTest, SearchInputsSearchAndOnlyTheFirstLifterChoiceShowsTheProgress) {
  Choose(m_doc.m_typeOfUse, kMenuApplication, "PN_APP_AUTO_03");
  EXPECT_EQ(m_doc.m_usageValue.GetValue(), 3);
  EXPECT_EQ(m_doc.m_useTypeValue.GetValue(), 0);
  Choose(m_doc.m_vehicleWeight, kMenuWeight, "PN_WEIGHT_3000");
  Choose(m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  EXPECT_EQ(m_host.m_nProgressDialogs, 0);  // no lifter yet: no search
  Choose(m_doc.m_lifterType, kMenuLifterType, "PN_LIFTER_HYDRAULIC");
  EXPECT_EQ(m_doc.m_lifterValue.GetValue(), 4);
  EXPECT_EQ(m_host.m_nProgressDialogs, 1);
  Choose(m_doc.m_lifterType, kMenuLifterType, "PN_LIFTER_SOLID");
  EXPECT_EQ(m_doc.m_lifterValue.GetValue(), 3);
  EXPECT_EQ(m_host.m_nProgressDialogs, 1);
  Choose(m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CUSTOM");
  EXPECT_EQ(m_host.m_nProgressDialogs, 2);
}

// Every choice that sets lengths, made in an English and a metric document
// of the same engine with the input view present (so the choice's search
// recalculates), leaves the same engine in both: nothing is read in the
// wrong units, no box comes up, and a block that validates in one validates
// in the other.
TEST(MenuChoiceUnits, LengthChoicesGiveTheSameEngineInMetricAsInEnglish) {
  MessageCapture capture;
  ScriptedDocumentHost host;
  host.m_bInputView = true;
  CTorvaneDoc english{kProgramFolder}, metric{kProgramFolder};
  for (CTorvaneDoc* pDoc : {&english, &metric}) {
    ASSERT_TRUE(pDoc->OnNewDocument());
    pDoc->SetHost(&host);
  }
  metric.SetUnits(1);
  for (CTorvaneDoc* pDoc : {&english, &metric}) Build350V8(*pDoc);
  ASSERT_TRUE(capture.m_boxes.empty()) << capture.Last().m_text;

  const auto lengths = [](CTorvaneDoc& d) {
    return std::vector<CSimSpecFloat*>{&d.m_bore,           &d.m_stroke,
                                       &d.m_rodLength,      &d.m_rodRatio,
                                       &d.m_cylinderVolume, &d.m_totalBlockVolume,
                                       &d.m_wristPinOffset, &d.m_intakeValveDiameter,
                                       &d.m_exhaustValveDiameter};
  };
  struct Menu {
    int nMenu;
    CSimSpec& (*spec)(CTorvaneDoc&);
    const char* pszSkip;  // an item that opens a window instead
  };
  const Menu menus[] = {
      {kMenuShortBlock, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_shortBlockType; }, ""},
      {kMenuCylinderHeads, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_cylinderHeadType; },
       "PN_CYLHD_USER_SPECIFIED"},
      {kMenuIntakeValveDiam, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_intakeValveDiameter; },
       ""},
      {kMenuExhaustValveDiam,
       [](CTorvaneDoc& d) -> CSimSpec& { return d.m_exhaustValveDiameter; }, ""},
  };
  int nChoices = 0;
  for (const Menu& menu : menus) {
    const ComponentMenuTable& table = GetComponentData().GetTable(menu.nMenu);
    for (const ComponentMenuItem& item : table.m_items) {
      if (item.m_key == menu.pszSkip) continue;
      ++nChoices;
      uint16_t nEnglishCode = 0, nMetricCode = 0;
      for (CTorvaneDoc* pDoc : {&english, &metric}) {
        ChooseMenuItem(*pDoc, menu.spec(*pDoc), menu.nMenu, item.m_key);
        // The input view recalculates once the choice is made.
        pDoc->Recalculate();
      }
      EXPECT_EQ(english.ValidateShortBlock(nEnglishCode), metric.ValidateShortBlock(nMetricCode))
          << item.m_key;
      EXPECT_EQ(nEnglishCode, nMetricCode) << item.m_key;
      const auto e = lengths(english), m = lengths(metric);
      for (size_t k = 0; k < e.size(); ++k) {
        ASSERT_EQ(e[k]->HasValue(), m[k]->HasValue()) << item.m_key << " " << k;
        if (!e[k]->HasValue()) continue;
        CSimSpecFloat back = *m[k];
        back.ToEnglishUnits();
        EXPECT_NEAR(back.GetValue(), e[k]->GetValue(), 1e-3f * (1.0f + e[k]->GetValue()))
            << item.m_key << " " << k;
      }
      for (const auto& box : capture.m_boxes) ADD_FAILURE() << item.m_key << ": " << box.m_text;
      capture.m_boxes.clear();
    }
  }
  EXPECT_GT(nChoices, 100);
  for (CTorvaneDoc* pDoc : {&english, &metric}) pDoc->SetHost(nullptr);
}

// Turbo sizing reads a map of the program folder: TRB40.MAP, the map of the
// smallest turbocharger item, made here.
class TurboSizingTest : public MenuChoiceTest {
 protected:
  TurboSizingTest() {
    // Lines at 100000, 200000 and 300000 rpm; the best cell lies on the
    // second at flow 25, pressure ratio 1.9.
    MapText map;
    for (int k = 0; k < 3; ++k) map.m_lines[k].m_speed = 100000.0f * (k + 1);
    int nColumn = 0, nRow = 0;
    CSupercharger::MapGridIndex(25.0f, 1.9f, nColumn, nRow);
    map.m_grid[nRow][nColumn] = 90;
    m_folder.Write("Manuals & Videos/Menus/Maps/TRB40.MAP", map.Text());
    Choose(m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
    m_doc.Recalculate();  // the block's volume
  }

  TempFolder m_folder;
  AppDirectoryOverride m_appFolder{m_folder.Path().string()};
};

TEST_F(TurboSizingTest, ATurbochargerIsSizedFromItsMapToTheNearestTurbineSize) {
  // 2 sqrt(...) of 349.85 ci at 200000 rpm is about 2.18 in: between the
  // 2.00 and 2.25 items, nearer 2.25.
  const float t = ScaleFlowToMapAxis(m_doc.m_totalBlockVolume.GetValue(), 25.0f, 200000.0f);
  ASSERT_GT(t, 2.125f);
  ASSERT_LT(t, 2.25f);
  Choose(m_doc.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_40");
  EXPECT_EQ(m_doc.m_nBlowerKind, kBlowerTurbo);
  EXPECT_EQ(m_doc.m_strCompressorMap, "TRB40.MAP");
  EXPECT_EQ(m_doc.m_blowerTurbineDiameter.GetValue(), 2.25f);
  EXPECT_EQ(m_doc.m_blowerTurbineAR.GetValue(), 0.7f);
  EXPECT_EQ(m_doc.m_numTurbos.GetValue(), 1);
  EXPECT_EQ(m_doc.m_blowerBoostLimit.GetValue(), 10.0f);
  EXPECT_EQ(m_doc.m_intercoolerEfficiency.GetValue(), 0.0f);
  EXPECT_EQ(m_doc.m_intercoolerPressureDrop.GetValue(), 1.0f);
  EXPECT_EQ(m_doc.m_fBlowerParam1, 72.0f);      // string 5
  EXPECT_EQ(m_doc.m_fBlowerParam2, 110000.0f);  // string 4
  EXPECT_TRUE(m_capture.m_boxes.empty());

  // A turbine that has its size keeps it, and its A/R ratio.
  m_doc.m_blowerTurbineDiameter.SetValue(3.0f);
  m_doc.m_blowerTurbineAR.SetValue(0.5f);
  Choose(m_doc.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_40");
  EXPECT_EQ(m_doc.m_blowerTurbineDiameter.GetValue(), 3.0f);
  EXPECT_EQ(m_doc.m_blowerTurbineAR.GetValue(), 0.5f);

  // No blower again: kind 0, the belt ratio reset.
  Choose(m_doc.m_forcedInductionType, kMenuForcedInduction, kPnForcedInductionNone);
  EXPECT_EQ(m_doc.m_nBlowerKind, kBlowerNone);
  EXPECT_FALSE(m_doc.m_blowerBeltRatio.HasValue());
}

TEST_F(TurboSizingTest, AMapThatCannotBeReadLeavesTheTurbineAsItWas) {
  // The medium turbo's map is not in this program folder.
  m_doc.m_blowerTurbineAR.SetValue(0.5f);
  m_doc.m_blowerTurbineAR.ClearValue();
  Choose(m_doc.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_50");
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(173));
  EXPECT_FALSE(m_doc.m_blowerTurbineDiameter.HasValue());
  EXPECT_FALSE(m_doc.m_blowerTurbineAR.HasValue());
  EXPECT_EQ(m_doc.m_blowerTurbineAR.GetValue(), 0.5f);
  EXPECT_EQ(m_doc.m_nBlowerKind, kBlowerTurbo);  // the rest of the choice holds

  // Without a block volume the item's own turbine is taken.
  m_doc.m_totalBlockVolume.ClearValue();
  Choose(m_doc.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_50");
  EXPECT_EQ(m_doc.m_blowerTurbineDiameter.GetValue(), 2.5f);
  EXPECT_EQ(m_doc.m_blowerTurbineAR.GetValue(), 0.63f);
}

}  // namespace

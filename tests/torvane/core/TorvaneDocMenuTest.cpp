#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Sim/Blower/Supercharger.h"
#include "support/AppDirectoryOverride.h"
#include "support/CompressorMapText.h"
#include "support/EditedMenusFolder.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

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

// The cams a choice lists are those the same engine gets from a search of
// its own, as when its file is opened again: whatever was chosen last, the
// search reads the engine as it stands.
class MenuChoiceSearchTest : public testing::Test {
 protected:
  MenuChoiceSearchTest() { m_host.m_bInputView = true; }

  // The document of a test, shown by the scripted views.
  CTorvaneDoc& NewDocument(int nUnits = 0) {
    auto& doc = *m_docs.emplace_back(std::make_unique<CTorvaneDoc>(kProgramFolder));
    EXPECT_TRUE(doc.OnNewDocument());
    doc.SetHost(&m_host);
    doc.SetUnits(nUnits);
    doc.m_bSimulate = false;
    return doc;
  }
  ~MenuChoiceSearchTest() override {
    for (auto& pDoc : m_docs) pDoc->SetHost(nullptr);
  }

  // A choice as the input view makes it: the edit ends after it (the end of
  // a weight edit searches again) and the view recalculates.
  static void ChooseAsTheView(CTorvaneDoc& doc, const CSimSpec& spec, int nMenu,
                              std::string_view key) {
    ChooseMenuItem(doc, spec, nMenu, key);
    if (&spec == &doc.m_vehicleWeight) doc.SearchAndSimulate(true);
    doc.Recalculate();
  }

  // The list: each result's catalogue row, score and target.
  static std::vector<std::tuple<int, float, float>> List(const CTorvaneDoc& doc) {
    std::vector<std::tuple<int, float, float>> list;
    for (int i = 0; i < doc.m_search.m_nResultCount; ++i) {
      const SearchEntry& entry = doc.m_search.m_results.at(static_cast<size_t>(i));
      list.emplace_back(entry.m_nRow, entry.m_fScore, entry.m_fTarget);
    }
    return list;
  }

  // The converter stall of the first cam for one fixed run's peaks.
  static std::pair<float, float> StallOfFirstCam(CTorvaneDoc& doc) {
    doc.m_maxHorsepower.SetValue(380.0f);
    doc.m_maxHorsepowerRpm.SetValue(5600);
    doc.m_search.m_nSelectedRow = 0;
    doc.CalcConverterStallRange();
    return {doc.m_search.m_fStallLow, doc.m_search.m_fStallHigh};
  }

  MessageCapture m_capture;
  ScriptedDocumentHost m_host;
  std::vector<std::unique_ptr<CTorvaneDoc>> m_docs;
};

TEST_F(MenuChoiceSearchTest, AStreet350ListsAtItsChoiceWhatItsFileListsWhenOpenedAgain) {
  CTorvaneDoc& doc = NewDocument();
  ChooseAsTheView(doc, doc.m_typeOfUse, kMenuApplication, "PN_APP_AUTO_04");
  ChooseAsTheView(doc, doc.m_lifterType, kMenuLifterType, "PN_LIFTER_HYDRAULIC_ROLLER");
  // The weight typed, its edit ended.
  doc.m_vehicleWeight.SetValue(3400.0f);
  doc.SearchAndSimulate(true);
  doc.Recalculate();
  ChooseAsTheView(doc, doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  const auto chosen = List(doc);
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(ResultCamKey(doc, 0), "PN_12-2023");
  const auto stall = StallOfFirstCam(doc);
  EXPECT_GT(stall.first, 0.0f);

  TempFolder folder;
  const std::string path = (folder.Path() / "street350.tvn").string();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  CTorvaneDoc& reopened = NewDocument();
  ASSERT_TRUE(reopened.OnOpenDocument(path));
  EXPECT_EQ(List(reopened), chosen);
  EXPECT_EQ(StallOfFirstCam(reopened), stall);

  // The finished 350 changed to the 400 lists the 400's cams.
  ChooseAsTheView(doc, doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_400");
  const auto changed = List(doc);
  doc.SearchCams();
  EXPECT_EQ(changed, List(doc));
  EXPECT_NE(changed, chosen);
}

TEST_F(MenuChoiceSearchTest, AfterEveryChoiceTheListIsThatOfAFreshSearchOfTheEngine) {
  struct Menu {
    int m_nMenu;
    CSimSpec& (*m_spec)(CTorvaneDoc&);
    const char* m_pszSkip;  // an item that opens a window instead
    bool m_bTypedBlock = false;  // bore and stroke typed before the choices
  };
  const Menu menus[] = {
      {kMenuShortBlock, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_shortBlockType; }, ""},
      {kMenuCylinderHeads, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_cylinderHeadType; },
       "PN_CYLHD_USER_SPECIFIED"},
      {kMenuNumberOfCylinders, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_numCylinders; }, ""},
      {kMenuApplication, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_typeOfUse; }, ""},
      {kMenuLifterType, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_lifterType; }, ""},
      {kMenuWeight, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_vehicleWeight; }, ""},
      {kMenuForcedInduction, [](CTorvaneDoc& d) -> CSimSpec& { return d.m_forcedInductionType; },
       "", true},
  };
  const AppDirectoryOverride program(kProgramFolder.string());  // the compressor maps
  TempFolder folder;
  const std::string typed = (folder.Path() / "typed.tvn").string();
  int nDiffering = 0;  // choices whose list differs from the one before
  int nSized = 0;      // turbos sized after a typed bore and stroke
  for (const int nUnits : {0, 1}) {
    for (const Menu& menu : menus) {
      SCOPED_TRACE(std::string(ComponentMenuFiles[menu.m_nMenu]) + (nUnits ? " metric" : ""));
      // Each menu starts from a finished 350; its items follow one another.
      CTorvaneDoc& doc = NewDocument(nUnits);
      Build350V8(doc);
      doc.m_bSimulate = false;
      if (menu.m_bTypedBlock) {
        // As the input view takes a typed bore and stroke: the edit ends,
        // the stock check searches again, and the view recalculates.
        for (CSimSpecFloat* pValue : {&doc.m_bore, &doc.m_stroke}) {
          ASSERT_TRUE(pValue->SetFromString(pValue == &doc.m_bore ? (nUnits ? "104.78" : "4.125")
                                                                  : (nUnits ? "95.25" : "3.750"),
                                            false));
          doc.Recalculate();
          doc.SearchAndSimulate(false);
          doc.Recalculate();
        }
        ASSERT_TRUE(doc.OnSaveDocument(typed));
      }
      for (const ComponentMenuItem& item : GetComponentData().GetTable(menu.m_nMenu).m_items) {
        if (item.m_key == menu.m_pszSkip) continue;
        const auto before = List(doc);
        const bool bUnsized = !doc.m_blowerTurbineDiameter.HasValue();
        ChooseAsTheView(doc, menu.m_spec(doc), menu.m_nMenu, item.m_key);
        const auto shown = List(doc);
        if (shown != before) ++nDiffering;
        doc.SearchCams();
        EXPECT_EQ(shown, List(doc)) << item.m_key;
        if (menu.m_bTypedBlock && bUnsized && doc.m_blowerTurbineDiameter.HasValue()) {
          // The turbo sized is the one the same engine gives once reopened.
          CTorvaneDoc& reopened = NewDocument();
          ASSERT_TRUE(reopened.OnOpenDocument(typed));
          ChooseAsTheView(reopened, menu.m_spec(reopened), menu.m_nMenu, item.m_key);
          CSimSpecFloat sized = doc.m_blowerTurbineDiameter, again = reopened.m_blowerTurbineDiameter;
          sized.ToEnglishUnits();
          again.ToEnglishUnits();
          EXPECT_EQ(sized.GetValue(), again.GetValue()) << item.m_key;
          ++nSized;
        }
      }
    }
  }
  EXPECT_GT(nDiffering, 100);
  EXPECT_EQ(nSized, 2);
  for (const auto& box : m_capture.m_boxes) ADD_FAILURE() << box.m_text;
}

// A turbine size the turbine cannot take (below its 1 in) lies nearest to a
// small engine's size on a fast map line: the menu leaves it out as it loads,
// and the sizing passes over it.
TEST(MenuFileValues, TurboSizingPassesOverATurbineSizeTheTurbineCannotTake) {
  MessageCapture capture;
  EditedMenusFolder folder{kProgramFolder};
  AppDirectoryOverride appFolder{folder.Path().string()};
  folder.Replace(kMenuTurbineSize, "PN_TURBINE_DIA_1_75", 4, "0.95");
  // The best cell lies on a line of 999999 rpm: the 350 sizes to 1 in.
  MapText map;
  map.m_lines.resize(2);  // speeds rise line by line
  map.m_lines[1].m_speed = 999999.0f;
  int nColumn = 0, nRow = 0;
  CSupercharger::MapGridIndex(25.0f, 1.9f, nColumn, nRow);
  map.m_grid[nRow][nColumn] = 90;
  const auto maps = ComponentDataFolder(folder.Path()) / "Maps";
  std::filesystem::create_directories(maps);
  std::ofstream(maps / "TRB40.MAP", std::ios::binary) << map.Text();
  CTorvaneDoc doc{folder.Path()};
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  EXPECT_NE(capture.Last().m_text.find("\nTurbineSize.txt, row 4, column 4: \"0.95\" (Turbine "
                                       "Diameter (in): not a number of 1 to 10)\n"),
            std::string::npos)
      << capture.Last().m_text;
  capture.m_boxes.clear();
  doc.m_bSimulate = false;
  ChooseMenuItem(doc, doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  doc.Recalculate();
  ASSERT_EQ(ScaleFlowToMapAxis(doc.m_totalBlockVolume.GetValue(), 25.0f, 999999.0f), 1.0f);
  ChooseMenuItem(doc, doc.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_40");
  EXPECT_EQ(doc.m_blowerTurbineDiameter.GetValue(), 1.5f);
  EXPECT_EQ(doc.m_blowerTurbineAR.GetValue(), 0.7f);
  for (const auto& box : capture.m_boxes) ADD_FAILURE() << box.m_text;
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

/*
 * Checks a new CTorvaneDoc's defaults, its conversion between English and metric units, and the
 * sharing of component data between documents. It also covers menu command lookup, the order in
 * which validation reports missing values, and CSimResults::Reset. NewDocumentTest gives each test
 * a fresh document. ValidationTest builds on it: MakeComplete fills every value the checks need,
 * and Turbo, Blower and CompleteCam add forced-induction and cam settings. Each validation case
 * then spoils one value and expects the code of the first failing check. Component data is loaded
 * by the first live document and freed with the last one.
 */
#include "TorvaneDoc.h"

#include "ComponentData.h"
#include "Controls/SimUnits.h"
#include "support/AppDirectoryOverride.h"
#include "support/EditedMenusFolder.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The program folder with the shipped component data, taken from the TORVANE_BIN_DIR macro.
const fs::path kProgramFolder = TORVANE_BIN_DIR;

// A new document on the shipped component data.
class NewDocumentTest : public testing::Test {
 protected:
  // Every derived test starts from the defaults that OnNewDocument sets.
  NewDocumentTest() { EXPECT_TRUE(m_doc.OnNewDocument()); }

  MessageCapture m_capture;
  CTorvaneDoc m_doc{kProgramFolder};
};

TEST_F(NewDocumentTest, HoldsTheDefaultsAndNothingElse) {
  // Spec number -> the value it shows; every other spec has no value.
  const std::map<int, std::string> shown = {
      {6, "0"},         {21, "1.636"}, {34, "1"},     {42, "None (Naturally Aspirated)"},
      {52, "Gasoline"}, {73, "0.000"}, {74, "0.000"}, {75, "1.50"},
      {76, "1.50"},     {91, "0.0"},   {92, "0.0"},
  };
  // Spec numbers run from 1 to kSpecCount; any number not in the map must have no value at all.
  for (int n = 1; n <= CTorvaneDoc::kSpecCount; ++n) {
    const CSimSpec& spec = m_doc.GetSpec(n);
    const auto it = shown.find(n);
    if (it == shown.end()) {
      EXPECT_FALSE(spec.HasValue()) << n << " " << spec.GetName();
    } else {
      EXPECT_TRUE(spec.IsValid()) << n << " " << spec.GetName();
      EXPECT_EQ(spec.GetValueString(), it->second) << n << " " << spec.GetName();
    }
  }
  EXPECT_EQ(m_doc.m_forcedInductionType.GetPN(), kPnForcedInductionNone);
  EXPECT_EQ(m_doc.m_strCompressorMap, "NO_MAP");  // value string 2 of that item
  EXPECT_EQ(m_doc.m_nBlowerKind, kBlowerNone);
  EXPECT_EQ(m_doc.m_fuelType.GetPN(), kPnFuelGasoline);
  EXPECT_EQ(m_doc.m_fuel.m_airFuelRatio.GetValueString(), "12.50");
  EXPECT_TRUE(m_doc.m_fuel.m_nitrousFlow.IsValid());
  EXPECT_EQ(m_doc.m_fuel.m_nitrousFlow.GetValue(), 0.0f);
  EXPECT_EQ(m_doc.GetUnits(), 0);
  EXPECT_TRUE(m_doc.m_bSimulate);
  EXPECT_TRUE(m_doc.m_bRodRatioIsInput);
  EXPECT_FALSE(m_doc.IsAutoValveSize());
  EXPECT_FALSE(m_doc.m_bCalculatorUsed);
  EXPECT_EQ(m_doc.m_nCalculatorMethod, 2);
  EXPECT_FALSE(m_doc.m_bEfi || m_doc.m_bForcedInduction || m_doc.m_bNitrous);
  EXPECT_EQ(m_doc.m_search.m_nResultCount, 0);
  EXPECT_TRUE(m_doc.m_search.m_candidates.empty());
  EXPECT_EQ(m_doc.m_results.m_nPointCount, 0);
  EXPECT_FALSE(m_doc.m_reportSpecs.IsSet());
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(NewDocumentTest, ResetLeavesTheValuesItDoesNotNameAlone) {
  m_doc.m_usageValue.SetValue(7);
  m_doc.m_lifterValue.SetValue(4);
  m_doc.m_throttleBoreDiameter.SetValue(1.75f);
  m_doc.m_headerPipeLength.SetValue(30.0f);
  m_doc.m_bore.SetValue(4.0f);
  m_doc.m_blowerTurbineDiameter.SetValue(3.0f);
  m_doc.m_bCalculatorUsed = true;
  m_doc.m_headChamberVolume.SetValue(64.0f);
  // ResetToDefaults keeps usage, lifter, throttle bore and header length as they are. It clears
  // the bore and resets the turbine diameter. It also drops the calculator flag together with the
  // head chamber volume it had filled.
  m_doc.ResetToDefaults();
  EXPECT_EQ(m_doc.m_usageValue.GetValueString(), "7");
  EXPECT_EQ(m_doc.m_lifterValue.GetValueString(), "4");
  EXPECT_EQ(m_doc.m_throttleBoreDiameter.GetValueString(), "1.750");
  EXPECT_EQ(m_doc.m_headerPipeLength.GetValueString(), "30.000");
  // Cleared values keep their number; reset ones go back to their minimum.
  EXPECT_FALSE(m_doc.m_bore.HasValue());
  EXPECT_EQ(m_doc.m_bore.GetValue(), 4.0f);
  EXPECT_FALSE(m_doc.m_blowerTurbineDiameter.HasValue());
  EXPECT_EQ(m_doc.m_blowerTurbineDiameter.GetValue(), 1.0f);
  EXPECT_FALSE(m_doc.m_bCalculatorUsed);
  EXPECT_FALSE(m_doc.m_headChamberVolume.HasValue());
}

TEST_F(NewDocumentTest, MetricShowsTheConvertedValues) {
  struct Case {
    CSimSpecFloat* pSpec;
    float fEnglish;
    std::string metric;  // with its unit
  };
  // Conversions traced: 4 in × 25.4 = 101.60 mm, 1000 ft × 0.3048 = 304.80 m and 350 cu in ×
  // 16.387 ≈ 5735.47 cc. Temperature and boost keep one unit in both systems, and the last group
  // always stays English.
  const Case cases[] = {
      {&m_doc.m_bore, 4.0f, "101.60 mm"},
      {&m_doc.m_altitude, 1000.0f, "304.80 m"},
      {&m_doc.m_vehicleWeight, 3000.0f, "1360.78 kg"},
      {&m_doc.m_totalBlockVolume, 350.0f, "5735.47 cc"},
      {&m_doc.m_gasketThickness, 0.04f, "1.02 mm"},
      {&m_doc.m_intakeValveDiameter, 2.02f, "51.31 mm"},
      // One unit in both systems.
      {&m_doc.m_airTemperature, 70.0f, "70.0 deg F"},
      {&m_doc.m_blowerBoostLimit, 8.0f, "8.0 psi"},
      // Always English.
      {&m_doc.m_throttleBoreDiameter, 1.75f, "1.750 in"},
      {&m_doc.m_intakeRunnerLength, 6.0f, "6.000 in"},
      {&m_doc.m_exhaustMinPortArea, 2.0f, "2.00 sqin"},
      {&m_doc.m_blowerFlowPerRev, 0.05f, "0.1 cfm"},
      {&m_doc.m_intakeValveLash, 0.02f, "0.020 in"},
  };
  // The values are set in English before switching, so SetUnits must convert them.
  for (const Case& c : cases) c.pSpec->SetValue(c.fEnglish);
  m_doc.SetUnits(1);
  EXPECT_EQ(m_doc.GetUnits(), 1);
  for (const Case& c : cases)
    EXPECT_EQ(c.pSpec->GetValueStringWithUnits(), c.metric) << c.pSpec->GetName();
  // Head flow and both cam sets follow the document's units.
  EXPECT_EQ(m_doc.m_cylHeadFlow.GetUnits(), 1);
  EXPECT_EQ(m_doc.m_camSet.m_lowSpeed.GetUnits(), 1);
  EXPECT_EQ(m_doc.m_camSet.m_highSpeed.GetUnits(), 1);
}

TEST_F(NewDocumentTest, MetricAndBackReturnsEveryValue) {
  // Every real value of the document: its minimum, its maximum and a value
  // between (a huge range takes a modest one).
  for (const float fWhere : {0.0f, 1.0f, 0.37f}) {
    std::vector<std::pair<CSimSpecFloat*, float>> values;
    for (int n = 1; n <= CTorvaneDoc::kSpecCount; ++n) {
      // Only float specs take part; every other kind is skipped.
      auto* pSpec = dynamic_cast<CSimSpecFloat*>(&m_doc.GetSpec(n));
      if (!pSpec) continue;
      // Capping at 1e6 keeps a huge maximum from giving a value too large to compare usefully.
      const float fMax = std::min(pSpec->GetMaximum(), 1.0e6f);
      const float v = pSpec->GetMinimum() + fWhere * (fMax - pSpec->GetMinimum());
      pSpec->SetValue(v);
      values.emplace_back(pSpec, v);
    }
    m_doc.SetUnits(1);
    // The round trip must return every value to English without losing it.
    m_doc.SetUnits(0);
    for (const auto& [pSpec, v] : values) {
      EXPECT_TRUE(pSpec->IsEnglish()) << pSpec->GetName();
      EXPECT_TRUE(pSpec->IsValid()) << pSpec->GetName();
      // The tolerance is the larger of 1e-5 and 2e-6 of the value: 1000 allows 0.002, and 0 allows
      // 1e-5.
      EXPECT_NEAR(pSpec->GetValue(), v, std::max(1e-5f, std::fabs(v) * 2e-6f)) << pSpec->GetName();
      // Rounding in the round trip must not push a minimum below its range.
      EXPECT_GE(pSpec->GetValue(), pSpec->GetMinimum()) << pSpec->GetName();
    }
  }
}

TEST(ComponentDataSharing, LastDocumentFreesItAndANewOneLoadsItAgain) {
  MessageCapture capture;
  TempFolder folder;
  // The temporary folder gets a copy of the shipped data, so this test can rewrite a menu without
  // touching the originals.
  fs::copy(kProgramFolder / "Manuals & Videos", folder.Path() / "Manuals & Videos",
           fs::copy_options::recursive);
  // The forced-induction menu inside the copied folder.
  const fs::path menu = ComponentMenuPath(folder.Path(), kMenuForcedInduction);
  ASSERT_FALSE(IsComponentDataLoaded());
  {
    // The first document loads the component data from the copied folder.
    auto first = std::make_unique<CTorvaneDoc>(folder.Path());
    {
      // Later documents share what the first one loaded.
      std::ofstream(menu, std::ios::binary)
          << "Forced Induction\nLevel\tKey\tText\tKind\tFlow\tMap\n"
             "1\tPN_FORCED_INDUC_NONE\tNo Blower\tNO_SC\t\tNONE.MAP\n";
      CTorvaneDoc second(folder.Path());
      EXPECT_EQ(ComponentDataUser::GetDocumentCount(), 2);
      second.ResetToDefaults();
      EXPECT_EQ(second.m_forcedInductionType.GetText(), "None (Naturally Aspirated)");
    }
    // Still loaded while the first document lives.
    EXPECT_TRUE(IsComponentDataLoaded());
  }
  // Destroying the last document frees the data.
  EXPECT_FALSE(IsComponentDataLoaded());
  // Nothing is loaded now, so this document reads the rewritten menu: its item text "No Blower"
  // and its map "NONE.MAP".
  CTorvaneDoc again(folder.Path());
  again.ResetToDefaults();
  EXPECT_EQ(again.m_forcedInductionType.GetText(), "No Blower");
  EXPECT_EQ(again.m_strCompressorMap, "NONE.MAP");
}

// A forced-induction menu whose no-blower item is gone (or refused) cannot
// give a new document its blower: the document has none chosen, which the
// engine's checks and its file take as no blower.
TEST(NewDocumentOnEditedMenus, WithoutTheNoBlowerItemNoBlowerIsChosen) {
  MessageCapture capture;
  EditedMenusFolder folder{kProgramFolder, true};
  // Points the program's folder at the edited copy for this test.
  AppDirectoryOverride appFolder{folder.Path().string()};
  for (const bool bRemoved : {true, false}) {
    SCOPED_TRACE(bRemoved ? "removed" : "its key refused");
    if (bRemoved)
      ASSERT_EQ(folder.RemoveRow(kMenuForcedInduction, kPnForcedInductionNone), 3);
    else
      ASSERT_EQ(folder.Replace(kMenuForcedInduction, kPnForcedInductionNone, 2, "XX_NONE"), 3);
    // Each round builds its document from the menus as edited in that round.
    CTorvaneDoc doc{folder.Path()};
    ASSERT_TRUE(doc.OnNewDocument());
    // Exactly one box is expected while the new document is built, and it is cleared before the
    // later checks.
    EXPECT_EQ(capture.m_boxes.size(), 1u);
    capture.m_boxes.clear();
    EXPECT_FALSE(doc.m_forcedInductionType.HasValue());
    EXPECT_EQ(doc.m_forcedInductionType.GetPN(), kPnNone);
    EXPECT_EQ(doc.m_nBlowerKind, kBlowerNone);
    EXPECT_EQ(doc.m_strCompressorMap, "");
    Build350V8(doc);
    ASSERT_TRUE(doc.m_maxHorsepower.HasValue());
    const float fHorsepower = doc.m_maxHorsepower.GetValue();
    // Asking for forced induction with no blower chosen must fail with code 16.
    doc.m_bForcedInduction = true;  // asks for a blower that is not chosen
    uint16_t nCode = 0;
    EXPECT_FALSE(doc.ValidateInduction(nCode));
    EXPECT_EQ(nCode, 16);
    doc.m_bForcedInduction = false;

    // Saving and reopening must keep "no blower", and the same engine must give the same
    // horsepower.
    const std::string path = (folder.Path() / "noblower.tvn").string();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CTorvaneDoc reopened{folder.Path()};
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.m_forcedInductionType.GetPN(), kPnNone);
    ASSERT_TRUE(reopened.m_maxHorsepower.HasValue());
    EXPECT_EQ(reopened.m_maxHorsepower.GetValue(), fHorsepower);
    // Any box shown after the new document's single box counts as a failure.
    for (const auto& box : capture.m_boxes) ADD_FAILURE() << box.m_text;
    capture.m_boxes.clear();
  }
}

// A document that is not an engine document.
class OtherDocument : public CDocument {};

TEST_F(NewDocumentTest, MenuFirstItemIdNeedsAnActiveEngineDocument) {
  const ComponentData& data = GetComponentData();
  const CComponentMenu& lifters = data.GetMenu(kMenuLifterType);  // items only
  const CComponentMenu& uses = data.GetMenu(kMenuApplication);    // sub-menus only
  ScriptedDocumentHost host;
  OtherDocument other;
  CTorvaneDoc active(kProgramFolder);
  m_doc.SetHost(&host);

  host.m_pActiveDocument = &active;
  // A menu of items gives kFirstMenuCommandId, and a menu of sub-menus gives -1. Its first
  // sub-menu gives the command id of item 0 in the application table.
  EXPECT_EQ(m_doc.GetMenuFirstItemId(&lifters), kFirstMenuCommandId);
  EXPECT_EQ(m_doc.GetMenuFirstItemId(&uses), -1);
  const CComponentMenu& firstUses = *uses.GetEntries().front().m_pSubMenu;
  EXPECT_EQ(m_doc.GetMenuFirstItemId(&firstUses),
            data.GetTable(kMenuApplication).GetItem(0).m_nCommandId);

  struct Case {
    const char* pszWhat;
    std::function<void()> script;
    const CComponentMenu* pMenu;
  };
  // Each case breaks one condition, and each must end in AssertionFailed.
  const Case failures[] = {
      {"no menu", [] {}, nullptr},
      {"no main frame", [&] { host.m_bMainFrame = false; }, &lifters},
      {"no active document", [&] { host.m_pActiveDocument = nullptr; }, &lifters},
      {"another kind of document", [&] { host.m_pActiveDocument = &other; }, &lifters},
      {"no host", [&] { m_doc.SetHost(nullptr); }, &lifters},
  };
  for (const Case& c : failures) {
    // The host is restored before every case so that only that case's fault applies.
    host.m_bMainFrame = true;
    host.m_pActiveDocument = &active;
    m_doc.SetHost(&host);
    c.script();
    EXPECT_THROW(m_doc.GetMenuFirstItemId(c.pMenu), AssertionFailed) << c.pszWhat;
  }
}

// A complete engine that passes every check.
void MakeComplete(CTorvaneDoc& d);

class ValidationTest : public NewDocumentTest {
 protected:
  ValidationTest() {
    MakeComplete(m_doc);
    // The complete engine must pass, otherwise the one-value cases below prove nothing; m_nCode
    // names the failing check.
    EXPECT_TRUE(Check(m_doc)) << m_nCode;
  }

  // The code is reset first, so a passing check leaves 0.
  bool Check(const CTorvaneDoc& d) {
    m_nCode = 0;
    return d.ValidateAll(m_nCode);
  }

  uint16_t m_nCode = 0;
};

void CompleteCam(CCam& cam) {
  cam.m_camType.SetSelection("PN_CAM_HYDRAULIC", "Hydraulic", false);
  cam.m_rampRate.SetValue(3.0f);
  cam.SetTimingSeatToSeat();
  cam.m_intakeLift.SetValue(0.45f);
  cam.m_exhaustLift.SetValue(0.46f);
  cam.m_nominalIvo.SetValue(20.0f);
  cam.m_nominalIvc.SetValue(60.0f);
  cam.m_nominalEvo.SetValue(64.0f);
  cam.m_nominalEvc.SetValue(24.0f);
  cam.m_intakeAdvance.SetValue(0.0f);
  cam.m_nominalIntakeCenterline.SetValue(110.0f);
  cam.m_nominalExhaustCenterline.SetValue(110.0f);
}

void MakeComplete(CTorvaneDoc& d) {
  d.OnNewDocument();
  d.m_typeOfUse.SetSelection("PN_APP_AUTO_04", "Street Performance", false);
  d.m_vehicleWeight.SetValue(3200.0f);
  d.m_lifterType.SetSelection("PN_LIFTER_HYDRAULIC", "Hydraulic", false);
  d.m_shortBlockType.SetSelection("PN_SHORTBLOCK_CHEV_350", "Chevrolet 350", false);
  d.m_bore.SetValue(4.0f);
  d.m_stroke.SetValue(3.48f);
  d.m_numCylinders.SetValue(8);
  d.m_wristPinOffset.SetValue(0.0f);
  d.m_cylinderHeadType.SetSelection("PN_CYLHD_LOWPER_STOCK", "Stock", false);
  d.m_numIntakeValves.SetValue(1);
  d.m_numExhaustValves.SetValue(1);
  // Head flow defaults from the head type give the airflow record that check 61 needs.
  d.m_cylHeadFlow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
  d.m_intakeValveDiameter.SetValue(1.94f);
  d.m_exhaustValveDiameter.SetValue(1.5f);
  d.m_compressionRatio.SetValue(9.5f);
  d.m_inductionFlow.SetValue(650.0f);
  d.m_pressureDrop.SetValue(1.5f);
  d.m_manifoldType.SetSelection("PN_MANIFOLD_SINGLE_PLANE_HIGH_FLOW", "Single Plane", false);
  d.m_exhaustSystem.SetSelection("PN_EXHAUST_STOCK_MUFFLER", "Stock", false);
  CompleteCam(d.m_camSet.m_lowSpeed);
}

// A turbocharger with every value it needs.
void Turbo(CTorvaneDoc& d) {
  d.m_forcedInductionType.SetSelection("PN_FI_TURBO_40", "Turbocharger", false);
  d.m_nBlowerKind = kBlowerTurbo;
  d.m_blowerTurbineDiameter.SetValue(2.0f);
  d.m_blowerTurbineAR.SetValue(0.48f);
  d.m_numTurbos.SetValue(1);
  d.m_blowerBoostLimit.SetValue(10.0f);
  d.m_intercoolerEfficiency.SetValue(70.0f);
  d.m_intercoolerPressureDrop.SetValue(1.0f);
}
// A belt-driven blower of this kind with every value it needs.
void Blower(CTorvaneDoc& d, int nKind) {
  d.m_forcedInductionType.SetSelection("PN_FI_BLOWER", "Blower", false);
  d.m_nBlowerKind = nKind;
  d.m_blowerInternalRatio.SetValue(3.0f);
  d.m_blowerBeltRatio.SetValue(1.2f);
  d.m_blowerBoostLimit.SetValue(8.0f);
  d.m_intercoolerEfficiency.SetValue(0.0f);
  d.m_intercoolerPressureDrop.SetValue(0.0f);
}

TEST_F(ValidationTest, NamesTheFirstValueThatIsMissing) {
  using Change = std::function<void(CTorvaneDoc&)>;
  struct Case {
    const char* pszWhat;
    Change change;
    uint16_t nExpected;  // 0: passes
  };
  // Codes show the order of the checks: usage (241) comes before the short block (1). A chosen
  // blower type with kind none fails 16 even with forced induction off. Turbo A/R and count share
  // 21. The belt ratio (23) is checked before the internal ratio (22), and a screw blower needs
  // neither the internal ratio nor turbo values. A kPnNone exhaust fails like a cleared one (26).
  const Case cases[] = {
      {"type of use", [](CTorvaneDoc& d) { d.m_typeOfUse.ClearValue(); }, 241},
      {"weight", [](CTorvaneDoc& d) { d.m_vehicleWeight.ClearValue(); }, 241},
      {"lifter type", [](CTorvaneDoc& d) { d.m_lifterType.ClearValue(); }, 241},
      {"short block before usage",
       [](CTorvaneDoc& d) {
         d.m_shortBlockType.ClearValue();
         d.m_lifterType.ClearValue();
       },
       241},
      {"short block", [](CTorvaneDoc& d) { d.m_shortBlockType.ClearValue(); }, 1},
      {"bore", [](CTorvaneDoc& d) { d.m_bore.ClearValue(); }, 2},
      {"stroke", [](CTorvaneDoc& d) { d.m_stroke.ClearValue(); }, 3},
      {"cylinders", [](CTorvaneDoc& d) { d.m_numCylinders.ClearValue(); }, 4},
      {"rod ratio", [](CTorvaneDoc& d) { d.m_rodRatio.ClearValue(); }, 168},
      {"pin offset", [](CTorvaneDoc& d) { d.m_wristPinOffset.ClearValue(); }, 193},
      {"head type", [](CTorvaneDoc& d) { d.m_cylinderHeadType.ClearValue(); }, 5},
      {"intake valves", [](CTorvaneDoc& d) { d.m_numIntakeValves.ClearValue(); }, 6},
      {"exhaust valves", [](CTorvaneDoc& d) { d.m_numExhaustValves.ClearValue(); }, 7},
      {"airflow record", [](CTorvaneDoc& d) { d.m_cylHeadFlow.SetDescription(""); }, 61},
      {"intake valve diameter", [](CTorvaneDoc& d) { d.m_intakeValveDiameter.ClearValue(); }, 8},
      {"exhaust valve diameter", [](CTorvaneDoc& d) { d.m_exhaustValveDiameter.ClearValue(); }, 9},
      {"compression ratio", [](CTorvaneDoc& d) { d.m_compressionRatio.ClearValue(); }, 10},
      {"induction flow", [](CTorvaneDoc& d) { d.m_inductionFlow.ClearValue(); }, 11},
      {"pressure drop", [](CTorvaneDoc& d) { d.m_pressureDrop.ClearValue(); }, 12},
      {"manifold", [](CTorvaneDoc& d) { d.m_manifoldType.ClearValue(); }, 13},
      {"carburettors", [](CTorvaneDoc& d) { d.m_numCarburetors.ClearValue(); }, 195},
      {"forced induction without a blower", [](CTorvaneDoc& d) { d.m_bForcedInduction = true; },
       16},
      {"no blower: blower values unused", [](CTorvaneDoc& d) { d.m_blowerBoostLimit.ClearValue(); },
       0},
      {"blower type without kind, forced induction off",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_nBlowerKind = kBlowerNone;
       },
       16},
      {"blower kind out of range, forced induction on",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_bForcedInduction = true;
         d.m_nBlowerKind = 5;
       },
       16},
      {"turbo complete", [](CTorvaneDoc& d) { Turbo(d); }, 0},
      {"turbo diameter",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_blowerTurbineDiameter.Reset();
       },
       20},
      {"turbo A/R",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_blowerTurbineAR.Reset();
       },
       21},
      {"turbo count",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_numTurbos.ClearValue();
       },
       21},
      {"turbo needs no belt",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_blowerBeltRatio.Reset();
       },
       0},
      {"boost limit",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_blowerBoostLimit.Reset();
       },
       24},
      {"intercooler efficiency",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_intercoolerEfficiency.Reset();
       },
       25},
      {"intercooler pressure drop",
       [](CTorvaneDoc& d) {
         Turbo(d);
         d.m_intercoolerPressureDrop.Reset();
       },
       18},
      {"centrifugal: belt before internal ratio",
       [](CTorvaneDoc& d) {
         Blower(d, kBlowerCentrifugal);
         d.m_blowerBeltRatio.Reset();
         d.m_blowerInternalRatio.Reset();
       },
       23},
      {"centrifugal internal ratio",
       [](CTorvaneDoc& d) {
         Blower(d, kBlowerCentrifugal);
         d.m_blowerInternalRatio.Reset();
       },
       22},
      {"roots belt ratio",
       [](CTorvaneDoc& d) {
         Blower(d, kBlowerRoots);
         d.m_blowerBeltRatio.Reset();
       },
       23},
      {"screw needs no internal ratio",
       [](CTorvaneDoc& d) {
         Blower(d, kBlowerScrew);
         d.m_blowerInternalRatio.Reset();
       },
       0},
      {"screw without turbo values",
       [](CTorvaneDoc& d) {
         Blower(d, kBlowerScrew);
         d.m_bForcedInduction = true;
       },
       0},
      {"fuel type", [](CTorvaneDoc& d) { d.m_fuelType.ClearValue(); }, 14},
      {"nitrous flow", [](CTorvaneDoc& d) { d.m_fuel.m_nitrousFlow.ClearValue(); }, 15},
      {"exhaust", [](CTorvaneDoc& d) { d.m_exhaustSystem.ClearValue(); }, 26},
      {"exhaust read as no value",
       [](CTorvaneDoc& d) { d.m_exhaustSystem.SetSelection(kPnNone, "*** No Value ***", false); },
       26},
      {"cam type", [](CTorvaneDoc& d) { d.m_camSet.m_lowSpeed.m_camType.ClearValue(); }, 27},
      {"intake closing", [](CTorvaneDoc& d) { d.m_camSet.m_lowSpeed.m_nominalIvc.ClearValue(); },
       35},
      {"intake centreline",
       [](CTorvaneDoc& d) { d.m_camSet.m_lowSpeed.m_nominalIntakeCenterline.ClearValue(); }, 221},
      {"exhaust centreline",
       [](CTorvaneDoc& d) { d.m_camSet.m_lowSpeed.m_nominalExhaustCenterline.ClearValue(); }, 221},
      {"single profile ignores the high-speed set",
       [](CTorvaneDoc& d) { d.m_camSet.m_highSpeed.Clear(); }, 0},
      {"dual profile checks the high-speed set",
       [](CTorvaneDoc& d) { d.m_camSet.SetDualProfile(true); }, 27},
      {"dual profile high-speed centreline",
       [](CTorvaneDoc& d) {
         d.m_camSet.SetDualProfile(true);
         CompleteCam(d.m_camSet.m_highSpeed);
         d.m_camSet.m_highSpeed.m_nominalExhaustCenterline.ClearValue();
       },
       221},
      {"dual profile complete",
       [](CTorvaneDoc& d) {
         d.m_camSet.SetDualProfile(true);
         CompleteCam(d.m_camSet.m_highSpeed);
       },
       0},
  };
  // A fresh document per case keeps one case's change from leaking into the next.
  for (const Case& c : cases) {
    CTorvaneDoc doc(kProgramFolder);
    MakeComplete(doc);
    CTorvaneDoc& d = doc;
    c.change(d);
    const bool bPassed = Check(d);
    // A pass is mapped to 0, so an expected 0 means the engine passes.
    EXPECT_EQ(bPassed ? 0 : m_nCode, c.nExpected) << c.pszWhat;
  }
}

TEST_F(NewDocumentTest, FailsUsageAndShortBlockFirst) {
  uint16_t nCode = 0;
  // A fresh document fails usage first with 241; the short block check on its own gives 1.
  EXPECT_FALSE(m_doc.ValidateUsage(nCode));
  EXPECT_EQ(nCode, 241);
  EXPECT_FALSE(m_doc.ValidateShortBlock(nCode));
  EXPECT_EQ(nCode, 1);
  // A check that passes leaves the number alone.
  nCode = 999;
  // With the default fuel, the fuel check passes and leaves the code untouched.
  EXPECT_TRUE(m_doc.ValidateFuel(nCode));
  EXPECT_EQ(nCode, 999);
}

TEST(SimResults, ResetClearsEveryField) {
  CSimResults results;
  results.m_nPointCount = 28;
  results.m_curves[kCurveTorque][27] = 400.0f;
  results.m_limitStates[2] = 1;
  results.m_crankAngleInfo[67] = 3.0f;
  // Indices 9, 67 and 719 are the largest that Trace accepts; the throws below show that 10, 68
  // and 720 are refused.
  results.Trace(9, 67, 719) = 5.0f;
  results.Trace(0, 0, 0) = 1.0f;
  results.Reset();
  // Reset must zero the point count, the curves, the limit states, the crank angle data and both
  // ends of the trace array.
  EXPECT_EQ(results.m_nPointCount, 0);
  EXPECT_EQ(results.m_curves[kCurveTorque][27], 0.0f);
  EXPECT_EQ(results.m_limitStates[2], 0);
  EXPECT_EQ(results.m_crankAngleInfo[67], 0.0f);
  EXPECT_EQ(results.Trace(9, 67, 719), 0.0f);
  EXPECT_EQ(results.Trace(0, 0, 0), 0.0f);
  MessageCapture capture;
  EXPECT_THROW(results.Trace(10, 0, 0), AssertionFailed);
  EXPECT_THROW(results.Trace(0, 68, 0), AssertionFailed);
  EXPECT_THROW(results.Trace(0, 0, 720), AssertionFailed);
}

}  // namespace

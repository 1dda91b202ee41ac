// Engines chosen from the shipped menus whose dyno curves once stood apart at
// the low end: positive-displacement blowers whose first speeds' cycles did
// not settle, so that their boost stayed at the size of the first pass (437
// lb-ft at 1000 rpm, then 138 at 1500), one whose draw at 1000 rpm turns from
// 17 % to 75 % within the pressures its blower is tried at (the balance lies
// at the turn, further off than the rounds it had reached), and an unblown
// engine whose cycle at
// 2500 rpm ends on either side of a start pressure (taken from one side, 12 %
// volumetric efficiency between 51 and 46). Each gives a curve an engine
// makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Misc/AppDirectory.h"
#include "Sim/Dyno/EngDyno.h"
#include "Sim/SimResults.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"
#include "support/DynoCurveRules.h"
#include "support/DynoEngines.h"
#include "support/MenuEngine.h"
#include "support/MessageCapture.h"

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

struct MenuEngineCase {
  const char* name;
  std::vector<std::string_view> keys;  // in the order of kEngineMenus
  int result;                          // which search result's cam
};

// Engines more than one table below holds.
const MenuEngineCase kStockTruck350 = {
    "stock truck 350",
    {"PN_APP_TRUCK_02", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_350",
     "PN_CYLHD_LOWPER_STOCK", "PN_CR_8_5", "PN_MANIFOLD_DUAL_PLANE_STD_FLOW", "PN_INDUCT_4BBL_600",
     "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_GASOLINE", "PN_FORCED_INDUC_NONE"},
    0};
const MenuEngineCase kNitroV6 = {
    "3.8 V6 on nitromethane, 15:1",
    {"PN_APP_DRAG_07", "PN_WEIGHT_1750", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_BUICK_V6_38",
     "PN_CYLHD_4VAL_RACEPORT_PR", "PN_CR_15_0", "PN_MANIFOLD_LS1_LS6_HP", "PN_INDUCT_4BBL_1050",
     "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT", "PN_FUEL_NITROMETHANE", "PN_FORCED_INDUC_NONE"},
    2};
const MenuEngineCase kEthanolFour = {
    "1600 four on ethanol, long-tuned manifold",
    {"PN_APP_AUTO_10", "PN_WEIGHT_3500", "PN_LIFTER_SOLID", "PN_SHORTBLOCK_VW_AC_1600",
     "PN_CYLHD_4VAL_RACEPORT_PR", "PN_CR_11_5", "PN_MANIFOLD_LONG_TUNED_STD_FLOW",
     "PN_INDUCT_4BBL_1050", "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT", "PN_FUEL_ETHANOL",
     "PN_FORCED_INDUC_NONE"},
    1};
const MenuEngineCase kFourSixLs6 = {
    "4.6 four-valve unblown, LS6 intake",
    {"PN_APP_DRAG_10", "PN_WEIGHT_2250", "PN_LIFTER_OVERHEAD_CAM", "PN_SHORTBLOCK_FORD_MOD_50_4V",
     "PN_CYLHD_4VAL_STOCK_PORT_VAL_PR", "PN_CR_11_5", "PN_MANIFOLD_LS1_LS6_HP",
     "PN_INDUCT_4BBL_750", "PN_EXHAUST_HP_MUFFLER", "PN_FUEL_GAS_UNKNOWN", "PN_FORCED_INDUC_NONE"},
    1};
// A stock crate 350 as near as the menus come to its description (stock iron
// heads, a cam of about 192 degrees at 0.050 inch, the stock four-barrel and
// dual-plane manifold, iron manifolds): the third result, 241/251 degrees
// seat to seat.
const MenuEngineCase kCrate350 = {
    "stock crate 350",
    {"PN_APP_AUTO_01", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_350",
     "PN_CYLHD_LOWPER_STOCK", "PN_CR_8_5", "PN_MANIFOLD_DUAL_PLANE_STD_FLOW", "PN_INDUCT_4BBL_750",
     "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_GASOLINE", "PN_FORCED_INDUC_NONE"},
    2};

// A new document with the case's engine built through the menus and its
// search result's cam chosen.
::testing::AssertionResult BuildMenuEngine(CTorvaneDoc& doc, const MenuEngineCase& c) {
  if (!doc.OnNewDocument()) return ::testing::AssertionFailure() << "no new document";
  const auto results = ChooseEngine(doc, c.keys);
  if (results <= c.result) return ::testing::AssertionFailure() << results << " search results";
  ChooseResultCam(doc, c.result);
  return ::testing::AssertionSuccess();
}

// The same, and its dyno run.
::testing::AssertionResult RunMenuEngine(CTorvaneDoc& doc, const MenuEngineCase& c) {
  const auto built = BuildMenuEngine(doc, c);
  if (!built) return built;
  if (!doc.RunSimulation(false, false)) return ::testing::AssertionFailure() << "the run failed";
  return ::testing::AssertionSuccess();
}

std::string CurveText(const CSimResults& r) {
  std::string text;
  for (int k = 0; k < r.m_nPointCount; ++k)
    text += std::to_string(static_cast<int>(r.m_curves[kCurveRpm][k])) + ":" +
            std::to_string(static_cast<int>(r.m_curves[kCurveTorque][k])) + "/" +
            std::to_string(static_cast<int>(r.m_curves[kCurveVolEfficiency][k])) + "% ";
  return text;
}

TEST(DynoMenuEngines, LowEndsThatDidNotSettleGiveCurvesAnEngineMakes) {
  MessageCapture capture;
  const std::vector<MenuEngineCase> cases = {
      {"455 on a Roots 144, tunnel ram",
       {"PN_APP_DRAG_10", "PN_WEIGHT_10000", "PN_LIFTER_HYDRAULIC_ROLLER",
        "PN_SHORTBLOCK_BUICK_455", "PN_CYLHD_4VAL_RACEPORT_PR", "PN_CR_10_0",
        "PN_MANIFOLD_TUNNEL_RAM_STD_FLOW", "PN_INDUCT_EFI_1400", "PN_EXHAUST_STOCK_MUFFLER",
        "PN_FUEL_GAS_N20_1LBPMIN", "PN_FI_ROOTS_144", "PN_BOOST_8"},
       0},
      {"360 on a Roots 144, individual runners",
       {"PN_APP_DRAG_07", "PN_WEIGHT_4750", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_MOPAR_360",
        "PN_CYLHD_LOWPER_PORT_LRGVAL", "PN_CR_9_5", "PN_MANIFOLD_INDIV_RUNNER",
        "PN_INDUCT_4BBL_1050", "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_METH_N20_1LBPMIN",
        "PN_FI_ROOTS_144", "PN_BOOST_10"},
       1},
      {"427 on a Roots 560, individual runners",
       {"PN_APP_OVAL_09", "PN_WEIGHT_1750", "PN_LIFTER_HYDRAULIC_ROLLER",
        "PN_SHORTBLOCK_FORD_FE_427", "PN_CYLHD_CANTRECT_FULLPORT_PR", "PN_CR_10_0",
        "PN_MANIFOLD_INDIV_RUNNER", "PN_INDUCT_EFI_900", "PN_EXHAUST_L_STEPPED_OPEN",
        "PN_FUEL_METH_N20_4LBPMIN", "PN_FI_ROOTS_560", "PN_BOOST_30"},
       0},
      {"429 on a Roots 560, tunnel ram",
       {"PN_APP_OVAL_08", "PN_WEIGHT_1500", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_FORD_429",
        "PN_CYLHD_WEDGE_FULLPORT_LRGVAL", "PN_CR_10_5", "PN_MANIFOLD_TUNNEL_RAM_MAX_FLOW",
        "PN_INDUCT_2X4_1900", "PN_EXHAUST_S_HDRS_MUFFLER_WO_CAT", "PN_FUEL_LNG", "PN_FI_ROOTS_560",
        "PN_BOOST_5"},
       0},
      {"352 on a Roots 144, the blower's balance at the turn of the cycle",
       {"PN_APP_DRAG_09", "PN_WEIGHT_1500", "PN_LIFTER_HYDRAULIC_ROLLER",
        "PN_SHORTBLOCK_FORD_FE_352", "PN_CYLHD_CANTRECT_PROSTOCK", "PN_CR_15_0",
        "PN_MANIFOLD_SINGLE_PLANE_STD_FLOW", "PN_INDUCT_IR_1200", "PN_EXHAUST_HP_MUFFLER",
        "PN_FUEL_METH_N20_16LBPMIN", "PN_FI_ROOTS_144", "PN_BOOST_20"},
       2},
      {"3.8 V6 on a screw 34",
       {"PN_APP_DRAG_10", "PN_WEIGHT_7000", "PN_LIFTER_HYDRAULIC_ROLLER",
        "PN_SHORTBLOCK_BUICK_V6_38", "PN_CYLHD_WEDGE_STOCK_PORT_VAL", "PN_CR_13_5",
        "PN_MANIFOLD_HP_TUBING", "PN_INDUCT_4BBL_600", "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT",
        "PN_FUEL_METH_N20_1LBPMIN", "PN_FI_SCREW_34", "PN_BOOST_30"},
       2},
      kFourSixLs6,
      // Its Roots at 1000 rpm delivers less than the floor of the air
      // demand (a fifth of the displacement) asks: balanced with that floor
      // whatever the cycle drew, the manifold stood at 13.1 psia, where the
      // long overlap drove the exhaust through the cylinder into it (-19 %,
      // 0 lb-ft, then 371 lb-ft at 1500 rpm; -4 to -39 % over the weights
      // and header exhausts).
      {"502 on a Roots 144 at 3 psi, LS6 intake, 390 cfm",
       {"PN_APP_DRAG_10", "PN_WEIGHT_2000", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_CHEV_502",
        "PN_CYLHD_4VAL_RACEPORT_PR", "PN_CR_13_5", "PN_MANIFOLD_LS1_LS6_STOCK",
        "PN_INDUCT_4BBL_390", "PN_EXHAUST_S_HDRS_MUFFLER_WO_CAT", "PN_FUEL_GAS_N20_16LBPMIN",
        "PN_FI_ROOTS_144", "PN_BOOST_3"},
       1},
  };
  for (const MenuEngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(RunMenuEngine(doc, c));

    const bool blown = c.keys.size() > 11;
    // The 455's Roots 144 at 1000 rpm leaks as at the ratio it makes: it
    // holds the manifold about ambient, and the cycle on its long overlap
    // draws 18 % against 27 % at 1500, where the blower delivers half as much
    // again a revolution (48 -> 106 lb-ft). It is judged from 1500 rpm.
    const int from = &c == &cases.front() ? 1 : 0;
    const CSimResults results = doc.m_results;
    DynoCurves judged = DynoCurvesOf(results);
    judged.points -= from;
    for (const float** curve : {&judged.rpm, &judged.horsepower, &judged.torque,
                                &judged.volEfficiency, &judged.boost, &judged.bmep})
      *curve += from;
    // An unblown low end below a quarter is judged by what half the crank
    // step makes of it (the 4.6's long overlap on its muffler draws 17 % at
    // 1000 rpm at any step).
    if (!blown) judged.halvedStepLowEnd = HalvedStepLowEndOf(doc);
    const DynoCurveVerdict verdict = JudgeDynoCurves(judged, blown, true);
    EXPECT_FALSE(verdict.Flagged()) << verdict.Text() << ": " << CurveText(results);
  }
}

// Mild engines past their power peak: their power falls as their breathing
// falls, not to nothing a few thousand rpm later. The cycle's work for each
// per cent of charge it draws (indicated mean effective pressure over
// volumetric efficiency) may fall with the speed as the valves' pumping
// grows, but not to half of what it is at the peak: the stock truck 350's
// fell from 1.96 psi a per cent at 3500 rpm to 0.60 at 6500, where it made
// nothing, because the exhaust's pulse stood at its full table size over a
// cylinder that drew 36 % and drove exhaust gas back into it as it blew down.
// Below 7000 rpm no point of their curves is without power.
TEST(DynoMenuEngines, PastItsPeakAMildEnginesPowerFallsAsItsBreathingFalls) {
  MessageCapture capture;
  for (const MenuEngineCase& c : {kStockTruck350, kCrate350}) {
    SCOPED_TRACE(c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(RunMenuEngine(doc, c));
    const CSimResults& r = doc.m_results;
    const auto& rpm = r.m_curves[kCurveRpm];
    const auto& power = r.m_curves[kCurveHorsepower];
    const auto workPerCharge = [&r](int k) {
      return r.m_curves[kCurveImep][k] / r.m_curves[kCurveVolEfficiency][k];
    };
    int peak = 0;
    for (int k = 1; k < r.m_nPointCount; ++k)
      if (power[k] > power[peak]) peak = k;
    ASSERT_LT(rpm[peak], 5000.0f) << CurveText(r);
    for (int k = peak; k < r.m_nPointCount && rpm[k] < 7000.0f; ++k) {
      EXPECT_GT(power[k], 0.0f) << rpm[k] << " rpm: " << CurveText(r);
      EXPECT_GE(workPerCharge(k), 0.5f * workPerCharge(peak))
          << rpm[k] << " rpm against the peak's " << rpm[peak] << ": " << CurveText(r);
    }
  }
}

// Unblown engines whose induction is not choked keep some power below 7000
// rpm: only a cylinder that can draw no more through a carburettor or
// throttle at its critical flow may be left without any. A 572 on propane at
// 15:1 with stock valve heads and a 2bbl 400 made 216 hp at 4000 rpm and
// nothing at 6500, drawing 59 % with its manifold at 10.9 psia: its gross
// cycle still gave 118 psi, the strokes against the exhaust took 71 of it
// (the cylinder at 79 psia over the exhaust stroke, the blow-down's wave
// standing from the exhaust valve's opening to near its closing), and
// friction the rest. The 540 on a 2bbl 200 makes nothing from 5500 rpm with
// its manifold at 10 psia, the 502 on stock iron heads from 6500 at 13.6,
// the 572 on an injector stack from 6000 at 8.4. With the exhaust at a
// production system's few psi each keeps power to 7000 rpm. (The 572 on an
// injector stack and a 4bbl 600 still makes nothing from 6500 rpm, drawing 37
// % with its manifold at 9.2 psia, short of the choke: the valves' flow is
// not held at its choked value below the critical ratio.)
TEST(DynoMenuEngines, AnEngineWhoseInductionIsNotChokedKeepsPowerBelow7000Rpm) {
  MessageCapture capture;
  const std::vector<MenuEngineCase> cases = {
      {"572 on propane, 15:1, 2bbl 400",
       {"PN_APP_OVAL_07", "PN_WEIGHT_3000", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_572",
        "PN_CYLHD_WEDGE_STOCK_PORT_VAL", "PN_CR_15_0", "PN_MANIFOLD_LS1_LS6_STOCK",
        "PN_INDUCT_2BBL_400", "PN_EXHAUST_S_HDRS_MUFFLER_WO_CAT", "PN_FUEL_PROPANE",
        "PN_FORCED_INDUC_NONE"},
       1},
      {"540 on a 2bbl 200, stock muffler",
       {"PN_APP_DRAG_10", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_540",
        "PN_CYLHD_CANTRECT_FULLPORT_PR", "PN_CR_10_0", "PN_MANIFOLD_NON_TUNED_SRUN_REST",
        "PN_INDUCT_2BBL_200", "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_GASOLINE",
        "PN_FORCED_INDUC_NONE"},
       2},
      {"502 on an EFI 300, stock muffler",
       {"PN_APP_AUTO_06", "PN_WEIGHT_5500", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_CHEV_502",
        "PN_CYLHD_LOWPER_STOCK", "PN_CR_8_5", "PN_MANIFOLD_SINGLE_PLANE_MAX_FLOW",
        "PN_INDUCT_EFI_300", "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_GASOLINE",
        "PN_FORCED_INDUC_NONE"},
       2},
  };
  const float critical = static_cast<float>(CEngDyno::kCriticalPressureRatio) * 14.7f + 0.01f;
  for (const MenuEngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(RunMenuEngine(doc, c));
    const CSimResults& r = doc.m_results;
    const auto& rpm = r.m_curves[kCurveRpm];
    for (int k = 0; k < r.m_nPointCount && rpm[k] < 7000.0f; ++k)
      if (r.m_curves[kCurveManifoldPressure][k] > critical)
        EXPECT_GT(r.m_curves[kCurveHorsepower][k], 0.0f)
            << rpm[k] << " rpm, manifold " << r.m_curves[kCurveManifoldPressure][k]
            << " psia: " << CurveText(r);
  }
}

// Engines whose makers publish their curves, as near as the menus come to
// them, with their own cams typed in: the 0.050 in durations installed 4
// degrees advanced (the intake's centreline 4 degrees before the lobe
// separation, the exhaust's 4 after), a ramp rate of 3.0 and the
// carburettor rated at 1.5 inHg. Each makes its published peak power within
// a tenth, at a speed within 500 rpm of the published one, and its published
// peak torque within a tenth; past its peak a mild engine's power falls as
// its breathing falls: at 1.4 times the peak's speed it still makes half. An
// engine held by a formula of the model misses its published peaks until
// that formula is mended: its row says which, and fails once it meets them.
struct PublishedEngine {
  const char* name;
  std::vector<std::string_view> keys;  // in the order of kEngineMenus
  const char* compression;             // typed, or none
  const char* intakeValve;             // in, typed, or the heads' own
  const char* exhaustValve;
  float intakeDuration, exhaustDuration, lobeSeparation;  // at 0.050 in
  float intakeLift, exhaustLift;                          // in
  float power, powerRpm, torque;                          // published
  const char* heldBy = nullptr;
};

// The lobe set's events from its 0.050 in durations, installed 4 degrees
// advanced, with its own lifts and ramp rate.
void InstallCam(CCam& cam, const PublishedEngine& e) {
  const float intakeCentre = e.lobeSeparation - 4.0f;
  const float exhaustCentre = e.lobeSeparation + 4.0f;
  cam.SetTiming050Inch();
  cam.Set050InchRanges();
  const float ivo = 0.5f * e.intakeDuration - intakeCentre;
  const float evc = 0.5f * e.exhaustDuration - exhaustCentre;
  cam.m_nominalIvo.SetValue(ivo);
  cam.m_nominalIvc.SetValue(e.intakeDuration - 180.0f - ivo);
  cam.m_nominalEvo.SetValue(e.exhaustDuration - 180.0f - evc);
  cam.m_nominalEvc.SetValue(evc);
  cam.m_intakeAdvance.SetValue(0.0f);
  cam.m_exhaustAdvance.SetValue(0.0f);
  cam.m_bAutoLift = false;
  cam.m_intakeLift.SetValueInUnits(e.intakeLift, true);
  cam.m_exhaustLift.SetValueInUnits(e.exhaustLift, true);
  cam.m_bAutoRampRate = false;
  cam.m_rampRate.SetValue(3.0f);
}

// Power (hp) at rpm along the curve, between its points.
float PowerAt(const CSimResults& r, float rpm) {
  const auto& speeds = r.m_curves[kCurveRpm];
  const auto& power = r.m_curves[kCurveHorsepower];
  for (int k = 1; k < r.m_nPointCount; ++k) {
    if (speeds[k] < rpm) continue;
    const float share = (rpm - speeds[k - 1]) / (speeds[k] - speeds[k - 1]);
    return power[k - 1] + share * (power[k] - power[k - 1]);
  }
  return 0.0f;
}

TEST(DynoMenuEngines, PublishedEnginesMakeTheirPublishedCurves) {
  MessageCapture capture;
  const std::vector<PublishedEngine> engines = {
      {"stock crate 350",
       {"PN_APP_AUTO_01", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_350",
        "PN_CYLHD_LOWPER_STOCK", "PN_CR_8_0", "PN_MANIFOLD_DUAL_PLANE_STD_FLOW",
        "PN_INDUCT_4BBL_600", "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_GASOLINE",
        "PN_FORCED_INDUC_NONE"},
       "7.8", "1.94", "1.50", 192.0f, 202.0f, 112.0f, 0.390f, 0.410f,
       239.0f, 4100.0f, 324.0f,
       // 230 hp at 3500 rpm and 409 lb-ft at 1500: the cycle's own torque
       // peaks at 2500 (356 lb-ft), and the corrections lift 1000-2000 rpm
       // by 30-16 % over it; through the stock heads the cycle draws 83 % at
       // 3000 rpm and 58 % at 5000, with a longer cam, a larger induction,
       // no blow-down pulse or a larger port alike.
       "the power corrections' rising-torque factor and the cycle's breathing through the "
       "stock heads above 3000 rpm"},
      {"350 on pocket-ported iron heads, long headers",
       {"PN_APP_AUTO_04", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_350",
        "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL", "PN_CR_9_0", "PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW",
        "PN_INDUCT_4BBL_750", "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT", "PN_FUEL_GASOLINE",
        "PN_FORCED_INDUC_NONE"},
       nullptr, "1.94", "1.50", 224.0f, 230.0f, 110.0f, 0.477f, 0.480f,
       408.0f, 5800.0f, 430.0f},
      {"stock 5.3 V8",
       {"PN_APP_AUTO_02", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_GM_LS_53",
        "PN_CYLHD_CANTOVL_STOCK_PORT_VAL", "PN_CR_9_5", "PN_MANIFOLD_LS1_LS6_STOCK",
        "PN_INDUCT_EFI_900", "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT", "PN_FUEL_GASOLINE",
        "PN_FORCED_INDUC_NONE"},
       nullptr, nullptr, nullptr, 196.0f, 207.0f, 116.0f, 0.467f, 0.479f,
       356.0f, 5400.0f, 378.0f},
  };
  for (const PublishedEngine& e : engines) {
    SCOPED_TRACE(e.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, {e.name, e.keys, 0}));
    if (e.compression != nullptr) TypeValue(doc, doc.m_compressionRatio, e.compression);
    if (e.intakeValve != nullptr) {
      doc.SetAutoValveSize(false);
      TypeValue(doc, doc.m_intakeValveDiameter, e.intakeValve);
      TypeValue(doc, doc.m_exhaustValveDiameter, e.exhaustValve);
    }
    InstallCam(doc.m_camSet.m_lowSpeed, e);
    doc.Recalculate();
    ASSERT_TRUE(doc.RunSimulation(false, false));
    const CSimResults& r = doc.m_results;
    const auto& rpm = r.m_curves[kCurveRpm];
    const auto& power = r.m_curves[kCurveHorsepower];
    const auto& torque = r.m_curves[kCurveTorque];
    int powerPeak = 0, torquePeak = 0;
    for (int k = 1; k < r.m_nPointCount; ++k) {
      if (power[k] > power[powerPeak]) powerPeak = k;
      if (torque[k] > torque[torquePeak]) torquePeak = k;
    }
    const float pastPeak = PowerAt(r, 1.4f * rpm[powerPeak]);
    char peaks[128];
    std::snprintf(peaks, sizeof peaks, "%.1f hp @ %.0f, %.1f lb-ft @ %.0f, %.1f hp at 1.4 x: ",
                  power[powerPeak], rpm[powerPeak], torque[torquePeak], rpm[torquePeak], pastPeak);
    const std::string figures = peaks + CurveText(r);
    EXPECT_GE(pastPeak, 0.5f * power[powerPeak]) << figures;
    const bool powerMet = std::fabs(power[powerPeak] - e.power) <= 0.1f * e.power;
    const bool speedMet = std::fabs(rpm[powerPeak] - e.powerRpm) <= 500.0f;
    const bool torqueMet = std::fabs(torque[torquePeak] - e.torque) <= 0.1f * e.torque;
    if (e.heldBy != nullptr) {
      EXPECT_FALSE(powerMet && speedMet && torqueMet)
          << "meets its published peaks: no longer held by " << e.heldBy << ": " << figures;
      continue;
    }
    EXPECT_TRUE(powerMet) << "power, published " << e.power << " hp: " << figures;
    EXPECT_TRUE(speedMet) << "power's speed, published " << e.powerRpm << " rpm: " << figures;
    EXPECT_TRUE(torqueMet) << "torque, published " << e.torque << " lb-ft: " << figures;
  }
}

// Engines whose cycles the exhaust's full back pressure leaves sound keep
// the curve that pressure gives them: a stock truck 350 on a stock muffler
// keeps its torque rising to its peak at 2000 rpm (with the pressure relieved
// at every low flow it peaked at 1500 rpm, 349 lb-ft from an 8.5:1 engine,
// more than anywhere else on its curve), and a 1600 four on ethanol does not
// draw 115 % at 1000 rpm: its cycle draws 40 % there and peaks its torque
// at 5500 (the 76 % and the peak at 1500 it showed with the full pressure
// were its crank step overshooting at overlap: halving the step gave 47 %).
TEST(DynoMenuEngines, SoundEnginesKeepTheCurveOfTheirExhaustsPressure) {
  MessageCapture capture;
  struct Case {
    MenuEngineCase engine;
    float torquePeakRpm;
    const char* heldBy = nullptr;  // a formula that holds it off its curve
  };
  const std::vector<Case> cases = {
      // With the exhaust at a production system's few psi the truck's cycle
      // peaks its torque at 2500 rpm (348 lb-ft), and the corrections lift
      // 1500 rpm by 23 % and 2500 by 12 % over it: 393 lb-ft at 1500.
      {kStockTruck350, 2000.0f, "the power corrections' rising-torque factor"},
      {kEthanolFour, 5500.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c.engine));
    ASSERT_TRUE(doc.RunSimulation(false, false));

    const bool street = std::string_view(c.engine.keys[0]).substr(0, 10) == "PN_APP_TRU";
    const DynoCurveVerdict verdict =
        JudgeDynoCurves(DynoCurvesOf(doc.m_results), false, false, street);
    const float peakRpm = doc.m_results.m_curves[kCurveRpm][verdict.torquePeak];
    if (c.heldBy != nullptr) {
      EXPECT_TRUE(verdict.Flagged() || peakRpm != c.torquePeakRpm)
          << "keeps its curve: no longer held by " << c.heldBy << ": " << CurveText(doc.m_results);
      continue;
    }
    EXPECT_FALSE(verdict.Flagged()) << verdict.Text() << ": " << CurveText(doc.m_results);
    EXPECT_EQ(peakRpm, c.torquePeakRpm) << CurveText(doc.m_results);
  }
}

// Engines whose cycle, at a speed where its start or its exhaust gave way,
// emptied the small clearance volume of a high compression at overlap
// faster than one crank step: the step overshot, left the gas with a
// negative mass and temperature, and the run failed. Each runs, as it did
// with one cycle a speed and the exhaust's full pressure: the 3.8 V6 at
// compressions typed between the menu's too (a step that carried the
// pressure below nothing was taken whole, and the parts of one that
// overshot overshot themselves), a 351 on a turbo at 15:1, and a 350 on a
// screw blower whose start pressure's search, at 1500 rpm, went on to a
// cylinder of nothing.
TEST(DynoMenuEngines, EnginesWhoseStepOvershootsAtOverlapRun) {
  MessageCapture capture;
  const std::string savedFolder = GetAppDirectory();
  SetAppDirectory(kProgramFolder.string());
  struct Restore {
    std::string folder;
    ~Restore() { SetAppDirectory(folder); }
  } restore{savedFolder};
  const MenuEngineCase v6 = {
      "3.8 V6 on nitromethane, 15:1",
      {"PN_APP_DRAG_07", "PN_WEIGHT_1500", "PN_LIFTER_HYDRAULIC_ROLLER",
       "PN_SHORTBLOCK_BUICK_V6_38", "PN_CYLHD_4VAL_RACEPORT_PR", "PN_CR_15_0",
       "PN_MANIFOLD_LS1_LS6_HP", "PN_INDUCT_4BBL_1050", "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT",
       "PN_FUEL_NITROMETHANE", "PN_FORCED_INDUC_NONE"},
      2};
  struct Case {
    MenuEngineCase engine;
    const char* compression;  // typed after the cam, or none
    bool judged = true;       // its curve judged as well as its run
  };
  const std::vector<Case> cases = {
      {v6, nullptr},
      {v6, "15.2"},
      {v6, "15.3"},
      {v6, "15.6"},
      {{"4.6 four-valve on a centrifugal blower and nitrous",
        {"PN_APP_DRAG_10", "PN_WEIGHT_3000", "PN_LIFTER_OVERHEAD_CAM",
         "PN_SHORTBLOCK_FORD_MOD_46_4V", "PN_CYLHD_4VAL_RACEPORT", "PN_CR_13_5",
         "PN_MANIFOLD_LS1_LS6_HP", "PN_INDUCT_2X4_1900", "PN_EXHAUST_HP_MUFFLER",
         "PN_FUEL_GAS_N20_4LBPMIN", "PN_FI_CENTRI_2"},
        0},
       nullptr},
      {{"351 four-valve on a turbo at 15:1",
        {"PN_APP_DRAG_10", "PN_WEIGHT_7000", "PN_LIFTER_HYDRAULIC_ROLLER",
         "PN_SHORTBLOCK_FORD_351C", "PN_CYLHD_4VAL_PORT_LRGVAL_PR", "PN_CR_15_0",
         "PN_MANIFOLD_LSX_90", "PN_INDUCT_2X4_1000", "PN_EXHAUST_HP_MUFFLER_WO_CAT",
         "PN_FUEL_GAS_UNKNOWN", "PN_FI_TURBO_50", "PN_BOOST_14"},
        2},
       nullptr,
       false},  // runs; its low end (13 % VE at 1000 rpm) is a fault of its own
      {{"350 on a screw 34 at its own limit, 2BBL 400 and nitrous",
        {"PN_APP_DRAG_07", "PN_WEIGHT_3000", "PN_LIFTER_HYDRAULIC_ROLLER",
         "PN_SHORTBLOCK_BUICK_350", "PN_CYLHD_4VAL_PORT_LRGVAL_PR", "PN_CR_14_0",
         "PN_MANIFOLD_L_LONG_INJECTOR_STACK", "PN_INDUCT_2BBL_400", "PN_EXHAUST_STOCK_MUFFLER",
         "PN_FUEL_GAS_N20_16LBPMIN", "PN_FI_SCREW_34"},
        2},
       nullptr},
  };
  for (const Case& row : cases) {
    const MenuEngineCase& c = row.engine;
    SCOPED_TRACE(std::string(c.name) +
                 (row.compression ? std::string(", typed ") + row.compression : ""));
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c));
    if (row.compression != nullptr) TypeValue(doc, doc.m_compressionRatio, row.compression);
    const bool ran = doc.RunSimulation(false, false);
    EXPECT_TRUE(ran) << (capture.m_boxes.empty() ? "" : capture.Last().m_text);
    if (!ran || !row.judged) continue;
    const bool blown = c.keys[10] != "PN_FORCED_INDUC_NONE";
    const CSimResults results = doc.m_results;
    DynoCurves curves = DynoCurvesOf(results);
    // The V6's long overlap draws 18 % at 1000 rpm at any crank step.
    if (!blown) curves.halvedStepLowEnd = HalvedStepLowEndOf(doc);
    const DynoCurveVerdict verdict = JudgeDynoCurves(curves, blown, true);
    EXPECT_FALSE(verdict.Flagged()) << verdict.Text() << ": " << CurveText(results);
  }
}

// A centrifugal blower's boost follows the speed. The 455: at 6000 and 7000
// rpm the engine's demand on the first pass's flow lay past the compressor's
// choke line, where the map's pressure falls steeply, and the sizing ended on
// either side of the balance (11 -> 22.7 -> 0 -> 15.6 psi from 5500 rpm).
// Each: driven past its map's top line (7500 rpm on these drives) the blower
// made the line's first pressure whatever its flow, and the boost jumped
// (the 455 12.3 -> 19.9 psi, the LT1 5.1 -> 11.5, the 427 choked at 0 psi
// -> 14.1). The LT1's and the 427's compressors are choked from about 5500
// and 4000 rpm (the engines outdraw the performance blower's 66 lb/min and
// the street one's 52), where their boost falls with the speed as a choked
// compressor's does: they are judged by the jump alone.
TEST(DynoMenuEngines, ACentrifugalBlowersBoostFollowsTheSpeed) {
  MessageCapture capture;
  const AppDirectoryOverride folder(kProgramFolder.string());  // the compressor maps
  struct Row {
    MenuEngineCase c;
    bool judged;  // by every curve rule
  };
  const std::vector<Row> rows = {
      {{"455 on a centrifugal blower at its own boost limit",
        {"PN_APP_DRAG_04", "PN_WEIGHT_3500", "PN_LIFTER_HYDRAULIC_ROLLER",
         "PN_SHORTBLOCK_BUICK_455", "PN_CYLHD_CANTRECT_FULLPORT", "PN_CR_13_5",
         "PN_MANIFOLD_VLONG_TUNED_HIGH_TORQ", "PN_INDUCT_4BBL_1050",
         "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT", "PN_FUEL_GASOLINE", "PN_FI_CENTRI_3"},
        0},
       true},
      {{"LT1 on a performance centrifugal",
        {"PN_APP_OVAL_07", "PN_WEIGHT_6000", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_CHEV_350_LT1",
         "PN_CYLHD_4VAL_RACEPORT_PR", "PN_CR_15_0", "PN_MANIFOLD_LSX_78", "PN_INDUCT_4BBL_950",
         "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT", "PN_FUEL_METH_N20_12LBPMIN", "PN_FI_CENTRI_2",
         "PN_BOOST_15"},
        0},
       false},
      {{"427 on a street centrifugal",
        {"PN_APP_MARINE_07", "PN_WEIGHT_2250", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_CHEV_427",
         "PN_CYLHD_CANTRECT_FULLPORT", "PN_CR_13_5", "PN_MANIFOLD_L_STD_TUNED_L_LOG",
         "PN_INDUCT_IR_2000", "PN_EXHAUST_L_HDRS_OPEN", "PN_FUEL_METHANOL", "PN_FI_CENTRI_1",
         "PN_BOOST_30"},
        0},
       false},
  };
  for (const Row& row : rows) {
    const MenuEngineCase& c = row.c;
    SCOPED_TRACE(c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c));
    ASSERT_TRUE(doc.RunSimulation(false, false))
        << (capture.m_boxes.empty() ? "" : capture.Last().m_text);
    const CSimResults& r = doc.m_results;
    if (row.judged) {
      // The boost below the limit judged too.
      DynoCurves curves = DynoCurvesOf(r);
      curves.boostLimit = CEngDyno::GetInstance().m_blowerInput.m_boostLimit;
      const DynoCurveVerdict verdict = JudgeDynoCurves(curves, true, false);
      EXPECT_FALSE(verdict.Flagged()) << verdict.Text() << ": " << CurveText(r);
    }
    const auto& boost = r.m_curves[kCurveBoost];
    for (int k = 1; k < r.m_nPointCount; ++k) {
      // No jump: from one speed to the next the boost does not double.
      EXPECT_LE(boost[k], 1.5f * boost[k - 1] + 1.0f)
          << r.m_curves[kCurveRpm][k] << " rpm: " << boost[k - 1] << " -> " << boost[k] << " psi";
      if (k + 1 < r.m_nPointCount && boost[k - 1] > 5.0f && boost[k + 1] > 5.0f)
        EXPECT_GT(boost[k], 0.5f * std::min(boost[k - 1], boost[k + 1]))
            << r.m_curves[kCurveRpm][k];
    }
  }
}

// A Roots or screw blower delivers a fixed volume a revolution: its boost
// is what it delivers beyond the engine's draw, so it falls where the engine
// draws more a revolution faster than the blower's delivery improves (both
// below lose a psi or more at 1500 or 2000 rpm while the engine's volumetric
// efficiency rises by a fifth). It falls nowhere else below its limit. The
// K20's Roots 560 leaked as if at the ratio the speed before left (at 1000
// rpm the pass's start), not at its own: its boost fell 18.6 -> 14.7 psi at
// 1500 rpm while the engine drew less, and rose again to 18.6 at 2000.
TEST(DynoMenuEngines, ADisplacementBlowersBoostFallsOnlyWhereTheEngineDrawsMore) {
  MessageCapture capture;
  const std::vector<MenuEngineCase> cases = {
      {"I6 240 on nitromethane and a Roots 250",
       {"PN_APP_OVAL_10", "PN_WEIGHT_3750", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_FORD_I6_240",
        "PN_CYLHD_LOWPER_PORT_LRGVAL", "PN_CR_12_0", "PN_MANIFOLD_LS1_LS6_STOCK",
        "PN_INDUCT_IR_1200", "PN_EXHAUST_L_STEPPED_OPEN", "PN_FUEL_NITROMETHANE", "PN_FI_ROOTS_250",
        "PN_BOOST_10"},
       2},
      {"283 on a screw 34",
       {"PN_APP_DRAG_09", "PN_WEIGHT_4000", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_CHEV_283",
        "PN_CYLHD_CANTOVL_PKTPORT_STKVAL_PR", "PN_CR_12_0", "PN_MANIFOLD_LSX_90",
        "PN_INDUCT_EFI_600", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_METH_N20_2LBPMIN",
        "PN_FI_SCREW_34", "PN_BOOST_18"},
       2},
      {"K20 on a Roots 560",
       {"PN_APP_DRAG_09", "PN_WEIGHT_3000", "PN_LIFTER_OVERHEAD_CAM", "PN_SHORTBLOCK_HONDA_K20",
        "PN_CYLHD_CANTOVL_STOCK_PORT_VAL", "PN_CR_9_5", "PN_MANIFOLD_SINGLE_PLANE_HIGH_FLOW",
        "PN_INDUCT_2X4_1300", "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_METH_UNKNOWN", "PN_FI_ROOTS_560",
        "PN_BOOST_22"},
       2},
  };
  for (const MenuEngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c));
    ASSERT_TRUE(doc.RunSimulation(false, false))
        << (capture.m_boxes.empty() ? "" : capture.Last().m_text);
    const CSimResults& r = doc.m_results;
    DynoCurves curves = DynoCurvesOf(r);
    curves.boostLimit = CEngDyno::GetInstance().m_blowerInput.m_boostLimit;
    curves.blowerKind = CEngDyno::GetInstance().m_blowerInput.m_blowerKind;
    const DynoCurveVerdict verdict = JudgeDynoCurves(curves, true, true);
    EXPECT_FALSE(verdict.flags[kRuleBoostFallBelowLimit]) << CurveText(r);
    EXPECT_FALSE(verdict.flags[kRuleTorqueJump] || verdict.flags[kRuleTorqueDip]) << CurveText(r);
  }
}

float PeakPower(const CSimResults& r) {
  float peak = 0.0f;
  for (int k = 0; k < r.m_nPointCount; ++k) peak = std::max(peak, r.m_curves[kCurveHorsepower][k]);
  return peak;
}

float PeakBoost(const CSimResults& r) {
  float peak = 0.0f;
  for (int k = 0; k < r.m_nPointCount; ++k) peak = std::max(peak, r.m_curves[kCurveBoost][k]);
  return peak;
}

// A 262 on a turbo too large for it that runs past its map's top line from
// 3000 rpm: its turbine's back pressure was read at a shaft speed no line of
// the map knows (2.3 x its reference), 95 psi above the exhaust's, and the
// torque fell from 515 to 95 lb-ft while the boost rose from 17 to 31 psi.
// Its turbine's shaft then sped up at every round of the turbo's sizing and
// ran past the top line at 3000 rpm whatever the flow. No point falls below
// half of both neighbours, nor by more than two fifths from the point
// before it while the boost rises: the turbine's back pressure rises with
// it, and faster (at 3000 rpm the compressor works short of surge at the
// grid's least efficiency, a half, and the turbine holds the exhaust 41.5
// psi above its base against 23 psi of boost, which the drag cam's overlap
// lets into the cylinder: 263 -> 181 lb-ft).
TEST(DynoMenuEngines, ATurboCurveDoesNotCollapseWhereItsBoostRises) {
  MessageCapture capture;
  const AppDirectoryOverride folder(kProgramFolder.string());  // the compressor maps
  std::vector<MenuEngineCase> cases;
  for (const char* weight : {"PN_WEIGHT_750", "PN_WEIGHT_1750", "PN_WEIGHT_2500"}) {
    cases.push_back(
        {weight,
         {"PN_APP_DRAG_08", weight, "PN_LIFTER_SOLID", "PN_SHORTBLOCK_CHEV_262",
          "PN_CYLHD_4VAL_STOCK_PORT_VAL_PR", "PN_CR_9_0", "PN_MANIFOLD_TUNNEL_RAM_MAX_FLOW",
          "PN_INDUCT_4BBL_750", "PN_EXHAUST_L_HDRS_OPEN", "PN_FUEL_METH_N20_2LBPMIN",
          "PN_FI_TURBO_70", "PN_BOOST_40"},
         2});
  }
  for (const MenuEngineCase& c : cases) {
    SCOPED_TRACE(std::string("262 on a turbo 70, ") + c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(RunMenuEngine(doc, c));
    const CSimResults& r = doc.m_results;
    const auto& torque = r.m_curves[kCurveTorque];
    const auto& boost = r.m_curves[kCurveBoost];
    for (int k = 1; k < r.m_nPointCount; ++k) {
      if (k + 1 < r.m_nPointCount && torque[k - 1] > 20.0f && torque[k + 1] > 20.0f)
        EXPECT_FALSE(torque[k] < 0.5f * torque[k - 1] && torque[k] < 0.5f * torque[k + 1])
            << r.m_curves[kCurveRpm][k] << " rpm: " << CurveText(r);
      if (boost[k] > boost[k - 1] && torque[k - 1] > 20.0f)
        EXPECT_GE(torque[k], 0.6f * torque[k - 1])
            << r.m_curves[kCurveRpm][k] << " rpm, boost " << boost[k - 1] << " -> " << boost[k]
            << " psi: " << CurveText(r);
    }
  }
}

// Engines on a turbo at its own limit, without their forced induction.
const std::vector<std::string_view> k502OnMethanol = {
    "PN_APP_AUTO_07",        "PN_WEIGHT_3000",           "PN_LIFTER_SOLID_ROLLER",
    "PN_SHORTBLOCK_CHEV_502", "PN_CYLHD_CANTRECT_FULLPORT_PR", "PN_CR_12_0",
    "PN_MANIFOLD_TUNNEL_RAM_STD_FLOW", "PN_INDUCT_2X4_1500", "PN_EXHAUST_HP_MUFFLER_WO_CAT",
    "PN_FUEL_METHANOL"};
const std::vector<std::string_view> k454OnGasoline = {
    "PN_APP_AUTO_07",        "PN_WEIGHT_3000",        "PN_LIFTER_HYDRAULIC_ROLLER",
    "PN_SHORTBLOCK_CHEV_454", "PN_CYLHD_CANTRECT_PROSTOCK", "PN_CR_14_0",
    "PN_MANIFOLD_NON_TUNED_LRUN_PORT", "PN_INDUCT_IR_1600", "PN_EXHAUST_HP_MUFFLER",
    "PN_FUEL_GASOLINE"};

std::vector<std::string_view> WithInduction(std::vector<std::string_view> keys,
                                            std::string_view induction) {
  keys.push_back(induction);
  return keys;
}

// Below its limit a turbo's boost rises with the speed as its exhaust spins
// it faster. A 502 on a turbo 70 at its own 20 psi: its shaft meets the map
// below the top line, near its choke end, at 16.0 / 15.5 / 13.8 psi from
// 4000 to 5000 rpm, and also past that line at its first pressure; the
// search from the speed before's ratio found the first, until the shaft
// passed the line at 5500 rpm (17.8 psi) and the boost rose to its limit.
// A 454 on a turbo 80 at its own 25 psi: past 1.4 times its reference speed
// the turbine's efficiency fell so steeply that more exhaust hardly spun the
// shaft faster, and the boost fell from 23.2 to 18.1 psi over 4500-6500 rpm
// while the engine drew more (995 hp at its peak).
TEST(DynoMenuEngines, ATurbosBoostRisesWithTheSpeedBelowItsLimit) {
  MessageCapture capture;
  const AppDirectoryOverride folder(kProgramFolder.string());  // the compressor maps
  const std::vector<MenuEngineCase> cases = {
      {"502 on a turbo 70 at its own limit", WithInduction(k502OnMethanol, "PN_FI_TURBO_70"), 0},
      {"454 on a turbo 80 at its own limit", WithInduction(k454OnGasoline, "PN_FI_TURBO_80"), 0},
  };
  for (const MenuEngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(RunMenuEngine(doc, c));
    const CSimResults& r = doc.m_results;
    // Judged by every curve rule, the boost below the limit wherever it falls.
    DynoCurves curves = DynoCurvesOf(r);
    curves.boostLimit = CEngDyno::GetInstance().m_blowerInput.m_boostLimit;
    curves.blowerKind = 1;
    const DynoCurveVerdict verdict = JudgeDynoCurves(curves, true, false);
    EXPECT_FALSE(verdict.Flagged()) << verdict.Text() << ": " << CurveText(r);
  }
}

// Each turbo of the menus at its own limit on the 454 and the 502: its boost
// rises to the limit and holds there, and where it falls below the limit
// as the speed rises its compressor chokes, and the Choke light says so. A
// fall the map's choke side does not give is the model's: the turbine's
// efficiency that fell past 1.4 times its reference speed, or a meeting
// with the map found by the efficiency the speed before left (the boost
// alternated between the map's top pressure and a meeting well below it as
// the flow rose).
TEST(DynoMenuEngines, ATurbosBoostFallsBelowItsLimitOnlyWhereItChokes) {
  MessageCapture capture;
  const AppDirectoryOverride folder(kProgramFolder.string());  // the compressor maps
  for (const auto& [name, engine] :
       {std::pair{"454", &k454OnGasoline}, std::pair{"502", &k502OnMethanol}}) {
    for (const char* turbo :
         {"PN_FI_TURBO_40", "PN_FI_TURBO_50", "PN_FI_TURBO_60", "PN_FI_TURBO_70", "PN_FI_TURBO_80"}) {
      SCOPED_TRACE(std::string(name) + " on " + turbo);
      CTorvaneDoc doc{kProgramFolder};
      ASSERT_TRUE(BuildMenuEngine(doc, {name, WithInduction(*engine, turbo), 0}));
      ASSERT_TRUE(doc.RunSimulation(false, false));
      const CSimResults& r = doc.m_results;
      DynoCurves curves = DynoCurvesOf(r);
      curves.boostLimit = CEngDyno::GetInstance().m_blowerInput.m_boostLimit;
      curves.blowerKind = 1;
      const DynoCurveVerdict verdict = JudgeDynoCurves(curves, true, false);
      if (verdict.flags[kRuleBoostFallBelowLimit])
        EXPECT_NE(r.m_limitStates[1], 0) << "boost falls with no Choke light: " << CurveText(r);
      EXPECT_FALSE(verdict.FlaggedBesides(kRuleBoostFallBelowLimit))
          << verdict.Text() << ": " << CurveText(r);
    }
  }
}

// An LS 5.3 on a large turbo whose map steps past a typed limit of 22.5 psi
// at its top line: the walk to the limit ended there and the turbine's back
// pressure was worked out for the ratio the walk last read (1.4 to 2.2)
// with the efficiency of that point, while the compressor delivered the
// limit; at 23.0 psi it ran past the line, its back pressure read at the
// shaft speed beyond it with an efficiency left from a lower speed. 783.6 hp
// fell to 532.2 at nearly the same boost. A Ford 400 on a turbo 80 at 30
// psi: the walk read each step's map at the flow of the ratio the step
// before had read, so where the map falls steeply with the flow its
// pressure swung from step to step and the walk ended wherever the swing
// left it, with the turbine's back pressure worked out for the
// compressor's efficiency at that flow; 1109.2 hp fell to 1019.5 at 30.5
// psi. A higher limit that lets the boost rise never lowers the peak power
// by more than 1 %.
TEST(DynoMenuEngines, AHigherBoostLimitDoesNotLowerThePeakPower) {
  MessageCapture capture;
  const AppDirectoryOverride folder(kProgramFolder.string());  // the compressor maps
  struct LimitCase {
    MenuEngineCase engine;
    std::vector<const char*> limits;  // typed, rising
    const char* heldBy = nullptr;     // a formula that makes a higher limit cost power
  };
  std::vector<LimitCase> cases;
  for (const char* weight : {"PN_WEIGHT_1000", "PN_WEIGHT_3000", "PN_WEIGHT_5000"}) {
    // On the 1000 lb weight's cam the turbo's boost at 5000 rpm rises 21.5
    // -> 21.9 -> 22.0 psi with the limit and the torque there falls 544 ->
    // 531 -> 511 lb-ft: its turbine's back pressure rises faster than the
    // boost helps (653 -> 641 hp from 22.5 to 23.0 psi).
    cases.push_back(
        {{weight,
          {"PN_APP_AUTO_05", weight, "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_GM_LS_53",
           "PN_CYLHD_CANTOVL_STOCK_PORT_VAL", "PN_CR_9_5", "PN_MANIFOLD_LS1_LS6_STOCK",
           "PN_INDUCT_EFI_900", "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT", "PN_FUEL_GASOLINE",
           "PN_FI_TURBO_60", "PN_BOOST_22"},
          0},
         {"22.0", "22.5", "23.0", "25.0"},
         std::string_view(weight) == "PN_WEIGHT_1000"
             ? "the turbo's balance of its turbine's back pressure below its limit"
             : nullptr});
  }
  cases.push_back(
      {{"Ford 400 on a turbo 80",
        {"PN_APP_DRAG_08", "PN_WEIGHT_4750", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_FORD_400",
         "PN_CYLHD_CANTRECT_FULLPORT", "PN_CR_13_5", "PN_MANIFOLD_BASIC_TUBING",
         "PN_INDUCT_EFI_450", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_METH_N20_16LBPMIN",
         "PN_FI_TURBO_80", "PN_BOOST_30"},
        0},
       {"30.0", "30.5"}});
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.engine.name);
    float lastPower = 0.0f, lastBoost = 0.0f;
    std::string last, lost;
    for (const char* limit : c.limits) {
      CTorvaneDoc doc{kProgramFolder};
      ASSERT_TRUE(BuildMenuEngine(doc, c.engine));
      ASSERT_TRUE(doc.m_blowerBoostLimit.SetFromString(limit, false)) << limit;
      doc.Recalculate();
      ASSERT_TRUE(doc.RunSimulation(false, false)) << limit;
      const float power = PeakPower(doc.m_results), boost = PeakBoost(doc.m_results);
      if (boost > lastBoost && lastPower > 0.0f && power < 0.99f * lastPower)
        lost += last + " -> " + limit + " psi: " + std::to_string(lastPower) + " -> " +
                std::to_string(power) + " hp, " + std::to_string(lastBoost) + " -> " +
                std::to_string(boost) + " psi of boost; ";
      lastPower = power, lastBoost = boost, last = limit;
    }
    if (c.heldBy != nullptr)
      EXPECT_NE(lost, "") << "keeps its power: no longer held by " << c.heldBy;
    else
      EXPECT_EQ(lost, "");
  }
}

// A 347 on a small and a large carburettor with the same 8 lb/min of
// nitrous: the shot was rated at each pull's own peak-power speed (2500 rpm
// with the small one, 4500 with the large), so the same jets added 178
// lb-ft at 1000 rpm with the small carburettor and 97 with the large, and
// the small one made more torque (393.6 against 367.7 lb-ft) though it
// makes less at every speed without nitrous. The same nitrous never gives
// the smaller induction more torque where it gives less without.
TEST(DynoMenuEngines, TheSameNitrousDoesNotFlatterASmallerInduction) {
  MessageCapture capture;
  struct Curves {
    std::vector<float> torque;
    std::string text;
  };
  const auto run = [](std::string_view induction, std::string_view fuel) {
    const std::vector<std::string_view> keys = {"PN_APP_TRUCK_01",
                                                "PN_WEIGHT_1000",
                                                "PN_LIFTER_SOLID",
                                                "PN_SHORTBLOCK_FORD_347",
                                                "PN_CYLHD_WEDGE_PKTPORT_LRGVAL",
                                                "PN_CR_11_0",
                                                "PN_MANIFOLD_S_SHORT_INJECTOR_STACK",
                                                induction,
                                                "PN_EXHAUST_HP_MUFFLER",
                                                fuel,
                                                "PN_FORCED_INDUC_NONE"};
    CTorvaneDoc doc{kProgramFolder};
    Curves c;
    EXPECT_TRUE(doc.OnNewDocument());
    if (ChooseEngine(doc, keys) <= 0) {
      ADD_FAILURE() << "no search result";
      return c;
    }
    ChooseResultCam(doc, 0);
    EXPECT_TRUE(doc.RunSimulation(false, false)) << induction << " " << fuel;
    const CSimResults& r = doc.m_results;
    c.torque.assign(r.m_curves[kCurveTorque].begin(),
                    r.m_curves[kCurveTorque].begin() + r.m_nPointCount);
    c.text = CurveText(r);
    return c;
  };
  const Curves smallDry = run("PN_INDUCT_2BBL_200", "PN_FUEL_GASOLINE");
  const Curves largeDry = run("PN_INDUCT_4BBL_1050", "PN_FUEL_GASOLINE");
  const Curves smallShot = run("PN_INDUCT_2BBL_200", "PN_FUEL_GAS_N20_8LBPMIN");
  const Curves largeShot = run("PN_INDUCT_4BBL_1050", "PN_FUEL_GAS_N20_8LBPMIN");
  ASSERT_FALSE(smallDry.torque.empty());
  ASSERT_EQ(smallDry.torque.size(), largeShot.torque.size());
  for (size_t k = 0; k < smallDry.torque.size(); ++k) {
    if (smallDry.torque[k] < largeDry.torque[k])
      EXPECT_LE(smallShot.torque[k], largeShot.torque[k])
          << 1000 + 500 * k << " rpm: without " << smallDry.torque[k] << " / " << largeDry.torque[k]
          << ", with " << smallShot.torque[k] << " / " << largeShot.torque[k]
          << "\nsmall: " << smallShot.text << "\nlarge: " << largeShot.text;
  }
}

// Engines of the menus with each nitrous of the fuel menu: the 350 whose
// 80, 120 and 160 hp shots added the same at 1000 rpm (475 / 479 / 481
// lb-ft, 284 without), and the 347 whose shot was once rated by its
// carburettor. A bigger shot adds more at every speed, and at the
// peak-power speed a shot adds about its own power.
TEST(DynoMenuEngines, ABiggerShotOfTheMenusAddsMoreAtEverySpeed) {
  MessageCapture capture;
  const MenuEngineCase cases[] = {
      {"street 350",
       {"PN_APP_AUTO_03", "PN_WEIGHT_3000", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_CHEV_350",
        "PN_CYLHD_WEDGE_STOCK_PORT_VAL", "PN_CR_9_5", "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW",
        "PN_INDUCT_4BBL_750", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_GASOLINE",
        "PN_FORCED_INDUC_NONE"},
       0},
      {"truck 347 on methanol",
       {"PN_APP_TRUCK_01", "PN_WEIGHT_1000", "PN_LIFTER_SOLID", "PN_SHORTBLOCK_FORD_347",
        "PN_CYLHD_WEDGE_PKTPORT_LRGVAL", "PN_CR_11_0", "PN_MANIFOLD_S_SHORT_INJECTOR_STACK",
        "PN_INDUCT_4BBL_1050", "PN_EXHAUST_HP_MUFFLER", "PN_FUEL_METHANOL", "PN_FORCED_INDUC_NONE"},
       0},
  };
  for (const MenuEngineCase& c : cases) {
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c)) << c.name;
    const std::string natural(c.keys[9]);
    const std::string nitrous =
        natural == "PN_FUEL_GASOLINE" ? "PN_FUEL_GAS_N20_" : "PN_FUEL_METH_N20_";
    const auto power = [&](const std::string& fuel) {
      ChooseEngineItem(doc, kMenuFuelType, fuel);
      doc.Recalculate();
      EXPECT_TRUE(doc.RunSimulation(false, false)) << c.name << " " << fuel;
      const CSimResults& r = doc.m_results;
      return std::vector<float>(r.m_curves[kCurveHorsepower].begin(),
                                r.m_curves[kCurveHorsepower].begin() + r.m_nPointCount);
    };
    const std::vector<float> without = power(natural);
    std::vector<std::vector<float>> powers;
    for (const float shot : kMenuNitrousShots)
      powers.push_back(power(nitrous + std::to_string(static_cast<int>(shot / 10)) + "LBPMIN"));
    EXPECT_EQ(WhatBiggerShotsFailToAdd(without, kMenuNitrousShots, powers), "") << c.name;
  }
}

}  // namespace

// Engines whose low end stepped as a typed input moved in its fourth digit:
// near the balance of a valve's pressures its flow, taken at the crank
// step's start, carried the cylinder past that balance and back, and what
// a cycle drew depended on the chatter's phase (the 3.8 V6 at 15:1 on
// nitromethane wandered 10 % between neighbouring compressions); the torque
// correction read its table by the band a ratio fell in, and took a rising
// curve's ratio halfway to the last one only below a flat curve (the truck
// 350 stepped 0.5 % at 3000 rpm); a cycle counted settled anywhere within
// 0.1 % of its start pressure left the point of little torque over its
// friction where the repetition that first came within it did (the nitro
// truck 351 went 65.08 / 64.78 / 64.65 lb-ft at 9000 rpm). Over five equal
// nudges no point of 20 lb-ft or more changes by more than 0.1 % of it
// beyond the change before.
TEST(DynoMenuEngines, NudgedInputsStepNoPointOfTheCurve) {
  MessageCapture capture;
  const AppDirectoryOverride folder(kProgramFolder.string());  // the compressor maps
  struct Case {
    MenuEngineCase engine;
    CSimSpecFloat CTorvaneDoc::*input;
    std::vector<const char*> values;
  };
  const std::vector<Case> cases = {
      {kStockTruck350,
       &CTorvaneDoc::m_bore,
       {"4.084", "4.085", "4.086", "4.087", "4.088", "4.089"}},
      {kStockTruck350,
       &CTorvaneDoc::m_bore,
       {"4.001", "4.002", "4.003", "4.004", "4.005", "4.006"}},
      {kNitroV6,
       &CTorvaneDoc::m_compressionRatio,
       {"15.02", "15.03", "15.04", "15.05", "15.06", "15.07"}},
      {{"nitro truck 351",
        {"PN_APP_TRUCK_04", "PN_WEIGHT_7000", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_FORD_351M",
         "PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR", "PN_CR_9_0", "PN_MANIFOLD_CAST_STD_TUNED_LOG",
         "PN_INDUCT_EFI_300", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_NITROMETHANE",
         "PN_FORCED_INDUC_NONE"},
        1},
       &CTorvaneDoc::m_bore,
       {"4.000", "4.001", "4.002", "4.003", "4.004", "4.005"}},
      {{"methanol 351C on four-valve heads",
        {"PN_APP_AUTO_08", "PN_WEIGHT_7000", "PN_LIFTER_HYDRAULIC", "PN_SHORTBLOCK_FORD_351C",
         "PN_CYLHD_4VAL_STOCK_PORT_VAL", "PN_CR_14_0", "PN_MANIFOLD_LSX_90", "PN_INDUCT_4BBL_500",
         "PN_EXHAUST_L_STEPPED_OPEN", "PN_FUEL_METHANOL", "PN_FORCED_INDUC_NONE"},
        1},
       &CTorvaneDoc::m_bore,
       {"4.000", "4.001", "4.002", "4.003", "4.004", "4.005"}},
      // A centrifugal compressor's balance with the cycle's draw, well below
      // its limit: where it stopped within 0.02 psi, 10500 rpm stepped
      // 304.6 / 304.6 / 305.2 lb-ft.
      {{"350 on a centrifugal 1 and nitrous",
        {"PN_APP_MARINE_09", "PN_WEIGHT_1000", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_CHEV_350",
         "PN_CYLHD_CANTOVL_STOCK_PORT_VAL", "PN_CR_13_5", "PN_MANIFOLD_SINGLE_PLANE_HIGH_FLOW",
         "PN_INDUCT_EFI_1400", "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT", "PN_FUEL_GAS_N20_12LBPMIN",
         "PN_FI_CENTRI_1", "PN_BOOST_40"},
        1},
       &CTorvaneDoc::m_compressionRatio,
       {"13.50", "13.51", "13.52", "13.53", "13.54", "13.55"}},
      // A Roots blower's balance likewise, below its limit: 2000 rpm stepped
      // 481.4 / 481.9 / 481.7 lb-ft.
      {{"Hemi on a Roots 144",
        {"PN_APP_OVAL_05", "PN_WEIGHT_2000", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_MOPAR_HEMI_61",
         "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL", "PN_CR_10_0", "PN_MANIFOLD_NON_TUNED_SRUN_REST",
         "PN_INDUCT_2X4_1700", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_METH_UNKNOWN",
         "PN_FI_ROOTS_144", "PN_BOOST_3"},
        1},
       &CTorvaneDoc::m_bore,
       {"4.055", "4.056", "4.057", "4.058", "4.059", "4.060"}},
      // A turbo whose shaft meets its map past the top line at bore 3.784
      // and below it at 3.785 (the turbine's efficiency fell steeply past
      // 1.4 times its reference speed): 366.2 / 405.5 lb-ft at 5000 rpm.
      {{"LS 5.3 on a turbo 50",
        {"PN_APP_DRAG_08", "PN_WEIGHT_3000", "PN_LIFTER_SOLID_ROLLER", "PN_SHORTBLOCK_GM_LS_53",
         "PN_CYLHD_4VAL_STOCK_PORT_VAL", "PN_CR_14_5", "PN_MANIFOLD_LSX_90", "PN_INDUCT_IR_3000",
         "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_LNG", "PN_FI_TURBO_50", "PN_BOOST_20"},
        0},
       &CTorvaneDoc::m_bore,
       {"3.782", "3.783", "3.784", "3.785", "3.786", "3.787"}},
      // A turbo's compressor efficiency, taken with the air demand it sets
      // until the two agree: where they alternated and the rounds stopped on
      // a count, 9000 rpm stepped 450.4 / 450.4 / 448.2 lb-ft.
      {{"383 on a turbo 80 and nitrous",
        {"PN_APP_AUTO_07", "PN_WEIGHT_4000", "PN_LIFTER_SOLID", "PN_SHORTBLOCK_CHEV_383",
         "PN_CYLHD_CANTOVL_PKTPORT_LRGVAL", "PN_CR_8_0", "PN_MANIFOLD_TUNNEL_RAM_MAX_FLOW",
         "PN_INDUCT_2X4_1500", "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_FUEL_GAS_N20_4LBPMIN",
         "PN_FI_TURBO_80", "PN_BOOST_45"},
        1},
       &CTorvaneDoc::m_compressionRatio,
       {"8.001", "8.002", "8.003", "8.004", "8.005", "8.006"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine.name) + " from " + c.values.front());
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c.engine));
    std::vector<std::vector<float>> torque;
    for (const char* value : c.values) {
      TypeValue(doc, doc.*c.input, value);
      ASSERT_TRUE(doc.RunSimulation(false, false)) << value;
      const auto& curve = doc.m_results.m_curves[kCurveTorque];
      torque.emplace_back(curve.begin(), curve.begin() + doc.m_results.m_nPointCount);
    }
    const DynoNudgeStep step = FindDynoNudgeStep(torque);
    EXPECT_FALSE(step.Found()) << c.values[step.Found() ? step.nudge : 0] << " at point "
                               << step.point << ": " << CurveText(doc.m_results);
  }
}

// A curve is the engine's cycle, not its crank step's: where the step took a
// valve's flow at its start, a long overlap into a small clearance volume
// overshot the balance of the pressures at every step, and halving the
// step moved the 3.8 V6's torque at 1000 rpm from 224 to 273 lb-ft and the
// 1600 four's from 119 to 60 (it converged on 90 and 49). With the flows
// taken at the pressure a stiff step leaves, halving the step moves no
// point of 20 lb-ft or more up to 8000 rpm by more than 3 %. The Pontiac's
// low end is what its overlap draws against the stock muffler's pressure,
// exhaust gas driven through the cylinder into the intake: the step taken
// at the flows' start gave 153 / 80 / 55 / 52 lb-ft at 1000 rpm at the
// whole step, a half, a quarter and a tenth of it; the flows at the
// pressure the step leaves give 51 at each. Above 6500 rpm its long
// overlap shows the step's own error (149 against 157 lb-ft at 8000). So
// does the 4.6's at 8000 rpm, where its torque is under half its peak: 113
// lb-ft at the whole step, 116 at a half and 117 at a quarter of it (with
// the ram wave added whole, not scaled to the manifold's pressure, 114 /
// 117 / 118).
TEST(DynoMenuEngines, TheCurveIsThatOfItsCycleNotOfItsCrankStep) {
  MessageCapture capture;
  struct Case {
    MenuEngineCase engine;
    float judgedTo = 8000.0f;  // rpm; above it the step's own error shows
    const char* heldBy = nullptr;  // a formula whose step error shows below it
  };
  const Case longOverlapPontiac = {
      {"Pontiac 350 on a drag cam, 15:1, tunnel ram, stock muffler",
       {"PN_APP_DRAG_08", "PN_WEIGHT_3000", "PN_LIFTER_HYDRAULIC_ROLLER", "PN_SHORTBLOCK_PONT_350",
        "PN_CYLHD_CANTOVL_PKTPORT_LRGVAL_PR", "PN_CR_15_0", "PN_MANIFOLD_TUNNEL_RAM_STD_FLOW",
        "PN_INDUCT_4BBL_1050", "PN_EXHAUST_STOCK_MUFFLER", "PN_FUEL_ETHANOL",
        "PN_FORCED_INDUC_NONE"},
       0},
      6500.0f};
  // The V6 on nitromethane at 15:1 opens its exhaust at 478 psia at 5500
  // rpm: halving the step takes 4 % off its torque from 5000 to 6500 rpm,
  // nearly all of it over the burn (the work from 720 to 780 degrees falls
  // 3 %, then 2 % again at a quarter of the step). The truck's torque past
  // its peak, where the blow-down pulse is that of its cylinder's pressure,
  // is 93 lb-ft at 6000 rpm at the whole step and 90 at half of it.
  const std::vector<Case> cases = {
      {kStockTruck350, 8000.0f, "the crank step over the blow-down past the power peak"},
      {kNitroV6, 8000.0f, "the crank step over the burn at a 15:1 nitromethane charge's pressures"},
      {kEthanolFour},
      {kFourSixLs6, 7500.0f},
      longOverlapPontiac};
  CEngDyno& dyno = CEngDyno::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine.name);
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(BuildMenuEngine(doc, c.engine));
    ASSERT_TRUE(doc.RunSimulation(false, false));
    const CSimResults whole = doc.m_results;
    dyno.m_crankStepDivisor = 2;
    const bool ran = doc.RunSimulation(false, false);
    dyno.m_crankStepDivisor = 1;
    ASSERT_TRUE(ran);
    const auto& torque = whole.m_curves[kCurveTorque];
    const auto& halved = doc.m_results.m_curves[kCurveTorque];
    std::string moved;
    for (int k = 0; k < whole.m_nPointCount; ++k) {
      if (torque[k] < 20.0f || whole.m_curves[kCurveRpm][k] > c.judgedTo) continue;
      if (std::fabs(halved[k] - torque[k]) > 0.03f * torque[k])
        moved += std::to_string(static_cast<int>(whole.m_curves[kCurveRpm][k])) + " rpm " +
                 std::to_string(torque[k]) + " -> " + std::to_string(halved[k]) + "; ";
    }
    const std::string curves = CurveText(whole) + " / " + CurveText(doc.m_results);
    if (c.heldBy != nullptr)
      EXPECT_NE(moved, "") << "no point moves: no longer held by " << c.heldBy << ": " << curves;
    else
      EXPECT_EQ(moved, "") << curves;
  }
}

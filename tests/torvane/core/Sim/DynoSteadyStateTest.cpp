// Each speed of the dyno is a steady cycle: it ends where it started and
// draws the flow its manifold was worked out for, and a positive-
// displacement blower makes the boost at which what it delivers meets what
// that cycle draws. The curves of such engines are ones an engine makes.
#include "Sim/Dyno/EngDyno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Misc/AppDirectory.h"
#include "support/DynoCurveRules.h"
#include "support/DynoEngines.h"
#include "support/MessageCapture.h"

namespace {

DynoCurveVerdict Judge(const DynoResults& r, bool blown, bool nitrousOrNitro = false) {
  return JudgeDynoCurves(DynoCurvesOf(r), blown, nitrousOrNitro);
}

std::string CurveText(const DynoResults& r) {
  std::string text;
  for (int k = 0; k < DynoResults::kPoints; ++k)
    text += std::to_string(static_cast<int>(r.m_rpm[k])) + ":" +
            std::to_string(static_cast<int>(std::lround(r.m_torque[k]))) + "/" +
            std::to_string(static_cast<int>(std::lround(r.m_volEfficiency[k]))) + "% ";
  return text;
}

struct Outcome {
  DynoResults results;
  DynoCurveVerdict verdict;
};

// The engine run to its steady cycles, or with one cycle a speed.
Outcome RunTo(CEngDyno& dyno, bool settle) {
  dyno.m_bSettleCycles = settle;
  EXPECT_EQ(dyno.Run(), 0);
  const bool blown = dyno.m_blowerInput.m_blowerKind != 0;
  return {dyno.m_results, Judge(dyno.m_results, blown)};
}

// A 454 on individual runners fed by a 250 cfm carburettor into a stepped
// open exhaust: its induction restricts so much that a cycle run from the
// speed before swings between a full and an empty manifold.
DynoEngine Starved454() {
  DynoEngine e = V8454();
  e.manifoldType = 30;  // PN_MANIFOLD_INDIV_RUNNER
  e.inductionFlow = 250.0f;
  e.exhaustType = 10;  // PN_EXHAUST_L_STEPPED_OPEN
  return e;
}

TEST(DynoSteadyState, AStarvedEngineRunsEachSpeedToItsSteadyCycle) {
  MessageCapture capture;
  auto dyno = MakeDyno(Starved454());
  const Outcome once = RunTo(*dyno, false);
  EXPECT_TRUE(once.verdict.flags[kRuleZeroBetweenPositives]) << CurveText(once.results);
  const Outcome settled = RunTo(*dyno, true);
  EXPECT_FALSE(settled.verdict.Flagged())
      << settled.verdict.Text() << ": " << CurveText(settled.results);
}

// The manifold of each speed is that of the flow the speed itself draws,
// whatever the speed before drew: the ambient less the loss of that flow
// through the induction, down to the critical pressure ratio of the flow
// through it (0.528). There the flow through the carburettor or throttle is
// choked: the cylinder draws that flow and no more, whatever the manifold
// below. The starved 454 on the injector stack (a quarter of its 250 cfm)
// drew up to 1.3 times the critical flow, its manifold down to 2.9 psia.
TEST(DynoSteadyState, ManifoldPressureIsThatOfTheSpeedsOwnFlow) {
  MessageCapture capture;
  constexpr double kCriticalRatio = CEngDyno::kCriticalPressureRatio;
  int choked = 0;
  for (const DynoEngine& engine : {Starved454(), V8350()}) {
    for (int manifold : {4, 28, 32}) {
      SCOPED_TRACE("induction " + std::to_string(engine.inductionFlow) + " manifold " +
                   std::to_string(manifold));
      DynoEngine e = engine;
      e.manifoldType = manifold;
      auto dyno = MakeDyno(e);
      ASSERT_EQ(dyno->Run(), 0);
      const DynoResults& r = dyno->m_results;
      const double factor = e.inductionFlow * 5.387931e-05 * (manifold >= 28 ? 0.25 : 1.0);
      const double critical = std::sqrt((1.0 - kCriticalRatio) * 14.7 / 7.916e-06);
      for (int k = 0; k < DynoResults::kPoints; ++k) {
        SCOPED_TRACE(r.m_rpm[k]);
        const double q =
            r.m_volEfficiency[k] * r.m_rpm[k] * dyno->m_displacement * 0.01 / (factor * 207360.0);
        // Within what settling leaves, where the starved engine takes up to
        // its bound of cycles.
        if (r.m_manifoldPressure[k] > kCriticalRatio * 14.7 + 2.5 * CEngDyno::kSettledManifoldPsi) {
          EXPECT_NEAR(r.m_manifoldPressure[k], 14.7 - 7.916e-06 * q * q,
                      2.5 * CEngDyno::kSettledManifoldPsi);
        } else {
          ++choked;
          EXPECT_NEAR(q, critical, 1e-3 * critical) << r.m_manifoldPressure[k] << " psia";
        }
      }
    }
  }
  EXPECT_GT(choked, 0);
}

// The ram wave is a swing of the manifold's own pressure: in a manifold at
// a fraction of the ambient it is that fraction of its swing at the
// ambient, as the charge's density in the runner is. So a cycle draws at
// most the fraction of what it draws from the ambient that its manifold's
// pressure is of the ambient (its exhaust does not fall with it). Added
// whole, the wave drove the starved 454's charge in through a manifold of
// 2.9 psia at 8000 rpm: it drew 23 %, 0.27 of the 86 % it draws on an open
// induction, through a manifold at 0.20 of the ambient.
TEST(DynoSteadyState, ACycleDrawsNoMoreThanItsManifoldsShareOfTheAmbientsFlow) {
  MessageCapture capture;
  for (int manifold : {28, 32}) {
    SCOPED_TRACE(manifold);
    DynoEngine starved = Starved454();
    starved.manifoldType = manifold;
    DynoEngine open = starved;
    open.inductionFlow = 1e6f;
    auto starvedDyno = MakeDyno(starved);
    ASSERT_EQ(starvedDyno->Run(), 0);
    auto openDyno = MakeDyno(open);
    ASSERT_EQ(openDyno->Run(), 0);
    const DynoResults& r = starvedDyno->m_results;
    const DynoResults& o = openDyno->m_results;
    int low = 0;
    for (int k = 0; k < DynoResults::kPoints; ++k) {
      SCOPED_TRACE(r.m_rpm[k]);
      const float share = r.m_manifoldPressure[k] / 14.7f;
      if (share < 0.5f) ++low;
      EXPECT_LE(r.m_volEfficiency[k], share * o.m_volEfficiency[k] + 0.5f)
          << r.m_manifoldPressure[k] << " psia: " << CurveText(r) << " / " << CurveText(o);
    }
    EXPECT_GT(low, 0);
  }
}

// Below its boost limit a Roots blower runs at the pressure its delivered
// flow makes against what the cycle draws: (delivered - drawn) / drawn x
// 14.7 + 14.7, the drawn air that of the speed's volumetric efficiency.
TEST(DynoSteadyState, ARootsBlowerMeetsWhatTheSteadyCycleDraws) {
  MessageCapture capture;
  for (const float limit : {10.0f, 30.0f}) {
    auto dyno = MakeDyno(V8350());
    FitRoots(*dyno, 0.1447f, 8500, 54, 1.2f, limit);  // PN_FI_ROOTS_250
    ASSERT_EQ(dyno->Run(), 0);
    const DynoResults& r = dyno->m_results;
    const CSupercharger& blower = dyno->m_blower;
    int balanced = 0;
    for (int k = 0; k < DynoResults::kPoints; ++k) {
      SCOPED_TRACE(r.m_rpm[k]);
      const float drawn = CSupercharger::DrawnAirDemand(r.m_rpm[k], dyno->m_displacement,
                                                        r.m_volEfficiency[k] * 0.01f);
      // What the blower delivers at this speed, its delivery falling with
      // the pressure ratio it makes.
      const double n = r.m_rpm[k] * 1.2f * 0.998f;
      const double factor =
          n > 16000.0
              ? 0.95
              : std::max(0.00094 + 0.00026 * n - 2.9e-8 * n * n + 1.5e-12 * n * n * n -
                             2.9e-17 * n * n * n * n - 0.08 * blower.m_pressureRatioSeries[k],
                         0.05);
      const double delivered = 0.1447 * factor * n * 0.0691;
      const double made = std::max((delivered - drawn) / drawn * 14.7 + 14.7, 1.0);
      const double pressure = blower.m_pressureRatioSeries[k] * 14.7;
      if (made > limit + 14.7 - 0.5) continue;  // the limit holds it
      ++balanced;
      EXPECT_NEAR(blower.m_airDemandSeries[k], drawn, 1e-3 * drawn);
      EXPECT_NEAR(pressure, made, 2.0 * CEngDyno::kBalancedPsi);
      EXPECT_NEAR(r.m_boost[k], pressure - 14.7, 1e-3);  // an intercooler of 0 % takes nothing
    }
    EXPECT_GE(balanced, 10) << "limit " << limit;
  }
}

// Engines of the menus: a 572 on a Roots 560 at a 20 psi limit, on
// methanol, and a 1.6 litre four on individual runners.
TEST(DynoSteadyState, EnginesOfTheMenusGiveCurvesAnEngineMakes) {
  MessageCapture capture;
  DynoEngine big = V8454();
  big.bore = 4.56f;
  big.stroke = 4.375f;
  big.rodLength = 6.535f;
  big.compressionRatio = 10.0f;
  big.cam = SweepCams()[2];
  big.fuelType = 10;  // PN_FUEL_METHANOL
  big.manifoldType = 2;
  big.inductionFlow = 1250.0f;
  auto blown = MakeDyno(big);
  FitRoots(*blown, 0.3241f, 7500, 56, 1.05f, 20.0f);  // PN_FI_ROOTS_560
  const Outcome blownSettled = RunTo(*blown, true);
  EXPECT_FALSE(blownSettled.verdict.Flagged())
      << blownSettled.verdict.Text() << ": " << CurveText(blownSettled.results);

  DynoEngine four = ShortStrokeFour();
  four.bore = 3.15f;
  four.stroke = 3.13f;
  four.manifoldType = 30;  // PN_MANIFOLD_INDIV_RUNNER
  four.inductionFlow = 350.0f;
  four.cam = {28, 60, 68, 24, 0.40f, 0.40f, 4.5f, false, 0, 0};
  auto small = MakeDyno(four);
  const Outcome smallSettled = RunTo(*small, true);
  EXPECT_FALSE(smallSettled.verdict.Flagged())
      << smallSettled.verdict.Text() << ": " << CurveText(smallSettled.results);
  EXPECT_GT(smallSettled.results.m_horsepower[smallSettled.verdict.powerPeak], 80.0f);
}

// Long-overlap cams at low speed: the exhaust's back pressure comes from the
// flow through it, so at the low end, where little flows, it stands near the
// ambient pressure and cannot push the cylinder's gas back through the
// intake. Each engine keeps a net intake and a curve an engine makes from
// 1000 rpm on; the drag cam on the LS6 intake (its events opened 12 degrees
// more each way) from 1500 rpm: at 1000 its cycle, integrated with any
// step, makes 56 lb-ft from 24 % (the 130 it showed before were the crank
// step overshooting the balance of its pressures at overlap).
TEST(DynoSteadyState, LongOverlapEnginesBreatheAtTheLowEnd) {
  MessageCapture capture;
  DynoEngine big = V8454();  // the 572 of the menus on a 290/300 cam
  big.bore = 4.56f;
  big.stroke = 4.375f;
  big.rodLength = 6.535f;
  big.compressionRatio = 10.0f;
  big.cam = SweepCams()[2];
  big.inductionFlow = 1250.0f;
  struct Case {
    const char* name;
    int manifoldType;
    int exhaustType;
    DynoCam cam;
    int from = 0;  // the first speed judged
  };
  const DynoCam drag = {52, 84, 94, 48, 0.65f, 0.66f, 4.5f, false, 0, 0};  // 316/322
  const Case cases[] = {
      {"tunnel ram, short headers", 8, 4, big.cam},  // PN_MANIFOLD_TUNNEL_RAM_MAX_FLOW
      {"tunnel ram, stock muffler", 8, 1, big.cam},  // PN_EXHAUST_STOCK_MUFFLER
      {"LS6 intake, HP muffler, drag cam", 13, 2, drag, 1},
      {"single plane, stepped headers, drag cam", 1, 10, drag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DynoEngine e = big;
    e.manifoldType = c.manifoldType;
    e.exhaustType = c.exhaustType;
    e.cam = c.cam;
    auto dyno = MakeDyno(e);
    const Outcome o = RunTo(*dyno, true);
    DynoCurves judged = DynoCurvesOf(o.results);
    judged.points -= c.from;
    for (const float** curve : {&judged.rpm, &judged.horsepower, &judged.torque,
                                &judged.volEfficiency, &judged.boost, &judged.bmep})
      *curve += c.from;
    const DynoCurveVerdict verdict = JudgeDynoCurves(judged, false, false);
    EXPECT_FALSE(verdict.Flagged()) << verdict.Text() << ": " << CurveText(o.results);
    for (int k = c.from; k < 4; ++k) {  // to 2500 rpm
      EXPECT_GT(o.results.m_volEfficiency[k], 20.0f) << o.results.m_rpm[k];
      EXPECT_GT(o.results.m_torque[k], 100.0f) << o.results.m_rpm[k];
    }
  }
}

// An engine whose cycles balance smoothly gives the curve it gives at a
// quarter of the crank step, within the step's own error where it is long
// (1.8 degrees at 6000 rpm): the figures are the engine's, not the
// integration's (the long-overlap engines of the menus: see
// DynoMenuEngines.TheCurveIsThatOfItsCycleNotOfItsCrankStep).
TEST(DynoSteadyState, ASmoothEngineKeepsItsCurveAtAFinerCrankStep) {
  MessageCapture capture;
  const DynoEngine stock = V8350();
  DynoEngine muffled = stock;
  muffled.cam = SweepCams()[0];
  muffled.exhaustType = 1;  // PN_EXHAUST_STOCK_MUFFLER
  for (const DynoEngine& e : {stock, muffled}) {
    SCOPED_TRACE(e.exhaustType);
    auto coarse = MakeDyno(e);
    const Outcome atStep = RunTo(*coarse, true);
    auto fine = MakeDyno(e);
    fine->m_crankStepDivisor = 4;
    const Outcome atQuarter = RunTo(*fine, true);
    EXPECT_NE(atQuarter.results.m_torque, atStep.results.m_torque) << "the step was not divided";
    const float peak =
        *std::max_element(atStep.results.m_torque.begin(), atStep.results.m_torque.end());
    for (int k = 0; k < DynoResults::kPoints; ++k) {
      const float torque = atStep.results.m_torque[k];
      if (torque < 20.0f) continue;
      // Where the brake torque nears nothing (indicated less friction), the
      // step's error is one of the indicated torque: a share of the peak.
      EXPECT_NEAR(atQuarter.results.m_torque[k], torque, std::max(0.06f * torque, 0.01f * peak))
          << atStep.results.m_rpm[k] << ": " << CurveText(atStep.results) << " against "
          << CurveText(atQuarter.results);
    }
  }
}

// A 3.2 x 2.4 in four with four-valve race heads on a long-duration cam
// (manifold 13, a stock muffler) barely runs at 1000 rpm, and its first
// cycles there swing between a full and an empty cylinder with the flow
// going either way: the search must close in on the steady cycle all the
// same, not keep trying the two sides of the swing until it gives up and
// reads their mean (a net outflow through the intake).
TEST(DynoSteadyState, AnEngineWhoseFirstCyclesSwingSettlesAtItsFirstSpeed) {
  MessageCapture capture;
  SetAppDirectory(TORVANE_BIN_DIR);
  DynoEngine e = ShortStrokeFour();
  e.bore = 3.2f;
  e.stroke = 2.4f;
  e.head = "PN_CYLHD_4VAL_RACEPORT";
  e.valvesPerCylinder = 2;
  e.cam = SweepCams()[2];
  e.manifoldType = 13;
  e.exhaustType = 1;  // PN_EXHAUST_STOCK_MUFFLER
  auto dyno = MakeDyno(e);
  const Outcome settled = RunTo(*dyno, true);
  SetAppDirectory("");
  EXPECT_GT(settled.results.m_volEfficiency[0], 10.0f) << CurveText(settled.results);
  EXPECT_FALSE(settled.verdict.flags[kRuleVeNegative]) << CurveText(settled.results);
}

}  // namespace

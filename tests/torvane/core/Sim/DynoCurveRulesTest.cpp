// The rules the tests and the sweep judge dyno curves by flag the curves no
// engine gives and pass their neighbours that an engine does give.
#include "support/DynoCurveRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Eight speeds from 1000 rpm; the power follows from the torque.
struct CurveCase {
  const char* name;
  std::vector<float> torque, ve, boost;
  bool blown = false;
  int blowerKind = 0;
  float boostLimit = 0.0f;
  int flagged = -1;  // the rule flagged, -1 for none
  // The volumetric efficiency at 1000 rpm with the crank step halved; none
  // where no such run is given.
  std::optional<float> halvedLowEnd;
};

DynoCurveVerdict JudgeCase(const CurveCase& c) {
  static std::vector<float> rpm, hp, bmep;
  const size_t n = c.torque.size();
  rpm.assign(n, 0.0f);
  hp.assign(n, 0.0f);
  bmep.assign(n, 150.0f);
  for (size_t k = 0; k < n; ++k) {
    rpm[k] = 1000.0f + 500.0f * static_cast<float>(k);
    hp[k] = c.torque[k] * rpm[k] / 5252.0f;
  }
  DynoCurves curves;
  curves.points = static_cast<int>(n);
  curves.rpm = rpm.data();
  curves.horsepower = hp.data();
  curves.torque = c.torque.data();
  curves.volEfficiency = c.ve.data();
  curves.boost = c.boost.data();
  curves.bmep = bmep.data();
  curves.boostLimit = c.boostLimit;
  curves.blowerKind = c.blowerKind;
  if (c.halvedLowEnd) curves.halvedStepLowEnd = [&c]() { return *c.halvedLowEnd; };
  return JudgeDynoCurves(curves, c.blown, false);
}

const std::vector<float> kFlatTorque = {300, 310, 320, 330, 335, 330, 320, 300};
const std::vector<float> kRisingVe = {70, 75, 80, 85, 88, 90, 88, 85};
const std::vector<float> kNoBoost(8, 0.0f);

TEST(DynoCurveRules, FlagTheCurvesNoEngineGives) {
  const std::vector<float> lowEnd = {110, 210, 320, 330, 335, 330, 320, 300};
  // clang-format off
  const std::vector<CurveCase> cases = {
      {"a curve an engine makes", kFlatTorque, kRisingVe, kNoBoost},
      {"torque doubles from one speed to the next", {100, 210, 320, 330, 335, 330, 320, 300},
       kRisingVe, kNoBoost, false, 0, 0.0f, kRuleTorqueJump},
      {"unblown, 115 % at 1000 rpm", kFlatTorque, {115, 100, 95, 95, 95, 95, 95, 95}, kNoBoost,
       false, 0, 0.0f, kRuleLowEndVeTooHigh},
      {"best 90 %, 22 % at 1000 rpm", lowEnd, {22, 45, 80, 85, 88, 90, 88, 85}, kNoBoost,
       false, 0, 0.0f, kRuleLowEndVeTooLow},
      // Below 25 % the low end is the step's where halving the crank step
      // moves it by more than 3 %, the cycle's (a long overlap on a
      // high-pressure exhaust) where it does not.
      {"best 90 %, 22 % at 1000 rpm, 24 % at half the step", lowEnd,
       {22, 45, 80, 85, 88, 90, 88, 85}, kNoBoost, false, 0, 0.0f, kRuleLowEndVeTooLow, 24.0f},
      {"best 90 %, 22 % at 1000 rpm, 22.5 % at half the step", lowEnd,
       {22, 45, 80, 85, 88, 90, 88, 85}, kNoBoost, false, 0, 0.0f, -1, 22.5f},
      {"best 90 %, 22 % at 1000 rpm, its run at half the step failed", lowEnd,
       {22, 45, 80, 85, 88, 90, 88, 85}, kNoBoost, false, 0, 0.0f, kRuleLowEndVeTooLow,
       std::nanf("")},
      {"best 90 %, 26 % at 1000 rpm", lowEnd, {26, 45, 80, 85, 88, 90, 88, 85}, kNoBoost},
      // No speed draws less than nothing, past the power peak too.
      {"negative past the power peak", {300, 310, 320, 330, 335, 330, 200, 100},
       {70, 75, 80, 85, 88, 90, 60, -5}, kNoBoost, false, 0, 0.0f, kRuleVeNegative},
      {"best 58 %, 22 % at 1000 rpm", lowEnd, {22, 40, 50, 55, 58, 56, 54, 50}, kNoBoost},
      {"blown, 22 % at 1000 rpm", lowEnd, {22, 45, 80, 85, 88, 90, 88, 85},
       {1, 2, 4, 6, 8, 9, 10, 10}, true},
      // A turbo's exhaust grows with the speed: its boost below the limit
      // does not sag, whatever the first pass's flow did.
      {"turbo sags 1.7 psi below its limit", kFlatTorque, {90, 110, 130, 140, 138, 150, 160, 160},
       {2, 5, 9, 12, 10.3f, 14, 17, 19}, true, 1, 20.0f, kRuleBoostFallBelowLimit},
      {"turbo rises to its limit", kFlatTorque, {90, 110, 130, 140, 145, 150, 160, 160},
       {2, 5, 9, 12, 14, 17, 20, 20}, true, 1, 20.0f},
      // A Roots delivers a volume a revolution: its boost falls where the
      // engine draws more of it, and nowhere else.
      {"Roots falls where the engine draws more", kFlatTorque,
       {120, 130, 150, 150, 152, 154, 155, 156}, {9, 9, 7.5f, 7.6f, 7.7f, 7.8f, 7.9f, 8}, true, 3,
       10.0f},
      {"Roots falls where the engine draws less", kFlatTorque,
       {120, 130, 125, 150, 152, 154, 155, 156}, {9, 9, 7.5f, 7.6f, 7.7f, 7.8f, 7.9f, 8}, true, 3,
       10.0f, kRuleBoostFallBelowLimit},
  };
  // clang-format on
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DynoCurveVerdict v = JudgeCase(c);
    for (int r = 0; r < kDynoCurveRuleCount; ++r)
      EXPECT_EQ(v.flags[r], r == c.flagged) << DynoCurveRuleName(r);
  }
}

// Power (hp) at four speeds with an 80 hp shot and a bigger one; without
// nitrous the engine makes 100 / 200 / 300 / 280 hp, its peak at the third.
struct ShotCase {
  const char* name;
  std::vector<float> smaller, bigger;
  float bigShot;
  int lessPoint, noMorePoint;  // -1 for none
  double smallPeakShare, bigPeakShare;
};

TEST(DynoCurveRules, ABiggerShotAddsMoreAndAShotAddsAboutItselfAtThePeak) {
  const std::vector<float> natural = {100, 200, 300, 280};
  const float smallShot = 80.0f;
  // clang-format off
  const std::vector<ShotCase> cases = {
      {"each adds itself", {180, 280, 380, 360}, {220, 320, 420, 400}, 120, -1, -1, 1.0, 1.0},
      {"below its rated speed the smaller adds less, the bigger as much",
       {140, 280, 380, 360}, {140, 300, 420, 400}, 120, -1, -1, 1.0, 1.0},
      {"the bigger adds the same once the smaller adds itself",
       {140, 280, 380, 360}, {140, 280, 420, 400}, 120, -1, 1, 1.0, 1.0},
      {"the bigger adds less", {180, 280, 380, 360}, {170, 320, 420, 400}, 120, 0, 0, 1.0, 1.0},
      {"at the peak the smaller adds half of itself",
       {140, 240, 340, 360}, {220, 320, 420, 400}, 120, -1, -1, 0.5, 1.0},
      {"at the peak the bigger adds 1.25 of itself",
       {180, 280, 380, 360}, {220, 320, 450, 400}, 120, -1, -1, 1.0, 1.25},
      {"a shot above the peak power is not judged there",
       {180, 280, 380, 360}, {300, 400, 500, 480}, 320, -1, -1, 1.0, 0.0},
  };
  // clang-format on
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DynoShotVerdict v =
        JudgeNitrousShots(static_cast<int>(natural.size()), natural.data(), c.smaller.data(),
                          smallShot, c.bigger.data(), c.bigShot);
    EXPECT_EQ(v.lessPoint, c.lessPoint);
    EXPECT_EQ(v.noMorePoint, c.noMorePoint);
    EXPECT_EQ(v.peakPoint, 2);
    EXPECT_NEAR(v.peakShare[0], c.smallPeakShare, 1e-6);
    EXPECT_NEAR(v.peakShare[1], c.bigPeakShare, 1e-6);
    EXPECT_EQ(v.PeakOutside(0),
              c.smallPeakShare != 0.0 && (c.smallPeakShare < 0.7 || c.smallPeakShare > 1.1));
    EXPECT_EQ(v.PeakOutside(1),
              c.bigPeakShare != 0.0 && (c.bigPeakShare < 0.7 || c.bigPeakShare > 1.1));
  }
}

// Over nudges of an input a point's change from one nudge to the next
// differs from the change before by more than 0.1 % of the point: a step.
// Steps all under 0.2 % of their point and 0.1 % of their curve's peak are
// settle noise; any larger one is not.
TEST(DynoCurveRules, ANudgeStepIsSettleNoiseOnlyWhereEveryStepIsSmall) {
  struct StepCase {
    const char* name;
    // The step (lb-ft) at the third of six runs of a curve that rises by 1
    // lb-ft a nudge at each of its points (100 and 500 lb-ft, the peak, and
    // 10): half of it added to that run's point.
    float atLow, atPeak, atTiny;
    int point;  // the first step's, -1 for none
    bool settleNoise;
  };
  const std::vector<StepCase> cases = {
      {"smooth", 0.0f, 0.0f, 0.0f, -1, true},
      {"0.15 % of a point a fifth of the peak", 0.15f, 0.0f, 0.0f, 0, true},
      {"0.09 % of a point", 0.09f, 0.0f, 0.0f, -1, true},
      {"a point below 20 lb-ft is not judged", 0.0f, 0.0f, 2.0f, -1, true},
      {"0.15 % of the peak's own point", 0.0f, 0.75f, 0.0f, 1, false},
      {"0.3 % of a point, under 0.1 % of the peak", 0.3f, 0.0f, 0.0f, 0, false},
      {"one small step and one large", 0.15f, 0.75f, 0.0f, 0, false},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<float>> torque;
    for (int j = 0; j < 6; ++j) {
      const float bump = j == 2 ? 0.5f : 0.0f;
      torque.push_back({100.0f + j + bump * c.atLow, 500.0f + j + bump * c.atPeak,
                        10.0f + j + bump * c.atTiny});
    }
    const DynoNudgeStep step = FindDynoNudgeStep(torque);
    EXPECT_EQ(step.point, c.point);
    EXPECT_EQ(step.Found(), c.point >= 0);
    EXPECT_EQ(step.OnlySettleNoise(), step.Found() && c.settleNoise);
  }
}

}  // namespace

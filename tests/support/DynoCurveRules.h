// Test and tool helper: the rules that flag a dyno curve no engine would
// give. Up to the power peak (the run-out above it is not judged): two
// neighbouring points' torque differ by more than 2 x while both exceed
// 20 lb-ft; a point's torque is zero or negative between two positive ones;
// the volumetric efficiency is above 200 % unblown or above
// (1 + boost / 14.7) x 150 % blown, or below 20 % under the torque peak of
// a curve that reaches 60 %; an unblown engine without nitrous or
// nitromethane exceeds 300 psi BMEP. Over the whole curve: the volumetric
// efficiency is negative; an unblown engine's exceeds 110 % at 1000 rpm, or
// lies below 25 % there while its best exceeds 60 % and halving the crank
// step moves it by more than 3 % (a low end of the step, not of the cycle:
// a long overlap on a high-pressure exhaust draws that little at any step);
// a street engine's torque peaks at or below 1500 rpm; the boost falls
// below a quarter of both neighbours' where both exceed 5 psi; a torque
// point lies below half of both neighbours'; where the curves carry the
// boost limit, a blower's boost falls by more than 0.5 psi from one speed
// to the next while both lie below that limit (for a blower of fixed
// delivery a revolution, a Roots or a screw, where the engine draws no more
// a revolution: its pressure is what it delivers beyond the draw, so it
// falls where the draw rises faster than its delivery).
//
// And on runs of one engine with two shots of the same nitrous and without
// it (JudgeNitrousShots): the bigger shot adds less power at a speed, or no
// more where the smaller one is not limited; at the peak-power speed
// without nitrous a shot of up to that power adds less than 70 % or more
// than 110 % of itself.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Sim/Dyno/EngDyno.h"
#include "Sim/SimResults.h"

enum DynoCurveRule {
  kRuleTorqueJump,
  kRuleZeroBetweenPositives,
  kRuleVeNegative,
  kRuleVeTooHigh,
  kRuleVeCollapse,
  kRuleBmep,
  kRuleLowEndVeTooHigh,
  kRuleStreetTorquePeakLow,
  kRuleBoostDrop,
  kRuleTorqueDip,
  kRuleBoostFallBelowLimit,
  kRuleLowEndVeTooLow,
  kDynoCurveRuleCount
};

inline const char* DynoCurveRuleName(int rule) {
  static const char* const kNames[kDynoCurveRuleCount] = {"torque jump > 2x",
                                                          "zero between positives",
                                                          "VE negative",
                                                          "VE too high",
                                                          "VE collapse < 20 %",
                                                          "BMEP > 300 psi unblown",
                                                          "VE > 110 % at 1000 unblown",
                                                          "street torque peak <= 1500",
                                                          "boost < 1/4 of neighbours",
                                                          "torque < 1/2 of neighbours",
                                                          "boost falls > 0.5 psi below limit",
                                                          "VE < 25 % at 1000 unblown"};
  return kNames[rule];
}

// The curves judged, point k at 1000 + 500 k rpm.
struct DynoCurves {
  int points = 0;
  const float* rpm = nullptr;
  const float* horsepower = nullptr;
  const float* torque = nullptr;
  const float* volEfficiency = nullptr;  // per cent
  const float* boost = nullptr;          // psi above ambient
  const float* bmep = nullptr;
  // psi above ambient; zero where the blower's boost below it is not judged.
  float boostLimit = 0.0f;
  // The blower's kind: 1 a turbocharger, 2 a centrifugal, 3 and 4 a Roots
  // or a screw (0 none, or not known).
  int blowerKind = 0;
  // The volumetric efficiency (per cent) at 1000 rpm of the same engine run
  // with its crank step halved (not a number where that run failed); asked
  // only of a low end below 25 %. Without it such a low end is flagged: it
  // cannot be told from the step's.
  std::function<float()> halvedStepLowEnd;
};

// The low-end rule: at 1000 rpm an unblown engine whose best volumetric
// efficiency exceeds 60 % draws at least 25 %, or else draws what its cycle
// gives, which halving the crank step moves by no more than 3 %.
inline bool LowEndIsTheStepsNotTheCycles(const DynoCurves& c, bool blown, float veMax, int k) {
  const float ve = c.volEfficiency[k];
  if (blown || c.rpm[k] != 1000.0f || !(veMax > 60.0f) || !(ve < 25.0f)) return false;
  if (!c.halvedStepLowEnd) return true;
  const float halved = c.halvedStepLowEnd();
  return !(std::fabs(halved - ve) <= 0.03f * std::fabs(ve));
}

// The curves of a document's simulation results.
inline DynoCurves DynoCurvesOf(const CSimResults& r) {
  DynoCurves c;
  c.points = std::min(r.m_nPointCount, static_cast<int32_t>(CSimResults::kMaxPoints));
  c.rpm = r.m_curves[kCurveRpm].data();
  c.horsepower = r.m_curves[kCurveHorsepower].data();
  c.torque = r.m_curves[kCurveTorque].data();
  c.volEfficiency = r.m_curves[kCurveVolEfficiency].data();
  c.boost = r.m_curves[kCurveBoost].data();
  c.bmep = r.m_curves[kCurveBmep].data();
  return c;
}

// The curves of a run of the model on its inputs directly.
inline DynoCurves DynoCurvesOf(const DynoResults& r) {
  DynoCurves c;
  c.points = DynoResults::kPoints;
  c.rpm = r.m_rpm.data();
  c.horsepower = r.m_horsepower.data();
  c.torque = r.m_torque.data();
  c.volEfficiency = r.m_volEfficiency.data();
  c.boost = r.m_boost.data();
  c.bmep = r.m_bmep.data();
  return c;
}

struct DynoCurveVerdict {
  std::array<bool, kDynoCurveRuleCount> flags{};
  int firstFlagged = -1;  // point index
  double severity = 0.0;  // for ordering the worst
  int powerPeak = 0, torquePeak = 0;

  bool Flagged() const { return firstFlagged >= 0; }
  // Flagged by a rule other than the one named.
  bool FlaggedBesides(int rule) const {
    for (int r = 0; r < kDynoCurveRuleCount; ++r)
      if (flags[r] && r != rule) return true;
    return false;
  }
  std::string Text() const {
    std::string text;
    for (int r = 0; r < kDynoCurveRuleCount; ++r)
      if (flags[r]) text += std::string(text.empty() ? "" : ", ") + DynoCurveRuleName(r);
    return text;
  }
};

// street: an unblown street engine (levels 01-05 of the car, truck and
// marine applications) without nitrous or nitromethane.
inline DynoCurveVerdict JudgeDynoCurves(const DynoCurves& c, bool blown, bool nitrousOrNitro,
                                        bool street = false) {
  DynoCurveVerdict v;
  float veMax = 0.0f;
  for (int k = 0; k < c.points; ++k) {
    if (c.horsepower[k] > c.horsepower[v.powerPeak]) v.powerPeak = k;
    if (c.torque[k] > c.torque[v.torquePeak]) v.torquePeak = k;
    veMax = std::max(veMax, c.volEfficiency[k]);
  }
  const int peak = v.powerPeak;
  const auto flag = [&](DynoCurveRule rule, int k, double severity) {
    v.flags[rule] = true;
    if (v.firstFlagged < 0 || k < v.firstFlagged) v.firstFlagged = k;
    v.severity = std::max(v.severity, severity);
  };
  const float* tq = c.torque;
  const float* ve = c.volEfficiency;
  float veDrawn = 0.0f;  // the most drawn at the speeds before
  for (int k = 0; k <= peak; ++k) {
    if (k + 1 <= peak && tq[k] > 20.0f && tq[k + 1] > 20.0f) {
      const double ratio = std::max(tq[k], tq[k + 1]) / std::min(tq[k], tq[k + 1]);
      if (ratio > 2.0) flag(kRuleTorqueJump, k, ratio);
    }
    if (tq[k] <= 0.0f) {
      bool before = false, after = false;
      for (int j = 0; j < k; ++j) before = before || tq[j] > 0.0f;
      for (int j = k + 1; j <= peak; ++j) after = after || tq[j] > 0.0f;
      if (before && after) flag(kRuleZeroBetweenPositives, k, 10.0);
    }
    const double veLimit = blown ? (1.0 + c.boost[k] / 14.7) * 150.0 : 200.0;
    if (ve[k] > veLimit) flag(kRuleVeTooHigh, k, ve[k] / veLimit * 2.0);
    // A collapse is a fall: a long overlap's low end may start there.
    if (k < v.torquePeak && ve[k] < 20.0f && veMax >= 60.0f && veDrawn >= 20.0f)
      flag(kRuleVeCollapse, k, 5.0);
    veDrawn = std::max(veDrawn, ve[k]);
    if (!blown && !nitrousOrNitro && c.bmep[k] > 300.0f) flag(kRuleBmep, k, c.bmep[k] / 150.0);
  }
  for (int k = 0; k < c.points; ++k) {
    // No speed draws less than nothing: a cycle that sends more gas back
    // into the manifold than it takes in has no manifold or blower that
    // holds it.
    if (ve[k] < 0.0f) flag(kRuleVeNegative, k, 10.0 - ve[k] * 0.01);
    if (!blown && c.rpm[k] == 1000.0f && ve[k] > 110.0f)
      flag(kRuleLowEndVeTooHigh, k, ve[k] / 55.0);
    // An engine that breathes well higher up still draws a quarter of its
    // displacement at 1000 rpm, unless its cycle draws less there at any
    // crank step (a long overlap on a high-pressure exhaust, exhaust gas
    // driven through the cylinder into the intake).
    if (LowEndIsTheStepsNotTheCycles(c, blown, veMax, k))
      flag(kRuleLowEndVeTooLow, k, 2.0 + (25.0 - ve[k]) / 25.0);
    if (k > 0 && k + 1 < c.points && c.boost[k - 1] > 5.0f && c.boost[k + 1] > 5.0f &&
        c.boost[k] < 0.25f * std::min(c.boost[k - 1], c.boost[k + 1]))
      flag(kRuleBoostDrop, k, 4.0);
    if (k > 0 && k + 1 < c.points && tq[k - 1] > 0.0f && tq[k + 1] > 0.0f &&
        tq[k] < 0.5f * std::min(tq[k - 1], tq[k + 1]))
      flag(kRuleTorqueDip, k, 2.0 * std::min(tq[k - 1], tq[k + 1]) / std::max(tq[k], 1.0f));
    // Below its limit a blower's boost does not fall as the speed rises,
    // unless the engine draws more a revolution of a blower of fixed
    // delivery a revolution. A turbo's exhaust grows with the speed.
    const float belowLimit = c.boostLimit - 0.05f;
    if (c.boostLimit > 0.0f && k + 1 < c.points && c.boost[k] < belowLimit &&
        c.boost[k + 1] < belowLimit && c.boost[k + 1] < c.boost[k] - 0.5f) {
      const bool drawsMore = (c.blowerKind == 3 || c.blowerKind == 4) && ve[k + 1] > ve[k];
      if (!drawsMore) flag(kRuleBoostFallBelowLimit, k + 1, 1.0 + c.boost[k] - c.boost[k + 1]);
    }
  }
  if (street && c.points > 0 && c.rpm[v.torquePeak] <= 1500.0f)
    flag(kRuleStreetTorquePeakLow, v.torquePeak, 2.0);
  return v;
}

// The torque curves of runs at an input and at equal nudges of it, in
// order: the first point and nudge at which the change from that nudge to
// the next differs from the change before it by more than 0.1 % of the
// point (of 20 lb-ft or more), a step that no smooth figure takes; -1 for
// none. Steps that are all under kSettleNoiseOfPoint of their point and
// kSettleNoiseOfPeak of their curve's peak torque are the steady cycle's
// settle within its tolerances, which no chart shows.
constexpr double kNudgeStepOfPoint = 0.001;
constexpr double kSettleNoiseOfPoint = 0.002;
constexpr double kSettleNoiseOfPeak = 0.001;
struct DynoNudgeStep {
  int point = -1, nudge = -1;
  bool settleNoise = true;  // every step found is settle noise
  bool Found() const { return point >= 0; }
  bool OnlySettleNoise() const { return Found() && settleNoise; }
};
inline DynoNudgeStep FindDynoNudgeStep(const std::vector<std::vector<float>>& torque) {
  DynoNudgeStep step;
  for (size_t k = 0; !torque.empty() && k < torque[0].size(); ++k) {
    for (size_t j = 1; j + 1 < torque.size(); ++j) {
      const double y = torque[j][k];
      const double before = y - torque[j - 1][k];
      const double after = torque[j + 1][k] - y;
      const double size = std::abs(after - before);
      if (!(std::abs(y) >= 20.0 && size > kNudgeStepOfPoint * std::abs(y))) continue;
      if (!step.Found()) {
        step.point = static_cast<int>(k);
        step.nudge = static_cast<int>(j);
      }
      const double peak = *std::max_element(torque[j].begin(), torque[j].end());
      step.settleNoise = step.settleNoise && size < kSettleNoiseOfPoint * std::abs(y) &&
                         size < kSettleNoiseOfPeak * std::abs(peak);
      if (!step.settleNoise) return step;
    }
  }
  return step;
}

// Runs of one engine without nitrous and with two shots of the same nitrous
// (power at each point, the shots' rated power): the point at which the
// bigger shot adds less power than the smaller (by more than 0.1 % of the
// smaller's run), or, where the smaller adds at least 70 % of itself (it is
// not limited there), adds less than a tenth of the shots' difference more;
// and for each shot of up to the peak power without nitrous, what it adds
// at that peak's speed as a share of itself, outside 0.7-1.1 a fault.
struct DynoShotVerdict {
  int lessPoint = -1;    // the bigger shot adds less
  int noMorePoint = -1;  // the bigger shot adds no more where the smaller is not limited
  int peakPoint = 0;     // the peak-power speed without nitrous
  // What each shot (smaller, bigger) adds there as a share of itself; 0
  // where the shot exceeds the peak power.
  std::array<double, 2> peakShare{};
  bool PeakOutside(int shot) const {
    return peakShare[static_cast<size_t>(shot)] != 0.0 &&
           (peakShare[static_cast<size_t>(shot)] < 0.7 ||
            peakShare[static_cast<size_t>(shot)] > 1.1);
  }
};
inline DynoShotVerdict JudgeNitrousShots(int points, const float* natural, const float* smaller,
                                         float smallShot, const float* bigger, float bigShot) {
  DynoShotVerdict v;
  for (int k = 0; k < points; ++k) {
    if (natural[k] > natural[v.peakPoint]) v.peakPoint = k;
    const double addsSmall = smaller[k] - natural[k], addsBig = bigger[k] - natural[k];
    if (v.lessPoint < 0 && addsBig < addsSmall - 0.001 * std::fabs(smaller[k])) v.lessPoint = k;
    if (v.noMorePoint < 0 && addsSmall >= 0.7 * smallShot &&
        addsBig < addsSmall + 0.1 * (bigShot - smallShot))
      v.noMorePoint = k;
  }
  const int p = v.peakPoint;
  const float* runs[2] = {smaller, bigger};
  const float shots[2] = {smallShot, bigShot};
  for (size_t s = 0; s < 2; ++s)
    if (points > 0 && shots[s] > 0.0f && shots[s] <= natural[p])
      v.peakShare[s] = (runs[s][p] - natural[p]) / shots[s];
  return v;
}

// The steady cycle of one speed: the start pressure and flow at which the
// cycle ends where it started and draws what its manifold and exhaust were
// worked out for (Settle), a positive-displacement blower's boost balanced
// with that draw and a centrifugal's with its map (BalanceCompressor), and
// the mean of the cycles where a speed has no steady state (ReadMean).
#include "Sim/Dyno/SteadyCycleSearch.h"

#include <algorithm>
#include <cmath>

#include "Sim/Dyno/GasProperties.h"

namespace {

// The induction's loss, psi for the square of its flow value.
constexpr double kInductionLoss = 7.916e-06f;

// Closes in on the x at which f(x) = x, for an f that falls as x rises
// (or rises more slowly than x): each try's result is the next try until
// tries on both sides of it are known; then the line between the latest of
// them, the side kept twice weighed down by half so that it gives way.
// Each side remembers the context it was found in (for the cycle's start
// pressure, the flow its manifold was worked out for): a bracket that has
// closed to a point while the result still lies far from it holds a side
// found in another context, and the search starts again from the result.
class SteadyValue {
 public:
  double Next(double tried, double result, double context = 0.0, double contextTolerance = 0.0) {
    const double gap = result - tried;
    // A side found in another context (a flow far from the one now tried)
    // says nothing of where the value lies now.
    if (m_haveBelow && std::fabs(context - m_belowContext) > contextTolerance) m_haveBelow = false;
    if (m_haveAbove && std::fabs(context - m_aboveContext) > contextTolerance) m_haveAbove = false;
    // A bracket closed to a point while the result still lies off it was
    // found from another state of what the value carries along: start again.
    if (m_haveBelow && m_haveAbove && std::fabs(m_above - m_below) < 0.01 * std::fabs(gap))
      m_haveBelow = m_haveAbove = false;
    if (!m_haveBelow && !m_haveAbove) m_lastSide = 0;
    if (gap > 0.0) {
      if (m_lastSide > 0) m_aboveGap *= 0.5;
      m_below = tried, m_belowGap = gap, m_haveBelow = true, m_lastSide = 1;
      m_belowContext = context;
    } else {
      if (m_lastSide < 0) m_belowGap *= 0.5;
      m_above = tried, m_aboveGap = gap, m_haveAbove = true, m_lastSide = -1;
      m_aboveContext = context;
    }
    if (!m_haveBelow || !m_haveAbove || m_belowGap == m_aboveGap) return result;
    return m_below + (m_above - m_below) * m_belowGap / (m_belowGap - m_aboveGap);
  }

 private:
  double m_below = 0.0, m_belowGap = 0.0, m_above = 0.0, m_aboveGap = 0.0;
  double m_belowContext = 0.0, m_aboveContext = 0.0;
  bool m_haveBelow = false, m_haveAbove = false;
  int m_lastSide = 0;
};

// Closes in on the start pressure and flow at which a cycle ends where it
// started and draws what it was worked out for. The misses move with both
// tries at once (a fuller manifold makes a higher end, and a higher start
// keeps out charge): each next try is the one the slopes say has no misses,
// and each cycle's misses against the last one's correct the slopes along
// the way the tries moved. The slopes move smoothly with the speed, so that
// each speed starts from those the speed before settled with. A try whose
// step the slopes make several times the misses' own is no better known
// than the cycle's own end and flow, which are tried instead.
class SteadyCycle {
 public:
  explicit SteadyCycle(const CycleSlopes& slopes) : m_slopes(slopes) {}

  // A cycle from this start and flow ended at this pressure and drew this
  // flow.
  void Take(double start, double flow, double end, double drawn) {
    const double x[2] = {start, flow};
    const double miss[2] = {end - start, drawn - flow};
    if (m_haveLast) {
      const double dx[2] = {x[0] - m_last[0], x[1] - m_last[1]};
      const double dMiss[2] = {miss[0] - m_lastMiss[0], miss[1] - m_lastMiss[1]};
      const double length = dx[0] * dx[0] + dx[1] * dx[1];
      if (length > 0.0) {
        for (int row = 0; row < 2; ++row) {
          double (&d)[2] = m_slopes.d[row];
          const double unexplained = dMiss[row] - d[0] * dx[0] - d[1] * dx[1];
          d[0] += unexplained * dx[0] / length;
          d[1] += unexplained * dx[1] / length;
        }
      }
    }
    m_haveLast = true;
    for (int k = 0; k < 2; ++k) m_last[k] = x[k], m_lastMiss[k] = miss[k];
  }

  // The next start and flow after the cycle taken last.
  void Next(double& start, double& flow) const {
    const double(&d)[2][2] = m_slopes.d;
    const double m0 = m_lastMiss[0], m1 = m_lastMiss[1];
    double step0 = m0, step1 = m1;
    const double det = d[0][0] * d[1][1] - d[0][1] * d[1][0];
    if (det != 0.0) {
      const double s0 = (d[0][1] * m1 - d[1][1] * m0) / det;
      const double s1 = (d[1][0] * m0 - d[0][0] * m1) / det;
      if (std::hypot(s0, s1) <= kLongestStep * std::hypot(m0, m1)) step0 = s0, step1 = s1;
    }
    // A cylinder holds gas at the exhaust's opening, and a cycle draws no
    // less than nothing: a start at or below nothing is taken halfway from
    // the last one to nothing, a flow below nothing as the cycle drew it.
    start = m_last[0] + step0 > 0.0 ? m_last[0] + step0 : 0.5 * m_last[0];
    flow = m_last[1] + step1 >= 0.0 ? m_last[1] + step1 : m_last[1] + m1;
  }

  // The charge moved: the misses at the last try no longer lie on the slopes'
  // line with the next cycle's.
  void Forget() { m_haveLast = false; }

  const CycleSlopes& Slopes() const { return m_slopes; }

 private:
  static constexpr double kLongestStep = 4.0;  // times the misses'
  CycleSlopes m_slopes;
  bool m_haveLast = false;
  double m_last[2] = {0.0, 0.0}, m_lastMiss[2] = {0.0, 0.0};
};

// A speed's steady state at one charge: the next one at another charge
// teaches the pass's ChargeFollow how the two follow.
struct ChargeRound {
  bool have = false;
  double charge = 0.0, end = 0.0, flow = 0.0;
  void Take(double chargeNow, double endNow, double flowNow, ChargeFollow* follow) {
    if (have && follow != nullptr) follow->Learn(chargeNow / charge, endNow / end, flowNow / flow);
    have = true;
    charge = chargeNow;
    end = endNow;
    flow = flowNow;
  }
};

}  // namespace

CEngDyno::SteadyCycleSearch::SteadyCycleSearch(CEngDyno& dyno, int pass, int i, bool settleCycles,
                                               float inductionFactor,
                                               float previousBlowerPressure,
                                               const SpeedSteps& steps, float dTheta, double evo,
                                               double referenceMass)
    : m_dyno(dyno),
      m_pass(pass),
      m_index(i),
      m_settleCycles(settleCycles),
      m_settleHere(settleCycles && i > 0),
      m_inductionFactor(inductionFactor),
      m_previousBlowerPressure(previousBlowerPressure),
      m_referenceMass(referenceMass) {
  m_setup.steps = &steps;
  m_setup.dTheta = dTheta;
  m_setup.evo = evo;
  m_setup.invRpm = 1.0 / static_cast<double>(dyno.m_rpm);
  const double portDiameter = 0.85f * dyno.m_intakeValveDiameter;
  m_setup.portArea = 0.7853982f * portDiameter * portDiameter;
  // The charge's heat per degree of burn, finite for a finite charge.
  m_setup.burnHeatIsFinite = std::isfinite(dyno.m_mixtureRatio) && dyno.m_mixtureRatio != -1.0f &&
                             std::isfinite(dyno.m_fuelHeatingValue);
  TakeCharge();
  // The exhaust's steady pressure above the ambient it opens to, the
  // system's and a turbine's.
  m_exhaustAboveAmbient = static_cast<double>(dyno.m_blower.m_backPressureRise) +
                          dyno.m_exhaustBackPressure;
  m_pistonSpeed = static_cast<double>(dyno.m_stroke) * dyno.m_rpm / 6.0;
  m_limit = dyno.m_blowerInput.m_boostLimit + kAmbientPressure;
}

void CEngDyno::SteadyCycleSearch::TakeCharge() {
  const CIntercooler& intercooler = m_dyno.m_intercooler;
  m_chargePressure = intercooler.m_outputPressure;
  m_setup.chargeTemperature = m_dyno.ChargeTemperatureAt(intercooler.m_outputTemperature);
  m_dyno.m_chargeTemperature = static_cast<float>(m_setup.chargeTemperature);
  m_setup.hCharge = Enthalpy(m_dyno.m_chargeTemperature);
}

double CEngDyno::SteadyCycleSearch::ManifoldAt(double volEfficiency) const {
  double manifoldPressure = 0.0;
  if (m_inductionFactor > 0.0f) {
    const double q = volEfficiency * m_dyno.m_rpm * m_dyno.m_displacement * 0.01 /
                     (static_cast<double>(m_inductionFactor) * 207360.0);
    const double critical = std::sqrt((1.0 - kCriticalPressureRatio) *
                                      std::max(m_chargePressure, 0.0) / kInductionLoss);
    if (q <= critical) {
      manifoldPressure = std::max(m_chargePressure - kInductionLoss * q * q, 0.0);
    } else {
      manifoldPressure = std::max(kCriticalPressureRatio * m_chargePressure -
                                      2.0 * kInductionLoss * critical * (q - critical),
                                  0.0);
    }
  }
  return static_cast<double>(static_cast<float>(manifoldPressure));
}

double CEngDyno::SteadyCycleSearch::CriticalVolEfficiency() const {
  // The loss is the charge's less the critical pressure at the flow value
  // q = VE rpm displacement / 100 / (factor 207360).
  if (!(m_inductionFactor > 0.0f) || !(m_chargePressure > 0.0)) return HUGE_VAL;
  const double critical =
      std::sqrt((1.0 - kCriticalPressureRatio) * m_chargePressure / kInductionLoss);
  return critical * static_cast<double>(m_inductionFactor) * 207360.0 /
         (static_cast<double>(m_dyno.m_rpm) * m_dyno.m_displacement * 0.01);
}

double CEngDyno::SteadyCycleSearch::ExhaustBaseAt(double volEfficiency) const {
  // The pressure above ambient is the loss of the flow through the system
  // and the turbine: it rises as the square of that flow and is gone with
  // it. The system's back pressure (ExhaustSetting) is its loss at the flow
  // it is rated at, which every engine that breathes there draws: it holds
  // from kRatedExhaustVolEfficiency of the displacement (or a volumetric
  // efficiency of 100 % at kRatedExhaustPistonSpeed, if that is less) up.
  // Only a cycle that the full pressure keeps from breathing (a long overlap
  // at a low speed, exhaust gas driven back through the cylinder) draws
  // less, and there the pressure falls with its flow. A turbine's rise, its
  // balance with the flow of the speed, is the loss at 100 % at
  // kRatedExhaustPistonSpeed. The warm-up speed, no point of the curve, runs
  // its one cycle at the full pressure as the pass starts.
  if (m_exhaustAboveAmbient <= 0.0) return kAmbientPressure + m_exhaustAboveAmbient;
  if (m_index == 0) return kAmbientPressure + m_exhaustAboveAmbient;
  const double flow = std::max(volEfficiency, 0.0) * 0.01;
  const double turbineShare = flow * m_pistonSpeed / kRatedExhaustPistonSpeed;
  const double systemShare = std::max(turbineShare, flow / kRatedExhaustVolEfficiency);
  const double turbine = m_dyno.m_blower.m_backPressureRise;
  return kAmbientPressure + (m_exhaustAboveAmbient - turbine) * std::min(systemShare * systemShare, 1.0) +
         turbine * std::min(turbineShare * turbineShare, 1.0);
}

float CEngDyno::SteadyCycleSearch::DrawnAt(float volEfficiency) const {
  return CSupercharger::DrawnAirDemand(m_dyno.m_rpm, m_dyno.m_displacement, volEfficiency * 0.01f);
}

float CEngDyno::SteadyCycleSearch::DrawnPressureAt(float volEfficiency) const {
  return m_dyno.m_blower.DrawnDisplacementPressure(m_dyno.m_rpm, m_dyno.m_displacement,
                                                   volEfficiency * 0.01f);
}

void CEngDyno::SteadyCycleSearch::ChargeAt(float pressure, bool bLimit, bool bFollow) {
  CSupercharger& blower = m_dyno.m_blower;
  CIntercooler& intercooler = m_dyno.m_intercooler;
  blower.m_previousOutputPressure = m_previousBlowerPressure;
  blower.SetDisplacementOutput(m_dyno.m_rpm, m_dyno.m_displacement, pressure, Drawn(), bLimit);
  intercooler.m_inputTemperature = blower.m_outputTemperature;
  intercooler.m_inputPressure = blower.m_outputPressure;
  intercooler.Compute();
  const double before = m_chargePressure;
  TakeCharge();
  if (bFollow) FollowCharge(before);
}

void CEngDyno::SteadyCycleSearch::FollowCharge(double before) {
  // The cycle's pressures and flow follow the charge's, as the speeds
  // before showed (in proportion until they did).
  if (!(before > 0.0 && m_chargePressure > 0.0)) return;
  const double ratio = m_chargePressure / before;
  if (m_chargeFollow == nullptr) {
    m_start = static_cast<float>(m_start * m_chargePressure / before);
    m_usedVolEfficiency = m_usedVolEfficiency * m_chargePressure / before;
    return;
  }
  const double l = std::log(ratio);
  m_start = static_cast<float>(m_start * std::exp(m_chargeFollow->power[0] * l));
  m_usedVolEfficiency = m_usedVolEfficiency * std::exp(m_chargeFollow->power[1] * l);
}

bool CEngDyno::SteadyCycleSearch::Find(PassHistory& history) {
  CEngDyno& dyno = m_dyno;
  const int blowerKind = dyno.m_blowerInput.m_blowerKind;
  m_usedVolEfficiency = dyno.m_volEfficiency;
  m_start = m_index == 0 ? 29.4f : history.startPressure;
  m_chargeFollow = &history.chargeFollow;
  m_slopes = &history.slopes;
  m_boostSlope = &history.boostSlope;
  if (m_settleCycles && m_index >= 3) {
    // The steady state moves smoothly with the speed: the line through
    // the last two speeds' is the first guess.
    m_start = std::max(2.0f * history.settledEnd[0] - history.settledEnd[1],
                       0.5f * history.settledEnd[0]);
    m_usedVolEfficiency =
        2.0 * history.settledVolEfficiency[0] - history.settledVolEfficiency[1];
  } else if (m_settleCycles && m_index == 2) {
    // The warm-up's one cycle is no steady state to draw a line through:
    // the first result speed's is the guess.
    m_start = history.settledEnd[0];
    m_usedVolEfficiency = history.settledVolEfficiency[0];
  }
  const UnblownCycle& unblown = dyno.m_unblownCycles[static_cast<size_t>(m_index)];
  const bool haveUnblown = m_pass == 1 && m_settleHere && unblown.end > 0.0f &&
                           unblown.volEfficiency > 0.0f && unblown.charge > 0.0f &&
                           m_chargePressure > 0.0;
  if (haveUnblown && m_index == 1 && (blowerKind == 3 || blowerKind == 4)) {
    // A positive-displacement blower's unblown pass ran one cycle a speed
    // from the speed before, which at the first result speed is still
    // nearer its steady state than the blown warm-up's: scaled by the
    // charge's pressure, the guess.
    const double scale = m_chargePressure / unblown.charge;
    m_start = static_cast<float>(unblown.end * scale);
    m_usedVolEfficiency = unblown.volEfficiency * scale;
  }
  // A positive-displacement blower makes the boost at which what it
  // delivers meets what the steady cycle draws: its pressure is sought
  // together with the cycle's steady state.
  const bool balancing = m_pass == 1 && m_settleHere && (blowerKind == 3 || blowerKind == 4);
  const double sized = dyno.m_blower.m_outputPressure;
  m_tried = sized;
  if (balancing && history.balanceShare > 0.0) {
    // The balance of the speed before, as a share of the pressure sized
    // from the first pass there, is the first guess here, and the cycle's
    // first guess is already that of balanced speeds.
    m_tried = std::max(sized * history.balanceShare, 1.0);
    // Two balanced speeds before: the line through their pressures.
    if (history.balancedPressure[1] > 0.0)
      m_tried = std::max(2.0 * history.balancedPressure[0] - history.balancedPressure[1], 1.0);
    ChargeAt(static_cast<float>(m_tried), false, false);
  }
  // Above the boost limit the limit sets the pressure, whatever the
  // balance: a guess beyond it is tried at the limit.
  if (balancing && m_tried > m_limit) {
    m_tried = m_limit;
    ChargeAt(static_cast<float>(m_tried), false, history.balanceShare <= 0.0);
  }

  if (!Settle(balancing, history.carry)) return false;
  if (m_compressorBefore != nullptr && m_settleHere && !BalanceCompressor(history.carry))
    return false;
  if (balancing) {
    // The balance, held to the boost limit as from the speed before.
    const float balanced = dyno.m_blower.m_outputPressure;
    history.balanceShare = balanced / sized;
    history.balancedPressure[1] = history.balancedPressure[0];
    history.balancedPressure[0] = balanced;
    ChargeAt(balanced, true);
    if (dyno.m_blower.m_outputPressure != balanced && !Settle(false, history.carry)) return false;
  }
  return true;
}

void CEngDyno::SteadyCycleSearch::CompressorChargeFor(double volEfficiency) {
  CEngDyno& dyno = m_dyno;
  CSupercharger& blower = dyno.m_blower;
  blower.RestoreBoostState(*m_compressorBefore);
  // The air demand is read from the volumetric efficiency of the speed's
  // entry, as the map's sizing reads it.
  const int entry = CSupercharger::VolEffEntry(dyno.m_rpm);
  blower.m_volEffTable[static_cast<size_t>(entry)] =
      std::max(static_cast<float>(volEfficiency) * 0.01f, 0.0f);
  blower.ComputeBoost(dyno.m_rpm, dyno.m_displacement, static_cast<float>(kExhaustTemperature),
                      static_cast<float>(kAmbientTemperature), m_compressorExhaustBase,
                      dyno.m_mixtureRatio);
  CIntercooler& intercooler = dyno.m_intercooler;
  intercooler.m_inputTemperature = blower.m_outputTemperature;
  intercooler.m_inputPressure = blower.m_outputPressure;
  intercooler.Compute();
  const double before = m_chargePressure;
  TakeCharge();
  FollowCharge(before);
}

bool CEngDyno::SteadyCycleSearch::BalanceCompressor(CycleCarry& carry) {
  // The compressor's speed is the engine's through its drive; at that speed
  // its map gives less pressure the more flow it delivers, and the engine
  // draws more the higher its charge. The balance is the flow the map was
  // read for that the settled cycle at its boost draws: sought on that flow,
  // which the cycle's draw gives back falling as it rises.
  // The map's air demand takes a volumetric efficiency at the charge's
  // density, as the first pass's unblown cycles drew it; the cycle's is at
  // the ambient density.
  // Its compression heating takes the efficiency the map's demand takes at
  // this speed (the one the speed starts with): with that of the sizing the
  // cycle settled at, the same cycle read as another flow by the way it was
  // reached.
  const double demandEfficiency = m_compressorBefore->efficiency;
  const auto atChargeDensity = [this, demandEfficiency](double volEfficiency) {
    const double p = m_dyno.m_blower.m_pressureRatio;
    if (p < 1.0 || demandEfficiency <= 0.0) return volEfficiency;
    return volEfficiency *
           (1.0 + (std::pow(p, static_cast<double>(0.283f)) - 1.0) / demandEfficiency) / p;
  };
  // The cycle has settled at the boost sized from the first pass's flow:
  // the first round's, as if tried for that flow.
  const int entry = CSupercharger::VolEffEntry(m_dyno.m_rpm);
  double sizedFor = 100.0 * m_compressorBefore->volEffTable[static_cast<size_t>(entry)];
  bool settled = true;
  SteadyValue steadyFlow;
  ChargeRound lastRound;  // the round before's steady state
  for (int round = 0; round < kBalanceRounds; ++round) {
    if (!settled) {
      CompressorChargeFor(sizedFor);
      if (!Settle(false, carry)) return false;
    }
    settled = false;
    // Two steady states at two charges show how the next round's follows.
    lastRound.Take(m_chargePressure, m_end.pressure, m_volEfficiency, m_chargeFollow);
    const double pressure = m_dyno.m_blower.m_outputPressure;
    // The map's pressure for the flow now drawn; within kBalancedPsi the
    // cycle has settled at its own boost.
    const double drawn = atChargeDensity(m_volEfficiency);
    const CSupercharger::BoostState atSizing = m_dyno.m_blower.SaveBoostState();
    const CycleSetup setup = m_setup;
    const double charge = m_chargePressure;
    const float start = m_start;
    const double used = m_usedVolEfficiency;
    CompressorChargeFor(drawn);
    const bool balanced = std::fabs(m_dyno.m_blower.m_outputPressure - pressure) <= kBalancedPsi;
    // Back to the state the cycle settled at.
    m_dyno.m_blower.RestoreBoostState(atSizing);
    m_setup = setup;
    m_chargePressure = charge;
    m_start = start;
    m_usedVolEfficiency = used;
    m_dyno.m_intercooler.m_inputTemperature = atSizing.outputTemperature;
    m_dyno.m_intercooler.m_inputPressure = atSizing.outputPressure;
    m_dyno.m_intercooler.Compute();
    m_dyno.m_chargeTemperature = static_cast<float>(m_setup.chargeTemperature);
    if (balanced) return true;
    sizedFor = steadyFlow.Next(sizedFor, drawn);
  }
  return true;
}

bool CEngDyno::SteadyCycleSearch::ReadMean(CycleCarry& carry) {
  // As an engine whose cycles alternate is read on a dyno: the mean of the
  // cycles it runs, each from the last one's end, the manifold following
  // their flow halfway each cycle.
  double pressure = 0.0, work = 0.0, inducted = 0.0;
  double depth = 0.0;  // of the manifolds below the critical pressure, as flows
  for (int k = 0; k < kUnsteadyMeanCycles; ++k) {
    if (k > 0) {
      m_usedVolEfficiency =
          0.5 * (m_usedVolEfficiency +
                 SearchFlowOf(100.0 * m_end.inducted / m_referenceMass, m_usedVolEfficiency));
      m_setup.manifold = ManifoldAt(m_usedVolEfficiency);
      SetExhaustFor(InductionFlowOf(m_usedVolEfficiency));
    }
    if (!m_dyno.RunCycle(m_setup, m_start, carry, m_end)) return false;
    pressure += m_end.pressure;
    work += m_end.work;
    inducted += m_end.inducted;
    depth += SearchFlowOf(0.0, m_usedVolEfficiency);
    m_start = m_end.pressure;
  }
  m_end.pressure = static_cast<float>(pressure / kUnsteadyMeanCycles);
  m_end.work = work / kUnsteadyMeanCycles;
  m_end.inducted = static_cast<float>(inducted / kUnsteadyMeanCycles);
  m_volEfficiency = static_cast<float>(100.0 * m_end.inducted / m_referenceMass);
  // The manifold and exhaust read as those of the mean flow.
  m_setup.manifold = ManifoldAt(m_volEfficiency + depth / kUnsteadyMeanCycles);
  SetExhaustFor(m_volEfficiency);
  return true;
}

bool CEngDyno::SteadyCycleSearch::Settle(bool balance, CycleCarry& carry) {
  // The cycle is run again from its own end until it ends where it started
  // and draws the flow its manifold was worked out for; the first
  // repetition starts from the speed before. Without settling, one cycle
  // from that start.
  //
  // The flow a cycle draws falls as the flow its manifold was worked out
  // for rises, and where the induction restricts, taking each cycle's flow
  // for the next swings between a full and an empty manifold. Likewise a
  // cycle that starts at a high pressure can keep out the charge that would
  // end it high, and a blower's pressure makes the draw that lowers it. Each
  // closes in on its steady value: the start and the flow together by their
  // slopes (SteadyCycle), or each by its bracket where the slopes do not
  // close in.
  CSupercharger& blower = m_dyno.m_blower;
  SteadyCycle steadyCycle(*m_slopes);
  SteadyValue steadyStart, steadyFlow, steadyBoost;
  // The slopes' tries while each cycle at least halves the misses of the
  // one before; after one that does not, the brackets', which close in
  // whatever the slopes do.
  bool bySlopes = true;
  double lastMiss = HUGE_VAL;
  int boostRounds = 0;
  int sinceBoost = 0;  // cycles run at the boost tried
  const int bound = kSettleRepetitions + (balance ? kBalanceRounds : 0);
  // The charge's pressure, end pressure and flow of the last steady state
  // at another boost.
  ChargeRound settledRound;
  double triedBefore = 0.0, gapBefore = 0.0;
  bool haveBoostBefore = false;
  for (int repetition = 0;; ++repetition, ++sinceBoost) {
    m_setup.manifold = ManifoldAt(m_usedVolEfficiency);
    SetExhaustFor(InductionFlowOf(m_usedVolEfficiency));
    if (!m_dyno.RunCycle(m_setup, m_start, carry, m_end)) return false;
    m_volEfficiency = static_cast<float>(100.0 * m_end.inducted / m_referenceMass);
    if (!m_settleHere) return true;
    // The draw as the flow tried is reckoned.
    const double drawn = SearchFlowOf(m_volEfficiency, m_usedVolEfficiency);
    // How far this cycle's end lies from where it started.
    const double pressureMiss = std::fabs(m_end.pressure - m_start);
    // The exhaust's pressure, steep in the flow where it is relieved, is
    // settled within the share of its rise the cycle's pressure is, and no
    // closer than the cycle's own pressure: at 1000 and 1500 rpm, where its
    // rise is small, a floor of kSettledManifoldPsi took a cycle more each
    // for a back pressure a thousandth of a psi or two off, about a
    // hundred-thousandth of the cycle's mean effective pressure.
    const double manifoldMiss = std::fabs(ManifoldAt(drawn) - m_setup.manifold);
    const double exhaustMiss = std::fabs(ExhaustBaseAt(m_volEfficiency) - m_setup.exhaustBase);
    const double exhaustTolerance =
        std::max(kSettledPressurePsi,
                 static_cast<double>(kSettledPressureShare) * (m_setup.exhaustBase - kAmbientPressure));
    const double pressureTolerance = kSettledPressureShare * m_end.pressure + kSettledPressurePsi;
    bool cycleSettled = pressureMiss <= pressureTolerance && manifoldMiss <= kSettledManifoldPsi &&
                        exhaustMiss <= exhaustTolerance;
    const bool last = repetition + 1 >= bound;
    steadyCycle.Take(m_start, m_usedVolEfficiency, m_end.pressure, drawn);
    // A cycle that does not come back to where it started within the
    // repetitions has no steady state at this speed (it ends on one side or
    // the other of a start pressure, or alternates). The next speed starts
    // from the slopes this one settled with.
    if (!cycleSettled && (last || sinceBoost + 1 >= kSettleRepetitions)) {
      if (!ReadMean(carry)) return false;
      cycleSettled = true;
      *m_slopes = CycleSlopes();
    } else if (cycleSettled) {
      *m_slopes = steadyCycle.Slopes();
    }
    if (last) return true;
    double made = m_tried;
    if (balance) made = DrawnPressureAt(m_volEfficiency);
    const bool boostSettled =
        std::fabs(made - m_tried) <= kBalancedPsi || (made > m_tried && m_tried >= m_limit);
    if (cycleSettled && boostSettled) return true;
    if (!cycleSettled) {
      // A cylinder holds gas at the exhaust's opening: a guess at or below
      // nothing (the line through the bracket carried past it) is taken
      // halfway from the last start to nothing instead.
      const double bracketed = steadyStart.Next(m_start, m_end.pressure, m_usedVolEfficiency,
                                                kStartContextVolEfficiency);
      const double bracketedFlow = steadyFlow.Next(m_usedVolEfficiency, drawn);
      const double miss = std::hypot(m_end.pressure - m_start, drawn - m_usedVolEfficiency);
      bySlopes = bySlopes && miss <= 0.5 * lastMiss;
      lastMiss = miss;
      if (bySlopes) {
        double start = 0.0;
        steadyCycle.Next(start, m_usedVolEfficiency);
        m_start = static_cast<float>(start);
      } else {
        m_start = static_cast<float>(bracketed > 0.0 ? bracketed : 0.5 * m_start);
        m_usedVolEfficiency = bracketedFlow;
      }
    }
    // The boost moves once the cycle has settled at the one tried, or
    // before: once the slopes close in on the cycle's steady state at this
    // boost, the blower's pressure for the flow they put it at is known
    // well enough where it lies far from the boost tried (it moves by less
    // than a tenth of that gap from this cycle's draw to theirs). Only the
    // last boost, met within kBalancedPsi, needs its cycle settled.
    bool moveBoost = cycleSettled;
    double roundEnd = m_end.pressure, roundFlow = m_volEfficiency;
    if (!cycleSettled && balance && bySlopes && sinceBoost >= 1) {
      const double predicted =
          DrawnPressureAt(static_cast<float>(InductionFlowOf(m_usedVolEfficiency)));
      const double predictedGap = predicted - m_tried;
      if (std::fabs(predictedGap) > kBalancedPsi &&
          std::fabs(predicted - made) < kEarlyBoostShare * std::fabs(predictedGap) &&
          !(predicted > m_tried && m_tried >= m_limit)) {
        made = predicted;
        moveBoost = true;
        roundEnd = m_start;
        roundFlow = m_usedVolEfficiency;
      }
    }
    if (moveBoost) {
      // Without a slope of the blower's surplus to go by: the draw rises
      // about as the charge's pressure, so the pressure at which the blower
      // would meet a draw in that proportion.
      const double base = blower.DisplacementBase();
      const double surplus = std::max(made - base + kAmbientPressure, 0.0) * m_tried;
      const double proportional =
          0.5 * ((base - kAmbientPressure) +
                 std::sqrt((base - kAmbientPressure) * (base - kAmbientPressure) +
                           4.0 * surplus));
      const double bracketed = steadyBoost.Next(m_tried, made);
      double next = boostRounds++ < 3 ? proportional : bracketed;
      // The surplus (what the blower makes less what was tried) falls as the
      // boost tried rises; the line through the last two rounds' surpluses,
      // or the speed before's slope for the first, meets nothing at the
      // next try. A step more than kLongestBoostStep times the surplus is
      // not taken.
      const double gap = made - m_tried;
      double slope = *m_boostSlope;
      if (haveBoostBefore && m_tried != triedBefore) {
        const double secant = (gap - gapBefore) / (m_tried - triedBefore);
        if (std::isfinite(secant) && secant < 0.0) slope = secant;
      }
      if (slope < 0.0) {
        const double newton = m_tried - gap / slope;
        if (std::isfinite(newton) &&
            std::fabs(newton - m_tried) <= kLongestBoostStep * std::fabs(gap)) {
          next = newton;
          *m_boostSlope = slope;
        }
      }
      triedBefore = m_tried;
      gapBefore = gap;
      haveBoostBefore = true;
      m_tried = std::clamp(next, 1.0, std::max(m_limit, 1.0));
      // Two steady states (settled, or as the slopes foresee them) at two
      // charges show how the next follows.
      settledRound.Take(m_chargePressure, roundEnd, roundFlow, m_chargeFollow);
      ChargeAt(static_cast<float>(m_tried), false);
      sinceBoost = -1;
      // The cycle's own steady state moves with the charge.
      steadyCycle.Forget();
      steadyStart = SteadyValue();
      steadyFlow = SteadyValue();
      bySlopes = true;
      lastMiss = HUGE_VAL;
    }
  }
}

double CEngDyno::ChargeTemperatureAt(double inducedTemperature) const {
  // The charge picks up heat on its way in; less the faster it goes, and
  // the alcohols cool it by evaporation.
  const int fuel = m_input.m_fuelType;
  const double rpm = m_rpm;
  if (fuel < 10 && rpm < 5500.0) return inducedTemperature + 70.0 - 0.01272f * rpm;
  if (fuel >= 20)
    return rpm <= 5500.0 ? inducedTemperature + 90.0 - 0.01272f * rpm
                         : inducedTemperature + 20.0;
  return inducedTemperature;
}

// The dyno pull: one pass over the engine speeds 500..14500 rpm, and a
// second pass through the blower for a supercharged or turbocharged engine.
//
// A point of the curve is the steady cycle of one cylinder at its speed: the
// integrated four-stroke cycle run again from its own end until it ends
// where it started and draws the flow its manifold loss and exhaust back
// pressure were worked out for (SteadyCycleSearch), a positive-displacement
// blower's boost balanced with that draw. A speed whose cycles have no
// steady state is read as the mean of the cycles it runs. The 500 rpm
// warm-up speed, no point of the curve, runs one cycle.
//
// The cycle is a single-zone filling and emptying model: compressible flow
// through the valves, pulsed intake and exhaust pressures, a half-sine heat
// release, wall heat and temperature-dependent specific heats, integrated
// with a fixed crank step. Each speed starts its search from the state the
// speeds before it left, so the order of the steps below matters. Stored
// values are single precision; the expressions run in double.
//
// Units: psi absolute, degrees Rankine, inches, cubic inches, pounds, BTU,
// crank degrees 0..720 (overlap TDC at 360, firing TDC at 720).
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

#include "Misc/ErrCode.h"
#include "Sim/EngDyno.h"
#include "Sim/ManifoldTuning.h"
#include "Sim/SimInterface.h"

namespace {

constexpr uint16_t kRunFailed = 42;
constexpr uint16_t kBlowerWarning = 211;

constexpr double kRadiansPerDegree = 0.017453292f;
constexpr double kAmbientTemperature = 539.67f;
constexpr double kAmbientPressure = 14.7f;
constexpr double kExhaustTemperature = 1999.67f;
constexpr double kBtuPerInchPound = 0.00010711225f;
constexpr double kGasConstant = 0.06857f;  // BTU / (lb R)

// Internal energy, enthalpy and constant-volume specific heat of the
// cylinder gas. cv's second coefficient is 1.0396e-05, as the model was
// fitted, not twice u's 5.1979e-06.
double InternalEnergy(double t) {
  return t *
         (0.16528f + t * (5.1979e-06f + t * (3.9016e-09f + t * (-9.3632e-13f + t * 6.3156e-17f))));
}
double Enthalpy(double t) {
  return InternalEnergy(t) + kGasConstant * t;
}
double SpecificHeat(double t) {
  return 0.16528f + t * (1.0396e-05f + t * (1.17048e-08f + t * (-3.74528e-12f + t * 3.1578e-16f)));
}

// Compressible flow function of a pressure ratio; the exponents are the
// single-precision 1.428 and 1.714.
constexpr double kFlowExponentA = 1.428f;
constexpr double kFlowExponentB = 1.714f;

// Both powers from one logarithm: for the ratios the tables do not reach (a
// ratio of nothing gives nothing, a negative one no number, as the powers
// would).
double FlowFunctionByLogarithm(double r) {
  const double l = std::log(r);
  return 5.0 * (std::exp(kFlowExponentA * l) - std::exp(kFlowExponentB * l));
}

// A ratio from 2^-kFlowOctaves up to 1 is 2^e c (1 + t), c the middle of one
// of kFlowCells cells of its octave and |t| <= 1 / (2 kFlowCells): the powers
// of 2^e and c are tabled (worked out in extended precision), those of 1 + t
// are their series to t^5, whose rest is below a quarter of a unit in the
// last place. Each step takes this twice, where a logarithm and two
// exponentials were a sixth of the pass's work.
constexpr int kFlowOctaves = 40;
constexpr int kFlowCellBits = 7;
constexpr int kFlowCells = 1 << kFlowCellBits;
// Next to balance, 1 - d with d below 1 / kFlowCells, the difference of the
// powers is their series in d, which keeps its digits.
constexpr int kFlowBalanceTerms = 9;

struct FlowPowerTables {
  std::array<double, kFlowOctaves + 1> octaveA{}, octaveB{};  // 2^(-e a), 2^(-e b)
  std::array<double, kFlowCells> cellA{}, cellB{}, cellMiddle{}, cellInverse{};
  std::array<double, 6> seriesA{}, seriesB{};  // binomial coefficients of (1 + t)^a, ^b
  // Of (1 - d)^a - (1 - d)^b by the powers of d from the first, for a ratio
  // 1 - d next to balance, where the two powers are nearly the same.
  std::array<double, kFlowBalanceTerms> balance{};

  FlowPowerTables() {
    const long double a = kFlowExponentA, b = kFlowExponentB;
    for (int e = 0; e <= kFlowOctaves; ++e) {
      octaveA[e] = static_cast<double>(std::exp2(-e * a));
      octaveB[e] = static_cast<double>(std::exp2(-e * b));
    }
    for (int j = 0; j < kFlowCells; ++j) {
      const long double c = 1.0L + (j + 0.5L) / kFlowCells;  // exact in double
      cellMiddle[j] = static_cast<double>(c);
      cellInverse[j] = static_cast<double>(1.0L / c);
      cellA[j] = static_cast<double>(std::pow(c, a));
      cellB[j] = static_cast<double>(std::pow(c, b));
    }
    long double ka = 1.0L, kb = 1.0L;
    for (int k = 0; k <= kFlowBalanceTerms; ++k) {
      if (k < 6) {
        seriesA[k] = static_cast<double>(ka);
        seriesB[k] = static_cast<double>(kb);
      }
      if (k > 0) balance[k - 1] = static_cast<double>((k % 2 == 0 ? 1 : -1) * (ka - kb));
      ka = ka * (a - k) / (k + 1);
      kb = kb * (b - k) / (k + 1);
    }
  }
};
const FlowPowerTables kFlowPowers;

double FlowFunction(double r) {
  constexpr double kSmallest = 1.0 / (1ULL << kFlowOctaves);
  if (!(r >= kSmallest && r < 1.0)) return r == 1.0 ? 0.0 : FlowFunctionByLogarithm(r);
  const FlowPowerTables& f = kFlowPowers;
  const double d = 1.0 - r;  // exact from a half up
  if (d < 1.0 / kFlowCells) {
    double sum = f.balance[kFlowBalanceTerms - 1];
    for (int k = kFlowBalanceTerms - 2; k >= 0; --k) sum = f.balance[k] + d * sum;
    return 5.0 * d * sum;
  }
  const uint64_t bits = std::bit_cast<uint64_t>(r);
  constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
  const int octave = 1023 - static_cast<int>(bits >> 52);  // 1..kFlowOctaves
  const int cell = static_cast<int>((bits & kMantissa) >> (52 - kFlowCellBits));
  const double m = std::bit_cast<double>((bits & kMantissa) | (uint64_t{1023} << 52));
  const double t = (m - f.cellMiddle[cell]) * f.cellInverse[cell];
  const auto& sa = f.seriesA;
  const auto& sb = f.seriesB;
  const double pa = 1.0 + t * (sa[1] + t * (sa[2] + t * (sa[3] + t * (sa[4] + t * sa[5]))));
  const double pb = 1.0 + t * (sb[1] + t * (sb[2] + t * (sb[3] + t * (sb[4] + t * sb[5]))));
  return 5.0 * (f.octaveA[octave] * f.cellA[cell] * pa - f.octaveB[octave] * f.cellB[cell] * pb);
}

// Down- over upstream pressure; with nothing upstream nothing flows, which
// is a ratio of 1.
double PressureRatio(double downstream, double upstream) {
  return upstream == 0.0 ? 1.0 : downstream / upstream;
}

bool IsFinite(const DynoPoint& p) {
  for (float v : {p.rpm, p.horsepower, p.torque, p.manifoldPressure, p.volEfficiency, p.imep,
                  p.bmep, p.fmep, p.pmep, p.indicatedHp, p.frictionHp, p.pumpingHp,
                  p.mechEfficiency, p.inductionFlow, p.pistonForce, p.pistonSpeed, p.boost}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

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

// How a cycle's misses (its end less its start pressure, the flow it draws
// less the one its manifold and exhaust were worked out for) change with the
// start pressure and that flow, by row the miss and by column what was
// tried. Without a cycle to go by, each miss falls one for one with its own
// try: the next try is then what the cycle gave.
struct CycleSlopes {
  double d[2][2] = {{-1.0, 0.0}, {0.0, -1.0}};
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

// Below this stiffness (the share of its gaps a step's flows close) a step
// takes its flows at its start: what the pressure it leaves would change of
// them is about the square of the stiffness, a few millionths.
constexpr double kStiffnessOfNote = 2e-3;

// One valve's flow into the cylinder as the square root of the pressure gap
// across it, the law of its flow near balance, through the flow it has now:
// the coefficient of the direction it flows in is the one that gives that
// flow, the other direction's the law's limit at balance.
struct GapFlow {
  double other = 0.0;  // the pressure on the valve's other side, psi
  double coefficientIn = 0.0, coefficientOut = 0.0;
  double gainIn = 0.0, gainOut = 0.0;  // the cylinder's pressure rate a unit of flow makes
  // The move a unit of root gap makes, in (gainIn coefficientIn) and out
  // (-gainOut coefficientOut).
  double moveIn = 0.0, moveOut = 0.0;
  double halfMoveIn = 0.0, halfMoveOut = 0.0;  // half their sizes, for the moves' slope

  static GapFlow Of(double inflow, double other, double cylinder, double otherTemperature,
                    double cylinderTemperature, double area, double invRpm, double gainIn,
                    double gainOut) {
    // Near balance the flow function is 1.43 (1 - r), so the flow is the
    // square root of the gap times this.
    const auto atBalance = [&](double up, double upTemperature) {
      if (!(up > 0.0) || !(upTemperature > 0.0)) return 0.0;
      return std::sqrt(1.43 * 2405.018f * up / upTemperature) * invRpm * area * 0.0031240238f;
    };
    GapFlow f;
    f.other = other;
    f.gainIn = std::max(gainIn, 0.0);
    f.gainOut = std::max(gainOut, 0.0);
    const double gap = std::fabs(other - cylinder);
    f.coefficientIn =
        gap > 0.0 && inflow > 0.0 ? inflow / std::sqrt(gap) : atBalance(other, otherTemperature);
    f.coefficientOut = gap > 0.0 && inflow < 0.0 ? -inflow / std::sqrt(gap)
                                                 : atBalance(cylinder, cylinderTemperature);
    f.moveIn = f.gainIn * f.coefficientIn;
    f.moveOut = -f.gainOut * f.coefficientOut;
    f.halfMoveIn = 0.5 * std::fabs(f.moveIn);
    f.halfMoveOut = 0.5 * std::fabs(f.moveOut);
    return f;
  }
  double InflowAt(double cylinder) const {
    const double gap = other - cylinder;
    return gap >= 0.0 ? coefficientIn * std::sqrt(gap) : -coefficientOut * std::sqrt(-gap);
  }
  double MoveAt(double cylinder) const {
    const double flow = InflowAt(cylinder);
    return (flow >= 0.0 ? gainIn : gainOut) * flow;
  }
  // How fast MoveAt falls as the cylinder's pressure rises.
  double SlopeAt(double cylinder) const {
    const double gap = other - cylinder;
    if (gap == 0.0) return HUGE_VAL;
    return 0.5 * (gap > 0.0 ? gainIn * coefficientIn : gainOut * coefficientOut) /
           std::sqrt(std::fabs(gap));
  }
};

// One valve's change x over a step of `span` degrees toward its other side,
// its flow's move k sqrt(g - w x) taken at p + w x (g the gap at p): the
// root s = sqrt(g - w x) solves s^2 + w span k s = g, here in the form that
// keeps its digits where w span k is large. False where it has no root.
bool OneValveStep(double k, double g, double span, double w, double& x) {
  const double a = w * span * k;
  const double discriminant = a * a + 4.0 * g;
  if (!(std::isfinite(discriminant) && a > 0.0)) return false;
  x = span * k * (2.0 * g / (a + std::sqrt(discriminant)));
  return true;
}

// The pressure q at which the valves' flows are taken over a step of `span`
// degrees from p, the step's change x being span * (the valves' moves at
// q), q = p + w x. A step that moves the pressure little against the gaps it
// closes (stiffness s, the share of a gap the flows' slope closes in a step,
// well below 1) takes the flows nearly at its start (w = s), as the crank
// step's own order of accuracy wants; a stiff one (s of 1 or more), at the
// pressure it leaves (w = 1), which it cannot carry past the balance. The
// moves fall as the pressure rises, so there is one such x.
double FlowPressureOfStep(const GapFlow* valves, int count, double p, double span) {
  // The valves' moves at p + w x and how fast they fall as it rises.
  const auto movesAt = [&](double q, double& falling) {
    double move = 0.0;
    falling = 0.0;
    for (int v = 0; v < count; ++v) {
      const GapFlow& f = valves[v];
      const double gap = f.other - q;
      const double root = std::sqrt(std::fabs(gap));
      const bool in = gap >= 0.0;
      move += (in ? f.moveIn : f.moveOut) * root;
      falling += root > 0.0 ? (in ? f.halfMoveIn : f.halfMoveOut) / root : HUGE_VAL;
    }
    return move;
  };
  double falling = 0.0;
  const double atStart = span * movesAt(p, falling);
  const double stiffness = span * falling;
  if (atStart == 0.0 || !std::isfinite(atStart)) return p;
  const double w = std::min(stiffness, 1.0);
  if (count == 1) {
    const GapFlow& f = valves[0];
    const double k = atStart > 0.0 ? f.gainIn * f.coefficientIn : f.gainOut * f.coefficientOut;
    double x = 0.0;
    if (OneValveStep(k, std::fabs(f.other - p), span, w, x))
      return p + w * (atStart > 0.0 ? x : -x);
  }
  // The moves change sign at the other sides' pressures: the bracket.
  double lo = 0.0, hi = 0.0;
  for (int v = 0; v < count; ++v) {
    lo = std::min(lo, (valves[v].other - p) / w);
    hi = std::max(hi, (valves[v].other - p) / w);
  }
  if (atStart > 0.0)
    lo = 0.0;
  else
    hi = 0.0;
  // Newton from the step taken at the start's flows, kept in the bracket.
  double x = std::clamp(atStart, lo, hi);
  for (int k = 0; k < 40; ++k) {
    const double r = x - span * movesAt(p + w * x, falling);
    if (r == 0.0) break;
    if (r > 0.0)
      hi = x;
    else
      lo = x;
    const double d = 1.0 + span * w * falling;
    double next = std::isfinite(d) ? x - r / d : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const bool done = std::fabs(next - x) <= 1e-10 * (std::fabs(x) + 1e-3 * std::fabs(p));
    x = next;
    if (done) break;
  }
  return p + w * x;
}

}  // namespace

namespace {

// How a speed's steady state (its end pressure and flow) follows the charge's
// pressure, as powers of it: learned from two steady states of one speed at
// two charges, at first in proportion.
struct ChargeFollow {
  double power[2] = {1.0, 1.0};
  void Learn(double chargeRatio, double endRatio, double flowRatio) {
    const double l = std::log(chargeRatio);
    if (!(std::fabs(l) > kLeastChargeStep) || !std::isfinite(l)) return;
    const double ratios[2] = {endRatio, flowRatio};
    for (int k = 0; k < 2; ++k) {
      const double p = std::log(ratios[k]) / l;
      if (p >= 0.0 && p <= kMostChargePower) power[k] = p;
    }
  }
  static constexpr double kLeastChargeStep = 1e-3;
  static constexpr double kMostChargePower = 2.0;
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

// FlowPressureOfStep and GapFlow for one open valve whose flow at the
// step's start (into the cylinder, not nothing) goes the way its gap to the
// cylinder's pressure p does: the same operations on the one coefficient
// and gain its direction takes, without the other direction's, which the
// step never reaches. The flow at the pressure the step leaves; false where
// the step could reach the other direction's or needs the general solve,
// which then gives it. Taken in line: a call in the step would have the
// step's values saved and read back around it.
__attribute__((always_inline)) inline bool OneValveFlowOfStep(double inflow, double other, double p,
                                                              double gainIn, double gainOut,
                                                              double span, double& flow) {
  const double signedGap = other - p;
  const bool inward = inflow > 0.0 && signedGap > 0.0;
  if (!inward && !(inflow < 0.0 && signedGap < 0.0)) return false;
  const double gap = std::fabs(signedGap);
  // The square root of the gap at the start, for the coefficient and the
  // flow's move alike.
  const double root = std::sqrt(gap);
  const double coefficient = std::fabs(inflow) / root;
  const double gain = std::max(inward ? gainIn : gainOut, 0.0);
  const double k = inward ? gain * coefficient : -gain * coefficient;
  const double atStart = span * (0.0 + k * root);
  const double stiffness = span * (0.0 + 0.5 * std::fabs(k) / root);
  double left = p;
  if (atStart != 0.0 && std::isfinite(atStart)) {
    const double w = std::min(stiffness, 1.0);
    double x = 0.0;
    if (!OneValveStep(gain * coefficient, gap, span, w, x)) return false;
    left = p + w * (atStart > 0.0 ? x : -x);
  }
  const double gapLeft = other - left;
  if (inward ? gapLeft < 0.0 : gapLeft >= 0.0) return false;
  flow = inward ? coefficient * std::sqrt(gapLeft) : -coefficient * std::sqrt(-gapLeft);
  return true;
}

}  // namespace

// What the pass carries from one speed's steady cycle into the search of the
// next one's.
struct CEngDyno::PassHistory {
  float startPressure = 29.4f;
  // The settled end pressure and volumetric efficiency of the last two
  // speeds, the later first.
  float settledEnd[2] = {0.0f, 0.0f};
  float settledVolEfficiency[2] = {0.0f, 0.0f};
  // A positive-displacement blower's balanced pressure at the speed before
  // over the pressure sized there from the first pass.
  double balanceShare = 0.0;
  double balancedPressure[2] = {0.0, 0.0};  // of the last two speeds, the later first
  // The flow memories, carried from step to step, cycle to cycle and speed
  // to speed.
  CycleCarry carry;
  // How the steady state follows a blower's charge, as the speeds before
  // showed it.
  ChargeFollow chargeFollow;
  // How the cycle's misses follow its tries, as the speed before settled
  // them; a speed without a steady state leaves none.
  CycleSlopes slopes;
  // How a positive-displacement blower's surplus (what it makes less the
  // pressure tried) fell with the pressure tried where the speed before
  // balanced it; nothing before a speed has.
  double boostSlope = 0.0;
};

// The steady cycle of one speed: the start pressure from which the cycle
// ends where it started, drawing the flow its manifold loss and exhaust back
// pressure were worked out for, and with a positive-displacement blower the
// boost at which what the blower delivers meets that draw. Where no start
// pressure returns, the mean of the cycles the engine runs there.
class CEngDyno::SteadyCycleSearch {
 public:
  // Speed i of the pass, set up as far as its crank steps, the blower's
  // sizing, the intercooler and the exhaust constants.
  SteadyCycleSearch(CEngDyno& dyno, int pass, int i, bool settleCycles, float inductionFactor,
                    float previousBlowerPressure, const SpeedSteps& steps, float dTheta,
                    double evo, double referenceMass);

  // Runs the speed's cycles from what the speeds before left in history;
  // false when a cycle leaves the model.
  bool Find(PassHistory& history);
  // A centrifugal compressor's state before it was sized at this speed and
  // the exhaust pressure it was sized with: its boost is then balanced with
  // the settled cycle's draw.
  void BalanceCompressorFrom(const CSupercharger::BoostState* before, float exhaustBase) {
    m_compressorBefore = before;
    m_compressorExhaustBase = exhaustBase;
  }

  const CycleEnd& End() const { return m_end; }
  float VolEfficiency() const { return m_volEfficiency; }
  double ManifoldPressure() const { return m_setup.manifold; }
  double ChargePressure() const { return m_chargePressure; }

 private:
  // The charge as the intercooler hands it over.
  void TakeCharge();
  // The manifold: the charge less the loss of a flow of this volumetric
  // efficiency through the induction; without an induction factor nothing
  // reaches it.
  double ManifoldAt(double volEfficiency) const;
  // The exhaust's pressure at the valve for a flow of this volumetric
  // efficiency.
  double ExhaustBaseAt(double volEfficiency) const;
  // The share of the exhaust's blow-down pulse that a cylinder drawing this
  // volumetric efficiency raises.
  double BlowDownShareAt(double volEfficiency) const;
  // The exhaust's base pressure and blow-down share for a flow of this
  // volumetric efficiency.
  void SetExhaustFor(double volEfficiency) {
    m_setup.exhaustBase = ExhaustBaseAt(volEfficiency);
    m_setup.blowDownShare = BlowDownShareAt(volEfficiency);
  }
  // The air a cycle drawing this volumetric efficiency (per cent) draws,
  // as the blower's air demand; Drawn() the last cycle's.
  float DrawnAt(float volEfficiency) const;
  float Drawn() const { return DrawnAt(m_volEfficiency); }
  // The pressure a positive-displacement blower makes against a cycle
  // drawing this volumetric efficiency (per cent).
  float DrawnPressureAt(float volEfficiency) const;
  // A positive-displacement blower's charge at this pressure.
  void ChargeAt(float pressure, bool bLimit, bool bFollow = true);
  // The start pressure and flow used follow a change of the charge's
  // pressure from this one.
  void FollowCharge(double before);
  // The cycles to the steady state, the blower's boost with them when
  // balance is set.
  bool Settle(bool balance, CycleCarry& carry);
  // The mean of the cycles of a speed without a steady state.
  bool ReadMean(CycleCarry& carry);
  // A centrifugal compressor's charge as its map gives it for an engine
  // drawing this volumetric efficiency (per cent) at this speed.
  void CompressorChargeFor(double volEfficiency);
  // The compressor's boost at which the settled cycle draws the flow it was
  // sized for.
  bool BalanceCompressor(CycleCarry& carry);

  CEngDyno& m_dyno;
  const int m_pass;
  const int m_index;
  const bool m_settleCycles;
  // The first speed only prepares the state the next starts from: one
  // cycle, as started there, does.
  const bool m_settleHere;
  const float m_inductionFactor;
  const float m_previousBlowerPressure;
  const double m_referenceMass;
  double m_exhaustAboveAmbient = 0.0;
  double m_pistonSpeed = 0.0;  // ft/min
  double m_limit = 0.0;        // the boost limit, psia

  CycleSetup m_setup;
  double m_chargePressure = 0.0;
  CycleEnd m_end;
  double m_usedVolEfficiency = 0.0;  // the flow the manifold is worked out for
  float m_volEfficiency = 0.0f;      // of the last cycle
  float m_start = 0.0f;              // the start pressure tried
  double m_tried = 0.0;              // a blower's pressure tried
  const CSupercharger::BoostState* m_compressorBefore = nullptr;
  float m_compressorExhaustBase = 0.0f;
  ChargeFollow* m_chargeFollow = nullptr;  // the pass's, from the speeds before
  CycleSlopes* m_slopes = nullptr;         // likewise
  double* m_boostSlope = nullptr;          // likewise
};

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
                          dyno.m_exhaustBasePressure - kAmbientPressure;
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
    manifoldPressure = std::max(m_chargePressure - 7.916e-06f * q * q, 0.0);
  }
  return static_cast<double>(static_cast<float>(manifoldPressure));
}

double CEngDyno::SteadyCycleSearch::ExhaustBaseAt(double volEfficiency) const {
  // The pressure above ambient is the loss of the flow through the system
  // and the turbine: it rises as the square of that flow and is gone with
  // it. The table's pressure is the system's loss at the flow it was fitted
  // for at this speed, which every engine that breathes there draws: it
  // holds from kRatedExhaustVolEfficiency of the displacement (or a
  // volumetric efficiency of 100 % at kRatedExhaustPistonSpeed, if that is
  // less) up. Only a cycle that the full pressure keeps from breathing (a
  // long overlap at a low speed, exhaust gas driven back through the
  // cylinder) draws less, and there the pressure falls with its flow. A
  // turbine's rise, its balance with the flow of the speed, is the loss at
  // 100 % at kRatedExhaustPistonSpeed. The warm-up speed, no point of the
  // curve, runs its one cycle at the table's pressure as the pass starts.
  if (m_exhaustAboveAmbient <= 0.0) return kAmbientPressure + m_exhaustAboveAmbient;
  if (m_index == 0) return kAmbientPressure + m_exhaustAboveAmbient;
  const double flow = std::max(volEfficiency, 0.0) * 0.01;
  const double turbineShare = flow * m_pistonSpeed / kRatedExhaustPistonSpeed;
  const double systemShare = std::max(turbineShare, flow / kRatedExhaustVolEfficiency);
  const double turbine = m_dyno.m_blower.m_backPressureRise;
  return kAmbientPressure + (m_exhaustAboveAmbient - turbine) * std::min(systemShare * systemShare, 1.0) +
         turbine * std::min(turbineShare * turbineShare, 1.0);
}

double CEngDyno::SteadyCycleSearch::BlowDownShareAt(double volEfficiency) const {
  // The blow-down pulse is the cylinder's own gas let into the pipe as the
  // valve opens: its pressure there goes with the flow it carries, and a
  // cylinder that holds little gas at the opening raises little of it. The
  // table's pulse, which grows with the speed as a full cylinder's flow does
  // in time, is that of the flow the system is rated at
  // (kRatedExhaustVolEfficiency of the displacement a cycle); below it the
  // pulse falls with the flow. Taken at its full size for every cylinder it
  // stood 29 psi over the base at 6000 rpm on a stock 350 that drew 42 %,
  // above the cylinder's own pressure as it blew down: it drove exhaust gas
  // back into the cylinder (a fifth of a charge) and took the cycle's work to
  // nothing by 6500 rpm. The suction half-wave and the reflection that
  // follow it are the system's, as its table gives them. The warm-up speed
  // runs its one cycle with the whole pulse, as with the whole base.
  if (m_index == 0) return 1.0;
  return std::min(std::max(volEfficiency, 0.0) * 0.01 / kRatedExhaustVolEfficiency, 1.0);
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
  for (int k = 0; k < kUnsteadyMeanCycles; ++k) {
    if (k > 0) {
      m_usedVolEfficiency =
          0.5 * (m_usedVolEfficiency + 100.0 * m_end.inducted / m_referenceMass);
      m_setup.manifold = ManifoldAt(m_usedVolEfficiency);
      SetExhaustFor(m_usedVolEfficiency);
    }
    if (!m_dyno.RunCycle(m_setup, m_start, carry, m_end)) return false;
    pressure += m_end.pressure;
    work += m_end.work;
    inducted += m_end.inducted;
    m_start = m_end.pressure;
  }
  m_end.pressure = static_cast<float>(pressure / kUnsteadyMeanCycles);
  m_end.work = work / kUnsteadyMeanCycles;
  m_end.inducted = static_cast<float>(inducted / kUnsteadyMeanCycles);
  m_volEfficiency = static_cast<float>(100.0 * m_end.inducted / m_referenceMass);
  // The manifold and exhaust read as those of the mean flow.
  m_setup.manifold = ManifoldAt(m_volEfficiency);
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
    SetExhaustFor(m_usedVolEfficiency);
    if (!m_dyno.RunCycle(m_setup, m_start, carry, m_end)) return false;
    m_volEfficiency = static_cast<float>(100.0 * m_end.inducted / m_referenceMass);
    if (!m_settleHere) return true;
    // How far this cycle's end lies from where it started.
    const double pressureMiss = std::fabs(m_end.pressure - m_start);
    // The exhaust's pressure, steep in the flow where it is relieved, is
    // settled within the share of its rise the cycle's pressure is, and no
    // closer than the cycle's own pressure: at 1000 and 1500 rpm, where its
    // rise is small, a floor of kSettledManifoldPsi took a cycle more each
    // for a back pressure a thousandth of a psi or two off, about a
    // hundred-thousandth of the cycle's mean effective pressure.
    const double manifoldMiss = std::fabs(ManifoldAt(m_volEfficiency) - m_setup.manifold);
    const double exhaustMiss = std::fabs(ExhaustBaseAt(m_volEfficiency) - m_setup.exhaustBase);
    // The blow-down pulse follows the flow as the manifold's loss does, and
    // is settled as closely: within the base's looser tolerance it stepped
    // points of little torque over their friction by 0.2 % from one nudge of
    // an input to the next.
    const double blowDownMiss =
        std::fabs(BlowDownShareAt(m_volEfficiency) - m_setup.blowDownShare) *
        m_setup.steps->blowDownCrest;
    const double exhaustTolerance =
        std::max(kSettledPressurePsi,
                 static_cast<double>(kSettledPressureShare) * (m_setup.exhaustBase - kAmbientPressure));
    const double pressureTolerance = kSettledPressureShare * m_end.pressure + kSettledPressurePsi;
    bool cycleSettled = pressureMiss <= pressureTolerance && manifoldMiss <= kSettledManifoldPsi &&
                        blowDownMiss <= kSettledManifoldPsi && exhaustMiss <= exhaustTolerance;
    const bool last = repetition + 1 >= bound;
    steadyCycle.Take(m_start, m_usedVolEfficiency, m_end.pressure, m_volEfficiency);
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
      const double bracketedFlow = steadyFlow.Next(m_usedVolEfficiency, m_volEfficiency);
      const double miss = std::hypot(m_end.pressure - m_start, m_volEfficiency - m_usedVolEfficiency);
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
      const double predicted = DrawnPressureAt(static_cast<float>(m_usedVolEfficiency));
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

uint16_t CEngDyno::Run() {
  m_limitSummary = {0, 0, 0};
  if (m_nInputError != 0) return m_nInputError;
  return RunPull();
}

double CEngDyno::NitrousRatedRpm() const {
  // The jets meter the nitrous: its flow is the same at every speed and
  // whatever the induction. A shot is rated from a speed of its own, the
  // later the more it is beside the displacement, so that a big shot on a
  // small engine adds no absurd torque low down; below that speed it adds
  // the torque it adds there. That torque, shot x 5252 / rated rpm, grows
  // with the shot (towards 5252 / kNitrousRpmPerHpPerCubicInch lb-ft a
  // cubic inch), so a bigger shot adds more at every speed. The base speed
  // lets a shot of up to the power of an engine that peaks as low as
  // 2000 rpm add most of itself there.
  const double displacement =
      0.7853982f * m_input.m_bore * m_input.m_bore * m_input.m_stroke * m_input.m_cylinders;
  if (!(displacement > 0.0)) return kNitrousBaseRpm;
  return kNitrousBaseRpm + kNitrousRpmPerHpPerCubicInch * m_input.m_nitrousFlow / displacement;
}

double CEngDyno::NitrousPowerAt(double rpm) const {
  const double shot = m_input.m_nitrousFlow;
  if (shot == 0.0) return 0.0;
  return shot * std::min(rpm / NitrousRatedRpm(), 1.0);
}

uint16_t CEngDyno::RunPull() {
  uint16_t code = RunPass(0);
  if (m_blowerInput.m_blowerKind != 0) {
    // The blower meets the engine's breathing of the first pass: entries 0
    // and 1 stand for the warm-up speeds, 2..29 for the 28 results.
    auto fraction = [](float percent) { return std::max(percent * 0.01f, 0.0f); };
    m_blower.m_volEffTable[0] = fraction(m_results.m_volEfficiency[0]);
    m_blower.m_volEffTable[1] = fraction(m_results.m_volEfficiency[0]);
    for (int k = 0; k < DynoResults::kPoints; ++k) {
      m_blower.m_volEffTable[k + 2] = fraction(m_results.m_volEfficiency[k]);
    }
    code = RunPass(1);
  }
  for (int s = 0; s < 3; ++s) m_limitSummary[s] = m_blower.m_limitState[s + 1];
  return code;
}

uint16_t CEngDyno::RunPass(int pass) {
  const int blowerKind = m_blowerInput.m_blowerKind;
  // A positive-displacement blower's first pass only sizes it for a first
  // guess of its balance with the second pass's steady cycles: one cycle a
  // speed does.
  const bool settleCycles =
      m_bSettleCycles && !(pass == 0 && (blowerKind == 3 || blowerKind == 4));
  // Start of the pass.
  m_ramAmplitude = 0.0f;
  m_exhaustBasePressure = 0.0f;
  m_exhaustSuctionFactor = 0.0f;
  m_exhaustTunedRpm = 0.0f;
  m_exhaustPulseExponent = 0.0f;
  float endPressures[3] = {0.0f, 0.0f, 0.0f};
  m_corrections.Reset();
  // Only this run's unblown pass guides its blown one.
  if (pass == 0) m_unblownCycles = {};

  m_induction.Reset();
  if (m_blower.Init() == 0) {
    // Once for a map, not at every pass and run of its engine.
    if (m_blower.IsNewMapFailure()) ShowWarningMessage(kBlowerWarning);
    return kSimFailureShown;
  }
  m_intercooler.Setup();

  m_imep = 0.0f;
  m_bore = m_input.m_bore;
  m_boreSquared = m_bore * m_bore;
  m_stroke = m_input.m_stroke;
  m_pinOffset = m_input.m_pinOffset;
  m_sweptVolume = static_cast<float>(0.7853982f * m_boreSquared * m_stroke);
  m_compressionRatio = m_input.m_compressionRatio;
  m_clearanceVolume = static_cast<float>(m_sweptVolume / (m_compressionRatio - 1.0));
  m_manifoldType = m_input.m_manifoldType;
  m_rodLength = m_input.m_rodRatio * m_stroke;
  m_volEfficiency = 40.0f;
  m_displacement = static_cast<float>(0.7853982f * m_boreSquared * m_stroke * m_input.m_cylinders);

  if (SetupGeometry() != 0) return kRunFailed;

  const float inductionFactor = m_inductionFactor * ManifoldInductionScale(m_manifoldType);

  CorrectionEngine correctionEngine;
  correctionEngine.friction = {m_stroke, m_rodLength, m_pinOffset, m_displacement,
                               m_compressionRatio};
  correctionEngine.bore = m_bore;
  correctionEngine.manifoldType = m_manifoldType;
  correctionEngine.intakeValvesPerCylinder = m_input.m_intakeValvesPerCylinder;

  // The crank steps of every speed whose inputs changed since they were
  // worked out: the first here, the others on a helper thread that keeps
  // ahead of the gas. Both only read the inputs gathered here and each writes
  // its own speeds' steps, which the pass reads once they are ready. The
  // results do not depend on the helper: a speed it has not reached is
  // worked out here.
  std::array<SpeedInputs, kPassPoints> speedInputs;
  // A positive-displacement blower's first pass only sizes the first guess
  // of its balance: its steps are longer where they are short, and kept
  // apart from the second pass's.
  const bool sizingOnly = !settleCycles && m_bSettleCycles;
  std::array<SpeedSteps, kPassPoints>& passSteps = sizingOnly ? m_sizingSteps : m_cycleSteps;
  const auto stepMultiple = [sizingOnly](int i) {
    if (!sizingOnly) return 1;
    return std::clamp(static_cast<int>(kSizingStepRpm / ((i + 1) * 500.0)), 1,
                      kSizingStepMultiple);
  };
  int fitted = 0;
  while (fitted < kPassPoints && StepInputsAt(fitted, speedInputs[fitted], stepMultiple(fitted)))
    ++fitted;
  bool helpful = false;
  for (int j = 1; j < fitted && !helpful; ++j)
    helpful = !IsUpToDate(speedInputs[j], passSteps[j]);
  std::atomic<int> ready{kPassPoints};  // the helper's speeds below it are done
  std::jthread helper;
  if (helpful && std::thread::hardware_concurrency() > 1) {
    ready = 1;
    try {
      helper = std::jthread([&speedInputs, &passSteps, &ready, fitted](std::stop_token stop) {
        try {
          for (int j = 1; j < fitted && !stop.stop_requested(); ++j) {
            BringUpToDate(speedInputs[j], passSteps[j]);
            ready.store(j + 1, std::memory_order_release);
            ready.notify_one();
          }
        } catch (...) {
          // What is left is worked out by the pass, which meets the failure
          // itself.
        }
        ready.store(kPassPoints, std::memory_order_release);
        ready.notify_one();
      });
    } catch (const std::system_error&) {
      ready = kPassPoints;  // no thread to be had: all are worked out here
    }
  }

  PassHistory history;
  for (int i = 0; i < kPassPoints; ++i) {
    // Speed and the lobe set in use there.
    m_rpm = static_cast<float>((i + 1) * 500);
    const bool highSpeed = m_input.m_activationRpm != 0.0f && m_rpm >= m_input.m_activationRpm;
    const CamTimingInput& cam = highSpeed ? m_input.m_highSpeed : m_input.m_lowSpeed;
    m_rampRate = cam.m_rampRate;
    m_intakeAdvance = cam.m_intakeAdvance;
    m_exhaustAdvance = cam.m_exhaustAdvance;
    if (ComputeValveEvents() != 0) return kRunFailed;
    m_activeLobes = highSpeed ? m_highSpeedLobes : m_lowSpeedLobes;
    m_activeCam = cam;
    m_activeTiming050 = cam.m_timing050 != 0 ? 1.0f : 0.0f;

    SetFuelConstants();

    const float dTheta = speedInputs[static_cast<size_t>(i)].cylinder.angles.dTheta;

    // Induction chain: ambient air, then blower and intercooler in pass 1.
    m_induction.m_inputTemperature = static_cast<float>(kAmbientTemperature);
    m_induction.m_inputPressure = static_cast<float>(kAmbientPressure);
    m_induction.Compute();
    const float previousBlowerPressure = m_blower.m_previousOutputPressure;
    // A centrifugal compressor is sized here from the first pass's flow and
    // balanced with the settled cycle's from this state.
    std::optional<CSupercharger::BoostState> compressorBefore;
    const float compressorExhaustBase = m_exhaustBasePressure;
    if (pass == 1 && blowerKind == 2 && settleCycles && i > 0)
      compressorBefore.emplace(m_blower.SaveBoostState());
    if (pass == 1) {
      m_blower.m_inputTemperature = m_induction.m_outputTemperature;
      m_blower.m_inputPressure = m_induction.m_outputPressure;
      // The exhaust base pressure is still the previous speed's.
      m_blower.ComputeBoost(m_rpm, m_displacement, static_cast<float>(kExhaustTemperature),
                            static_cast<float>(kAmbientTemperature), m_exhaustBasePressure,
                            m_mixtureRatio);
      m_intercooler.m_inputTemperature = m_blower.m_outputTemperature;
      m_intercooler.m_inputPressure = m_blower.m_outputPressure;
      m_intercooler.Compute();
    } else {
      m_intercooler.m_outputTemperature = m_induction.m_outputTemperature;
      m_intercooler.m_outputPressure = m_induction.m_outputPressure;
      m_blower.m_driveLossPressure = 0.0f;
      m_blower.m_backPressureRise = 0.0f;
    }

    ManifoldTuningFactor(m_manifoldType, i);

    // Starting state of the cycle, at the exhaust opening.
    const double evo = m_activeLobes.events.evo;
    float volume, dVolume;
    CylinderVolumeAt(static_cast<float>(evo), volume, dVolume);
    const double referenceMass = volume * static_cast<double>(4.357242e-05f);

    SetExhaustConstants();

    // What each step needs of the crank angle alone, worked out ahead of
    // the gas: the volumes, valve lifts and areas, the exhaust and ram waves,
    // the burn and the wall's share of the heat loss. The trigonometry runs
    // there, away from the chain of steps in which each waits on the last.
    // A share whose inputs are those it was last worked out from (the other
    // pass or pull of this run, or an earlier run of an engine that differs
    // elsewhere) is kept.
    for (int done = ready.load(std::memory_order_acquire); done <= i;
         done = ready.load(std::memory_order_acquire)) {
      ready.wait(done, std::memory_order_acquire);
    }
    SpeedSteps& speedSteps = passSteps[static_cast<size_t>(i)];
    BringUpToDate(speedInputs[static_cast<size_t>(i)], speedSteps);

    SteadyCycleSearch search(*this, pass, i, settleCycles, inductionFactor,
                             previousBlowerPressure, speedSteps, dTheta, evo, referenceMass);
    if (compressorBefore) search.BalanceCompressorFrom(&*compressorBefore, compressorExhaustBase);
    if (!search.Find(history)) return kRunFailed;
    if (pass == 1 && i >= 1) {
      m_blower.m_airDemandSeries[i - 1] = m_blower.m_airDemand;
      m_blower.m_pressureRatioSeries[i - 1] = m_blower.m_pressureRatio;
    }
    const CycleEnd& end = search.End();
    const float volEfficiency = search.VolEfficiency();

    // End of the cycle.
    const double work = std::max(static_cast<double>(static_cast<float>(end.work)), 0.0);
    m_imep = static_cast<float>(work / m_sweptVolume);

    CorrectionCam correctionCam;
    correctionCam.ivo = m_activeCam.m_ivo;
    correctionCam.ivc = m_activeCam.m_ivc;
    correctionCam.evo = m_activeCam.m_evo;
    correctionCam.evc = m_activeCam.m_evc;
    correctionCam.intakeAdvance = m_intakeAdvance;
    correctionCam.exhaustAdvance = m_exhaustAdvance;
    correctionCam.timing050 = m_activeTiming050 != 0.0f;
    CycleOutcome cycle;
    cycle.rpm = m_rpm;
    cycle.imep = m_imep;
    cycle.volEfficiency = volEfficiency;
    cycle.manifoldPressure = static_cast<float>(search.ManifoldPressure());
    cycle.chargePressure = static_cast<float>(search.ChargePressure());
    cycle.driveLossPressure = m_blower.m_driveLossPressure;
    // The shot's power at this speed, so that the corrections follow the
    // curve as the shot leaves it.
    correctionEngine.nitrousFlow = static_cast<float>(NitrousPowerAt(m_rpm));
    const DynoPoint point = m_corrections.Finish(correctionEngine, correctionCam, cycle);
    if (!IsFinite(point)) return kRunFailed;
    m_imep = point.imep;
    m_fmep = point.fmep;
    m_volEfficiency = volEfficiency;
    if (i >= 1) StorePoint(i - 1, point);

    const float pressure = end.pressure;
    UnblownCycle& unblown = m_unblownCycles[static_cast<size_t>(i)];
    if (pass == 0) {
      unblown = {};
      if (i > 0) {
        unblown.end = pressure;
        unblown.volEfficiency = volEfficiency;
        unblown.charge = static_cast<float>(search.ChargePressure());
      }
    }
    history.settledEnd[1] = history.settledEnd[0];
    history.settledEnd[0] = pressure;
    history.settledVolEfficiency[1] = history.settledVolEfficiency[0];
    history.settledVolEfficiency[0] = volEfficiency;
    if (settleCycles) {
      // The next speed starts from this one's steady state.
      history.startPressure = pressure;
    } else {
      // A weighted mean of this end pressure and the three before it.
      const int divisor = i <= 4 ? i + 2 : 6;
      history.startPressure = static_cast<float>(
          (3.0 * pressure + endPressures[0] + endPressures[1] + endPressures[2]) / divisor);
    }
    endPressures[2] = endPressures[1];
    endPressures[1] = endPressures[0];
    endPressures[0] = pressure;
  }
  return 0;
}

bool CEngDyno::RunCycle(const CycleSetup& setup, float startPressure, CycleCarry& carry,
                        CycleEnd& end) {
  const std::vector<CycleStep>& steps = setup.steps->steps;
  float pressure = startPressure;
  float temperature = 2000.0f;
  float mass = static_cast<float>(steps.empty() ? 0.0
                                                : steps.front().volume *
                                                      static_cast<double>(pressure) *
                                                      7.8104307e-07f);
  double work = 0.0;
  float dPprev = 0.0f, dTprev = 0.0f, dmPrev = 0.0f;
  float inducted = 0.0f;
  const size_t stepCount = steps.size();
  // The rates of change of pressure, temperature and mass at a state of
  // step n's crank angle (the volume given), with the flow memories and the
  // inducted mass carried on by dTheta degrees; false when the flow or the
  // gas leaves the model.
  const CycleStep* stepIn = nullptr;
  const double manifoldHead = setup.manifold * 144.0;  // lb per sq ft
  const double closedPort = manifoldHead * 0.0069444445f;
  // The speed of sound of the charge (its temperature is the cycle's), for
  // the intake's flow into the cylinder; worked out at its first use.
  float chargeSpeedValue = -1.0f;
  const auto chargeSpeed = [&]() {
    if (chargeSpeedValue < 0.0f)
      chargeSpeedValue = static_cast<float>(std::sqrt(setup.chargeTemperature * 2405.018f));
    return chargeSpeedValue;
  };
  const auto derive = [&](float pIn, float tIn, float massIn, double volume, double dTheta,
                          double weight, float& dP, float& dT, float& dM)
      __attribute__((always_inline)) {
    const CycleStep& step = *stepIn;
      double intakeArea = 0.0;
      if (step.intakeOpen) {
        intakeArea = ValveArea(IntakeCoefficient(step.intakeCd, m_portPressure, pIn),
                               step.intakeLift, m_intakeValveDiameter);
      }
      const double exhaustArea = step.exhaustArea;
      const double exhaustPressure =
          setup.exhaustBase + step.exhaustWave * (step.blowDown ? setup.blowDownShare : 1.0);

      if (carry.psiIn < 0.0f) return false;
      // Port pressure: the manifold less the dynamic head of the last flow,
      // which through a shut valve is nothing.
      double port = closedPort + step.ram;
      if (intakeArea != 0.0 || !(setup.portArea > 0.0)) {
        const double velocity =
            std::sqrt(static_cast<double>(carry.psiIn)) * carry.aIn * intakeArea / setup.portArea;
        port = (manifoldHead - 0.5 * carry.rhoIn * velocity * velocity) * 0.0069444445f + step.ram;
        if (intakeArea > 0.0 && port < 0.0) port = 0.0;
      }
      m_portPressure = static_cast<float>(port);
      port = m_portPressure;

      const double p = pIn;
      const double t = tIn;
      double dmIn = 0.0;
      if (intakeArea > 0.0) {
        const bool inflow = port > p;
        const double up = inflow ? port : p;
        const double upTemperature = inflow ? setup.chargeTemperature : t;
        const double r = PressureRatio(inflow ? p : port, up);
        if (r < 0.0) return false;
        carry.psiIn = static_cast<float>(FlowFunction(r));
        carry.lastPsi = carry.psiIn;
        if (upTemperature < 0.0 || carry.psiIn < 0.0f) return false;
        carry.aIn =
            inflow ? chargeSpeed() : static_cast<float>(std::sqrt(upTemperature * 2405.018f));
        dmIn = std::sqrt(static_cast<double>(carry.psiIn)) / upTemperature * setup.invRpm * carry.aIn * intakeArea *
               up * 0.0031240238f;
        if (port < p) dmIn = -dmIn;
        carry.rhoIn = static_cast<float>(port * 144.0 / (upTemperature * 1716.0));
      }

      double dmEx = 0.0;
      if (exhaustArea > 0.0) {
        const bool outflow = p >= exhaustPressure;
        const double up = outflow ? p : exhaustPressure;
        const double upTemperature = outflow ? t : kExhaustTemperature;
        const double r = PressureRatio(outflow ? exhaustPressure : p, up);
        if (r < 0.0 || upTemperature < 0.0 || carry.lastPsi < 0.0f) return false;
        carry.psiEx = static_cast<float>(FlowFunction(r));
        carry.lastPsi = carry.psiEx;
        dmEx = std::sqrt(upTemperature * 2405.018f) / upTemperature *
               std::sqrt(std::max(static_cast<double>(carry.psiEx), 0.0)) * setup.invRpm * exhaustArea * up *
               0.0031240238f;
        if (p < exhaustPressure) dmEx = -dmEx;
      }

      const double u = InternalEnergy(t);
      const double h = u + kGasConstant * t;

      const double v = volume;
      const double dv = step.dVolume;
      const double cv = SpecificHeat(t);
      const double cvR = cv * 14.587893f;

      // The flows of a closed step are nothing: only an open valve's
      // can be stiff.
      if (intakeArea > 0.0 || exhaustArea > 0.0) {
        // A valve's flow goes as the square root of the pressure gap across
        // it, steeper without limit as the gap closes: taken at the step's
        // start it carries a cylinder of small volume past the pressure it
        // flows toward, and the next step back, so that near balance the flow
        // chatters and what a cycle draws depends on the chatter's phase. The
        // valves' flows are therefore those at the pressure the step leaves
        // (FlowPressureOfStep); far from balance they are those at its start.
        // The cylinder's pressure rate a unit of flow makes, by the gas that
        // crosses: the cylinder's own going out, the charge or the exhaust's
        // coming in.
        const double pressurePerFlow = 9336.0 / (cvR * v);  // psi a degree per lb a degree
        const double gainOut = pressurePerFlow * (h + t * cv - u);
        const double gainCharge = pressurePerFlow * (setup.hCharge + t * cv - u);
        const double gainExhaust = pressurePerFlow * (506.653f + t * cv - u);
        // How stiff the step is: the share of each gap the flows' slope at the
        // start closes in it (the square-root law's slope is half the flow
        // over the gap). Most steps lie far from balance.
        double stiffness = 0.0;
        {
          const double gapIn = std::fabs(port - p), gapEx = std::fabs(p - exhaustPressure);
          const double gainOf = std::max(gainOut, gainCharge);
          if (intakeArea > 0.0)
            stiffness += gapIn > 0.0 ? 0.5 * gainOf * std::fabs(dmIn) / gapIn : HUGE_VAL;
          if (exhaustArea > 0.0)
            stiffness += gapEx > 0.0 ? 0.5 * std::max(gainOf, gainExhaust) * std::fabs(dmEx) / gapEx
                                     : HUGE_VAL;
          stiffness *= weight * dTheta;
        }
        if (stiffness >= kStiffnessOfNote) {
          double inflow[2] = {dmIn, -dmEx};
          // Most stiff steps have one valve open, flowing as its gap says.
          bool solved = false;
          if (intakeArea > 0.0 && !(exhaustArea > 0.0))
            solved =
                OneValveFlowOfStep(dmIn, port, p, gainCharge, gainOut, weight * dTheta, inflow[0]);
          else if (exhaustArea > 0.0 && !(intakeArea > 0.0))
            solved = OneValveFlowOfStep(-dmEx, exhaustPressure, p, gainExhaust, gainOut,
                                        weight * dTheta, inflow[1]);
          if (!solved) {
            GapFlow valves[2];
            int count = 0;
            if (intakeArea > 0.0) {
              valves[count++] = GapFlow::Of(dmIn, port, p, setup.chargeTemperature, t, intakeArea,
                                            setup.invRpm, gainCharge, gainOut);
            }
            if (exhaustArea > 0.0) {
              valves[count++] = GapFlow::Of(-dmEx, exhaustPressure, p, kExhaustTemperature, t,
                                            exhaustArea, setup.invRpm, gainExhaust, gainOut);
            }
            const double left = FlowPressureOfStep(valves, count, p, weight * dTheta);
            count = 0;
            if (intakeArea > 0.0) inflow[0] = valves[count++].InflowAt(left);
            if (exhaustArea > 0.0) inflow[1] = valves[count++].InflowAt(left);
          }
          if (intakeArea > 0.0) {
            // The port's dynamic head is that of the flow taken.
            const bool inward = inflow[0] >= 0.0;
            const double upTemperature = inward ? setup.chargeTemperature : t;
            const double up = inward ? port : p;
            // The gas's speed and density in the port are those the step's
            // start found, unless the flow taken turned the other way.
            if (inward != (port > p)) {
              carry.aIn =
                  inward ? chargeSpeed() : static_cast<float>(std::sqrt(upTemperature * 2405.018f));
              carry.rhoIn = static_cast<float>(port * 144.0 / (upTemperature * 1716.0));
            }
            const double root =
                up > 0.0 ? std::fabs(inflow[0]) * upTemperature /
                               (setup.invRpm * carry.aIn * intakeArea * up * 0.0031240238f)
                         : 0.0;
            carry.psiIn = static_cast<float>(root * root);
          }
          dmIn = inflow[0];
          dmEx = -inflow[1];
        }
      }
      const double hIn = dmIn >= 0.0 ? setup.hCharge : h;
      const double hEx = dmEx >= 0.0 ? h : 506.653f;
      inducted = static_cast<float>(inducted + dmIn * dTheta);

      const double wallHeat = step.wallFactor * (800.0 - t);
      const double burn = step.burn;
      const double dm = dmIn - dmEx;

      // The heat of the burn. Where nothing burns it is a zero that cannot
      // change a non-zero sum, so its division is left out of the chain.
      double heat = wallHeat;
      if (burn != 0.0 || !setup.burnHeatIsFinite || !std::isfinite(inducted) || wallHeat == 0.0) {
        heat = wallHeat + inducted / (m_mixtureRatio + 1.0) * m_fuelHeatingValue * burn;
      }
      const double energy = heat - p * dv * kBtuPerInchPound + dmIn * hIn - dmEx * hEx -
                            p * dv * cvR * kBtuPerInchPound + (t * cv - u) * dm;
      dP = static_cast<float>(9336.0 * energy / (cvR * v));
      dT = static_cast<float>(
          ((v * dP + p * dv) * kBtuPerInchPound - kGasConstant * t * dm) / (kGasConstant * massIn));
      dM = static_cast<float>(dm);
      return true;
  };
  // The last step ends at the cycle's stop, a part of dTheta: the two-step
  // rule's weights for a step this much shorter than the one before.
  const double lastShare = setup.steps->lastSpan / static_cast<double>(setup.dTheta);
  for (size_t n = 0; n < stepCount; ++n) {
    const CycleStep& step = steps[n];
    stepIn = &step;
    const CycleCarry carryBefore = carry;
    const float portBefore = m_portPressure;
    const float inductedBefore = inducted;
    const bool lastStep = n + 1 == stepCount;
    const double span = lastStep ? setup.steps->lastSpan : setup.dTheta;
    const double now = lastStep ? 1.0 + 0.5 * lastShare : 1.5;
    const double before = lastStep ? 0.5 * lastShare : 0.5;
    float dP = 0.0f, dT = 0.0f, dM = 0.0f;
    if (!derive(pressure, temperature, mass, step.volume, span, now, dP, dT, dM)) return false;
    const double p = pressure;
    const double t = temperature;
    const double v = step.volume;
    // Second-order Adams-Bashforth step.
    const double nextVolume = lastStep ? setup.steps->endVolume : steps[n + 1].volume;
    const float nextPressure = static_cast<float>(p + span * (now * dP - before * dPprev));
    const float nextTemperature = static_cast<float>(t + span * (now * dT - before * dTprev));
    const float nextMass = static_cast<float>(mass + span * (now * dM - before * dmPrev));
    // A step longer than the time the gas takes to fill or empty the
    // cylinder (a small clearance volume at overlap, the valves wide open)
    // overshoots: it would carry the pressure, temperature or mass to or
    // past nothing. Such a step is taken in parts short enough for the
    // gas's rates of change at its start: each part lowers the pressure,
    // temperature and mass by at most kCyclePartShare of their values (and
    // the step takes at least kCycleSubsteps parts), each part from the
    // state the last one left. A part that would still carry the
    // temperature or mass past nothing (the rates grew within the step) has
    // the step taken again in twice as many, up to kCycleMaxParts; a part's
    // pressure stops at nothing.
    const bool overshoots =
        !(nextTemperature > 0.0f) || !(nextMass > 0.0f) || !(nextPressure > 0.0f);
    if (!overshoots) {
      const float oldPressure = pressure;
      pressure = nextPressure < 0.0f ? 0.0f : nextPressure;
      temperature = nextTemperature;
      mass = nextMass;
      dPprev = dP;
      dTprev = dT;
      dmPrev = dM;
      if (!std::isfinite(pressure) || !std::isfinite(temperature) || !std::isfinite(mass)) {
        return false;
      }
      work += 0.5 * (static_cast<double>(oldPressure) + pressure) * (nextVolume - v);
      continue;
    }
    const float startPressureOfStep = pressure, startTemperature = temperature, startMass = mass;
    const double startWork = work;
    // The parts the gas's rates at the step's start allow: only a value that
    // falls can be carried past nothing.
    double rate = 0.0;  // the largest share of its value a rate takes per degree
    for (const auto& [value, change] :
         {std::pair{p, static_cast<double>(dP)}, std::pair{t, static_cast<double>(dT)},
          std::pair{static_cast<double>(mass), static_cast<double>(dM)}})
      if (change < 0.0) rate = std::max(rate, value > 0.0 ? -change / value : HUGE_VAL);
    const double wanted = std::ceil(span * rate / kCyclePartShare);
    int parts = wanted >= kCycleMaxParts ? kCycleMaxParts
                                         : std::max(kCycleSubsteps, static_cast<int>(wanted));
    for (;;) {
      pressure = startPressureOfStep, temperature = startTemperature, mass = startMass;
      work = startWork;
      carry = carryBefore;
      m_portPressure = portBefore;
      inducted = inductedBefore;
      const double part = span / parts;
      float partPrevP = 0.0f, partPrevT = 0.0f, partPrevM = 0.0f;
      bool again = false;
      for (int j = 0; j < parts && !again; ++j) {
        const double at = v + (nextVolume - v) * j / parts;
        const double next = v + (nextVolume - v) * (j + 1) / parts;
        // Euler for the first part, then Adams-Bashforth on the parts' rates.
        const double a = j == 0 ? 1.0 : 1.5, b = j == 0 ? 0.0 : 0.5;
        if (!derive(pressure, temperature, mass, at, part, a, dP, dT, dM)) return false;
        const float oldPressure = pressure;
        const float partPressure = static_cast<float>(pressure + part * (a * dP - b * partPrevP));
        const float partTemperature =
            static_cast<float>(temperature + part * (a * dT - b * partPrevT));
        const float partMass = static_cast<float>(mass + part * (a * dM - b * partPrevM));
        if (parts < kCycleMaxParts && (!(partTemperature > 0.0f) || !(partMass > 0.0f))) {
          again = true;
          break;
        }
        pressure = partPressure < 0.0f ? 0.0f : partPressure;
        temperature = partTemperature;
        mass = partMass;
        partPrevP = dP, partPrevT = dT, partPrevM = dM;
        if (!std::isfinite(pressure) || !std::isfinite(temperature) || !std::isfinite(mass)) {
          return false;
        }
        work += 0.5 * (static_cast<double>(oldPressure) + pressure) * (next - at);
      }
      if (!again) break;
      parts = std::min(2 * parts, kCycleMaxParts);
    }
    dPprev = dP;
    dTprev = dT;
    dmPrev = dM;
  }
  end.pressure = pressure;
  end.work = work;
  end.inducted = inducted;
  return true;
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

namespace {

template <typename T>
void AppendBytes(std::vector<unsigned char>& key, const T& value) {
  static_assert(std::is_arithmetic_v<T>);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  key.insert(key.end(), bytes, bytes + sizeof(T));
}

template <typename... T>
void AppendAll(std::vector<unsigned char>& key, const T&... values) {
  (AppendBytes(key, values), ...);
}

void AppendLobe(std::vector<unsigned char>& key, const LobeGeometry& lobe) {
  AppendAll(key, lobe.flankEnd, lobe.peak, lobe.noseEnd, lobe.noseRadius, lobe.noseDistance);
}

void AppendTable(std::vector<unsigned char>& key, const DischargeTable& table) {
  for (float v : table.lift) AppendBytes(key, v);
  for (float v : table.cd) AppendBytes(key, v);
}

}  // namespace

CEngDyno::StepKey CEngDyno::KeyOf(const CylinderStepInputs& in) {
  StepKey key;
  key.reserve(sizeof in);  // more than its bytes take, in one allocation
  AppendAll(key, in.angles.start, in.angles.dTheta, in.angles.stop);
  AppendAll(key, in.cylinder.boreSquared, in.cylinder.stroke, in.cylinder.rodLength,
            in.cylinder.clearanceVolume, in.bore, in.wallArea0, in.wallScale);
  return key;
}

CEngDyno::StepKey CEngDyno::KeyOf(const ValveStepInputs& in) {
  StepKey key;
  key.reserve(sizeof in);
  AppendAll(key, in.angles.start, in.angles.dTheta, in.angles.stop);
  const CycleEvents& e = in.lobes.events;
  AppendAll(key, e.ivo, e.ivc, e.evo, e.evc);
  AppendLobe(key, in.lobes.intake);
  AppendLobe(key, in.lobes.exhaust);
  AppendBytes(key, in.flankRadius);
  AppendTable(key, in.intakeCd);
  AppendTable(key, in.exhaustCd);
  AppendAll(key, in.exhaustValveDiameter, in.exhaustTunedRpm, in.exhaustSuctionFactor,
            in.exhaustAmplitude, in.phaseScale, in.invRpm, in.ramAmplitude, in.waveRate,
            in.rampEnd, in.holdFrom);
  return key;
}

bool CEngDyno::StepInputsAt(int i, SpeedInputs& inputs, int stepMultiple) const {
  const float rpmAsSet = static_cast<float>((i + 1) * 500);
  const bool highSpeed = m_input.m_activationRpm != 0.0f && rpmAsSet >= m_input.m_activationRpm;
  const CamTimingInput& cam = highSpeed ? m_input.m_highSpeed : m_input.m_lowSpeed;
  LobeSetGeometry lowSpeed, highSpeedLobes;
  float flankRadius = 0.0f;
  if (!FitLobeSets(m_input, cam.m_rampRate, lowSpeed, highSpeedLobes, flankRadius)) return false;
  const LobeSetGeometry& lobes = highSpeed ? highSpeedLobes : lowSpeed;

  const double stepFactor = m_stroke >= 3.0f ? 0.3f : (m_stroke >= 1.0f ? 0.1f * m_stroke : 0.1f);
  float dTheta = static_cast<float>(stepFactor * rpmAsSet * 0.001f);
  float fullStep = static_cast<float>(static_cast<double>(0.3f) * rpmAsSet * 0.001f);
  if (stepMultiple > 1) {
    dTheta = dTheta * static_cast<float>(stepMultiple);
    fullStep = fullStep * static_cast<float>(stepMultiple);
  }
  if (m_crankStepDivisor > 1) {
    dTheta = dTheta / static_cast<float>(m_crankStepDivisor);
    fullStep = fullStep / static_cast<float>(m_crankStepDivisor);
  }
  float ramAmplitude = ManifoldRamAmplitude(m_manifoldType, i, rpmAsSet,
                                            m_input.m_intakeValvesPerCylinder);
  const ExhaustSetting exhaust = ExhaustSettingAt(m_input.m_exhaustType, rpmAsSet, ramAmplitude);

  const double rpm = rpmAsSet;
  const double evo = lobes.events.evo;
  const double invRpm = 1.0 / rpm;
  // The full step (that of a stroke of 3 in or more) ends the cycle at its
  // first step past evo + 720, starts the ram wave at its first step past
  // 540 and holds the wave's value from its last step before 650. A shorter
  // stroke's shorter step ends, starts and holds them the same share of its
  // step from those angles, so that they move smoothly with the stroke, not
  // by a whole step each time the steps' angles pass them.
  float at = static_cast<float>(evo), last = at;
  for (; at <= 540.0f; at = at + fullStep) last = at;
  const float lastOfRamp = last;
  for (; at < 650.0f; at = at + fullStep) last = at;
  const float lastOfWave = last;
  for (; at <= evo + 720.0; at = at + fullStep) last = at;
  const float lastOfCycle = last;
  const double endShare = (lastOfCycle + static_cast<double>(fullStep) - (evo + 720.0)) / fullStep;
  const double rampShare = (lastOfRamp + static_cast<double>(fullStep) - 540.0) / fullStep;
  const double holdShare = (650.0 - lastOfWave) / fullStep;
  const CrankAngles angles{static_cast<float>(evo), dTheta, evo + 720.0 + endShare * dTheta};

  CylinderStepInputs& c = inputs.cylinder;
  c.angles = angles;
  c.cylinder = {m_boreSquared, m_stroke, m_rodLength, m_clearanceVolume};
  c.bore = m_bore;
  c.wallArea0 = 1.57f * m_boreSquared;
  c.wallScale = 17.0 * (1.7e-05f / (6.0 * rpm));

  ValveStepInputs& v = inputs.valves;
  v.angles = angles;
  v.lobes = lobes;
  v.flankRadius = flankRadius;
  v.intakeCd = m_intakeCd;
  v.exhaustCd = m_exhaustCd;
  v.exhaustValveDiameter = m_exhaustValveDiameter;
  v.exhaustTunedRpm = exhaust.tunedRpm;
  v.exhaustSuctionFactor = exhaust.suctionFactor;
  v.exhaustAmplitude = 0.0013332f * std::pow(rpm, static_cast<double>(exhaust.pulseExponent));
  v.phaseScale = 270.0 / (360.0 - evo);
  v.invRpm = invRpm;
  v.ramAmplitude = ramAmplitude;
  v.waveRate = invRpm * 24000.0;
  v.rampEnd = 540.0 + rampShare * dTheta;
  v.holdFrom = 650.0 - holdShare * dTheta;

  inputs.cylinderKey = KeyOf(c);
  inputs.valveKey = KeyOf(v);
  return true;
}

bool CEngDyno::IsUpToDate(const SpeedInputs& inputs, const SpeedSteps& steps) {
  return inputs.cylinderKey == steps.cylinderKey && inputs.valveKey == steps.valveKey;
}

void CEngDyno::BringUpToDate(const SpeedInputs& inputs, SpeedSteps& steps) {
  // A key is set only once its share is whole, so that a fill that did not
  // finish is never taken for one that did.
  if (inputs.cylinderKey != steps.cylinderKey) {
    const size_t count = steps.steps.size();
    steps.cylinderKey.clear();
    steps.endVolume = FillCylinderSteps(inputs.cylinder, steps.steps, steps.lastSpan);
    if (steps.steps.size() != count) steps.valveKey.clear();
    steps.cylinderKey = inputs.cylinderKey;
  }
  if (inputs.valveKey != steps.valveKey) {
    steps.valveKey.clear();
    steps.blowDownCrest = FillValveSteps(inputs.valves, steps.steps);
    steps.valveKey = inputs.valveKey;
  }
}

float CEngDyno::FillCylinderSteps(const CylinderStepInputs& in, std::vector<CycleStep>& steps,
                                  float& lastSpan) {
  // The valves' share of steps that stay is left as it is.
  size_t count = 0;
  float at = in.angles.start;
  float last = at;
  float volume, dVolume;
  ::CylinderVolumeAt(in.cylinder, at, volume, dVolume);
  while (at < in.angles.stop) {
    if (count == steps.size()) steps.emplace_back();
    CycleStep& step = steps[count++];
    step.volume = volume;
    step.dVolume = dVolume;
    step.wallFactor = in.wallScale * (4.0 * static_cast<double>(volume) / in.bore + in.wallArea0);
    last = at;
    at = at + in.angles.dTheta;
    ::CylinderVolumeAt(in.cylinder, at, volume, dVolume);
  }
  steps.resize(count);
  // The cycle ends at the stop: its span does not change by a step as the
  // crank step makes another whole number of steps of it.
  lastSpan = static_cast<float>(in.angles.stop - last);
  ::CylinderVolumeAt(in.cylinder, static_cast<float>(in.angles.stop), volume, dVolume);
  return volume;
}

double CEngDyno::FillValveSteps(const ValveStepInputs& in, std::vector<CycleStep>& steps) {
  double blowDownCrest = 0.0;
  const double ivo = in.lobes.events.ivo;
  const double ivc = in.lobes.events.ivc;
  const double evo = in.lobes.events.evo;
  const double evc = in.lobes.events.evc;
  float at = in.angles.start;
  float rampedRam = 0.0f;
  const double startRam =
      in.ramAmplitude * std::sin((in.rampEnd - 540.0) * in.waveRate * kRadiansPerDegree);
  const auto heldRam = static_cast<float>(
      in.ramAmplitude * std::sin((in.holdFrom - 540.0) * in.waveRate * kRadiansPerDegree));
  for (CycleStep& step : steps) {
    step.intakeOpen = ivo < at && at < ivc;
    step.intakeLift = 0.0f;
    step.intakeCd = 0.0f;
    if (step.intakeOpen) {
      step.intakeLift = LobeLiftAt(in.lobes.intake, in.flankRadius, at, static_cast<float>(ivo));
      step.intakeCd = in.intakeCd.At(step.intakeLift);
    }
    step.exhaustArea = 0.0f;
    if (evo < at && at < evc) {
      step.exhaustArea = ExhaustValveArea(in.lobes.exhaust, in.flankRadius, in.exhaustCd, at,
                                          static_cast<float>(evo), in.exhaustValveDiameter);
    }

    // The exhaust's pressure wave above its base: the blow-down pulse,
    // its suction half-wave and the reflection. It drives flow only
    // through an open valve.
    step.exhaustWave = 0.0;
    step.blowDown = false;
    if (step.exhaustArea > 0.0) {
      const double x = (at - evo) * in.exhaustTunedRpm * in.phaseScale * in.invRpm;
      if (x < 180.0) {
        step.blowDown = true;
        step.exhaustWave = 2.0 * in.exhaustAmplitude * std::sin(x * kRadiansPerDegree);
        blowDownCrest = std::max(blowDownCrest, step.exhaustWave);
      } else if (x > 180.0 && x < 360.0) {
        step.exhaustWave =
            in.exhaustSuctionFactor * in.exhaustAmplitude * std::sin(x * kRadiansPerDegree);
      } else if (x > 360.0) {
        step.exhaustWave = 0.8f * in.exhaustAmplitude * std::sin(x * kRadiansPerDegree);
      }
    }

    // The intake ram wave late in the intake stroke: a ramp to 540 that the
    // steps hold to the wave's start (rampEnd), then the wave, and from
    // holdFrom the value the wave has there. The step across the wave's
    // start takes the ramp for its share before it, the wave's first value
    // for the rest.
    if (at > 510.0f && at < in.rampEnd) {
      const double ramp = (std::min(static_cast<double>(at), 540.0) - 510.0) * in.ramAmplitude *
                          0.028571429f;
      const double share = std::min((in.rampEnd - at) / in.angles.dTheta, 1.0);
      rampedRam = static_cast<float>(share * ramp + (1.0 - share) * startRam);
    } else if (at >= in.rampEnd && at < in.holdFrom) {
      rampedRam = static_cast<float>(in.ramAmplitude *
                                     std::sin((at - 540.0) * in.waveRate * kRadiansPerDegree));
    } else if (at >= in.holdFrom) {
      rampedRam = heldRam;
    }
    step.ram = rampedRam;

    step.burn =
        at > 710.0f && at < 770.0f ? std::sin((at - 710.0) * 0.05235988f) * 0.02617994f : 0.0;

    at = at + in.angles.dTheta;
  }
  return blowDownCrest;
}

void CEngDyno::StorePoint(int k, const DynoPoint& point) {
  m_results.m_rpm[k] = point.rpm;
  m_results.m_horsepower[k] = point.horsepower;
  m_results.m_torque[k] = point.torque;
  m_results.m_manifoldPressure[k] = point.manifoldPressure;
  m_results.m_volEfficiency[k] = point.volEfficiency;
  m_results.m_imep[k] = point.imep;
  m_results.m_bmep[k] = point.bmep;
  m_results.m_fmep[k] = point.fmep;
  m_results.m_pmep[k] = point.pmep;
  m_results.m_indicatedHp[k] = point.indicatedHp;
  m_results.m_frictionHp[k] = point.frictionHp;
  m_results.m_pumpingHp[k] = point.pumpingHp;
  m_results.m_mechEfficiency[k] = point.mechEfficiency;
  m_results.m_inductionFlow[k] = point.inductionFlow;
  m_results.m_pistonForce[k] = point.pistonForce;
  m_results.m_pistonSpeed[k] = point.pistonSpeed;
  m_results.m_boost[k] = point.boost;
}

void CEngDyno::ManifoldTuningFactor(int manifoldType, int pointIndex) {
  m_ramAmplitude =
      ManifoldRamAmplitude(manifoldType, pointIndex, m_rpm, m_input.m_intakeValvesPerCylinder);
}

// One four-stroke cycle of one cylinder at one speed (CEngDyno::RunCycle):
// the flows through the valves, the pulsed intake and exhaust pressures, the
// burn, the wall's heat and the gas's energy, integrated over the crank
// steps worked out ahead of it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Sim/Dyno/EngDyno.h"
#include "Sim/Dyno/FlowFunction.h"
#include "Sim/Dyno/GasProperties.h"

namespace {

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
  // The blow-down pulse is the cylinder's own gas let into the pipe as the
  // valve opens, as strong as the pressure it opens at: the table's whole
  // pulse from kBlowDownFullPressure up, in proportion below. Taken whole
  // for every cylinder it stood 29 psi over the base at 6000 rpm on a stock
  // 350 whose cylinder opened lower, drove exhaust gas back into it as it
  // blew down (a fifth of a charge) and took the cycle's work to nothing by
  // 6500 rpm. The suction half-wave and the reflection that follow it are
  // the system's, as its table gives them.
  const double blowDownShare =
      std::clamp(static_cast<double>(startPressure) / kBlowDownFullPressure, 0.0, 1.0);
  // The rates of change of pressure, temperature and mass at a state of
  // step n's crank angle (the volume given), with the flow memories and the
  // inducted mass carried on by dTheta degrees; false when the flow or the
  // gas leaves the model.
  const CycleStep* stepIn = nullptr;
  const double manifoldHead = setup.manifold * 144.0;  // lb per sq ft
  const double closedPort = manifoldHead * 0.0069444445f;
  // The ram wave is a swing of the manifold's own pressure: the steps carry
  // it for a manifold at the ambient.
  const double ramShare = setup.manifold / kAmbientPressure;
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
          setup.exhaustBase + step.exhaustWave * (step.blowDown ? blowDownShare : 1.0);

      if (carry.psiIn < 0.0f) return false;
      // Port pressure: the manifold less the dynamic head of the last flow,
      // which through a shut valve is nothing.
      double port = closedPort + step.ram * ramShare;
      if (intakeArea != 0.0 || !(setup.portArea > 0.0)) {
        const double velocity =
            std::sqrt(static_cast<double>(carry.psiIn)) * carry.aIn * intakeArea / setup.portArea;
        port = (manifoldHead - 0.5 * carry.rhoIn * velocity * velocity) * 0.0069444445f +
               step.ram * ramShare;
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

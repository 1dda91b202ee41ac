// The search for one speed's steady cycle, and what the pass carries from
// speed to speed for it. Private to the dyno's sources.
#pragma once

#include <algorithm>
#include <cmath>

#include "Sim/Dyno/EngDyno.h"

// How a cycle's misses (its end less its start pressure, the flow it draws
// less the one its manifold and exhaust were worked out for) change with the
// start pressure and that flow, by row the miss and by column what was
// tried. Without a cycle to go by, each miss falls one for one with its own
// try: the next try is then what the cycle gave.
struct CycleSlopes {
  double d[2][2] = {{-1.0, 0.0}, {0.0, -1.0}};
};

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
  // The last cycle's draw as the search reckons it (SearchFlowOf), the next
  // speed's guess.
  float SearchFlow() const {
    return static_cast<float>(SearchFlowOf(m_volEfficiency, m_usedVolEfficiency));
  }
  double ManifoldPressure() const { return m_setup.manifold; }
  double ChargePressure() const { return m_chargePressure; }

 private:
  // The charge as the intercooler hands it over.
  void TakeCharge();
  // The manifold: the charge less the loss of a flow of this volumetric
  // efficiency through the induction; without an induction factor nothing
  // reaches it. Past the induction's critical flow the flow tried stands
  // for a manifold below the critical pressure (the line the loss reaches
  // it on, carried on), through which the critical flow is drawn.
  double ManifoldAt(double volEfficiency) const;
  // The volumetric efficiency at which the flow through the carburettor or
  // throttle is choked, the manifold at the critical pressure ratio of the
  // charge; without an induction, none.
  double CriticalVolEfficiency() const;
  // What the induction passes when the flow tried is this: no more than
  // its critical flow.
  double InductionFlowOf(double tried) const { return std::min(tried, CriticalVolEfficiency()); }
  // A cycle's draw as the flow tried is reckoned: what it drew, and past
  // the critical flow the manifold's depth below the critical pressure, so
  // that the steady state (the two equal) draws the critical flow.
  double SearchFlowOf(double drawn, double tried) const {
    return drawn + std::max(tried - CriticalVolEfficiency(), 0.0);
  }
  // The exhaust's pressure at the valve for a flow of this volumetric
  // efficiency.
  double ExhaustBaseAt(double volEfficiency) const;
  // The exhaust's base pressure for a flow of this volumetric efficiency.
  void SetExhaustFor(double volEfficiency) { m_setup.exhaustBase = ExhaustBaseAt(volEfficiency); }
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

// The document's simulation run, its copy of the results and the figures
// computed from them.
#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Sim/SimInterface.h"

#include <algorithm>
#include <bit>

namespace {

constexpr const char* kSource = "TorvaneDocSim";

// Flow factors of the induction system below and from a 3.0 inHg drop.
constexpr float kFactorBelow3InHg = std::bit_cast<float>(0x3861FC78u);  // 5.387931e-05
constexpr float kFactorFrom3InHg = std::bit_cast<float>(0x381FD20Du);   // 3.810418e-05

// Both peak speeds start here, so a curve that never rises above zero reports its peak at 1000
// rpm; the averages also skip points below this speed.
constexpr float kLowestRpm = 1000.0f;
// The averages run up to this far beyond the power peak.
constexpr float kAverageBeyondPeakRpm = 1000.0f;

// Every simulator call in this file goes through here, so a missing interface stops at the check
// instead of being dereferenced.
CSimInterface& SimInterface() {
  CSimInterface* pSim = GetSimInterface();
  TORVANE_VERIFY(pSim != nullptr, kSource);
  return *pSim;
}

// Asks the simulator for the rpm range of its last run and keeps only the point count; the two rpm
// bounds are dropped.
int ResultPointCount(CTorvaneDoc& doc) {
  float fMin = 0.0f, fMax = 0.0f;
  int nCount = 0;
  SimInterface().GetRPMRange(&doc, &fMin, &fMax, &nCount);
  return nCount;
}

// Peaks and averages go into specs of a fixed range.
void StoreClamped(CSimSpecFloat& spec, float v) {
  // std::clamp needs the minimum not above the maximum; a value past either bound is stored as
  // that bound.
  spec.SetValue(std::clamp(v, spec.GetMinimum(), spec.GetMaximum()));
}
void StoreClamped(CSimSpecInt& spec, float v) {
  // Clamps in float and then truncates toward zero, so 5999.7 is stored as 5999.
  const float fClamped =
      std::clamp(v, static_cast<float>(spec.GetMinimum()), static_cast<float>(spec.GetMaximum()));
  spec.SetValue(static_cast<int>(fClamped));
}

}  // namespace

// Does nothing unless both the flow and the drop are valid, so the last factor stays. The factor
// is flow times one of two constants: a drop of 2.9 takes the below-3 constant, and a drop of
// exactly 3.0 takes the from-3 constant.
void CTorvaneDoc::UpdateInductionFactor() {
  if (!m_pressureDrop.IsValid() || !m_inductionFlow.IsValid()) return;
  // Both have one unit in either system.
  const float fFactor = m_pressureDrop.GetValue() < 3.0f ? kFactorBelow3InHg : kFactorFrom3InHg;
  // Cached on the document; RunSimulation refreshes it before each run.
  m_fInductionFactor = m_inductionFlow.GetValue() * fFactor;
}

// Clears the stored results and the four peak specs but leaves both averages and the chart alone;
// callers that need those cleared follow with ResetPeaks.
void CTorvaneDoc::ResetResults() {
  m_results.Reset();
  m_maxHorsepower.ClearValue();
  m_maxHorsepowerRpm.ClearValue();
  m_maxTorque.ClearValue();
  m_maxTorqueRpm.ClearValue();
}

// Leaves all six peak and average specs cleared, then has the input view's chart redrawn if that
// view exists, so no figure from an earlier run stays shown.
void CTorvaneDoc::ResetPeaks() {
  m_maxHorsepower.SetValue(0.0f);
  m_maxHorsepowerRpm.SetValue(1000);
  m_maxTorque.SetValue(0.0f);
  m_maxTorqueRpm.SetValue(1000);
  m_averageHorsepower.SetValue(0.0f);
  m_averageTorque.SetValue(0.0f);
  for (CSimSpec* pSpec :
       std::initializer_list<CSimSpec*>{&m_maxHorsepower, &m_maxHorsepowerRpm, &m_maxTorque,
                                        &m_maxTorqueRpm, &m_averageHorsepower, &m_averageTorque})
    pSpec->ClearValue();
  if (HasInputView()) GetHost()->UpdateChart(*this);
}

void CTorvaneDoc::ComputePeaks() {
  m_maxHorsepower.ClearValue();
  m_maxHorsepowerRpm.ClearValue();
  m_maxTorque.ClearValue();
  m_maxTorqueRpm.ClearValue();
  // The count comes from the simulator, not from m_results, and is clamped so it cannot read past
  // the curve arrays; a count of -1 gives no points, peaks of 0 at 1000 rpm and averages of 0.
  const int nPoints = std::clamp(ResultPointCount(*this), 0, CSimResults::kMaxPoints);
  const auto& rpm = m_results.m_curves[kCurveRpm];
  const auto& hp = m_results.m_curves[kCurveHorsepower];
  const auto& torque = m_results.m_curves[kCurveTorque];

  // The first of equal maxima wins.
  float fMaxHp = 0.0f, fMaxHpRpm = kLowestRpm;
  float fMaxTorque = 0.0f, fMaxTorqueRpm = kLowestRpm;
  // Power and torque are tracked on their own in a single pass, so their peaks may fall at
  // different points.
  for (int i = 0; i < nPoints; ++i) {
    if (hp[i] > fMaxHp) {
      fMaxHp = hp[i];
      fMaxHpRpm = rpm[i];
    }
    if (torque[i] > fMaxTorque) {
      fMaxTorque = torque[i];
      fMaxTorqueRpm = rpm[i];
    }
  }
  StoreClamped(m_maxHorsepower, fMaxHp);
  StoreClamped(m_maxHorsepowerRpm, fMaxHpRpm);
  StoreClamped(m_maxTorque, fMaxTorque);
  StoreClamped(m_maxTorqueRpm, fMaxTorqueRpm);

  // Means over the points from 1000 rpm up to 1000 rpm beyond the power
  // peak, divided by the number of points taken.
  float fSumHp = 0.0f, fSumTorque = 0.0f;
  int nSummed = 0;
  // Example: points every 500 rpm from 500 to 6500 with the power peak at 4500 rpm. The 500 rpm
  // point is skipped, points 1000 to 5500 are summed (ten of them), and the scan stops at 6000, so
  // 6500 is never read.
  for (int i = 0; i < nPoints; ++i) {
    if (rpm[i] < kLowestRpm) continue;
    if (rpm[i] > fMaxHpRpm + kAverageBeyondPeakRpm) break;
    fSumHp += hp[i];
    fSumTorque += torque[i];
    ++nSummed;
  }
  // With no point summed the divisor is 1, so both averages are 0 instead of a division by zero.
  const float fCount = static_cast<float>(std::max(nSummed, 1));
  StoreClamped(m_averageHorsepower, fSumHp / fCount);
  StoreClamped(m_averageTorque, fSumTorque / fCount);
}

// Returns true only after a run whose curves were copied. The order is: validate everything,
// refresh the induction factor, switch to units 0 for the run, then restore the units shown on
// every path after that switch.
bool CTorvaneDoc::RunSimulation(bool bReportValidationError, bool bReportSimulationError) {
  uint16_t nCode = 0;
  if (!ValidateAll(nCode)) {
    // The validation code goes to the input view only when asked for and when that view exists;
    // the results are cleared in either case.
    if (bReportValidationError) PostToInputView(WM_SHOW_ERROR_MESSAGE, nCode);
    ResetResults();
    ResetPeaks();
    return false;
  }
  UpdateInductionFactor();
  CSimInterface& sim = SimInterface();

  // Kept so that both the failure and the success paths can restore the units; a return that
  // skipped the restore would leave the document in units 0.
  const int nUnits = m_nUnits;
  SetUnits(0);
  const uint16_t nFailure = sim.RunSimulation(this);
  if (nFailure != 0) {
    // A failure equal to kSimFailureShown is never posted, even when reporting is asked for.
    if (bReportSimulationError && nFailure != kSimFailureShown)
      PostToInputView(WM_SHOW_ERROR_MESSAGE, nFailure);
    // No figure of a run that did not happen: the averages and the chart
    // go with the peaks.
    ResetResults();
    ResetPeaks();
    SetUnits(nUnits);
    return false;
  }

  // The earlier results are cleared only once the run has succeeded, just before the new ones are
  // copied in.
  ResetResults();
  float fMinRpm = 0.0f, fMaxRpm = 0.0f;
  int nCount = 0;
  sim.GetRPMRange(this, &fMinRpm, &fMaxRpm, &nCount);
  // The count becomes m_nPointCount and bounds the crank-angle loop below, so it must fit the
  // arrays.
  TORVANE_VERIFY(nCount > 0 && nCount <= CSimResults::kMaxPoints, kSource);
  m_results.m_nPointCount = nCount;

  // The interface's curve operations in their slot order, each into the
  // curve it fills.
  using CurveCall = int (CSimInterface::*)(float*, int, float, float);
  // Each call gets its curve's buffer, the capacity kMaxPoints and the run's rpm range. Only the
  // rpm curve's written count is checked against the point count.
  static constexpr std::pair<CurveCall, SimResultCurve> kSlots[] = {
      {&CSimInterface::GetRpmCurve, kCurveRpm},
      {&CSimInterface::GetHorsepowerCurve, kCurveHorsepower},
      {&CSimInterface::GetReducedHorsepowerCurve, kCurveHorsepower85},
      {&CSimInterface::GetTorqueCurve, kCurveTorque},
      {&CSimInterface::GetReducedTorqueCurve, kCurveTorque85},
      {&CSimInterface::GetManifoldPressureCurve, kCurveManifoldPressure},
      {&CSimInterface::GetBoostCurve, kCurveBoost},
      {&CSimInterface::GetVolEfficiencyCurve, kCurveVolEfficiency},
      {&CSimInterface::GetBmepCurve, kCurveBmep},
      {&CSimInterface::GetIndicatedHpCurve, kCurveIndicatedHp},
      {&CSimInterface::GetFrictionHpCurve, kCurveFrictionHp},
      {&CSimInterface::GetPumpingHpCurve, kCurvePumpingHp},
      {&CSimInterface::GetMechEfficiencyCurve, kCurveMechEfficiency},
      {&CSimInterface::GetInductionFlowCurve, kCurveInductionFlow},
      {&CSimInterface::GetPistonForceCurve, kCurvePistonForce},
      {&CSimInterface::GetPistonSpeedCurve, kCurvePistonSpeed},
      {&CSimInterface::GetImepCurve, kCurveImep},
      {&CSimInterface::GetFmepCurve, kCurveFmep},
      {&CSimInterface::GetPmepCurve, kCurvePmep},
  };
  for (const auto& [call, curve] : kSlots) {
    const int nWritten =
        (sim.*call)(m_results.m_curves[curve].data(), CSimResults::kMaxPoints, fMinRpm, fMaxRpm);
    if (curve == kCurveRpm) TORVANE_VERIFY(nWritten == nCount, kSource);
  }
  sim.GetSummary(&m_results.m_limitStates[0], &m_results.m_limitStates[1],
                 &m_results.m_limitStates[2]);

  // Crank-angle data is copied only when the simulator reports having it; otherwise those arrays
  // keep their state after ResetResults.
  if (sim.HasCrankAngleData()) {
    using TraceCall = int (CSimInterface::*)(float*, int, int);
    static constexpr TraceCall kTraces[CSimResults::kTraceCount] = {
        &CSimInterface::GetCrankAngleTrace1, &CSimInterface::GetCrankAngleTrace2,
        &CSimInterface::GetCrankAngleTrace3, &CSimInterface::GetCrankAngleTrace4,
        &CSimInterface::GetCrankAngleTrace5, &CSimInterface::GetCrankAngleTrace6,
        &CSimInterface::GetCrankAngleTrace7, &CSimInterface::GetCrankAngleTrace8,
        &CSimInterface::GetCrankAngleTrace9, &CSimInterface::GetCrankAngleTrace10};
    sim.GetCrankAngleInfo(m_results.m_crankAngleInfo.data(), CSimResults::kMaxPoints);
    // For each rpm point i, each of the kTraceCount traces writes kTraceDegrees values starting at
    // Trace(t, i, 0).
    for (int i = 0; i < nCount; ++i) {
      for (int t = 0; t < CSimResults::kTraceCount; ++t)
        (sim.*kTraces[t])(&m_results.Trace(t, i, 0), CSimResults::kTraceDegrees, i);
    }
  }

  // Runs on the freshly copied curves and before the units are restored.
  ComputePeaks();
  SetUnits(nUnits);
  return true;
}

namespace {

float CurveAt(const CSimResults& results, SimResultCurve curve, int i) {
  // The check is against the storage size, not against the last run's point count, so an index
  // between the two reads values that are not part of that run.
  TORVANE_VERIFY(i >= 0 && i < CSimResults::kMaxPoints, kSource);
  return results.m_curves[curve][static_cast<size_t>(i)];
}

}  // namespace

float CTorvaneDoc::GetRpmAt(int i) const {
  return CurveAt(m_results, kCurveRpm, i);
}
float CTorvaneDoc::GetHorsepowerAt(int i) const {
  return CurveAt(m_results, kCurveHorsepower, i);
}
float CTorvaneDoc::GetTorqueAt(int i) const {
  return CurveAt(m_results, kCurveTorque, i);
}
float CTorvaneDoc::GetManifoldPressureAt(int i) const {
  return CurveAt(m_results, kCurveManifoldPressure, i);
}
float CTorvaneDoc::GetVolEfficiencyAt(int i) const {
  return CurveAt(m_results, kCurveVolEfficiency, i);
}
float CTorvaneDoc::GetImepAt(int i) const {
  return CurveAt(m_results, kCurveImep, i);
}
float CTorvaneDoc::GetBmepAt(int i) const {
  return CurveAt(m_results, kCurveBmep, i);
}
float CTorvaneDoc::GetFmepAt(int i) const {
  return CurveAt(m_results, kCurveFmep, i);
}
float CTorvaneDoc::GetIndicatedHpAt(int i) const {
  return CurveAt(m_results, kCurveIndicatedHp, i);
}
float CTorvaneDoc::GetFrictionHpAt(int i) const {
  return CurveAt(m_results, kCurveFrictionHp, i);
}
float CTorvaneDoc::GetPumpingHpAt(int i) const {
  return CurveAt(m_results, kCurvePumpingHp, i);
}
float CTorvaneDoc::GetMechEfficiencyAt(int i) const {
  return CurveAt(m_results, kCurveMechEfficiency, i);
}
float CTorvaneDoc::GetInductionFlowAt(int i) const {
  return CurveAt(m_results, kCurveInductionFlow, i);
}
float CTorvaneDoc::GetRecommendedInductionFlowAt(int i) const {
  // 1.3 times the simulated flow at that point, for example 400 gives 520.
  return CurveAt(m_results, kCurveInductionFlow, i) * 1.3f;
}
float CTorvaneDoc::GetPistonForceAt(int i) const {
  return CurveAt(m_results, kCurvePistonForce, i);
}
float CTorvaneDoc::GetPistonSpeedAt(int i) const {
  return CurveAt(m_results, kCurvePistonSpeed, i);
}
float CTorvaneDoc::GetPmepAt(int i) const {
  return CurveAt(m_results, kCurvePmep, i);
}

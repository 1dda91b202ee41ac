// The engine document turned into the dyno model's input records. This is
// the only part of the model that reads a document: everything else works
// from EngineInput and BlowerInput, so the model can be driven (and tested)
// from those records alone.
//
// The document is read as stored: the caller has switched it to English
// units before the run.
#include "Misc/ErrCode.h"
#include "Sim/Cam.h"
#include "Sim/Dyno/EngDyno.h"
#include "TorvaneDoc.h"

namespace {

// Source name passed to AssertFailure together with one of the line constants below.
constexpr const char* kSource = "Sim\\EngDyno";

// Assertion lines of a document the value specs and records cannot produce.
constexpr int kLineNullDocument = 4549;
// Each of these line constants pairs with one range check in LoadInputs.
constexpr int kLineIntakeValves = 4779;
constexpr int kLineExhaustValves = 4780;
constexpr int kLineIntakePoints = 4795;
constexpr int kLineExhaustPoints = 4798;

// Copies one cam's nominal valve events, lifts and advances into a lobe record. LoadInputs calls
// it once for the low-speed lobe and once for the high-speed lobe.
void LoadLobeSet(const CCam& cam, CamTimingInput& lobe) {
  lobe.m_evo = cam.m_nominalEvo.GetValue();
  lobe.m_evc = cam.m_nominalEvc.GetValue();
  lobe.m_ivo = cam.m_nominalIvo.GetValue();
  lobe.m_ivc = cam.m_nominalIvc.GetValue();
  lobe.m_intakeLift = cam.m_intakeLift.GetValue();
  lobe.m_exhaustLift = cam.m_exhaustLift.GetValue();
  // Whole degrees, truncated toward zero.
  lobe.m_intakeAdvance = static_cast<int16_t>(cam.m_intakeAdvance.GetValue());
  // Truncation runs toward zero, so 4.7 becomes 4 and -2.9 becomes -2.
  lobe.m_exhaustAdvance = static_cast<int16_t>(cam.m_exhaustAdvance.GetValue());
}

// Copies the first m_nPointCount bench points of one side. Entries past that count keep whatever
// the record held before.
void LoadFlowPoints(const CCylHeadFlow::CFlowSide& side, int nValvesPerPort,
                    std::array<float, EngineInput::kFlowPoints>& flow,
                    std::array<float, EngineInput::kFlowPoints>& lift) {
  // Example: a port flowing 240 with 2 valves per port gives 120 for each valve.
  for (int i = 0; i < side.m_nPointCount; ++i) {
    lift[i] = side.m_lift[i].GetValue();
    // The bench measures a whole port; the model wants one valve.
    flow[i] = side.m_flow[i].GetValue() / static_cast<float>(nValvesPerPort);
  }
}

}  // namespace

// Fills m_input and m_blowerInput from the document. A lookup that does not know its key does not
// stop the load. The first such miss is kept in m_nInputError, and Run returns it before any pass
// starts.
void CEngDyno::LoadInputs(const CTorvaneDoc* pDoc) {
  if (pDoc == nullptr) AssertFailure(kSource, kLineNullDocument);
  const CTorvaneDoc& doc = *pDoc;
  ClearInputs();
  // The first key the tables do not know refuses the run.
  const auto noteUnknown = [this](int16_t nCode, uint16_t nMessage) {
    // A code of zero means the key was not found. Only the first miss is kept: with both the
    // manifold and the fuel unknown, the error is kMsgManifoldRequired.
    if (nCode == 0 && m_nInputError == 0) m_nInputError = nMessage;
  };

  EngineInput& in = m_input;
  in.m_manifoldType = ManifoldTypeFromKey(doc.m_manifoldType.GetPN());
  noteUnknown(in.m_manifoldType, kMsgManifoldRequired);
  in.m_exhaustType = ExhaustTypeFromKey(doc.m_exhaustSystem.GetPN());
  noteUnknown(in.m_exhaustType, kMsgExhaustRequired);

  const CCam& low = doc.m_camSet.m_lowSpeed;
  const CCam& high = doc.m_camSet.m_highSpeed;
  // Set to 1 when the lobe's timing method is kTiming050InchPN, otherwise 0. The pass turns it
  // into its m_activeTiming050 flag.
  in.m_lowSpeed.m_timing050 = low.m_timingMethod.GetPN() == kTiming050InchPN ? 1 : 0;
  in.m_highSpeed.m_timing050 = high.m_timingMethod.GetPN() == kTiming050InchPN ? 1 : 0;
  in.m_lowSpeed.m_rampRate = low.m_rampRate.GetValue();
  in.m_highSpeed.m_rampRate = high.m_rampRate.GetValue();
  LoadLobeSet(low, in.m_lowSpeed);
  LoadLobeSet(high, in.m_highSpeed);

  in.m_bore = doc.m_bore.GetValue();
  in.m_stroke = doc.m_stroke.GetValue();
  in.m_cylinders = static_cast<int16_t>(doc.m_numCylinders.GetValue());
  in.m_rodRatio = doc.m_rodRatio.GetValue();
  in.m_pinOffset = doc.m_wristPinOffset.GetValue();
  in.m_intakeValveDiameter = doc.m_intakeValveDiameter.GetValue();
  in.m_exhaustValveDiameter = doc.m_exhaustValveDiameter.GetValue();
  in.m_compressionRatio = doc.m_compressionRatio.GetValue();

  in.m_fuelType = FuelTypeFromKey(doc.m_fuelType.GetPN());
  noteUnknown(in.m_fuelType, kMsgFuelTypeRequired);
  in.m_nitrousFlow = doc.m_fuel.m_nitrousFlow.GetValue();

  const int nIntakeValves = doc.m_numIntakeValves.GetValue();
  const int nExhaustValves = doc.m_numExhaustValves.GetValue();
  // The model takes 1 to 3 valves of each kind per cylinder; any other count fails the assertion.
  if (nIntakeValves < 1 || nIntakeValves > 3) AssertFailure(kSource, kLineIntakeValves);
  if (nExhaustValves < 1 || nExhaustValves > 3) AssertFailure(kSource, kLineExhaustValves);
  in.m_intakeValvesPerCylinder = static_cast<int16_t>(nIntakeValves);
  in.m_exhaustValvesPerCylinder = static_cast<int16_t>(nExhaustValves);

  const CCylHeadFlow& head = doc.m_cylHeadFlow;
  in.m_intakeTestDiameter = head.m_intake.m_testDiameter.GetValue();
  in.m_intakeTestPressure = head.m_intake.m_testPressure.GetValue();
  in.m_exhaustTestDiameter = head.m_exhaust.m_testDiameter.GetValue();
  in.m_exhaustTestPressure = head.m_exhaust.m_testPressure.GetValue();
  const int nIntakePoints = head.GetIntakePointCount();
  // The head's point counts must lie within kMinPoints..kMaxPoints before the flow tables are
  // read.
  if (nIntakePoints < CCylHeadFlow::kMinPoints || nIntakePoints > CCylHeadFlow::kMaxPoints)
    AssertFailure(kSource, kLineIntakePoints);
  const int nExhaustPoints = head.GetExhaustPointCount();
  if (nExhaustPoints < CCylHeadFlow::kMinPoints || nExhaustPoints > CCylHeadFlow::kMaxPoints)
    AssertFailure(kSource, kLineExhaustPoints);
  // The bench's valves per port, which LoadFlowPoints divides each port's flow by.
  const int nIntakePerPort = head.GetIntakeValvesPerPort();
  const int nExhaustPerPort = head.GetExhaustValvesPerPort();
  LoadFlowPoints(head.m_intake, nIntakePerPort, in.m_intakePointFlow, in.m_intakePointLift);
  LoadFlowPoints(head.m_exhaust, nExhaustPerPort, in.m_exhaustPointFlow, in.m_exhaustPointLift);

  BlowerInput& blower = m_blowerInput;
  // The blower record carries its own copy of the engine's stroke.
  blower.m_stroke = doc.m_stroke.GetValue();
  blower.m_blowerKind = static_cast<int16_t>(doc.m_nBlowerKind);
  blower.m_mapName = doc.m_strCompressorMap;
  blower.m_turbineDiameter = doc.m_blowerTurbineDiameter.GetValue();
  blower.m_turbineArRatio = doc.m_blowerTurbineAR.GetValue();
  blower.m_turboCount = static_cast<float>(doc.m_numTurbos.GetValue());
  blower.m_flowPerRevolution = doc.m_blowerFlowPerRev.GetValue();
  blower.m_blowerParameter1 = doc.m_fBlowerParam1;
  blower.m_blowerParameter2 = doc.m_fBlowerParam2;
  blower.m_internalGearRatio = doc.m_blowerInternalRatio.GetValue();
  blower.m_beltGearRatio = doc.m_blowerBeltRatio.GetValue();
  // The intercooler fields are set only when an efficiency is stored. Otherwise they keep their
  // earlier values.
  if (doc.m_intercoolerEfficiency.HasValue()) {
    blower.m_intercoolerEfficiency = doc.m_intercoolerEfficiency.GetValue();
    blower.m_intercoolerPressureDrop = doc.m_intercoolerPressureDrop.GetValue();
  }
  blower.m_boostLimit = doc.m_blowerBoostLimit.GetValue();

  // A single-profile cam gets 0 here. The pass uses the high-speed lobe only when this value is
  // non-zero and the speed is at or above it, so 0 always means the low-speed lobe.
  in.m_activationRpm =
      doc.m_camSet.IsDualProfile() ? doc.m_camSet.m_activationRpm.GetValue() : 0.0f;
  // RunPass multiplies this factor by the manifold's induction scale.
  m_inductionFactor = doc.m_fInductionFactor;
}

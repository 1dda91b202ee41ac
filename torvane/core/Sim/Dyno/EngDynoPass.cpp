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
//
// The search for a speed's steady cycle is SteadyCycleSearch.cpp, the cycle
// itself EngDynoCycle.cpp, the crank steps worked out ahead of it
// EngDynoStepCache.cpp, the gas's properties and flow function
// GasProperties.h and FlowFunction.h.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

#include "Misc/ErrCode.h"
#include "Sim/Dyno/EngDyno.h"
#include "Sim/Dyno/GasProperties.h"
#include "Sim/Dyno/SteadyCycleSearch.h"
#include "Sim/ManifoldTuning.h"
#include "Sim/SimInterface.h"

namespace {

constexpr uint16_t kRunFailed = 42;
constexpr uint16_t kBlowerWarning = 211;

bool IsFinite(const DynoPoint& p) {
  for (float v : {p.rpm, p.horsepower, p.torque, p.manifoldPressure, p.volEfficiency, p.imep,
                  p.bmep, p.fmep, p.pmep, p.indicatedHp, p.frictionHp, p.pumpingHp,
                  p.mechEfficiency, p.inductionFlow, p.pistonForce, p.pistonSpeed, p.boost}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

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
  m_exhaustBackPressure = 0.0f;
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

    // The cycle starts at the exhaust opening. Its volumetric efficiency is
    // the charge it draws over the swept volume's worth of the reference
    // air: over the volume at the opening, a cam that opens its exhaust
    // earlier would read as drawing more for the same charge.
    const double evo = m_activeLobes.events.evo;
    const double referenceMass = m_sweptVolume * static_cast<double>(4.357242e-05f);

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
    history.settledVolEfficiency[0] = search.SearchFlow();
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

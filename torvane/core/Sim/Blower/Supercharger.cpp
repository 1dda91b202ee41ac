// The blower's start of a pass and its boost at each speed: the kind's own
// computation (SuperchargerTurbo.cpp, SuperchargerMap.cpp for the
// centrifugal, SuperchargerDisplacement.cpp), then the limits, the discharge
// temperature and the boost limit; the state a speed's boost can be taken
// back to; the engine's air demand at a pressure ratio.
#include "Sim/Blower/Supercharger.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Misc/AppDirectory.h"
#include "Sim/Blower/SuperchargerParts.h"

namespace {

const BlowerInput& EmptyInput() {
  // A function-local static lives to the end of the program, so the default model's m_pInput
  // always points at a live record. Its kind is 0, so Init reads no map.
  static const BlowerInput input;
  return input;
}

}  // namespace

CSupercharger::CSupercharger() : CSupercharger(EmptyInput()) {}

CSupercharger::CSupercharger(const BlowerInput& input) : m_pInput(&input) {}

int CSupercharger::Init() {
  const BlowerInput& in = *m_pInput;
  // Each pass starts with ambient pressure and temperature on both sides, zero losses and zero
  // shaft speed, so nothing carries over from the last pass.
  m_inputTemperature = m_outputTemperature = kAmbientTemperature;
  m_inputPressure = m_outputPressure = kAmbientPressure;
  m_driveLossPressure = 0.0f;
  m_backPressureRise = 0.0f;
  m_speed = 0.0f;

  int nResult = 1;
  // This is cleared on every Init so that IsNewMapFailure speaks only of this call.
  m_bNewMapFailure = false;
  // Only the turbocharger and the centrifugal run on a map; a name left over
  // from one of them does not concern the other kinds.
  if (in.m_blowerKind == 1 || in.m_blowerKind == 2) {
    // The failure key pairs the name with its file's stamp. A name with a folder part gets an
    // empty stamp, so it is not read again while the same name is given.
    const MapFailure failure{in.m_mapName,
                             IsPlainFileName(in.m_mapName)
                                 ? StampOf(CompressorMapFolder(GetAppDirectory()) / in.m_mapName)
                                 : MapFileStamp{}};
    // A match needs both name and stamp to be equal. Replacing or editing the file changes its
    // size or time, so the map is read again.
    const auto known = std::find(m_failedMaps.begin(), m_failedMaps.end(), failure);
    if (known != m_failedMaps.end()) {
      nResult = 0;  // as it failed before: reading it again would fail the same way
    } else if (HasMapName(in.m_mapName) && LoadMap(in.m_mapName, false)) {
      // A good read forgets the earlier failures of this name.
      std::erase_if(m_failedMaps, [&](const MapFailure& f) { return f.m_name == in.m_mapName; });
    } else {
      nResult = 0;
      // Older entries of the name are removed first, so the list holds at most one failure per
      // name, carrying the newest stamp.
      std::erase_if(m_failedMaps, [&](const MapFailure& f) { return f.m_name == in.m_mapName; });
      m_failedMaps.push_back(failure);
      m_bNewMapFailure = true;
    }
  }

  m_turbineArRatio = in.m_turbineArRatio;
  m_turbineRadius = in.m_turbineDiameter / 2.0f;
  m_turboCount = in.m_turboCount;
  m_internalGearRatio = in.m_internalGearRatio;
  m_beltGearRatio = in.m_beltGearRatio;
  // Per cent to fraction: 72 becomes 0.72.
  m_peakEfficiency = in.m_blowerParameter1 * 0.01f;
  m_peakEfficiencySpeed = in.m_blowerParameter2;
  m_flowPerRevolution = in.m_flowPerRevolution;
  // The boost computation starts at 0.5 efficiency. Limit findings and the surge count restart, so
  // the last pass's findings and first-surge allowance do not carry into this one.
  m_efficiency = 0.5f;
  m_limitState.fill(0);
  m_limitRpm.fill(0.0f);
  m_limitSpeed.fill(0.0f);
  m_previousOutputPressure = 0.0f;
  m_surgeCount = 0;

  // For a 3 in turbine, d = 2, giving a base efficiency of about 0.64 and a reference speed of
  // about 106667. A 1 in turbine gives 0.6 and 80000.
  const float d = in.m_turbineDiameter - 1.0f;
  m_turbineEfficiencyBase = 0.019999994f * d + 0.6f;
  m_referenceSpeed = 13333.333f * d + 80000.0f;
  return nResult;
}

CSupercharger::BoostState CSupercharger::SaveBoostState() const {
  // Aggregate initialisation: the values must keep BoostState's declaration order, and
  // RestoreBoostState must copy the same fields, or a speed that is tried and taken back leaves
  // mixed state.
  return {m_inputTemperature,
          m_inputPressure,
          m_outputTemperature,
          m_outputPressure,
          m_pressureRatio,
          m_airDemand,
          m_driveLossPressure,
          m_backPressureRise,
          m_volEffTable,
          m_speed,
          m_limitState,
          m_limitRpm,
          m_limitSpeed,
          m_efficiency,
          m_deliveryFactor,
          m_deliveredFlow,
          m_turbineEfficiency,
          m_flowPerTurbo,
          m_turboFactor,
          m_arEffective,
          m_previousOutputPressure,
          m_surgeCount};
}

void CSupercharger::RestoreBoostState(const BoostState& state) {
  m_inputTemperature = state.inputTemperature;
  m_inputPressure = state.inputPressure;
  m_outputTemperature = state.outputTemperature;
  m_outputPressure = state.outputPressure;
  m_pressureRatio = state.pressureRatio;
  m_airDemand = state.airDemand;
  m_driveLossPressure = state.driveLossPressure;
  m_backPressureRise = state.backPressureRise;
  m_volEffTable = state.volEffTable;
  m_speed = state.speed;
  m_limitState = state.limitState;
  m_limitRpm = state.limitRpm;
  m_limitSpeed = state.limitSpeed;
  m_efficiency = state.efficiency;
  m_deliveryFactor = state.deliveryFactor;
  m_deliveredFlow = state.deliveredFlow;
  m_turbineEfficiency = state.turbineEfficiency;
  m_flowPerTurbo = state.flowPerTurbo;
  m_turboFactor = state.turboFactor;
  m_arEffective = state.arEffective;
  m_previousOutputPressure = state.previousOutputPressure;
  m_surgeCount = state.surgeCount;
}

float CSupercharger::Efficiency(float rpm, float displacement, float pressureRatio,
                                float efficiency) const {
  const int nEntry = VolEffEntry(rpm);
  // The 0.2 floor makes a zero or low table entry still give some air demand.
  const double ve = std::max(m_volEffTable[nEntry], kLeastVolEfficiency);
  const double base = ve * rpm * displacement * 0.00028935185f * 0.0691f;
  // Below a pressure ratio of 1, the plain draw is returned without the compression term.
  if (pressureRatio < 1.0f) return static_cast<float>(base);
  const double t = m_inputTemperature;
  const double p = pressureRatio;
  // t cancels, leaving base × p / (1 + (p^0.283 − 1) / efficiency). For example, p = 2 and
  // efficiency 0.7 give 2 / 1.31, about 1.53 × base.
  return static_cast<float>(base * p * t / (t + t * (std::pow(p, 0.283f) - 1.0) / efficiency));
}

void CSupercharger::ComputeBoost(float rpm, float displacement, float exhaustTemperature,
                                 float ambientTemperature, float exhaustBasePressure,
                                 float mixtureRatio) {
  const BlowerInput& in = *m_pInput;
  // This ratio, from the previous speed's state, is the starting point the kind's computation
  // reads.
  m_pressureRatio = m_outputPressure / m_inputPressure;
  int nStatus = kMapOnMap;
  switch (in.m_blowerKind) {
    case 1:
      // An exhaust base pressure of 30 leaves the A/R as it is; 15 divides it by 2^1.4, about
      // 2.64. A zero or negative pressure keeps the input A/R and avoids a division by zero.
      m_arEffective =
          exhaustBasePressure > 0.0f
              ? static_cast<float>(m_turbineArRatio / std::pow(30.0 / exhaustBasePressure, 1.4f))
              : m_turbineArRatio;
      nStatus = ComputeTurbo(rpm, displacement, exhaustTemperature, ambientTemperature,
                             mixtureRatio, in.m_boostLimit);
      break;
    case 2:
      nStatus = ComputeType2(rpm, displacement);
      break;
    case 3:
      nStatus = ComputeType3(rpm, displacement);
      break;
    case 4:
      nStatus = ComputeType4(rpm, displacement);
      break;
    default:
      // Kind 0 or an unknown kind passes ambient through. The early return skips the limits, the
      // discharge temperature and the boost limit.
      m_outputPressure = m_inputPressure;
      m_outputTemperature = m_inputTemperature;
      m_pressureRatio = 1.0f;
      m_driveLossPressure = 0.0f;
      m_backPressureRise = 0.0f;
      return;
  }

  m_outputPressure = std::max(m_outputPressure, 1.0f);
  // Piston speed in ft/min from the stroke in inches: 3.5 in at 6000 rpm gives 3.5 × 6000 / 6 =
  // 3500, inside every finding's window.
  CheckLimits(nStatus, rpm, in.m_stroke * rpm / 6.0f);

  // The ratio is recomputed after the 1.0 floor so that the discharge temperature uses the
  // pressure that stays.
  m_pressureRatio = m_outputPressure / m_inputPressure;
  m_outputTemperature = DischargeTemperature();
  ApplyBoostLimit();
  // Only the turbocharger's temperature is computed again after the boost limit has moved the
  // pressure. The other kinds keep the temperature from before the limit.
  if (in.m_blowerKind == 1) m_outputTemperature = DischargeTemperature();
}

int CSupercharger::VolEffEntry(float rpm) {
  // A speed reads its own entry: read 500 rpm lower, as entry 0 standing for
  // 500 rpm would have it, every speed from 1500 rpm met the breathing of
  // the speed before, and a turbo came on a speed late.
  return std::clamp(static_cast<int>(rpm / 500.0f), 0, kVolEffEntries - 1);
}

bool CSupercharger::CheckLimits(int status, float rpm, float pistonSpeed) {
  // Surge and choke are taken only once the shaft runs faster than the first speed line.
  const float firstLineSpeed = m_speedLines[0].m_lineSpeed;
  int nState = 0;
  switch (status) {
    case kMapSurge:
      if (m_speed <= firstLineSpeed || pistonSpeed < 1000.0f || pistonSpeed > 5000.0f) return false;
      // A single surge finding may be a transient; it counts from the second.
      ++m_surgeCount;
      if (m_surgeCount == 1) return false;
      // The second surge gives state 1 and each later one gives 2. The count rises only inside the
      // window, at shaft speeds past the first line.
      nState = m_surgeCount == 2 ? 1 : 2;
      break;
    case kMapChoke:
      // The choke window ends lower, at 4500 ft/min.
      if (m_speed <= firstLineSpeed || pistonSpeed < 1000.0f || pistonSpeed > 4500.0f) return false;
      nState = 1;
      break;
    case kMapOverSpeed: {
      if (pistonSpeed < 1000.0f || pistonSpeed > 5000.0f) return false;
      const int nTop = TopLine();
      const float topSpeed = nTop >= 0 ? m_speedLines[nTop].m_lineSpeed : 0.0f;
      // With a top line of 100000 rpm, the state is 1 up to 125000 and 2 above that. With no line
      // in use the top speed is 0, so any positive shaft speed gives 2.
      nState = m_speed <= 1.25f * topSpeed ? 1 : 2;
      break;
    }
    default:
      return false;
  }
  // Indexed by MapStatus 1 to 3. Each record replaces that finding's previous speed, rpm and
  // state.
  m_limitState[status] = nState;
  m_limitRpm[status] = rpm;
  m_limitSpeed[status] = m_speed;
  return true;
}

// The crank steps of each speed, worked out ahead of the gas from the crank
// angle alone, and the keys of the inputs they were worked out from, so that
// a speed whose inputs did not change keeps its steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Sim/Dyno/EngDyno.h"
#include "Sim/Dyno/GasProperties.h"
#include "Sim/ManifoldTuning.h"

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
    FillValveSteps(inputs.valves, steps.steps);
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

void CEngDyno::FillValveSteps(const ValveStepInputs& in, std::vector<CycleStep>& steps) {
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
}

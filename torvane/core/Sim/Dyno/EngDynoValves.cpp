// The engine's valve train: the flow bench turned into discharge tables, the
// events and lobes of both lobe sets, and the flow area of an open valve.
// The rules themselves live in ValveTrain; this keeps the engine's copy.

#include "Sim/Dyno/EngDyno.h"
#include "Sim/ManifoldTuning.h"

namespace {

// The whole valve circumference of a cylinder, as one valve's diameter.
float TotalDiameter(float diameter, int valves) {
  return valves > 1 ? diameter * valves : diameter;
}

bool ComputeLobeSet(const CamTimingInput& cam, const RampGeometry& ramp, int widening,
                    LobeSetGeometry& set) {
  set.events =
      PlaceValveEvents(cam.m_ivo, cam.m_ivc, cam.m_evo, cam.m_evc, cam.m_timing050 != 0,
                       ramp.timingOffset, cam.m_intakeAdvance, cam.m_exhaustAdvance, widening);
  return ComputeLobeGeometry(set.events.evo, set.events.evc, cam.m_exhaustLift, ramp.flankRadius,
                             set.exhaust) &&
         ComputeLobeGeometry(set.events.ivo, set.events.ivc, cam.m_intakeLift, ramp.flankRadius,
                             set.intake);
}

}  // namespace

int CEngDyno::SetupGeometry() {
  m_intakeValveDiameter =
      TotalDiameter(m_input.m_intakeValveDiameter, m_input.m_intakeValvesPerCylinder);
  m_exhaustValveDiameter =
      TotalDiameter(m_input.m_exhaustValveDiameter, m_input.m_exhaustValvesPerCylinder);
  if (m_input.m_intakeTestPressure < 0.0f || m_input.m_exhaustTestPressure < 0.0f) return 1;
  m_intakeCd.Build(BenchFlowReference(m_input.m_intakeTestDiameter, m_input.m_intakeTestPressure),
                   m_input.m_intakePointFlow.data(), m_input.m_intakePointLift.data());
  m_exhaustCd.Build(
      BenchFlowReference(m_input.m_exhaustTestDiameter, m_input.m_exhaustTestPressure),
      m_input.m_exhaustPointFlow.data(), m_input.m_exhaustPointLift.data());
  return 0;
}

bool FitLobeSets(const EngineInput& input, float rampRate, LobeSetGeometry& lowSpeed,
                 LobeSetGeometry& highSpeed, float& flankRadius) {
  const RampGeometry ramp = RampGeometryFor(rampRate);
  flankRadius = ramp.flankRadius;
  const int widening = ManifoldEventWidening(input.m_manifoldType);
  // The high-speed set is fitted even when unused, so a set that cannot be
  // built fails the run either way.
  return ComputeLobeSet(input.m_lowSpeed, ramp, widening, lowSpeed) &&
         ComputeLobeSet(input.m_highSpeed, ramp, widening, highSpeed);
}

int CEngDyno::ComputeValveEvents() {
  return FitLobeSets(m_input, m_rampRate, m_lowSpeedLobes, m_highSpeedLobes, m_flankRadius) ? 0
                                                                                              : 1;
}

float CEngDyno::IntakeValveFlowAt(float theta, float diameter, float ivo, float /*ivc*/,
                                  float portPressure, float cylinderPressure) const {
  const float lift = LobeLiftAt(m_activeLobes.intake, m_flankRadius, theta, ivo);
  const float cd = IntakeCoefficient(m_intakeCd.At(lift), portPressure, cylinderPressure);
  return ValveArea(cd, lift, diameter);
}

float CEngDyno::ExhaustValveFlowAt(float theta, float diameter, float evo, float /*evc*/) const {
  return ExhaustValveArea(m_activeLobes.exhaust, m_flankRadius, m_exhaustCd, theta, evo, diameter);
}

void CEngDyno::CylinderVolumeAt(float theta, float& volume, float& dVolume) const {
  const CylinderGeometry cylinder{m_boreSquared, m_stroke, m_rodLength, m_clearanceVolume};
  ::CylinderVolumeAt(cylinder, theta, volume, dVolume);
}

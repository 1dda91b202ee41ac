// The positive-displacement superchargers (kinds 3 and 4): the delivery of
// the blower's displacement at its speed, the pressure it makes against the
// engine's air demand, and the drive's loss.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Sim/Blower/SuperchargerParts.h"

namespace {

constexpr int kBlowerRounds = 101;

double DegreesToRadians(double degrees) {
  return degrees * 3.14159265358979323846 / 180.0;
}

}  // namespace

float CSupercharger::DrawnAirDemand(float rpm, float displacement, float volEfficiency) {
  const double ve = std::max(volEfficiency, kLeastVolEfficiency);
  return static_cast<float>(ve * rpm * displacement * 0.00028935185f * 0.0691f);
}

float CSupercharger::DisplacementBase() const {
  return m_pInput->m_blowerKind == 4 ? 19.11f : kAmbientPressure;
}

float CSupercharger::RawDisplacementPressure(float airDemand) const {
  return (m_deliveredFlow - airDemand) / airDemand * kAmbientPressure + DisplacementBase();
}

float CSupercharger::DisplacementPressure(float airDemand) const {
  return std::max(RawDisplacementPressure(airDemand), 1.0f);
}

float CSupercharger::DrawnDisplacementPressure(float rpm, float displacement,
                                               float volEfficiency) const {
  const float floored = DisplacementPressure(DrawnAirDemand(rpm, displacement, volEfficiency));
  if (volEfficiency >= kLeastVolEfficiency) return floored;
  // An engine that draws less than the floor does not draw the floor at the
  // pressure the floor gives: there (below ambient, where a long overlap
  // lets the exhaust through the cylinder into the manifold) it draws less
  // again, or sends gas back, and a balance with the floor held at any
  // draw. The blower's delivery fills the manifold until the engine draws
  // it, or until the limit holds the pressure; an engine that draws
  // nothing takes none of it.
  const float limit = std::max(m_pInput->m_boostLimit + kAmbientPressure, 1.0f);
  if (floored >= limit) return floored;
  if (!(volEfficiency > 0.0f)) return limit;
  const float own = DisplacementPressure(
      static_cast<float>(volEfficiency * rpm * displacement * 0.00028935185f * 0.0691f));
  return std::min(own, limit);
}

void CSupercharger::SetDisplacementOutput(float rpm, float displacement, float pressure,
                                          float airDemand, bool bLimit) {
  m_airDemand = airDemand;
  m_outputPressure = std::max(pressure, 1.0f);
  m_pressureRatio = m_outputPressure / m_inputPressure;
  // What the blower delivers at the pressure it is set to.
  SetDisplacementDelivery(m_pressureRatio);
  SetDisplacementDriveLoss(rpm, displacement);
  m_outputTemperature = DischargeTemperature();
  if (bLimit) ApplyBoostLimit();
}

void CSupercharger::SetDisplacementDriveLoss(float rpm, float displacement) {
  m_driveLossPressure = static_cast<float>(
      (std::pow(static_cast<double>(m_pressureRatio), 0.2366f) - 1.0) / m_efficiency * m_airDemand *
      0.2710126f * 792000.0 / (static_cast<double>(rpm) * displacement));
}

int CSupercharger::ComputeType3(float rpm, float displacement) {
  m_speed = rpm * m_beltGearRatio * 0.998f;
  const double a = 0.01 * m_speed - 0.01 * m_peakEfficiencySpeed;
  const double shape =
      (3.0 * std::cos(DegreesToRadians(0.3 * a)) + std::cos(DegreesToRadians(0.6 * a))) / 4.0;
  m_efficiency = std::max(static_cast<float>(m_peakEfficiency * shape), 0.3f);
  BalanceDisplacement(rpm, displacement);
  return kMapOnMap;
}

int CSupercharger::ComputeType4(float rpm, float displacement) {
  m_speed = rpm * m_beltGearRatio * 0.998f;
  const double n = m_speed;
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
  const double shape =
      0.00030729 * n - 2.205e-17 * n4 + 1.3785e-12 * n3 - 3.2184e-8 * n2 - 0.001753;
  m_efficiency = std::max(static_cast<float>(shape * m_peakEfficiency), 0.3f);
  BalanceDisplacement(rpm, displacement);
  return kMapOnMap;
}

void CSupercharger::SetDisplacementDelivery(float pressureRatio) {
  const double n = m_speed;
  if (m_speed > 16000.0f) {
    m_deliveryFactor = 0.95f;
  } else if (m_pInput->m_blowerKind == 4) {
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    const double factor = 0.00026249 * n + 1.6713e-21 * n5 - 1.0967e-16 * n4 + 2.822e-12 * n3 -
                          3.679e-8 * n2 - 0.00040163;
    m_deliveryFactor = std::max(static_cast<float>(factor), 0.05f);
  } else {
    const double factor = 0.00094 + 0.00026 * n - 2.9e-8 * n * n + 1.5e-12 * n * n * n -
                          2.9e-17 * n * n * n * n - 0.08 * pressureRatio;
    m_deliveryFactor = std::max(static_cast<float>(factor), 0.05f);
  }
  m_deliveredFlow = m_flowPerRevolution * m_deliveryFactor * m_speed * 0.0691f;
}

void CSupercharger::BalanceDisplacement(float rpm, float displacement) {
  // The blower leaks by the ratio it makes, not by the one the speed before
  // left: each round's delivery is that of its own ratio. The pressure made
  // falls as the ratio tried rises (the engine draws more, the blower leaks
  // more), so the ratio lies between a round that made more than it tried
  // and one that made less; a round that would leave those bounds (where
  // the leak is steep in the ratio) takes their middle instead.
  float below = 0.0f, above = std::numeric_limits<float>::max();
  for (int nRound = 0; nRound < kBlowerRounds; ++nRound) {
    const float start = m_pressureRatio;
    SetDisplacementDelivery(m_pressureRatio);
    m_airDemand = Efficiency(rpm, displacement, m_pressureRatio, m_efficiency);
    m_outputPressure = RawDisplacementPressure(m_airDemand);
    float next = m_outputPressure / m_inputPressure;
    if (std::fabs(next - start) <= 0.01f) {
      m_pressureRatio = next;
      break;
    }
    if (next > start)
      below = start;
    else
      above = start;
    if ((next <= below || next >= above) && above < std::numeric_limits<float>::max())
      next = 0.5f * (below + above);
    m_pressureRatio = next;
  }
  SetDisplacementDriveLoss(rpm, displacement);
}

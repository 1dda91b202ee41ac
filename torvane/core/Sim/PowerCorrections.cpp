#include "Sim/PowerCorrections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "Sim/ManifoldTuning.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292f;
constexpr double kHpPerMepUnit = 1.2626263e-06f;  // 1 / 792000
// How far below 1 a torque ratio is taken halfway to the last one in full.
constexpr float kRatioBlend = 0.05f;

double Hp(double mep, double rpm, double displacement) {
  return mep * rpm * displacement * kHpPerMepUnit;
}

double MepOfHp(double hp, double rpm, double displacement) {
  return hp * 792000.0 / (rpm * displacement);
}

// The factor that lifts power where the torque has started to fall, by the
// torque ratio. The factors were fitted to bands of the ratio; each holds at
// its band's middle and the factor runs straight between them, so that a
// ratio crossing a band's edge does not step the power.
double FallingTorqueFactor(double ratio) {
  struct Band {
    double below;
    float g;
  };
  static constexpr Band kBands[] = {
      {1.01, 1.0f},  {1.02, 1.01f},  {1.03, 1.0125f}, {1.04, 1.0175f},
      {1.05, 1.02f}, {1.07, 1.025f}, {1.09, 1.03f},   {1.10, 1.035f},
      {1.11, 1.04f}, {1.13, 1.045f}, {1.14, 1.04f},   {1.15, 1.035f},
      {1.16, 1.03f}, {1.17, 1.025f}, {1.18, 1.02f},   {1.20, 1.0f},
  };
  double from = 1.0;  // the lower edge of the band
  double lastMiddle = 0.0, lastG = 0.0;
  for (size_t k = 0; k < std::size(kBands); ++k) {
    const double middle = 0.5 * (from + kBands[k].below);
    const double g = kBands[k].g;
    if (ratio < middle) {
      if (k == 0) return g;
      return lastG + (g - lastG) * (ratio - lastMiddle) / (middle - lastMiddle);
    }
    lastMiddle = middle, lastG = g;
    from = kBands[k].below;
  }
  return 1.0;
}

// The sines of the whole degrees 0..180 the side load is summed over: the
// same at every point of every run, so worked out once.
using DegreeSines = std::array<double, 181>;
const DegreeSines& SinesOfWholeDegrees() {
  static const DegreeSines sines = [] {
    DegreeSines s{};
    for (int theta = 0; theta <= 180; ++theta) s[theta] = std::sin(theta * kRadiansPerDegree);
    return s;
  }();
  return sines;
}
}  // namespace

float ComputeFrictionMep(const FrictionInputs& engine, float imep, float rpm,
                         float driveLossPressure) {
  const double r = engine.stroke * 0.5 / engine.rodLength;
  // Side load of the piston over the stroke; an offset pin adds to it
  // either way.
  double sideLoad = 0.0;
  const DegreeSines& sines = SinesOfWholeDegrees();
  for (int theta = 0; theta <= 180; ++theta) {
    const double s = sines[theta];
    double f = s * imep * r / std::sqrt(1.0 - s * s * r * r);
    if (engine.pinOffset >= 0.0f) {
      f = f + std::sqrt(engine.pinOffset) * f * 0.5;
    } else {
      f = f - std::sqrt(-engine.pinOffset) * f * 0.5;
    }
    sideLoad += f;
  }
  const double v = static_cast<double>(rpm) * engine.stroke * 0.17241378f;
  const double fmep =
      (v * 6.5476e-07f + 0.0030476f) * v + sideLoad * 0.001f + engine.displacement * 0.025f +
      rpm * 0.000475f * (engine.compressionRatio - 5.0) * 0.068947576f + driveLossPressure;
  return static_cast<float>(fmep);
}

void CPowerCorrections::Reset() {
  m_previousTorque = 0.0f;
  m_previousRatio = 0.5f;
  m_previousE = 1.3f;
  m_previousG = 1.0f;
  m_ratio = 0.0f;
  m_count = 0;
}

DynoPoint CPowerCorrections::Finish(const CorrectionEngine& engine, const CorrectionCam& cam,
                                    const CycleOutcome& cycle) {
  const int n = ++m_count;
  const double cnt = std::min(n, 15);
  const double rpm = cycle.rpm;
  const double displacement = engine.friction.displacement;
  const double volEfficiency = cycle.volEfficiency;

  float imep = cycle.imep;
  float fmep = ComputeFrictionMep(engine.friction, imep, cycle.rpm, cycle.driveLossPressure);
  // A shot's power is a flywheel figure: it joins the brake power after the
  // corrections below, which follow the engine's own torque from speed to
  // speed (on the shot they made it add up to 12 % more than itself, and a
  // bigger shot less than a smaller one), less the friction its pressure
  // adds.
  double nitrousHp = 0.0;
  float fmepWithShot = fmep;
  if (engine.nitrousFlow != 0.0f && Hp(imep, rpm, displacement) != 0.0) {
    const float withShot =
        static_cast<float>(MepOfHp(engine.nitrousFlow, rpm, displacement) + imep);
    fmepWithShot =
        ComputeFrictionMep(engine.friction, withShot, cycle.rpm, cycle.driveLossPressure);
    nitrousHp =
        engine.nitrousFlow - Hp(static_cast<double>(fmepWithShot) - fmep, rpm, displacement);
  }
  double bhp = Hp(static_cast<double>(imep) - fmep, rpm, displacement);

  // A lobe centre far from the usual one costs power, more so at speed.
  const double icl = (cam.ivc + 900.0 - cam.ivo) * 0.5 - 360.0 - cam.intakeAdvance;
  const double ecl = 360.0 - ((540.0 - cam.evo) + cam.evc) * 0.5 + cam.exhaustAdvance;
  if (icl > 115.0 || ecl > 115.0) {
    double x;
    if (icl <= 115.0) {
      x = ecl;
    } else if (ecl <= 115.0) {
      x = icl;
    } else {
      x = icl + ecl - 115.0;
    }
    bhp = bhp * (1.0 - (1.0 - 115.0 / x) * cnt * 0.06666667f);
    imep = static_cast<float>(MepOfHp(bhp, rpm, displacement) + fmep);
  }

  // So does an exhaust lobe much longer or shorter than the intake lobe.
  const double din = static_cast<double>(cam.ivc) + cam.ivo + 180.0;
  const double dex = static_cast<double>(cam.evc) + cam.evo + 180.0;
  const double threshold = cam.timing050 ? 8.0 : 12.0;
  const double rate = cam.timing050 ? 0.0046666667f : 0.0066666668f;
  double spread = 0.0;
  if (dex - din > threshold) {
    spread = dex - din;
  } else if (din - dex > threshold) {
    spread = din - dex;
  }
  if (spread > 0.0) {
    const double f = (1.0 - threshold / spread) * cnt * rate;
    bhp = (1.0 - f) * bhp;
    imep = static_cast<float>(MepOfHp(bhp, rpm, displacement) + fmep);
  }

  const double vk = ManifoldVolEfficiencyFactor(engine.manifoldType, cycle.volEfficiency);
  const float torque0 = static_cast<float>(bhp / rpm * 5252.0);

  if (torque0 > 0.0f) {
    // A rising torque's ratio is taken halfway to the last one; the share
    // taken falls to nothing as the ratio reaches 1 (a flat curve), so that
    // a curve turning past its peak does not step where it turns.
    const float ratio = m_previousTorque / torque0;
    const float share = ratio < 1.0f ? 0.5f * std::min((1.0f - ratio) / kRatioBlend, 1.0f) : 0.0f;
    m_ratio = ratio + (m_previousRatio - ratio) * share;
  }
  double g = 1.0;
  if (torque0 > 0.0f && torque0 <= m_previousTorque) g = FallingTorqueFactor(m_ratio);

  double e = 1.045f;
  if (torque0 > 0.0f) {
    const double ratio = std::fabs(m_ratio);
    if (m_ratio < 1.0f) {
      e = 0.1f / (ratio * ratio) * vk + 0.965f;
    } else {
      e = 0.1f / ratio * g * vk + 0.965f;
    }
  }
  g = ManifoldTorqueFactor(engine.manifoldType, static_cast<float>(g),
                           engine.intakeValvesPerCylinder);

  e = std::min(e, static_cast<double>(1.3f));
  g = std::min(g, static_cast<double>(1.3f));
  const float eSmooth = static_cast<float>((e + m_previousE) * 0.5);
  const float gSmooth = static_cast<float>((g + m_previousG) * 0.5);

  bhp = static_cast<double>(eSmooth) * gSmooth * bhp;
  if (nitrousHp != 0.0) {
    bhp += nitrousHp;
    fmep = fmepWithShot;
  }
  double torque = bhp / rpm * 5252.0;
  double bmep = MepOfHp(bhp, rpm, displacement);
  imep = static_cast<float>(bmep + fmep);

  double pmep = std::max(rpm * 4e-06f * imep, 0.0);
  if (fmep == 0.0f) pmep = 0.0;
  fmep = static_cast<float>(fmep - pmep);
  const double pumpingHp = Hp(pmep, rpm, displacement);

  if (bhp < 0.0) {
    bhp = 0.0;
    torque = 0.0;
    bmep = 0.0;
  }
  if (imep < 0.0f) imep = 0.0f;

  m_previousTorque = torque0;
  m_previousRatio = m_ratio;
  m_previousE = eSmooth;
  m_previousG = gSmooth;

  DynoPoint point;
  point.rpm = cycle.rpm;
  point.horsepower = static_cast<float>(bhp);
  point.torque = static_cast<float>(torque);
  point.manifoldPressure = cycle.manifoldPressure;
  point.volEfficiency = cycle.volEfficiency;
  point.imep = imep;
  point.bmep = static_cast<float>(bmep);
  point.fmep = fmep;
  point.pmep = static_cast<float>(pmep);
  point.pumpingHp = static_cast<float>(pumpingHp);
  point.boost = static_cast<float>(cycle.chargePressure - 14.7f);
  point.indicatedHp = static_cast<float>(Hp(imep, rpm, displacement));
  point.frictionHp = static_cast<float>(Hp(fmep, rpm, displacement));
  // Without indicated pressure there is nothing to be efficient with.
  point.mechEfficiency =
      point.bmep == 0.0f || imep == 0.0f ? 0.0f : static_cast<float>(point.bmep / imep * 100.0);
  point.inductionFlow = static_cast<float>(rpm * displacement * volEfficiency * 2.8935185e-06f);
  point.pistonForce =
      static_cast<float>(static_cast<double>(engine.bore) * engine.bore * imep * 0.7853982f);
  point.pistonSpeed = static_cast<float>(engine.friction.stroke * rpm * 0.16666667f);
  return point;
}

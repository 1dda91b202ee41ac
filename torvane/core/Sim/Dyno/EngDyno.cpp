#include "Sim/Dyno/EngDyno.h"

namespace {

// The slopes of the mixture line are single-precision differences of its
// corner values (12.8 - 12.5 and 11.9 - 11.5), not 0.3 and 0.4.
constexpr float kMixtureSlope = 0.30000019f;
constexpr float kMixtureSlopeFourToFive = 0.39999962f;

struct ExhaustConstants {
  float m_basePressure;
  float m_suctionFactor;
  float m_tunedRpm;
  float m_pulseExponent;
  float m_knee;  // ram amplitude above it is scaled by the slope; < 0: none
  float m_slope;
};

// By exhaust code 1..10; code 10's base pressure rises below 5500 rpm.
constexpr ExhaustConstants kExhaustConstants[] = {
    {37.0f, 0.3f, 4000.0f, 1.07f, 5.0f, 0.25f}, {34.0f, 0.3f, 4000.0f, 1.05f, 6.0f, 0.35f},
    {32.0f, 0.3f, 4000.0f, 1.04f, 7.0f, 0.4f},  {29.5f, 0.4f, 4500.0f, 1.04f, 8.0f, 0.5f},
    {26.5f, 0.5f, 5000.0f, 1.04f, 12.0f, 0.5f}, {23.5f, 0.5f, 5000.0f, 1.0f, 12.0f, 0.5f},
    {28.7f, 0.4f, 5500.0f, 1.03f, 9.0f, 0.6f},  {23.5f, 0.5f, 5500.0f, 1.02f, 12.0f, 0.7f},
    {19.2f, 0.6f, 5800.0f, 0.98f, -1.0f, 0.0f}, {19.2f, 0.6f, 6200.0f, 0.95f, -1.0f, 0.0f},
};

constexpr int16_t kExhaustSteppedOpen = 10;
constexpr float kAmbientPressure = 14.7f;
// The stock system's rating, whose back pressure is kStockExhaustBackPressure.
constexpr float kStockExhaustRating = 37.0f;

}  // namespace

CEngDyno& CEngDyno::GetInstance() {
  static CEngDyno engine;
  return engine;
}

CEngDyno::CEngDyno() : m_blower(m_blowerInput), m_intercooler(m_blowerInput) {}

void CEngDyno::ClearInputs() {
  m_input = EngineInput{};
  m_blowerInput = BlowerInput{};
  m_nInputError = 0;
  const DynoResults::Curve boost = m_results.m_boost;
  m_results = DynoResults{};
  m_results.m_boost = boost;
}

void CEngDyno::SetFuelConstants() {
  const int16_t fuel = m_input.m_fuelType;
  if (fuel >= kFuelGasolineFirst && fuel <= kFuelGasolineLast)
    m_fuelHeatingValue = 19000.0f;
  else if (fuel >= kFuelMethanolFirst && fuel <= kFuelMethanolLast)
    m_fuelHeatingValue = 19800.0f;
  else if (fuel == 19)  // ethanol
    m_fuelHeatingValue = 19100.0f;
  else if (fuel == 20)  // propane
    m_fuelHeatingValue = 18600.0f;
  else if (fuel == 21)  // natural gas
    m_fuelHeatingValue = 18839.0f;
  else if (fuel == 22)
    // Nitromethane, scaled from gasoline like the others by its energy per
    // pound of air: 11.3 MJ/kg at 1.7 against 43.4 MJ/kg at 14.7.
    m_fuelHeatingValue = 42800.0f;
  else
    m_fuelHeatingValue = 0.0f;  // a load with an unknown fuel refuses the run

  const float r = m_rampRate;
  if (r >= 1.0f && r < 2.0f)
    m_mixtureRatio = 12.8f - kMixtureSlope * (r - 1.0f);
  else if (r >= 2.0f && r < 3.0f)
    m_mixtureRatio = 12.5f - kMixtureSlope * (r - 2.0f);
  else if (r >= 3.0f && r < 4.0f)
    m_mixtureRatio = 12.2f - kMixtureSlope * (r - 3.0f);
  else if (r >= 4.0f && r < 5.0f)
    m_mixtureRatio = 11.9f - kMixtureSlopeFourToFive * (r - 4.0f);
  else
    m_mixtureRatio = 11.5f - kMixtureSlope * (r - 5.0f);
}

ExhaustSetting ExhaustSettingAt(int16_t exhaustType, float rpm, float& ramAmplitude) {
  if (exhaustType < 1 || exhaustType > kExhaustSteppedOpen) {
    // A load with an unknown exhaust refuses the run.
    return {};
  }
  const ExhaustConstants& c = kExhaustConstants[exhaustType - 1];
  ExhaustSetting setting;
  setting.basePressure = c.m_basePressure;
  if (exhaustType == kExhaustSteppedOpen && rpm < 5500.0f)
    setting.basePressure = 19.2f + 3.0f * (5500.0f - rpm) / rpm;
  setting.backPressure = (setting.basePressure - kAmbientPressure) * kStockExhaustBackPressure /
                         (kStockExhaustRating - kAmbientPressure);
  setting.suctionFactor = c.m_suctionFactor;
  setting.tunedRpm = c.m_tunedRpm;
  setting.pulseExponent = c.m_pulseExponent;
  if (c.m_knee >= 0.0f && ramAmplitude > c.m_knee)
    ramAmplitude = c.m_knee + (ramAmplitude - c.m_knee) * c.m_slope;
  return setting;
}

void CEngDyno::SetExhaustConstants() {
  const ExhaustSetting setting = ExhaustSettingAt(m_input.m_exhaustType, m_rpm, m_ramAmplitude);
  m_exhaustBasePressure = setting.basePressure;
  m_exhaustBackPressure = setting.backPressure;
  m_exhaustSuctionFactor = setting.suctionFactor;
  m_exhaustTunedRpm = setting.tunedRpm;
  m_exhaustPulseExponent = setting.pulseExponent;
}

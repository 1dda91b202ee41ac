/*
 * Unit checks of CEngDyno's smaller parts: the GetInstance singleton and the records it owns, the
 * exact-match tables from selection key to code, ClearInputs, and the fuel and exhaust constant
 * setters. Each setter test writes the fields the setter reads (fuel type and ramp rate, or
 * exhaust type, speed and ram amplitude), calls it, and checks the fields it writes. The expected
 * numbers follow the single-precision tables and slopes the setters use.
 */
#include "Sim/Dyno/EngDyno.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The singleton is shared by the whole program, so its inputs are cleared both before and after to
// leave nothing behind.
TEST(EngDyno, GetInstanceIsOneEngineThatOwnsItsRecords) {
  CEngDyno& engine = CEngDyno::GetInstance();
  EXPECT_EQ(&engine, &CEngDyno::GetInstance());
  // The blower and the intercooler read the engine's own blower record.
  engine.ClearInputs();
  engine.m_blowerInput.m_intercoolerEfficiency = 80.0f;
  engine.m_blowerInput.m_intercoolerPressureDrop = 1.5f;
  // Setup reads the engine's own blower record: the efficiency of 80 arrives as the fraction 0.8,
  // while the drop is taken as it stands.
  engine.m_intercooler.Setup();
  EXPECT_FLOAT_EQ(engine.m_intercooler.m_efficiency, 0.8f);
  EXPECT_FLOAT_EQ(engine.m_intercooler.m_pressureDrop, 1.5f);
  engine.ClearInputs();
}

TEST(EngDyno, KeyTablesMatchExactKeysOnly) {
  struct Case {
    int16_t (*m_lookup)(std::string_view);
    const char* m_key;
    int m_code;
  };
  // Lookups are exact and case-sensitive. A key in other case, one with a trailing space, a prefix
  // of a known key, an empty string or a key from another table all give 0.
  const Case cases[] = {
      {ManifoldTypeFromKey, "PN_MANIFOLD_SINGLE_PLANE_MAX_FLOW", 1},
      {ManifoldTypeFromKey, "PN_MANIFOLD_DUAL_PLANE_HIGH_TORQ", 7},
      {ManifoldTypeFromKey, "PN_MANIFOLD_HP_TUBING", 18},
      {ManifoldTypeFromKey, "PN_MANIFOLD_L_SHORT_INJECTOR_STACK", 28},
      {ManifoldTypeFromKey, "PN_MANIFOLD_INDIV_RUNNER", 32},
      {ManifoldTypeFromKey, "PN_MANIFOLD_LSX_90", 34},
      {ManifoldTypeFromKey, "pn_manifold_lsx_90", 0},
      {ManifoldTypeFromKey, "PN_MANIFOLD_LSX_9", 0},
      {ManifoldTypeFromKey, "PN_EXHAUST_STOCK_MUFFLER", 0},
      {ExhaustTypeFromKey, "PN_EXHAUST_STOCK_MUFFLER", 1},
      {ExhaustTypeFromKey, "PN_EXHAUST_L_HDRS_OPEN", 9},
      {ExhaustTypeFromKey, "PN_EXHAUST_L_STEPPED_OPEN", 10},
      {ExhaustTypeFromKey, "PN_Exhaust_L_STEPPED_OPEN", 0},
      {ExhaustTypeFromKey, "", 0},
      {FuelTypeFromKey, "PN_FUEL_GASOLINE", 1},
      {FuelTypeFromKey, "PN_FUEL_GAS_UNKNOWN", 9},
      {FuelTypeFromKey, "PN_FUEL_METHANOL", 10},
      {FuelTypeFromKey, "PN_FUEL_METH_N20_4LBPMIN", 14},
      {FuelTypeFromKey, "PN_FUEL_METH_UNKNOWN", 18},
      {FuelTypeFromKey, "PN_FUEL_NITROMETHANE", 22},
      {FuelTypeFromKey, "PN_FUEL_GASOLINE ", 0},
      {FuelTypeFromKey, "pn_fuel_gasoline", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.m_lookup(c.m_key), c.m_code) << c.m_key;
}

class EngDynoTest : public ::testing::Test {
 protected:
  // A private engine for each test, not the singleton.
  std::unique_ptr<CEngDyno> m_pEngine = std::make_unique<CEngDyno>();
  CEngDyno& m_engine = *m_pEngine;
};

// Fields are set in the input, blower and result records, and one in each curve. This shows that
// ClearInputs zeroes all of them but m_boost, whose 7.5 stays.
TEST_F(EngDynoTest, ClearInputsZeroesEveryCurveButBoost) {
  m_engine.m_input.m_bore = 4.0f;
  m_engine.m_input.m_highSpeed.m_intakeAdvance = 4;
  m_engine.m_input.m_exhaustPointFlow[9] = 200.0f;
  m_engine.m_blowerInput.m_blowerKind = 2;
  m_engine.m_blowerInput.m_mapName = "CSC1.MAP";
  m_engine.m_blowerInput.m_intercoolerPressureDrop = 1.0f;
  m_engine.m_results.m_rpm[0] = 1000.0f;
  m_engine.m_results.m_horsepower[27] = 400.0f;
  m_engine.m_results.m_volEfficiency[5] = 90.0f;
  m_engine.m_results.m_pistonSpeed[3] = 1500.0f;
  m_engine.m_results.m_boost[4] = 7.5f;

  m_engine.ClearInputs();

  EXPECT_EQ(m_engine.m_input.m_bore, 0.0f);
  EXPECT_EQ(m_engine.m_input.m_highSpeed.m_intakeAdvance, 0);
  EXPECT_EQ(m_engine.m_input.m_exhaustPointFlow[9], 0.0f);
  EXPECT_EQ(m_engine.m_blowerInput.m_blowerKind, 0);
  EXPECT_EQ(m_engine.m_blowerInput.m_mapName, "");
  EXPECT_EQ(m_engine.m_blowerInput.m_intercoolerPressureDrop, 0.0f);
  EXPECT_EQ(m_engine.m_results.m_rpm[0], 0.0f);
  EXPECT_EQ(m_engine.m_results.m_horsepower[27], 0.0f);
  EXPECT_EQ(m_engine.m_results.m_volEfficiency[5], 0.0f);
  EXPECT_EQ(m_engine.m_results.m_pistonSpeed[3], 0.0f);
  EXPECT_EQ(m_engine.m_results.m_boost[4], 7.5f);
}

TEST_F(EngDynoTest, FuelConstantsFollowTheFuelAndTheRampRate) {
  struct Case {
    int16_t m_fuel;
    float m_heatingValue;
  };
  // Heating value by fuel code: 1 and 9 share 19000, 10, 14 and 18 share 19800, and 19 to 22 each
  // have their own value.
  const Case fuels[] = {{1, 19000},  {9, 19000},  {10, 19800}, {14, 19800}, {18, 19800},
                        {19, 19100}, {20, 18600}, {21, 18839}, {22, 42800}};
  m_engine.m_rampRate = 3.0f;
  for (const Case& c : fuels) {
    m_engine.m_input.m_fuelType = c.m_fuel;
    m_engine.SetFuelConstants();
    EXPECT_EQ(m_engine.m_fuelHeatingValue, c.m_heatingValue) << "fuel " << c.m_fuel;
  }

  // The broken line through (1, 12.8) ... (5, 11.5), continued with the
  // single-precision slope 0.30000019 beyond its ends.
  struct Mixture {
    float m_rampRate;
    float m_ratio;
  };
  // Between the points the slope is 0.3 up to 4 and 0.4 from 4 to 5. So 4.5 gives 11.9 - 0.4 x 0.5
  // = 11.7, and 6.0, past the end, gives 11.5 - 0.30000019 = 11.19999981.
  const Mixture mixtures[] = {
      {1.0f, 12.8f}, {1.5f, 12.65f},       {2.0f, 12.5f},  {2.999f, 12.2003f},
      {3.0f, 12.2f}, {4.0f, 11.9f},        {4.5f, 11.7f},  {4.999f, 11.5004f},
      {5.0f, 11.5f}, {6.0f, 11.19999981f}, {0.5f, 12.85f},
  };
  for (const Mixture& c : mixtures) {
    m_engine.m_rampRate = c.m_rampRate;
    m_engine.SetFuelConstants();
    EXPECT_NEAR(m_engine.m_mixtureRatio, c.m_ratio, 2e-6f) << "ramp rate " << c.m_rampRate;
  }
  // The slopes are the single-precision differences, not 0.3 and 0.4.
  m_engine.m_rampRate = 11.0f;
  m_engine.SetFuelConstants();
  EXPECT_FLOAT_EQ(m_engine.m_mixtureRatio, 11.5f - 0.30000019f * 6.0f);
  m_engine.m_rampRate = 4.75f;
  m_engine.SetFuelConstants();
  EXPECT_FLOAT_EQ(m_engine.m_mixtureRatio, 11.9f - 0.39999962f * 0.75f);
}

TEST_F(EngDynoTest, ExhaustConstantsAndTheRamAmplitudeKnee) {
  struct Case {
    int16_t m_type;
    float m_rpm;
    float m_ramIn;
    float m_base, m_suction, m_tuned, m_exponent, m_ramOut;
  };
  // Each row is exhaust code, speed and incoming ram amplitude, then the base pressure, suction
  // factor, tuned speed, pulse exponent and amplitude the setter leaves. On code 10 the base is
  // 19.2 from 5500 rpm up but rises below it.
  const Case cases[] = {
      {1, 3000, 9.0f, 37.0f, 0.3f, 4000, 1.07f, 6.0f},  // 5 + 4 x 0.25
      {1, 3000, 5.0f, 37.0f, 0.3f, 4000, 1.07f, 5.0f},  // at the knee it stays
      {2, 3000, 8.0f, 34.0f, 0.3f, 4000, 1.05f, 6.7f},
      {3, 3000, 8.0f, 32.0f, 0.3f, 4000, 1.04f, 7.4f},
      {4, 3000, 10.0f, 29.5f, 0.4f, 4500, 1.04f, 9.0f},
      {5, 3000, 14.0f, 26.5f, 0.5f, 5000, 1.04f, 13.0f},
      {6, 3000, 14.0f, 23.5f, 0.5f, 5000, 1.0f, 13.0f},
      {7, 3000, 10.0f, 28.7f, 0.4f, 5500, 1.03f, 9.6f},
      {8, 3000, 14.0f, 23.5f, 0.5f, 5500, 1.02f, 13.4f},
      {9, 3000, 30.0f, 19.2f, 0.6f, 5800, 0.98f, 30.0f},   // no knee
      {10, 5000, 30.0f, 19.5f, 0.6f, 6200, 0.95f, 30.0f},  // 19.2 + 3 x 500 / 5000
      {10, 5500, 3.0f, 19.2f, 0.6f, 6200, 0.95f, 3.0f},
      {10, 9000, 3.0f, 19.2f, 0.6f, 6200, 0.95f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("exhaust " + std::to_string(c.m_type) + " at " + std::to_string(c.m_rpm));
    m_engine.m_input.m_exhaustType = c.m_type;
    // SetExhaustConstants reads m_rpm and rewrites m_ramAmplitude in place, so each case sets both
    // afresh.
    m_engine.m_rpm = c.m_rpm;
    m_engine.m_ramAmplitude = c.m_ramIn;
    m_engine.SetExhaustConstants();
    EXPECT_FLOAT_EQ(m_engine.m_exhaustBasePressure, c.m_base);
    EXPECT_FLOAT_EQ(m_engine.m_exhaustSuctionFactor, c.m_suction);
    EXPECT_FLOAT_EQ(m_engine.m_exhaustTunedRpm, c.m_tuned);
    EXPECT_FLOAT_EQ(m_engine.m_exhaustPulseExponent, c.m_exponent);
    EXPECT_FLOAT_EQ(m_engine.m_ramAmplitude, c.m_ramOut);
  }
}

}  // namespace

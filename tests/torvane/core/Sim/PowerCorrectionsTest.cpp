#include "Sim/PowerCorrections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A 350 cubic inch V8.
CorrectionEngine Engine(int manifoldType = 1) {
  CorrectionEngine engine;
  engine.friction.stroke = 3.48f;
  engine.friction.rodLength = 5.7f;
  engine.friction.displacement = 349.85f;
  engine.friction.compressionRatio = 9.5f;
  engine.bore = 4.0f;
  engine.manifoldType = manifoldType;
  engine.intakeValvesPerCylinder = 1;
  return engine;
}

// A cam whose two lobes last 280 degrees seat to seat, with its centrelines.
CorrectionCam Cam(float intakeCenterline, float exhaustCenterline, float exhaustDuration = 280) {
  CorrectionCam cam;
  cam.ivc = intakeCenterline - 90.0f + 50.0f;
  cam.ivo = 100.0f - cam.ivc;
  const float exhaustSum = exhaustDuration - 180.0f;
  const float exhaustDifference = 180.0f - 2.0f * exhaustCenterline;
  cam.evc = (exhaustSum + exhaustDifference) * 0.5f;
  cam.evo = exhaustSum - cam.evc;
  return cam;
}

CycleOutcome Cycle(float imep, float rpm = 5000, float volEfficiency = 100) {
  CycleOutcome cycle;
  cycle.rpm = rpm;
  cycle.imep = imep;
  cycle.volEfficiency = volEfficiency;
  cycle.manifoldPressure = 14.2f;
  cycle.chargePressure = 14.7f;
  return cycle;
}

TEST(PowerCorrections, FrictionRisesWithSpeedLoadAndPinOffset) {
  FrictionInputs engine;
  engine.stroke = 3.5f;
  engine.rodLength = 5.7f;
  engine.compressionRatio = 5.0f;
  // Without load, displacement and compression only the piston speed
  // counts: v = 6000 x 3.5 x 0.17241378 = 3620.69.
  const double v = 3620.69;
  EXPECT_NEAR(ComputeFrictionMep(engine, 0.0f, 6000.0f, 0.0f), (v * 6.5476e-07 + 0.0030476) * v,
              1e-3);
  EXPECT_NEAR(ComputeFrictionMep(engine, 0.0f, 6000.0f, 2.5f) -
                  ComputeFrictionMep(engine, 0.0f, 6000.0f, 0.0f),
              2.5f, 1e-5)
      << "the blower's drive loss adds";

  const float centred = ComputeFrictionMep(engine, 150.0f, 6000.0f, 0.0f);
  EXPECT_GT(centred, ComputeFrictionMep(engine, 0.0f, 6000.0f, 0.0f));
  engine.pinOffset = 0.04f;
  const float offset = ComputeFrictionMep(engine, 150.0f, 6000.0f, 0.0f);
  engine.pinOffset = -0.04f;
  const float negative = ComputeFrictionMep(engine, 150.0f, 6000.0f, 0.0f);
  // The side load grows by a tenth for 0.04 in one way and shrinks the other.
  EXPECT_NEAR(offset - centred, centred - negative, 1e-3);
  EXPECT_GT(offset, centred);
}

// A torque that doubles from point to point keeps both smoothing factors at
// their caps, so two engines that differ only in their cam differ in power
// by the cam's penalty alone.
double PenaltyAt(const CorrectionCam& cam, int pointNumber, bool timing050 = false) {
  CPowerCorrections plain, penalised;
  CorrectionCam reference = Cam(110, 110);
  reference.timing050 = timing050;
  CorrectionCam tested = cam;
  tested.timing050 = timing050;
  double ratio = 0.0;
  float imep = 60.0f;
  for (int n = 1; n <= pointNumber; ++n, imep *= 2.0f) {
    const DynoPoint a = plain.Finish(Engine(), reference, Cycle(imep));
    const DynoPoint b = penalised.Finish(Engine(), tested, Cycle(imep));
    ratio = b.horsepower / a.horsepower;
  }
  return ratio;
}

TEST(PowerCorrections, CentrelinePenaltyGrowsWithTheCounter) {
  struct Case {
    float icl, ecl;
    int n;
    double x;  // 0: no penalty
  };
  const Case cases[] = {
      {110, 110, 2, 0},   {120, 110, 1, 120},  {110, 118, 1, 118},  {120, 118, 1, 123},
      {120, 118, 2, 123}, {120, 118, 15, 123}, {120, 118, 20, 123},
  };
  for (const Case& c : cases) {
    const double cnt = std::min(c.n, 15);
    const double expected = c.x == 0 ? 1.0 : 1.0 - (1.0 - 115.0 / c.x) * cnt / 15.0;
    EXPECT_NEAR(PenaltyAt(Cam(c.icl, c.ecl), c.n), expected, 2e-5)
        << "ICL " << c.icl << " ECL " << c.ecl << " point " << c.n;
  }
}

TEST(PowerCorrections, DurationSpreadPenaltyAboveItsThreshold) {
  struct Case {
    float exhaustDuration;
    bool timing050;
    double expected;
  };
  const Case cases[] = {
      {292, false, 1.0},  // 12 degrees apart: none
      {293, false, 1.0 - (1.0 - 12.0 / 13.0) * 3 * 0.0066666668},
      {268, false, 1.0},
      {288, true, 1.0},  // 8 apart at 0.050 inch
      {290, true, 1.0 - (1.0 - 8.0 / 10.0) * 3 * 0.0046666667},
      {270, true, 1.0 - (1.0 - 8.0 / 10.0) * 3 * 0.0046666667},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PenaltyAt(Cam(110, 110, c.exhaustDuration), 3, c.timing050), c.expected, 2e-5)
        << c.exhaustDuration << (c.timing050 ? " at 0.050 inch" : " seat to seat");
  }
}

// At the first point the torque ratio is 0.25, so the power factor is
// 1.6 vk + 0.965, capped at 1.3, and averaged with its start value 1.3.
TEST(PowerCorrections, FirstPointFactorFollowsTheBreathing) {
  struct Case {
    int manifoldType;
    float volEfficiency;
    double factor;
  };
  const Case cases[] = {
      {3, 100, 1.3},
      {3, 10, (1.6 * 0.11 + 0.965 + 1.3) / 2},
      {1, 10, (1.6 * 0.135 + 0.965 + 1.3) / 2},
  };
  for (const Case& c : cases) {
    const CorrectionEngine engine = Engine(c.manifoldType);
    CPowerCorrections corrections;
    const DynoPoint point =
        corrections.Finish(engine, Cam(110, 110), Cycle(150, 5000, c.volEfficiency));
    const double fmep = ComputeFrictionMep(engine.friction, 150, 5000, 0);
    const double raw = (150 - fmep) * 5000 * engine.friction.displacement / 792000.0;
    EXPECT_NEAR(point.horsepower / raw, c.factor, 1e-5)
        << "type " << c.manifoldType << " VE " << c.volEfficiency;
  }
}

// A torque that falls by a ratio r from one point to the next earns the
// factor g of the table; on a low-class manifold it only enters the power
// factor: e = 0.1 / r x g x vk + 0.965, averaged with the first point's 1.3.
TEST(PowerCorrections, FallingTorqueFactorByRatio) {
  const CorrectionEngine engine = Engine(3);
  const double fmep0 = ComputeFrictionMep(engine.friction, 0, 5000, 0);
  const double slope = (ComputeFrictionMep(engine.friction, 1000, 5000, 0) - fmep0) / 1000.0;
  auto brake = [&](double imep) { return imep * (1 - slope) - fmep0; };
  struct Case {
    double ratio;
    double g;
  };
  const Case cases[] = {{1.005, 1.0},  {1.015, 1.01}, {1.045, 1.02}, {1.12, 1.045},
                        {1.135, 1.04}, {1.175, 1.02}, {1.25, 1.0}};
  for (const Case& c : cases) {
    CPowerCorrections corrections;
    const double imep1 = 200.0;
    const double imep2 = (brake(imep1) / c.ratio + fmep0) / (1 - slope);
    corrections.Finish(engine, Cam(110, 110), Cycle(imep1));
    const DynoPoint second =
        corrections.Finish(engine, Cam(110, 110), Cycle(static_cast<float>(imep2)));
    const double raw = brake(imep2) * 5000 * engine.friction.displacement / 792000.0;
    const double e = 0.1 / c.ratio * c.g * 1.0 + 0.965;
    EXPECT_NEAR(second.horsepower / raw, (e + 1.3) / 2, 2e-5) << "ratio " << c.ratio;
  }
}

// The shot joins the brake power after the corrections (at a first point
// their factor is 1.3), less the friction its pressure adds.
TEST(PowerCorrections, NitrousAddsItsPowerLessItsFrictionOnlyWhenThereIsSome) {
  CorrectionEngine engine = Engine();
  CPowerCorrections plain;
  const float without = plain.Finish(engine, Cam(110, 110), Cycle(150)).horsepower;
  engine.nitrousFlow = 100.0f;
  CPowerCorrections withNitrous;
  const float with = withNitrous.Finish(engine, Cam(110, 110), Cycle(150)).horsepower;
  EXPECT_LT(with - without, 100.0f);
  EXPECT_GT(with - without, 95.0f);
  CPowerCorrections stalled;
  const DynoPoint none = stalled.Finish(engine, Cam(110, 110), Cycle(0));
  EXPECT_FLOAT_EQ(none.horsepower, 0.0f);
  EXPECT_FLOAT_EQ(none.indicatedHp, 0.0f);
}

TEST(PowerCorrections, NegativeBrakePowerStoresZero) {
  CPowerCorrections corrections;
  const DynoPoint point = corrections.Finish(Engine(), Cam(110, 110), Cycle(5.0f, 9000));
  EXPECT_FLOAT_EQ(point.horsepower, 0.0f);
  EXPECT_FLOAT_EQ(point.torque, 0.0f);
  EXPECT_FLOAT_EQ(point.bmep, 0.0f);
  EXPECT_FLOAT_EQ(point.mechEfficiency, 0.0f);
  EXPECT_GE(point.imep, 0.0f);
}

// The stored curves keep the physics they describe.
TEST(PowerCorrections, PointValuesAreConsistent) {
  CPowerCorrections corrections;
  corrections.Finish(Engine(), Cam(110, 110), Cycle(170, 5500, 95));
  CycleOutcome cycle = Cycle(180, 6000, 100);
  cycle.chargePressure = 20.0f;
  const DynoPoint p = corrections.Finish(Engine(), Cam(110, 110), cycle);
  EXPECT_FLOAT_EQ(p.rpm, 6000.0f);
  EXPECT_NEAR(p.horsepower, p.torque * 6000 / 5252, 1e-3);
  EXPECT_NEAR(p.indicatedHp, p.horsepower + p.frictionHp + p.pumpingHp, 1e-2);
  EXPECT_NEAR(p.imep, p.bmep + p.fmep + p.pmep, 1e-3);
  EXPECT_NEAR(p.horsepower, p.bmep * 6000 * 349.85 / 792000, 1e-2);
  EXPECT_NEAR(p.mechEfficiency, 100.0 * p.bmep / p.imep, 1e-3);
  EXPECT_NEAR(p.pistonSpeed, 3480.0f, 1e-2);                 // feet per minute
  EXPECT_NEAR(p.inductionFlow, 6000 * 349.85 / 3456, 1e-2);  // cfm at 100 %
  EXPECT_NEAR(p.pistonForce, 0.7853982 * 16 * p.imep, 1e-2);
  EXPECT_NEAR(p.boost, 5.3f, 1e-5);
  EXPECT_FLOAT_EQ(p.manifoldPressure, 14.2f);
  EXPECT_FLOAT_EQ(p.volEfficiency, 100.0f);
  EXPECT_NEAR(p.pmep, 6000 * 4e-06 * p.imep, 1e-4);
}

}  // namespace

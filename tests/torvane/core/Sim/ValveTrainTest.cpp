/*
 * Checks the valve-train maths step by step. RampGeometryFor turns a ramp rate into a flank radius
 * and a timing offset, and PlaceValveEvents places the four valve events on the cycle.
 * ComputeLobeGeometry builds a lobe from those events, a lift and the flank radius, and LobeLiftAt
 * samples its lift at cycle angles. Separate tests cover the discharge-coefficient table built
 * from bench flows, the bench reference flow, the pressure-ratio correction of the intake
 * coefficient, and the cylinder volume over crank angle.
 */
#include "Sim/ValveTrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ValveTrain, RampRateSetsFlankRadiusAndTimingOffset) {
  struct Case {
    float rampRate;
    float radius;
    float offset;
  };
  // Between rates both values are linear: the radius rises 0.04 per unit throughout, while the
  // offset falls 7 per unit from 1 to 2 but only 1 from 5 to 6. A rate of 0.5 extends that last
  // segment: 15 + 5.5 x 1 = 20.5 and 1.66 - 5.5 x 0.04 = 1.44.
  const Case cases[] = {
      {1.0f, 1.46f, 34.0f}, {1.5f, 1.48f, 30.5f}, {2.0f, 1.50f, 27.0f}, {3.0f, 1.54f, 21.0f},
      {3.5f, 1.56f, 19.5f}, {4.0f, 1.58f, 18.0f}, {5.0f, 1.62f, 16.0f}, {6.0f, 1.65999996f, 15.0f},
      {0.5f, 1.44f, 20.5f},  // below the table: the last segment continued
  };
  for (const Case& c : cases) {
    const RampGeometry g = RampGeometryFor(c.rampRate);
    EXPECT_NEAR(g.flankRadius, c.radius, 1e-6) << "ramp rate " << c.rampRate;
    EXPECT_FLOAT_EQ(g.timingOffset, c.offset) << "ramp rate " << c.rampRate;
  }
}

TEST(ValveTrain, PlacesEventsOnTheCycle) {
  struct Case {
    const char* what;
    float ivo, ivc, evo, evc;
    bool timing050;
    float offset;
    int intakeAdvance, exhaustAdvance, widening;
    CycleEvents expected;
  };
  // Openings count back and closings forward, from 360 and 540 for the intake and from 180 and 360
  // for the exhaust, giving 330, 600, 110 and 390. Widening moves every opening earlier and every
  // closing later; the offset does the same only for 0.050-inch timing (330 - 34 = 296). An
  // advance moves both events of one valve earlier: intake 4 gives 326 and 596, exhaust -2 gives
  // 112 and 392.
  const Case cases[] = {
      {"seat to seat", 30, 60, 70, 30, false, 34, 0, 0, 0, {330, 600, 110, 390}},
      {"widened 12", 30, 60, 70, 30, false, 34, 0, 0, 12, {318, 612, 98, 402}},
      {"narrowed 1", 30, 60, 70, 30, false, 34, 0, 0, -1, {331, 599, 111, 389}},
      {"0.050 inch at ramp 1", 30, 60, 70, 30, true, 34, 0, 0, 0, {296, 634, 76, 424}},
      {"advanced 4, retarded 2", 30, 60, 70, 30, false, 0, 4, -2, 0, {326, 596, 112, 392}},
  };
  for (const Case& c : cases) {
    const CycleEvents e = PlaceValveEvents(c.ivo, c.ivc, c.evo, c.evc, c.timing050, c.offset,
                                           c.intakeAdvance, c.exhaustAdvance, c.widening);
    EXPECT_FLOAT_EQ(e.ivo, c.expected.ivo) << c.what;
    EXPECT_FLOAT_EQ(e.ivc, c.expected.ivc) << c.what;
    EXPECT_FLOAT_EQ(e.evo, c.expected.evo) << c.what;
    EXPECT_FLOAT_EQ(e.evc, c.expected.evc) << c.what;
  }
}

// A 270-degree intake lobe of 0.470 inch on every ramp rate: the lift rises
// from the seat to the full lift at the centre and back, without a step at
// the junctions of flank and nose, and symmetrically.
TEST(ValveTrain, LobeLiftsFromSeatToFullLiftWithoutSteps) {
  for (float ramp : {1.0f, 2.5f, 3.0f, 6.0f}) {
    const float radius = RampGeometryFor(ramp).flankRadius;
    // Seat to seat the lobe spans 270 degrees, so its centre, checked for full lift below, is (331
    // + 601) / 2 = 466.
    const float opening = 331.0f, closing = 601.0f, lift = 0.47f;
    LobeGeometry lobe;
    ASSERT_TRUE(ComputeLobeGeometry(opening, closing, lift, radius, lobe)) << ramp;
    const std::string what = "ramp rate " + std::to_string(ramp);
    EXPECT_NEAR(LobeLiftAt(lobe, radius, opening, opening), 0.0f, 1e-5) << what;
    EXPECT_NEAR(LobeLiftAt(lobe, radius, closing, opening), 0.0f, 1e-5) << what;
    EXPECT_NEAR(LobeLiftAt(lobe, radius, 466.0f, opening), lift, 1e-5) << what;
    // Junctions become cycle angles as opening + 2 x junction, so they are stored at half the
    // cycle's scale; the lift just before and just after each must agree within 1e-4.
    for (float junction : {lobe.flankEnd, lobe.noseEnd}) {
      const float angle = opening + 2.0f * junction;
      EXPECT_NEAR(LobeLiftAt(lobe, radius, angle - 0.002f, opening),
                  LobeLiftAt(lobe, radius, angle + 0.002f, opening), 1e-4)
          << what << " junction " << junction;
    }
    float previous = 0.0f;
    // Up to the centre the lift may not fall by more than 1e-6, and each sample must match its
    // mirror angle, opening + closing - angle.
    for (float angle = opening; angle <= 466.0f; angle += 5.0f) {
      const float up = LobeLiftAt(lobe, radius, angle, opening);
      EXPECT_GE(up, previous - 1e-6f) << what << " at " << angle;
      EXPECT_NEAR(up, LobeLiftAt(lobe, radius, opening + closing - angle, opening), 1e-4)
          << what << " at " << angle;
      previous = up;
    }
  }
}

TEST(ValveTrain, LobeWithoutSolutionIsRefused) {
  // The flank would end before the opening and the lift would start above
  // the seat.
  LobeGeometry lobe;
  // A sentinel in peak shows that a refused lobe is not written. Here the lobe spans 379 degrees
  // with a lift of 1.44 on the ramp-1.0 radius of 1.46.
  lobe.peak = -7.0f;
  EXPECT_FALSE(
      ComputeLobeGeometry(300.0f, 300.0f + 379.0f, 1.44f, RampGeometryFor(1.0f).flankRadius, lobe));
  EXPECT_FLOAT_EQ(lobe.peak, -7.0f) << "the lobe is left alone";
}

// A lift that the flanks cannot reach before the lobe's centre gives a
// pointed lobe: from the seat up the flank to the centre and down the other,
// without a step, its top where the flanks meet.
TEST(ValveTrain, LobeTooShortForItsLiftIsPointed) {
  struct Case {
    const char* what;
    float duration, lift, rampRate;
  };
  const Case cases[] = {
      {"160 at 0.050 in on a hydraulic flat tappet", 208.0f, 0.6f, 2.5f},
      {"its exhaust, 20 degrees shorter", 194.0f, 0.6f, 2.5f},
      {"short and high", 120.0f, 0.5f, 3.0f},
  };
  for (const Case& c : cases) {
    const float radius = RampGeometryFor(c.rampRate).flankRadius;
    const float opening = 300.0f, closing = opening + c.duration;
    LobeGeometry lobe;
    ASSERT_TRUE(ComputeLobeGeometry(opening, closing, c.lift, radius, lobe)) << c.what;
    const float centre = opening + c.duration * 0.5f;
    const float top = LobeLiftAt(lobe, radius, centre, opening);
    // The expected top is the flank lift at the centre, radius - (radius - kBaseCircleRadius) x
    // cos(duration / 4 degrees) - kBaseCircleRadius, scaled by 1.5, and it must stay below the
    // requested lift.
    const double flankAtCentre =
        (radius - (radius - kBaseCircleRadius) * std::cos(c.duration * 0.25 * 0.017453292)) -
        kBaseCircleRadius;
    EXPECT_NEAR(top, flankAtCentre * 1.5, 1e-5) << c.what;
    EXPECT_LT(top, c.lift) << c.what;
    EXPECT_NEAR(LobeLiftAt(lobe, radius, opening, opening), 0.0f, 1e-5) << c.what;
    EXPECT_NEAR(LobeLiftAt(lobe, radius, closing, opening), 0.0f, 1e-5) << c.what;
    float previous = 0.0f;
    // A 0.01-degree sweep, about 20800 samples for the 208-degree case, limits each step to 1e-3
    // and keeps every sample at or below the centre value.
    for (float angle = opening; angle <= closing; angle += 0.01f) {
      const float lift = LobeLiftAt(lobe, radius, angle, opening);
      EXPECT_LE(std::fabs(lift - previous), 1e-3f) << c.what << " steps at " << angle;
      EXPECT_LE(lift, top + 1e-6f) << c.what << " at " << angle;
      EXPECT_NEAR(lift, LobeLiftAt(lobe, radius, opening + closing - angle, opening), 1e-4)
          << c.what << " at " << angle;
      previous = lift;
      // Returns from the whole test at the first failure, so one fault is not reported at every
      // remaining sample.
      if (HasFailure()) return;
    }
  }
}

// The lobe set that a cleared cam holds (events -10, 0, 0, -15 seat to seat,
// lifts 0.05) is computed at every speed even when unused: it must solve on
// every ramp rate and manifold widening.
TEST(ValveTrain, ClearedLobeSetSolvesOnEveryRampAndWidening) {
  for (float ramp = 1.0f; ramp <= 6.0f; ramp += 0.25f) {
    const RampGeometry g = RampGeometryFor(ramp);
    for (int widening : {-1, 0, 1, 4, 6, 12}) {
      // With no widening the intake runs from 360 + 10 = 370 to 540 and the exhaust from 180 to
      // 345, which is 170 and 165 degrees. A widening of -1 takes 2 from each, and 21 ramp rates
      // times 6 widenings give 126 pairs of lobes.
      const CycleEvents e =
          PlaceValveEvents(-10.0f, 0.0f, 0.0f, -15.0f, false, g.timingOffset, 0, 0, widening);
      LobeGeometry intake, exhaust;
      EXPECT_TRUE(ComputeLobeGeometry(e.ivo, e.ivc, 0.05f, g.flankRadius, intake))
          << ramp << " " << widening;
      EXPECT_TRUE(ComputeLobeGeometry(e.evo, e.evc, 0.05f, g.flankRadius, exhaust))
          << ramp << " " << widening;
    }
  }
}

TEST(ValveTrain, DischargeTableInterpolatesByLift) {
  // Reference flow 1000 cfm per foot: a flow of 1000 x lift / 12 is Cd 1.
  const float flows[10] = {2.5f, 6.0f, 9.0f, 10.0f};  // lifts .05 .1 .15 .2
  // Entries past the fourth are zero, as aggregate initialisation leaves them.
  const float lifts[10] = {0.05f, 0.10f, 0.15f, 0.20f};
  DischargeTable table;
  table.Build(1000.0f, flows, lifts);
  // Entry 0 is an added zero-lift point with Cd 1, and the bench points start at entry 1: 2.5 /
  // (1000 x 0.05 / 12) = 0.6 and 6.0 / (1000 x 0.1 / 12) = 0.72.
  EXPECT_FLOAT_EQ(table.cd[0], 1.0f);
  EXPECT_NEAR(table.cd[1], 0.6f, 1e-5);
  EXPECT_NEAR(table.cd[2], 0.72f, 1e-5);
  EXPECT_NEAR(table.cd[4], 0.6f, 1e-5);
  EXPECT_FLOAT_EQ(table.cd[5], 0.0f);
  EXPECT_FLOAT_EQ(table.lift[5], 0.0f);

  struct Case {
    float lift;
    float cd;
  };
  // Between points Cd is linear in lift, so 0.025 lies halfway from 1 to 0.6. At 0.30 the slope of
  // -0.12 per 0.05 inch continues from 0.6 at 0.20 down to 0.36.
  const Case cases[] = {
      {0.0f, 1.0f},    {0.025f, 0.8f}, {0.05f, 0.6f},  {0.075f, 0.66f},
      {0.10f, 0.72f},  {0.15f, 0.72f},  // a bench lift takes the segment that ends there
      {0.175f, 0.66f}, {0.20f, 0.6f},  {0.30f, 0.36f},  // beyond the fourth point the last segment
                                                        // goes on
  };
  for (const Case& c : cases) EXPECT_NEAR(table.At(c.lift), c.cd, 1e-5) << "lift " << c.lift;

  const float noFlow[10] = {2.5f, 0.0f, 9.0f, 10.0f};
  table.Build(1000.0f, noFlow, lifts);
  EXPECT_FLOAT_EQ(table.cd[2], 0.0f) << "a point without flow";
}

TEST(ValveTrain, BenchReferenceIsTheIdealFlowOfTheTestValve) {
  // 2.02 in at 28 in of water.
  EXPECT_NEAR(BenchFlowReference(2.02f, 28.0f), 2.02 / 12 * std::sqrt(28 * 423.943) * 618.26544,
              0.01);
  // No pressure difference gives no reference flow.
  EXPECT_FLOAT_EQ(BenchFlowReference(2.0f, 0.0f), 0.0f);
}

TEST(ValveTrain, IntakeCoefficientFollowsThePressureRatio) {
  struct Case {
    const char* what;
    float cd, port, cylinder, expected;
  };
  // With Cd 0.6, the branch point gives 0.74, backflow at half the cylinder pressure gives about
  // 0.5216, and an empty cylinder gives 0.824. A Cd of 0.3 under that backflow comes out at 0.43,
  // and a Cd of 1.2 comes out at 1.
  const Case cases[] = {
      {"equal pressures", 0.6f, 14.7f, 14.7f, 0.6f},
      {"no pressure on either side", 0.6f, 0.0f, 0.0f, 0.6f},
      {"branches meet at 1.8929", 0.6f, 18.929f, 10.0f, 0.6f + 0.7f * 0.5f * 0.4f},
      {"backflow lowers it", 0.6f, 7.35f, 14.7f, 0.6f - 0.5f * 0.4f * 0.5f * 0.78396237f},
      {"held at 0.43", 0.3f, 7.35f, 14.7f, 0.43f},
      {"held at 1", 1.2f, 14.7f, 14.7f, 1.0f},
      {"into an empty cylinder", 0.6f, 14.7f, 0.0f,
       0.6f + 0.7f * 0.5f * 0.4f + (0.27f - 0.06f) * 0.4f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(IntakeCoefficient(c.cd, c.port, c.cylinder), c.expected, 1e-5) << c.what;
  }
}

TEST(ValveTrain, CylinderVolumeFollowsTheCrank) {
  CylinderGeometry cylinder;
  cylinder.boreSquared = 16.0f;
  cylinder.stroke = 3.48f;
  cylinder.rodLength = 5.7f;
  cylinder.clearanceVolume = 5.2f;
  // The swept volume is pi / 4 x bore squared x stroke, about 43.73. The volume is least at 0, 360
  // and 720, greatest at 180 and 540, and its slope is zero at each of these.
  const double swept = 0.7853982 * 16.0 * 3.48;
  struct Case {
    float theta;
    double volume;
  };
  for (const Case& c : {Case{0.0f, 5.2}, Case{360.0f, 5.2}, Case{720.0f, 5.2},
                        Case{180.0f, 5.2 + swept}, Case{540.0f, 5.2 + swept}}) {
    float v, dv;
    CylinderVolumeAt(cylinder, c.theta, v, dv);
    EXPECT_NEAR(v, c.volume, 1e-4) << c.theta;
    EXPECT_NEAR(dv, 0.0f, 1e-5) << c.theta;
  }
  // The derivative is per degree.
  for (float theta : {30.0f, 90.0f, 250.0f, 600.0f}) {
    float v1, v2, v, dv, ignored;
    // A central difference over 0.1 degree, which dv must match within 2e-3.
    CylinderVolumeAt(cylinder, theta - 0.05f, v1, ignored);
    CylinderVolumeAt(cylinder, theta + 0.05f, v2, ignored);
    CylinderVolumeAt(cylinder, theta, v, dv);
    EXPECT_NEAR(dv, (v2 - v1) / 0.1f, 2e-3) << theta;
  }
}

}  // namespace

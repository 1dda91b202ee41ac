/*
 * Checks the lookups that turn a cylinder-head key and bore into intake and exhaust valve
 * diameters, and a cam key and valve diameter into intake and exhaust lifts. For a known key each
 * result is the size times a fixed ratio, clamped to a range, and the call returns true. An
 * unknown key returns false and leaves both outputs untouched, and a non-positive size throws
 * AssertionFailed.
 */
#include "Sim/ValveSizes.h"

#include <gtest/gtest.h>

#include "support/MessageCapture.h"

namespace {

class ValveSizes : public ::testing::Test {
 protected:
  MessageCapture m_capture;
};

struct HeadCase {
  const char* key;
  float bore, intake, exhaust;
};

TEST_F(ValveSizes, DiametersFollowHeadRatiosWithinTheirRanges) {
  // In the first row the ratios are 0.485 and 0.375: 4.0 x 0.485 = 1.94 and 4.0 x 0.375 = 1.5.
  const HeadCase cases[] = {
      {"PN_CYLHD_WEDGE_STOCK_PORT_VAL", 4.0f, 1.94f, 1.5f},
      {"PN_CYLHD_4VAL_RACEPORT", 4.0f, 1.58f, 1.38f},
      {"PN_CYLHD_LOWPER_STOCK", 1.5f, 0.75f, 0.525f},     // intake raised to its lower bound
      {"PN_CYLHD_CANTRECT_PROSTOCK", 9.0f, 4.0f, 3.25f},  // both held at their upper bounds
      {"PN_CYLHD_4VAL_STOCK_PORT_VAL_PR", 4.0f, 1.504f, 1.256f},
      {"PN_CYLHD_USER_SPECIFIED", 4.0f, 2.116f, 1.824f},
  };
  for (const auto& c : cases) {
    float in = 0, ex = 0;
    ASSERT_TRUE(CalcValveSizesForHead(c.key, c.bore, in, ex)) << c.key;
    EXPECT_NEAR(in, c.intake, 1e-5) << c.key;
    EXPECT_NEAR(ex, c.exhaust, 1e-5) << c.key;
  }
}

struct CamCase {
  const char* key;
  float diameter, intake, exhaust;
};

TEST_F(ValveSizes, LiftsFollowCamRatiosWithinTheirRanges) {
  // For the high-rpm cam, 4.0 gives 1.4 and 1.33, while 5.0 would give 1.75 and 1.6625, so both
  // are held at 1.5.
  const CamCase cases[] = {
      {"PN_CAM_STREET_TRACK", 2.02f, 0.5252f, 0.49894f},
      {"PN_CAM_STOCK_STREET", 0.2f, 0.05f, 0.05f},  // 0.0402 and 0.03819 raised
      {"PN_CAM_VVT3_HIGHRPM", 4.0f, 1.4f, 1.33f},
      {"PN_CAM_VVT3_HIGHRPM", 5.0f, 1.5f, 1.5f},
      {"PN_CAM_VVT3_LOWRPM_4", 2.0f, 0.58f, 0.551f},
      {"PN_CAM_DRAG_HI_SPEED_4", 2.0f, 0.692f, 0.6574f},
  };
  for (const auto& c : cases) {
    float in = 0, ex = 0;
    ASSERT_TRUE(CalcValveLiftsForCam(c.key, c.diameter, in, ex)) << c.key;
    EXPECT_NEAR(in, c.intake, 1e-5) << c.key;
    EXPECT_NEAR(ex, c.exhaust, 1e-5) << c.key;
  }
}

TEST_F(ValveSizes, UnknownKeysAreReportedAndLeaveTheOutputs) {
  // Distinct starting values show that no failed lookup writes either output.
  float a = 7.0f, b = 8.0f;
  // Keys match exactly, so a trailing space or a lower-case spelling makes a key unknown.
  EXPECT_FALSE(CalcValveSizesForHead("PN_CYLHD_LOWPER_STOCK ", 4.0f, a, b));
  EXPECT_FALSE(CalcValveSizesForHead("PN_NONE", 4.0f, a, b));
  EXPECT_FALSE(CalcValveLiftsForCam("PN_12345", 2.0f, a, b));  // a catalogue cam
  EXPECT_FALSE(CalcValveLiftsForCam("pn_cam_stock_street", 2.0f, a, b));
  EXPECT_EQ(a, 7.0f);
  EXPECT_EQ(b, 8.0f);
}

TEST_F(ValveSizes, NonPositiveSizesAreProgrammingErrors) {
  // Left uninitialised because each call must throw before writing them.
  float a, b;
  EXPECT_THROW(CalcValveSizesForHead("PN_CYLHD_LOWPER_STOCK", 0.0f, a, b), AssertionFailed);
  EXPECT_THROW(CalcValveLiftsForCam("PN_CAM_STOCK_STREET", -1.0f, a, b), AssertionFailed);
}

}  // namespace

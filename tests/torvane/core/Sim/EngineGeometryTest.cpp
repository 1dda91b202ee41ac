/*
 * Checks the cylinder-geometry helpers: swept volume from bore and stroke, and clearance volume
 * and compression ratio, which undo each other. Ratios of 1 or less and a zero clearance raise
 * AssertionFailed.
 */
#include "Sim/EngineGeometry.h"

#include <gtest/gtest.h>

#include "support/MessageCapture.h"

namespace {

class EngineGeometry : public ::testing::Test {
 protected:
  MessageCapture m_capture;
};

TEST_F(EngineGeometry, SweptVolumeOfOneCylinder) {
  EXPECT_NEAR(CalcCylinderVolume(4.0f, 3.48f), 716.6f, 0.05f);
  // π/4 × 4² × 3.48 is 43.73, and 43.73 × 16.38706 is 716.6, so the result is that volume scaled
  // by the cubic-inch-to-cubic-centimetre factor.
  EXPECT_NEAR(CalcCylinderVolume(4.0f, 3.48f) / 16.38706f, 43.73f, 0.01f);
  EXPECT_EQ(CalcCylinderVolume(0.0f, 3.48f), 0.0f);
}

TEST_F(EngineGeometry, CompressionRatioAndClearanceVolumeAreInverse) {
  // Clearance is the swept volume over the ratio less one: 716.6 / 9.5 = 75.43, and at 1.01 it is
  // 716.6 / 0.01 = 71660.
  const float clearance = CalcClearanceVolume(716.6f, 10.5f);
  EXPECT_NEAR(clearance, 75.43f, 0.01f);
  EXPECT_NEAR(CalcCompressionRatio(716.6f, clearance), 10.5f, 1e-5f);
  EXPECT_NEAR(CalcClearanceVolume(716.6f, 1.01f), 71660.0f, 1.0f);
  // A negative clearance is computed, not refused.
  EXPECT_NEAR(CalcCompressionRatio(100.0f, -10.0f), -9.0f, 1e-5f);
}

TEST_F(EngineGeometry, DegenerateRatiosAreProgrammingErrors) {
  EXPECT_THROW(CalcClearanceVolume(716.6f, 1.0f), AssertionFailed);
  EXPECT_THROW(CalcClearanceVolume(716.6f, 0.5f), AssertionFailed);
  EXPECT_THROW(CalcCompressionRatio(716.6f, 0.0f), AssertionFailed);
}

}  // namespace

// The torque-converter stall speed range that suits a cam, for engines with
// an automatic transmission.
#pragma once

struct StallRange {
  float m_fLow = 0.0f;  // RPM, whole hundreds; 0 to 0 when no range applies
  float m_fHigh = 0.0f;
};

// From the search target of the cam (degrees at 0.050-inch lifter rise), the
// engine's peak horsepower and its RPM, the vehicle weight in pounds and the
// use type. No range for the marine use type (2) and for a peak outside
// 13..2000 hp (exclusive). The high speed is never below the low speed.
StallRange CalcStallRange(float fTarget, float fPeakHp, float fPeakRpm, float fWeightLb,
                          int nUseType);

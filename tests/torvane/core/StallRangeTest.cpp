/*
 * Checks CalcStallRange, which returns a low and a high speed from fTarget, a peak power and its
 * speed, a weight and a use type. The rows vary one input at a time around a worked example.
 * Several inputs give a range of 0 to 0: use type 2, no peak, and peaks of 13 and of 2000.
 */
#include "StallRange.h"

#include <gtest/gtest.h>

namespace {

TEST(StallRange, FollowsTheCamThePeakAndTheWeight) {
  struct Case {
    const char* pszWhat;
    float fTarget, fHp, fRpm, fWeight;
    int nUseType;
    float fLow, fHigh;
  };
  const Case cases[] = {
      // Centre 4240.4: low min(3500, 3740.4), high min(4500, 4740.4); exact
      // hundreds stay whole.
      {"the worked example", 260, 450, 6500, 3000, 0, 3500, 4500},
      {"a higher peak RPM leaves room", 260, 450, 8000, 3000, 0, 3700, 4700},
      {"a light car lowers the centre", 260, 450, 8000, 1000, 0, 3200, 4200},
      {"a heavy car raises it", 260, 450, 8000, 5000, 0, 4000, 5000},
      {"the shortest cam of the curve", 191, 300, 7000, 3500, 1, 1200, 2100},
      {"a cam beyond the curve", 300, 300, 7000, 3500, 1, 4000, 5000},
      {"a big engine moves towards its peak", 250, 800, 7500, 3000, 0, 4500, 5500},
      {"a big engine with a short cam", 210, 800, 7500, 3000, 0, 1700, 2700},
      {"a very big engine", 260, 1500, 9000, 3000, 0, 3500, 4500},
      // The low speed is held at 1200 and the high one may not fall below it.
      {"a tiny centre", 150, 14, 9000, 3000, 0, 1200, 1200},
      {"marine use", 260, 450, 6500, 3000, 2, 0, 0},
      {"no peak", 260, 0, 6500, 3000, 0, 0, 0},
      {"a peak too small for the curve", 260, 13, 6500, 3000, 0, 0, 0},
      {"a peak of 2000 hp", 260, 2000, 9000, 3000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const StallRange range = CalcStallRange(c.fTarget, c.fHp, c.fRpm, c.fWeight, c.nUseType);
    // EXPECT_EQ on floats holds each bound to exactly the listed value.
    EXPECT_EQ(range.m_fLow, c.fLow) << c.pszWhat;
    EXPECT_EQ(range.m_fHigh, c.fHigh) << c.pszWhat;
  }
}

}  // namespace

/*
 * Pins down the manifold ram-wave model: ManifoldRamAmplitude for formula types 1 to 13 and table
 * types 14 to 34, plus the per-type widening, induction scale, volumetric-efficiency and torque
 * factors. The helpers map entry i to 500 × (i + 1) rpm, so entries 0 to 28 span 500 to 14500, and
 * they pass the matching entry with each speed. The table checks divide out each type's scale and
 * take the one-valve minus two-valve difference as the addend, then test first values, peaks,
 * plateaus and dips. Types 0 and 35 match type 27.
 */
#include "Sim/ManifoldTuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Entry 0 is 500 rpm and entry 28 is 14500; Entry inverts this, so 3000 rpm is entry 5.
float Rpm(int i) {
  return 500.0f * (i + 1);
}
int Entry(float rpm) {
  return static_cast<int>(rpm / 500.0f) - 1;
}

// Passes the entry that matches the speed, so formula and table types are read at the same grid
// point.
float Amplitude(int type, float rpm, int valves = 2) {
  return ManifoldRamAmplitude(type, Entry(rpm), rpm, valves);
}

TEST(ManifoldTuning, FormulaTypesAtTheirTellingSpeeds) {
  struct Case {
    int type;
    float rpm;
    float expected;
    float tolerance;
  };
  // Type 11 at 4000 follows its line, 11.16 − 0.0018181818 × 4000 ≈ 3.89; at 6000 the same line
  // gives 0.25, which is lifted to 0.5. Type 13 at 7000 is 78000 / 7000 × 0.65 ≈ 7.243.
  const Case cases[] = {
      {1, 1000, 0.0f, 0.0f},
      {1, 6000, 8.927f, 0.001f},
      {2, 14500, 8.25f, 0.0f},  // capped
      {3, 14500, 6.7f, 0.0f},
      {4, 1000, 2.2f, 0.0f},  // between 1.5 and 3.2 the amplitude is 2.2
      {11, 3000, 5.8f, 0.0f},
      {11, 3500, 4.8f, 0.0f},
      {11, 4000, 11.16f - 0.0018181818f * 4000, 1e-5f},
      {11, 6000, 0.5f, 0.0f},  // 0.25 raised to the floor
      {11, 14500, 0.5f, 0.0f},
      {13, 7000, 78000.0f / 7000 * 0.65f, 1e-4f},
      {5, 500, 3.2f, 0.0f},
      {7, 500, 6.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Amplitude(c.type, c.rpm), c.expected, c.tolerance)
        << "type " << c.type << " at " << c.rpm;
  }
}

TEST(ManifoldTuning, FormulaTypesStayInTheirBounds) {
  struct Bounds {
    int type;
    float low, high;
  };
  // Each type's two-valve amplitude must stay within its limits at every entry from 0 to 28.
  const Bounds bounds[] = {{1, 0, 14},      {2, 0, 8.25f},    {3, 0, 6.7f},     {4, 1.5f, 9},
                           {5, 3.2f, 4.2f}, {6, 1.75f, 4.2f}, {7, 3.5f, 7},     {8, 0, 15},
                           {9, 0, 12},      {10, 0, 9},       {11, 0.5f, 5.8f}, {12, 0, 10},
                           {13, 0, 10}};
  for (const Bounds& b : bounds) {
    for (int i = 0; i <= 28; ++i) {
      const float a = ManifoldRamAmplitude(b.type, i, Rpm(i), 2);
      EXPECT_GE(a, b.low) << "type " << b.type << " at " << Rpm(i);
      EXPECT_LE(a, b.high) << "type " << b.type << " at " << Rpm(i);
    }
  }
}

// A tunnel ram's wave grows with the speed from the one at which its
// runners begin to tune (1000, 1500 and 750 rpm): it does not spring from
// nothing to 1.57 psi (the maximum-flow ram) as the speed passes 2000 rpm.
// From 2500 rpm on it is the formula's.
TEST(ManifoldTuning, TunnelRamsGrowWithTheSpeedWithoutAStep) {
  struct Case {
    int type;
    float rpm;
    float expected;
  };
  const Case cases[] = {
      {8, 1000, 0.0f},    {8, 1500, 0.620f},  {8, 2000, 1.571f},  {8, 2500, 2.704f},
      {8, 6000, 12.812f}, {9, 1500, 0.0f},    {9, 2000, 0.538f},  {9, 4000, 4.647f},
      {9, 6000, 9.477f},  {10, 1000, 0.161f}, {10, 2000, 1.306f}, {10, 6000, 7.624f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Amplitude(c.type, c.rpm), c.expected, 0.001f)
        << "type " << c.type << " at " << c.rpm;
  // The entry is held at 0 so only the speed moves. Each 10 rpm step from 500 to 14500 may change
  // the amplitude by at most 0.05, which rules out a step.
  for (int type = 8; type <= 10; ++type) {
    for (float rpm = 500; rpm < 14500; rpm += 10) {
      EXPECT_NEAR(ManifoldRamAmplitude(type, 0, rpm + 10, 2), ManifoldRamAmplitude(type, 0, rpm, 2),
                  0.05f)
          << "type " << type << " from " << rpm;
    }
  }
}

// Type 4's knee subtracts 4: once the amplitude passes 6.7 it steps to 7.6
// or more, and below the knee it is left as computed.
TEST(ManifoldTuning, DualPlaneMaxFlowStepsUpAtItsKnee) {
  float below = 0.0f, above = 100.0f;
  // Collects the highest amplitude at or under 6.7 and the lowest above it. A gap from above 6.6
  // to at least 7.6 shows the knee's jump.
  for (float rpm = 3000; rpm <= 14500; rpm += 10) {
    const float a = ManifoldRamAmplitude(4, 0, rpm, 2);
    if (a <= 6.7f) below = std::max(below, a);
    if (a > 6.7f) above = std::min(above, a);
  }
  EXPECT_GT(below, 6.6f);
  EXPECT_GE(above, 7.6f);
  EXPECT_LT(above, 7.7f);
  // At 14500 type 4 reaches 9, its upper bound in the bounds test.
  EXPECT_FLOAT_EQ(ManifoldRamAmplitude(4, 0, 14500, 2), 9.0f);
}

// Main table of a table type with its scale taken out, and its addend.
float ScaleOf(int type) {
  // Two-valve multiplier of each table type, 1.0 where there is none. Type 30 at 8000 gives 14.04,
  // and 14.04 / 1.3 = 10.8, its table's peak.
  switch (type) {
    case 28:
    case 29:
    case 31:
      return 1.2f;
    case 30:
      return 1.3f;
    case 32:
      return 1.15f;
    default:
      return 1.0f;
  }
}
float MainEntry(int type, int i) {
  return ManifoldRamAmplitude(type, i, Rpm(i), 2) / ScaleOf(type);
}
// The addend is not scaled: type 28 at 14500 with one valve is 1.2 × 10.5 + 14.8, so the
// difference leaves 14.8.
float AddendEntry(int type, int i) {
  return ManifoldRamAmplitude(type, i, Rpm(i), 1) - ManifoldRamAmplitude(type, i, Rpm(i), 2);
}

TEST(ManifoldTuning, TableTypesAtTheirTellingEntries) {
  struct Case {
    int type;
    float rpm;
    int valves;
    float expected;
  };
  const Case cases[] = {
      {14, 500, 2, 1.5f},          {14, 4000, 2, 3.44f},
      {14, 14500, 2, 2.033f},      {20, 2000, 2, 2.3f},
      {20, 2000, 1, 0.8f},         {20, 14500, 1, 3.0f},
      {28, 8000, 2, 1.2f * 11.5f}, {28, 14500, 1, 1.2f * 10.5f + 14.8f},
      {30, 8000, 2, 14.04f},       {30, 8000, 1, 14.04f + 10.2f},
      {33, 14000, 2, 0.0f},        {33, 14500, 2, 0.0f},
      {33, 7000, 2, 7.19516f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Amplitude(c.type, c.rpm, c.valves), c.expected, 1e-4)
        << "type " << c.type << " at " << c.rpm << " with " << c.valves << " valves";
  }
  for (int type = 28; type <= 31; ++type) {
    // Types 28 to 31 also start at 0 with one valve, so both their main table and their addend
    // begin at 0 at 500 rpm.
    EXPECT_FLOAT_EQ(ManifoldRamAmplitude(type, 0, 500, 1), 0.0f) << "type " << type;
  }
  EXPECT_FLOAT_EQ(ManifoldRamAmplitude(32, 0, 500, 2), 0.0f);
  // Type 32 begins its addend at 0.5 while its main entry is 0.
  EXPECT_FLOAT_EQ(ManifoldRamAmplitude(32, 0, 500, 1), 0.5f);
}

// Every table follows its shape: its first entry, its largest entry and
// where it lies, and the value it holds from a speed on.
TEST(ManifoldTuning, TablesHaveTheirShapes) {
  struct Shape {
    int type;
    bool addend;
    float first;
    float peak;
    float peakRpm;  // the first speed at the peak
    float held;
    float heldFrom;
  };
  const Shape shapes[] = {
      {15, false, 1.2f, 2.007f, 5500, 1.033f, 10500},
      {16, false, 1.0f, 1.64f, 4500, 0.033f, 10500},
      {17, false, 0.5f, 10.8f, 7000, 10.2f, 8000},
      {18, false, 3.0f, 7.3f, 6500, 5.0f, 10500},
      {19, false, 5.5f, 5.5f, 500, 0.0f, 10500},
      {21, false, 2.8f, 4.7f, 5000, 1.033f, 10500},
      {22, false, 4.0f, 4.922f, 3500, 1.033f, 10500},
      {23, false, 5.0f, 5.5f, 1000, 0.033f, 11000},
      {24, false, 0.0f, 10.8f, 8500, 10.2f, 9000},
      {25, false, 0.3f, 9.2f, 7500, 8.6f, 8500},
      {26, false, 0.0f, 9.8f, 8000, 8.7f, 9500},
      {27, false, 0.5f, 7.6f, 8000, 7.5f, 9000},
      {29, false, 0.0f, 10.8f, 8000, 10.0f, 9000},
      {30, false, 0.0f, 10.8f, 8000, 9.8f, 9500},
      {31, false, 0.0f, 9.4f, 8000, 9.0f, 9000},
      {32, false, 0.0f, 6.5f, 7500, 6.5f, 7500},
      {34, false, 1.93027f, 6.79427f, 7000, 0.0f, 14500},
      {24, true, 0.0f, 6.5f, 8500, 0.0f, 13500},
      {25, true, 0.0f, 6.5f, 8500, 0.0f, 13500},
      {26, true, 0.0f, 4.8f, 8000, 0.0f, 12000},
      {27, true, -0.5f, 4.2f, 8000, 0.0f, 12000},
      {29, true, 0.0f, 12.8f, 9000, 12.8f, 9000},
      {30, true, 0.0f, 10.9f, 8500, 9.8f, 10500},
      {31, true, 0.0f, 7.8f, 8000, 7.8f, 8000},
      {32, true, 0.5f, 4.0f, 4500, 1.0f, 7500},
  };
  // For each shape the test checks four things: the first entry, the earliest highest entry and
  // its speed, the value held from heldFrom through entry 28, and that the entry just before
  // heldFrom differs, so the plateau starts exactly there.
  for (const Shape& s : shapes) {
    const std::string what = "type " + std::to_string(s.type) + (s.addend ? " addend" : " main");
    auto entry = [&s](int i) { return s.addend ? AddendEntry(s.type, i) : MainEntry(s.type, i); };
    EXPECT_NEAR(entry(0), s.first, 1e-5) << what;
    int peakAt = 0;
    for (int i = 1; i <= 28; ++i) {
      // The 1e-6 margin keeps the earliest of equal entries. A peak held over several speeds, such
      // as type 18's 7.3 at 6500 and 7000, is therefore placed at its first.
      if (entry(i) > entry(peakAt) + 1e-6f) peakAt = i;
    }
    EXPECT_NEAR(entry(peakAt), s.peak, 1e-5) << what;
    EXPECT_EQ(peakAt, Entry(s.peakRpm)) << what;
    for (int i = Entry(s.heldFrom); i <= 28; ++i) {
      EXPECT_NEAR(entry(i), s.held, 1e-5) << what << " at " << Rpm(i);
    }
    EXPECT_GT(std::abs(entry(Entry(s.heldFrom) - 1) - s.held), 1e-6f)
        << what << ": held only from " << s.heldFrom;
  }
}

TEST(ManifoldTuning, TablesHaveTheirFeatures) {
  // Type 18 dips to 1.0 at 3000 and holds its peak over two speeds.
  EXPECT_FLOAT_EQ(MainEntry(18, Entry(3000)), 1.0f);
  EXPECT_FLOAT_EQ(MainEntry(18, Entry(7000)), 7.3f);
  // Type 19 only falls.
  for (int i = 1; i <= 28; ++i) EXPECT_LE(MainEntry(19, i), MainEntry(19, i - 1)) << i;
  // The addends dip to their lowest before they rise.
  struct Low {
    int type;
    float low;
  };
  for (const Low& l : {Low{24, -0.8f}, Low{25, -1.5f}, Low{26, -2.0f}, Low{27, -2.4f},
                       Low{29, -1.0f}, Low{30, -1.0f}, Low{31, -1.8f}}) {
    float lowest = 0.0f;
    // Starting from 0 means only dips below zero are recorded.
    for (int i = 0; i <= 28; ++i) lowest = std::min(lowest, AddendEntry(l.type, i));
    EXPECT_NEAR(lowest, l.low, 1e-5) << "type " << l.type;
  }
  // Type 32's addend holds 4.0 from 4500 to 5500.
  for (float rpm : {4500.0f, 5000.0f, 5500.0f})
    EXPECT_NEAR(AddendEntry(32, Entry(rpm)), 4.0f, 1e-5);
  // Type 34 falls by about a third per step above 9000.
  for (int i = Entry(9000); i < Entry(12500); ++i) {
    // Each step from 9000 to 12500 keeps close to a third of the entry before it, within 0.05 of
    // 1/3.
    const float ratio = MainEntry(34, i + 1) / MainEntry(34, i);
    EXPECT_NEAR(ratio, 1.0f / 3.0f, 0.05f) << Rpm(i);
  }
  // The tables without an addend give the same wave to one valve.
  for (int type : {14, 15, 16, 17, 18, 19, 21, 22, 23, 33, 34}) {
    // Checked at entry 10, 5500 rpm, where one and two valves must give the same amplitude.
    EXPECT_FLOAT_EQ(AddendEntry(type, 10), 0.0f) << "type " << type;
  }
}

TEST(ManifoldTuning, UnknownTypeActsAsCastStandardLog) {
  for (int i : {0, 10, 28}) {
    // Types 0 and 35, both outside 1 to 34, equal type 27 for one and two valves at the first,
    // middle and last entries.
    EXPECT_FLOAT_EQ(ManifoldRamAmplitude(0, i, Rpm(i), 1), ManifoldRamAmplitude(27, i, Rpm(i), 1));
    EXPECT_FLOAT_EQ(ManifoldRamAmplitude(35, i, Rpm(i), 2), ManifoldRamAmplitude(27, i, Rpm(i), 2));
  }
}

TEST(ManifoldTuning, TypeDecidesWideningFactorsAndInduction) {
  struct Case {
    int type;
    int widening;
    bool high;  // high breathing class
    float inductionScale;
  };
  // Types 28 to 32 have an induction scale of 0.25; every other listed type has 1.
  const Case cases[] = {
      {1, 1, true, 1},       {2, -1, true, 1},     {3, -1, false, 1},     {4, 0, true, 1},
      {5, 0, false, 1},      {6, 1, true, 1},      {7, 0, false, 1},      {8, 6, true, 1},
      {9, 4, true, 1},       {10, 4, false, 1},    {11, -1, false, 1},    {12, 12, false, 1},
      {13, 12, false, 1},    {14, 0, false, 1},    {17, 0, true, 1},      {18, 0, true, 1},
      {19, 0, false, 1},     {20, 0, true, 1},     {21, 0, true, 1},      {22, 0, false, 1},
      {24, 0, true, 1},      {25, 0, true, 1},     {26, 0, false, 1},     {27, 0, false, 1},
      {28, 0, true, 0.25f},  {29, 0, true, 0.25f}, {30, 0, false, 0.25f}, {31, 0, false, 0.25f},
      {32, 0, false, 0.25f}, {33, 12, false, 1},   {34, 12, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ManifoldEventWidening(c.type), c.widening) << "type " << c.type;
    EXPECT_FLOAT_EQ(ManifoldInductionScale(c.type), c.inductionScale) << "type " << c.type;
    // High-class types give 1.08 at 80 % and 1.15 at 100 %; low-class types give 0.88 and 1.0.
    EXPECT_NEAR(ManifoldVolEfficiencyFactor(c.type, 80.0f), c.high ? 1.08f : 0.88f, 1e-5)
        << "type " << c.type;
    EXPECT_NEAR(ManifoldVolEfficiencyFactor(c.type, 100.0f), c.high ? 1.15f : 1.0f, 1e-6)
        << "type " << c.type;
    // With two valves, high-class types square the 1.04 argument to 1.0816, except 17 and 18,
    // which give 0.85; low-class types give 1.0.
    const bool squared = c.high && c.type != 17 && c.type != 18;
    EXPECT_NEAR(ManifoldTorqueFactor(c.type, 1.04f, 2), squared ? 1.0816f : (c.high ? 0.85f : 1.0f),
                1e-6)
        << "type " << c.type;
  }
  // A low-class type at 90 % lies at 0.99, between its 0.88 at 80 % and its 1.0 at 100 %.
  EXPECT_NEAR(ManifoldVolEfficiencyFactor(3, 90.0f), 0.99f, 1e-6);
  // With one valve, types 17 and 18 square the argument as well.
  EXPECT_NEAR(ManifoldTorqueFactor(17, 1.04f, 1), 1.0816f, 1e-6);
  EXPECT_NEAR(ManifoldTorqueFactor(18, 1.04f, 1), 1.0816f, 1e-6);
}

}  // namespace

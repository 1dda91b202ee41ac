#include "Sim/ManifoldTuning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "Misc/ErrCode.h"

namespace {

constexpr const char* kSource = "Sim\\ManifoldTuning";
constexpr int kPoints = 29;

using RamTable = std::array<float, kPoints>;

// A table from its leading entries, the last value held to 14500 RPM.
constexpr RamTable Held(std::initializer_list<float> head) {
  RamTable table{};
  int i = 0;
  float last = 0.0f;
  for (float v : head) {
    table[i++] = v;
    last = v;
  }
  for (; i < kPoints; ++i) table[i] = last;
  return table;
}

// Entry i is the point at 500 (i + 1) RPM. The tables of the tuned runners
// (20, 24..32) come with an addend for heads of one intake valve per
// cylinder: a single valve sees a weaker wave at low speed and a stronger
// one where the runner is tuned.
//
// Non-tuned runners and tubing: a broad, low hump that settles where the
// runner stops helping. The long runner (14) peaks near 4000, the short one
// (15) later and lower, the restricted one (16) early and dies out.
constexpr RamTable kType14 =
    Held({1.5f,   2.0f,   2.23f,  2.536f, 2.922f, 2.837f, 3.022f, 3.44f,  3.44f,  3.2f,  3.007f,
          2.735f, 2.452f, 2.387f, 2.258f, 2.13f,  2.093f, 2.083f, 2.063f, 2.043f, 2.033f});
constexpr RamTable kType15 =
    Held({1.2f,  1.35f, 1.5f,  1.62f, 1.73f, 1.82f, 1.9f,  1.95f, 1.98f, 2.0f,  2.007f,
          1.95f, 1.83f, 1.68f, 1.52f, 1.38f, 1.25f, 1.15f, 1.08f, 1.05f, 1.033f});
constexpr RamTable kType16 =
    Held({1.0f,  1.1f,  1.2f, 1.3f,  1.4f,  1.48f, 1.55f, 1.6f,  1.64f, 1.6f,  1.5f,
          1.35f, 1.18f, 1.0f, 0.82f, 0.64f, 0.47f, 0.32f, 0.18f, 0.08f, 0.033f});
// Tubing: the max-flow tube (17) builds to a strong tuned peak at 7000 and
// holds most of it; the HP tube (18) loses its low-speed wave to a dip at
// 3000 before the tuned peak at 6500-7000; basic tubing (19) only helps at
// low speed.
constexpr RamTable kType17 = Held({0.5f, 0.8f, 1.2f, 1.8f, 2.5f, 3.3f, 4.2f, 5.2f, 6.3f, 7.4f, 8.5f,
                                   9.5f, 10.3f, 10.8f, 10.5f, 10.2f});
constexpr RamTable kType18 = Held({3.0f, 2.6f, 2.0f, 1.5f, 1.2f, 1.0f, 1.6f, 2.5f, 3.5f, 4.5f, 5.5f,
                                   6.5f, 7.3f, 7.3f, 7.0f, 6.6f, 6.2f, 5.9f, 5.6f, 5.3f, 5.0f});
constexpr RamTable kType19 =
    Held({5.5f, 5.3f, 5.0f, 4.7f, 4.4f, 4.1f, 3.8f, 3.5f,  3.2f,  2.9f, 2.6f,
          2.3f, 2.0f, 1.7f, 1.4f, 1.1f, 0.8f, 0.5f, 0.25f, 0.08f, 0.0f});
// Tuned port-injection runners: shorter runners tune higher.
constexpr RamTable kType20 = Held({2.0f, 2.0f, 2.2f, 2.3f, 2.4f, 2.4f, 2.8f, 3.0f, 3.7f, 4.2f, 5.0f,
                                   5.7f, 6.2f, 6.5f, 5.8f, 5.3f, 4.5f, 4.0f, 3.4f, 3.2f, 3.0f});
constexpr RamTable kType20Add =
    Held({0.0f, -1.0f, -1.4f, -1.5f, -1.5f, 0.0f, 0.5f, 0.8f, 1.2f, 1.2f, 1.2f, 1.0f, 0.2f, 0.0f});
constexpr RamTable kType21 =
    Held({2.8f, 3.0f,  3.2f, 3.45f, 3.7f, 3.95f, 4.2f,  4.45f, 4.6f,  4.7f,  4.55f,
          4.3f, 3.95f, 3.5f, 3.0f,  2.5f, 2.05f, 1.65f, 1.35f, 1.15f, 1.033f});
constexpr RamTable kType22 =
    Held({4.0f, 4.2f, 4.4f, 4.6f, 4.75f, 4.87f, 4.922f, 4.85f, 4.65f, 4.35f, 4.0f,
          3.6f, 3.2f, 2.8f, 2.4f, 2.05f, 1.75f, 1.5f,   1.3f,  1.15f, 1.033f});
constexpr RamTable kType23 =
    Held({5.0f,  5.5f, 5.4f, 5.2f, 4.95f, 4.65f, 4.3f,  3.95f, 3.6f, 3.25f, 2.9f,
          2.55f, 2.2f, 1.9f, 1.6f, 1.3f,  1.0f,  0.75f, 0.5f,  0.3f, 0.15f, 0.033f});
// Log-style manifolds with tuned runners: a strong wave high in the range.
// The addend first costs a single valve a little, then adds most where the
// runner is tuned, and is gone at the top.
constexpr RamTable kType24 = Held({0.0f, 0.3f, 0.6f, 1.0f, 1.4f, 1.9f, 2.5f, 3.1f, 3.8f, 4.6f, 5.4f,
                                   6.3f, 7.2f, 8.1f, 9.0f, 10.0f, 10.8f, 10.2f});
constexpr RamTable kType24Add =
    Held({0.0f, -0.3f, -0.6f, -0.8f, -0.6f, -0.2f, 0.3f, 0.9f, 1.5f, 2.2f, 2.9f, 3.6f, 4.3f, 5.0f,
          5.6f, 6.1f,  6.5f,  6.0f,  5.3f,  4.5f,  3.7f, 2.9f, 2.1f, 1.4f, 0.8f, 0.3f, 0.0f});
constexpr RamTable kType25 = Held({0.3f, 0.6f, 1.0f, 1.4f, 1.9f, 2.5f, 3.1f, 3.8f, 4.6f, 5.4f, 6.2f,
                                   7.0f, 7.8f, 8.6f, 9.2f, 8.9f, 8.6f});
constexpr RamTable kType25Add =
    Held({0.0f, -0.5f, -1.0f, -1.5f, -1.2f, -0.7f, -0.1f, 0.6f, 1.3f, 2.0f, 2.7f, 3.4f, 4.1f, 4.8f,
          5.5f, 6.1f,  6.5f,  6.0f,  5.3f,  4.5f,  3.7f,  2.9f, 2.1f, 1.4f, 0.8f, 0.3f, 0.0f});
// Cast logs: like the tubular ones, a little weaker, and the addend fades by
// 12000.
constexpr RamTable kType26 = Held({0.0f, 0.3f, 0.7f, 1.1f, 1.6f, 2.2f, 2.8f, 3.5f, 4.2f, 5.0f, 5.8f,
                                   6.6f, 7.4f, 8.2f, 9.1f, 9.8f, 9.4f, 9.0f, 8.7f});
constexpr RamTable kType26Add =
    Held({0.0f, -0.8f, -1.5f, -2.0f, -1.6f, -1.0f, -0.4f, 0.2f, 0.8f, 1.4f, 2.0f, 2.6f,
          3.2f, 3.8f,  4.4f,  4.8f,  4.3f,  3.6f,  2.8f,  2.0f, 1.3f, 0.7f, 0.3f, 0.0f});
constexpr RamTable kType27 = Held({0.5f, 0.7f, 1.0f, 1.3f, 1.7f, 2.1f, 2.6f, 3.1f, 3.6f, 4.2f, 4.8f,
                                   5.4f, 6.0f, 6.6f, 7.2f, 7.6f, 7.55f, 7.5f});
constexpr RamTable kType27Add =
    Held({-0.5f, -1.2f, -1.9f, -2.4f, -2.0f, -1.4f, -0.8f, -0.2f, 0.4f, 1.0f, 1.6f, 2.2f,
          2.8f,  3.4f,  3.9f,  4.2f,  3.7f,  3.0f,  2.3f,  1.6f,  1.0f, 0.5f, 0.2f, 0.0f});
// Injector stacks and individual runners: nothing at the warm-up point, a
// wave that builds late and stays. Long stacks (29, 31) hold their addend;
// the individual runner (32) helps a single valve most in the mid range.
constexpr RamTable kType28 =
    Held({0.0f, 0.0f, 0.0f, 0.5f, 0.6f,  0.7f,  1.2f,  1.7f,  2.2f,  3.2f,
          3.8f, 5.2f, 7.4f, 9.8f, 10.8f, 11.5f, 11.9f, 12.2f, 11.5f, 10.5f});
constexpr RamTable kType28Add = Held({0.0f, 0.0f, 0.0f, -0.5f, -0.3f, 1.0f, 1.5f, 1.8f, 2.2f, 2.6f,
                                      3.8f, 4.9f, 6.5f, 7.2f, 8.5f, 10.8f, 12.8f, 13.8f, 14.8f});
constexpr RamTable kType29 = Held({0.0f, 0.0f, 0.2f, 0.5f, 0.7f, 1.0f, 1.5f, 2.0f, 2.7f, 3.5f, 4.5f,
                                   5.7f, 7.0f, 8.4f, 9.7f, 10.8f, 10.4f, 10.0f});
constexpr RamTable kType29Add = Held({0.0f, 0.0f, -0.5f, -1.0f, -0.6f, 0.5f, 1.2f, 1.8f, 2.5f, 3.3f,
                                      4.3f, 5.5f, 6.9f, 8.3f, 9.6f, 10.8f, 11.9f, 12.8f});
constexpr RamTable kType30 = Held({0.0f, 0.0f, 0.2f, 0.5f, 0.7f, 1.0f, 1.5f, 2.1f, 2.8f, 3.7f, 4.7f,
                                   5.9f, 7.2f, 8.6f, 9.9f, 10.8f, 10.4f, 10.1f, 9.8f});
constexpr RamTable kType30Add =
    Held({0.0f, 0.0f, -0.5f, -1.0f, -0.7f, 0.3f,  1.0f,  1.6f,  2.3f,  3.1f, 4.1f,
          5.2f, 6.4f, 7.7f,  9.0f,  10.2f, 10.9f, 10.6f, 10.3f, 10.0f, 9.8f});
constexpr RamTable kType31 = Held({0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.9f, 1.3f, 1.8f, 2.4f, 3.1f, 4.0f,
                                   5.0f, 6.2f, 7.4f, 8.5f, 9.4f, 9.2f, 9.0f});
constexpr RamTable kType31Add = Held({0.0f, -0.6f, -1.2f, -1.8f, -1.3f, -0.6f, 0.1f, 0.8f, 1.5f,
                                      2.3f, 3.1f, 4.0f, 4.9f, 5.9f, 6.9f, 7.8f});
constexpr RamTable kType32 = Held(
    {0.0f, 0.3f, 0.6f, 1.0f, 1.4f, 1.9f, 2.4f, 2.9f, 3.4f, 3.9f, 4.4f, 5.0f, 5.6f, 6.1f, 6.5f});
constexpr RamTable kType32Add = Held(
    {0.5f, 0.8f, 1.2f, 1.7f, 2.2f, 2.7f, 3.2f, 3.7f, 4.0f, 4.0f, 4.0f, 3.2f, 2.4f, 1.6f, 1.0f});
// The factory LSX intakes: measured waves with two tuned peaks that die out
// above 9000, falling by about a third per step. The 90 mm one (34) carries
// slightly more at low speed and a lower second peak.
constexpr RamTable kType33 = {1.92027f, 2.15678f, 3.28226f, 4.98411f, 1.66137f, 4.5138f,
                              5.84464f, 4.85823f, 3.83941f, 3.9498f,  4.2166f,  6.04558f,
                              6.76525f, 7.19516f, 5.29841f, 2.09614f, 0.69871f, 0.2329f,
                              0.07763f, 0.02588f, 0.00863f, 0.00288f, 0.00096f, 0.00032f,
                              0.00011f, 4e-05f,   1e-05f,   0.0f,     0.0f};
constexpr RamTable kType34 = {1.93027f, 2.16678f, 3.29226f, 4.99411f, 1.67137f, 4.5238f,
                              5.85464f, 4.86823f, 3.84941f, 3.9598f,  4.2266f,  6.05558f,
                              6.58525f, 6.79427f, 5.30841f, 2.10614f, 0.70204f, 0.23401f,
                              0.078f,   0.026f,   0.00867f, 0.00289f, 0.00096f, 0.00032f,
                              0.00011f, 4e-05f,   1e-05f,   3e-06f,   0.0f};

struct TableType {
  const RamTable* main;
  const RamTable* addend;
  float scale;
};

const TableType& TableFor(int type) {
  static const TableType kTypes[] = {
      {&kType14, nullptr, 1.0f},      {&kType15, nullptr, 1.0f},     {&kType16, nullptr, 1.0f},
      {&kType17, nullptr, 1.0f},      {&kType18, nullptr, 1.0f},     {&kType19, nullptr, 1.0f},
      {&kType20, &kType20Add, 1.0f},  {&kType21, nullptr, 1.0f},     {&kType22, nullptr, 1.0f},
      {&kType23, nullptr, 1.0f},      {&kType24, &kType24Add, 1.0f}, {&kType25, &kType25Add, 1.0f},
      {&kType26, &kType26Add, 1.0f},  {&kType27, &kType27Add, 1.0f}, {&kType28, &kType28Add, 1.2f},
      {&kType29, &kType29Add, 1.2f},  {&kType30, &kType30Add, 1.3f}, {&kType31, &kType31Add, 1.2f},
      {&kType32, &kType32Add, 1.15f}, {&kType33, nullptr, 1.0f},     {&kType34, nullptr, 1.0f},
  };
  if (type < 14 || type > 34) type = 27;
  return kTypes[type - 14];
}

double Power(double base, float exponent) {
  return std::pow(base, static_cast<double>(exponent));
}

// The amplitude of the highest band whose threshold s reaches.
struct Band {
  float from;
  float amplitude;
};
template <size_t N>
double Banded(double s, double below, const Band (&bands)[N]) {
  double a = below;
  for (const Band& band : bands) {
    if (s >= band.from) a = band.amplitude;
  }
  return a;
}

double FormulaAmplitude(int type, double rpm) {
  double a = 0.0;
  switch (type) {
    case 1: {
      const double b = std::max(rpm - 1000.0, 0.0);
      a = std::max(0.000113f * Power(b, 1.33f), 0.0);
      if (a > 8.0) a = 8.0 + (a - 8.0) * 0.6666667f;
      if (a > 10.5) a = 10.5 + (a - 10.5) * 0.2857143f;
      if (a > 12.0) a = 12.0 + (a - 12.0) * 0.4f;
      if (a > 14.0) a = 14.0;
      return a;
    }
    case 2:
      return std::clamp(8.5e-05f * Power(rpm, 1.3f), 0.0, 8.25);
    case 3:
      return std::clamp(8.03e-05f * Power(rpm, 1.28f), 0.0, static_cast<double>(6.7f));
    case 4: {
      const double b = rpm < 3000.0 ? 0.25 * rpm : std::max(rpm - 2000.0, 0.0);
      a = std::max(0.00013f * Power(b, 1.34f) + 2.0, 0.0);
      if (a <= 1.5) a = 1.5;
      if (a > 1.5 && a < 3.2f) a = 2.2f;
      // The knee subtracts 4, not 6.7: the curve steps up as it passes 6.7.
      if (a > 6.7f) a = (a - 4.0) * 0.3333333f + 6.7f;
      if (a > 9.0) a = 9.0;
      return a;
    }
    case 5:
      return Banded(1e-05f * Power(rpm, 1.35f) + 4.5, 3.2f,
                    {{5.0f, 3.8f}, {6.0f, 4.2f}, {7.0f, 4.0f}, {8.0f, 3.5f}});
    case 6:
      return Banded(
          1.5e-05f * Power(rpm, 1.35f) + 4.0, 1.75f,
          {{4.3f, 2.75f}, {4.5f, 3.75f}, {5.0f, 4.0f}, {6.0f, 4.2f}, {7.0f, 4.0f}, {8.0f, 3.5f}});
    case 7:
      return Banded(8e-05f * Power(rpm, 1.33f) + 6.5, 6.0f,
                    {{7.0f, 7.0f},
                     {10.0f, 6.0f},
                     {11.0f, 5.5f},
                     {12.0f, 5.0f},
                     {13.0f, 4.5f},
                     {14.0f, 3.5f}});
    // The tunnel rams' waves grow from the speed at which their runners
    // begin to tune (1000, 1500 and 750 rpm), not from nothing at 2000 rpm:
    // held at nothing up to 2000, the maximum-flow ram's sprang to 1.57 psi
    // just above it, and the curve stepped with it.
    case 8: {
      const double b = std::max(rpm - 1000.0, 0.0);
      a = std::max(0.00015f * Power(b, 1.34f), 0.0);
      if (a >= 9.0) a = 9.0 + (a - 9.0) * 0.8333333f;
      if (a > 15.0) a = 15.0;
      return a;
    }
    case 9: {
      const double b = std::max(rpm - 1500.0, 0.0);
      a = 0.00013f * Power(b, 1.34f);
      if (a >= 8.0) a = 8.0 + (a - 8.0) * 0.6666667f;
      if (a > 12.0) a = 12.0;
      return std::max(a, 0.0);
    }
    case 10: {
      const double b = std::max(rpm - 750.0, 0.0);
      a = 0.000123f * Power(b, 1.3f);
      if (a >= 6.0) a = 6.0 + (a - 6.0) * 0.6666667f;
      if (a > 9.0) a = 9.0;
      return std::max(a, 0.0);
    }
    case 11:
      a = 5.8f;
      if (rpm > 3000.0) a = 4.8f;
      if (rpm > 3500.0) a = 11.16f - 0.0018181818f * rpm;
      return a < 0.5 ? 0.5 : a;
    case 12: {
      const double p = 9e-07f * Power(std::max(rpm - 2000.0, 0.0), 1.95f);
      a = 3.5;
      if (rpm >= 3000.0) a = (p - 0.7f) * 0.048780486f + 4.25;
      if (rpm >= 4000.0) a = (p - 2.8f) * 0.6666667f + 4.25;
      // Past 6.5 the curve follows p again, not the amplitude.
      if (a > 6.5) a = (p - 7.0) * 0.0952381f + 6.5;
      if (rpm > 6000.0) a = a * 6000.0 / rpm;
      return std::max(0.65f * a, 0.0);
    }
    case 13: {
      const double p = 9e-07f * Power(std::max(rpm - 1500.0, 0.0), 1.95f);
      a = 2.75;
      if (rpm >= 2000.0) a = 0.5555556f * p + 3.2f;
      if (rpm >= 4000.0) a = (p - 2.5) * 0.625 + 4.0;
      if (rpm > 6500.0) a = 78000.0 / rpm;
      return std::max(0.65f * a, 0.0);
    }
  }
  return a;
}

}  // namespace

float ManifoldRamAmplitude(int manifoldType, int pointIndex, float rpm,
                           int intakeValvesPerCylinder) {
  TORVANE_VERIFY(pointIndex >= 0 && pointIndex < kPoints, kSource);
  if (manifoldType >= 1 && manifoldType <= 13) {
    return static_cast<float>(FormulaAmplitude(manifoldType, rpm));
  }
  const TableType& table = TableFor(manifoldType);
  double a = static_cast<double>(table.scale) * (*table.main)[pointIndex];
  if (table.addend != nullptr && intakeValvesPerCylinder == 1) a += (*table.addend)[pointIndex];
  return static_cast<float>(a);
}

int ManifoldEventWidening(int manifoldType) {
  switch (manifoldType) {
    case 1:
    case 6:
      return 1;
    case 2:
    case 3:
    case 11:
      return -1;
    case 8:
      return 6;
    case 9:
    case 10:
      return 4;
    case 12:
    case 13:
    case 33:
    case 34:
      return 12;
    default:
      return 0;
  }
}

namespace {

// Manifolds whose power follows their breathing closely.
bool IsHighClass(int manifoldType) {
  switch (manifoldType) {
    case 1:
    case 2:
    case 4:
    case 6:
    case 8:
    case 9:
    case 17:
    case 18:
    case 20:
    case 21:
    case 24:
    case 25:
    case 28:
    case 29:
      return true;
    default:
      return false;
  }
}

}  // namespace

float ManifoldVolEfficiencyFactor(int manifoldType, float volEfficiency) {
  if (IsHighClass(manifoldType)) {
    return static_cast<float>(
        std::min(volEfficiency * static_cast<double>(0.0135f), static_cast<double>(1.15f)));
  }
  return static_cast<float>(std::min(volEfficiency * static_cast<double>(0.011f), 1.0));
}

float ManifoldTorqueFactor(int manifoldType, float g, int intakeValvesPerCylinder) {
  if (manifoldType == 17 || manifoldType == 18) {
    return intakeValvesPerCylinder == 1 ? g * g : 0.85f;
  }
  return IsHighClass(manifoldType) ? g * g : 1.0f;
}

float ManifoldInductionScale(int manifoldType) {
  return manifoldType >= 28 && manifoldType <= 32 ? 0.25f : 1.0f;
}

// The compressible flow function of the valves' pressure ratio, tabled for
// the cycle's steps, and the ratio itself.
//
// Included by the cycle's source alone: the functions keep the internal
// linkage they have there, so that the crank step calls them as before.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "Sim/Dyno/GasProperties.h"

namespace {

// Compressible flow function of a pressure ratio; the exponents are the
// single-precision 1.428 and 1.714.
constexpr double kFlowExponentA = 1.428f;
constexpr double kFlowExponentB = 1.714f;

// Both powers from one logarithm: for the ratios the tables do not reach (a
// ratio of nothing gives nothing, a negative one no number, as the powers
// would).
double FlowFunctionByLogarithm(double r) {
  const double l = std::log(r);
  return 5.0 * (std::exp(kFlowExponentA * l) - std::exp(kFlowExponentB * l));
}

// A ratio from 2^-kFlowOctaves up to 1 is 2^e c (1 + t), c the middle of one
// of kFlowCells cells of its octave and |t| <= 1 / (2 kFlowCells): the powers
// of 2^e and c are tabled (worked out in extended precision), those of 1 + t
// are their series to t^5, whose rest is below a quarter of a unit in the
// last place. Each step takes this twice, where a logarithm and two
// exponentials were a sixth of the pass's work.
constexpr int kFlowOctaves = 40;
constexpr int kFlowCellBits = 7;
constexpr int kFlowCells = 1 << kFlowCellBits;
// Next to balance, 1 - d with d below 1 / kFlowCells, the difference of the
// powers is their series in d, which keeps its digits.
constexpr int kFlowBalanceTerms = 9;

struct FlowPowerTables {
  std::array<double, kFlowOctaves + 1> octaveA{}, octaveB{};  // 2^(-e a), 2^(-e b)
  std::array<double, kFlowCells> cellA{}, cellB{}, cellMiddle{}, cellInverse{};
  std::array<double, 6> seriesA{}, seriesB{};  // binomial coefficients of (1 + t)^a, ^b
  // Of (1 - d)^a - (1 - d)^b by the powers of d from the first, for a ratio
  // 1 - d next to balance, where the two powers are nearly the same.
  std::array<double, kFlowBalanceTerms> balance{};

  FlowPowerTables() {
    const long double a = kFlowExponentA, b = kFlowExponentB;
    for (int e = 0; e <= kFlowOctaves; ++e) {
      octaveA[e] = static_cast<double>(std::exp2(-e * a));
      octaveB[e] = static_cast<double>(std::exp2(-e * b));
    }
    for (int j = 0; j < kFlowCells; ++j) {
      const long double c = 1.0L + (j + 0.5L) / kFlowCells;  // exact in double
      cellMiddle[j] = static_cast<double>(c);
      cellInverse[j] = static_cast<double>(1.0L / c);
      cellA[j] = static_cast<double>(std::pow(c, a));
      cellB[j] = static_cast<double>(std::pow(c, b));
    }
    long double ka = 1.0L, kb = 1.0L;
    for (int k = 0; k <= kFlowBalanceTerms; ++k) {
      if (k < 6) {
        seriesA[k] = static_cast<double>(ka);
        seriesB[k] = static_cast<double>(kb);
      }
      if (k > 0) balance[k - 1] = static_cast<double>((k % 2 == 0 ? 1 : -1) * (ka - kb));
      ka = ka * (a - k) / (k + 1);
      kb = kb * (b - k) / (k + 1);
    }
  }
};
const FlowPowerTables kFlowPowers;

double FlowFunction(double r) {
  constexpr double kSmallest = 1.0 / (1ULL << kFlowOctaves);
  if (!(r >= kSmallest && r < 1.0)) return r == 1.0 ? 0.0 : FlowFunctionByLogarithm(r);
  const FlowPowerTables& f = kFlowPowers;
  const double d = 1.0 - r;  // exact from a half up
  if (d < 1.0 / kFlowCells) {
    double sum = f.balance[kFlowBalanceTerms - 1];
    for (int k = kFlowBalanceTerms - 2; k >= 0; --k) sum = f.balance[k] + d * sum;
    return 5.0 * d * sum;
  }
  const uint64_t bits = std::bit_cast<uint64_t>(r);
  constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
  const int octave = 1023 - static_cast<int>(bits >> 52);  // 1..kFlowOctaves
  const int cell = static_cast<int>((bits & kMantissa) >> (52 - kFlowCellBits));
  const double m = std::bit_cast<double>((bits & kMantissa) | (uint64_t{1023} << 52));
  const double t = (m - f.cellMiddle[cell]) * f.cellInverse[cell];
  const auto& sa = f.seriesA;
  const auto& sb = f.seriesB;
  const double pa = 1.0 + t * (sa[1] + t * (sa[2] + t * (sa[3] + t * (sa[4] + t * sa[5]))));
  const double pb = 1.0 + t * (sb[1] + t * (sb[2] + t * (sb[3] + t * (sb[4] + t * sb[5]))));
  return 5.0 * (f.octaveA[octave] * f.cellA[cell] * pa - f.octaveB[octave] * f.cellB[cell] * pb);
}

// Down- over upstream pressure; with nothing upstream nothing flows, which
// is a ratio of 1.
double PressureRatio(double downstream, double upstream) {
  return upstream == 0.0 ? 1.0 : downstream / upstream;
}

}  // namespace

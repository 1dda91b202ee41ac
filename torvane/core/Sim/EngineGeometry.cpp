/*
 * Converts bore and stroke to cylinder volume and converts between compression ratio and clearance
 * volume; the two ratio functions are inverses of each other.
 */
#include "Sim/EngineGeometry.h"

#include "Misc/ErrCode.h"

namespace {
constexpr const char* kSource = "Sim\\EngineGeometry";
constexpr double kPi = 3.1415927;
constexpr double kCcPerCubicInch = 16.38706;
}  // namespace

float CalcCylinderVolume(float bore, float stroke) {
  const double b = bore;
  // The area πb²/4 times the stroke gives cubic inches, which are then converted to cc. A bore of
  // 4 and a stroke of 3.48 give 43.73 cu in, about 716.6 cc.
  return static_cast<float>(b * b * stroke * kPi * 0.25 * kCcPerCubicInch);
}

float CalcClearanceVolume(float sweptVolume, float compressionRatio) {
  TORVANE_VERIFY(compressionRatio > 1.0f, kSource);
  // Inverse of the ratio formula: 716.6 cc at a ratio of 10 gives 79.6 cc, and (716.6 + 79.6) /
  // 79.6 returns 10.
  return static_cast<float>(static_cast<double>(sweptVolume) / (compressionRatio - 1.0));
}

float CalcCompressionRatio(float sweptVolume, float clearanceVolume) {
  TORVANE_VERIFY(clearanceVolume != 0.0f, kSource);
  const double c = clearanceVolume;
  return static_cast<float>((sweptVolume + c) / c);
}

/*
 * Each function computes one stage of the valve-train model from its arguments alone, keeping
 * nothing between calls. RampGeometryFor yields the flank radius and timing offset that
 * PlaceValveEvents and ComputeLobeGeometry take in. ComputeLobeGeometry fills a LobeGeometry once
 * per lobe, which LobeLiftAt then reads at any angle. DischargeTable::Build, fed by
 * BenchFlowReference, turns bench points into coefficients that At interpolates by lift, and
 * ExhaustValveArea chains lift, coefficient and ValveArea.
 */
#include "Sim/ValveTrain.h"

#include <algorithm>
#include <cmath>

namespace {

// Single-precision constants of the model, used widened to double.
constexpr double kPi = 3.1415927f;
// Degree-to-radian and inch-to-foot factors kept at their single-precision values.
constexpr double kRadiansPerDegree = 0.017453292f;
constexpr double kInchesToFeet = 0.083333336f;

}  // namespace

// Linear in the rate within each whole-number band, each band starting where the previous one
// ends, so both values are continuous: at 2.0 the first band gives 1.46 + 0.04 = 1.50 and 34 − 7 =
// 27, the start of the second. Example: 2.5 gives radius 1.52 and offset 24. Rates below 1 and
// from 5 up both extend the last band, so 0 gives radius 1.42 and offset 21.
RampGeometry RampGeometryFor(float rampRate) {
  const double r = rampRate;
  double radius;
  double offset;
  if (r >= 1.0 && r < 2.0) {
    radius = 1.46f + 0.03999996f * (r - 1.0);
    offset = 34.0 - 7.0 * (r - 1.0);
  } else if (r >= 2.0 && r < 3.0) {
    radius = 1.5f + 0.03999996f * (r - 2.0);
    offset = 27.0 - 6.0 * (r - 2.0);
  } else if (r >= 3.0 && r < 4.0) {
    radius = 1.54f + 0.04000008f * (r - 3.0);
    offset = 21.0 - 3.0 * (r - 3.0);
  } else if (r >= 4.0 && r < 5.0) {
    radius = 1.58f + 0.03999996f * (r - 4.0);
    offset = 18.0 - 2.0 * (r - 4.0);
  } else {
    radius = 1.62f + 0.03999996f * (r - 5.0);
    offset = 16.0 - (r - 5.0);
  }
  return {static_cast<float>(radius), static_cast<float>(offset)};
}

CycleEvents PlaceValveEvents(float ivo, float ivc, float evo, float evc, bool timing050,
                             float timingOffset, int intakeAdvance, int exhaustAdvance,
                             int widening) {
  const double t = timing050 ? timingOffset : 0.0;
  const double ai = intakeAdvance;
  const double ae = exhaustAdvance;
  const double w = widening;
  CycleEvents events;
  // Openings count back from their dead centre and closings forward: intake opens before the
  // overlap TDC (360) and closes after the next BDC (540); exhaust opens before the power-stroke
  // BDC (180) and closes after the overlap TDC. Advance subtracts from both events of a valve.
  // Example: intake 20/50 with no offset, advance or widening lands at 340 and 590.
  events.ivo = static_cast<float>(360.0 - (ivo + t) - ai);
  events.ivc = static_cast<float>(ivc + t + 540.0 - ai);
  events.evo = static_cast<float>(180.0 - (evo + t) - ae);
  events.evc = static_cast<float>(evc + t + 360.0 - ae);
  events.ivo = static_cast<float>(events.ivo - w);
  events.evo = static_cast<float>(events.evo - w);
  events.ivc = static_cast<float>(events.ivc + w);
  events.evc = static_cast<float>(events.evc + w);
  return events;
}

bool ComputeLobeGeometry(float opening, float closing, float valveLift, float flankRadius,
                         LobeGeometry& lobe) {
  const double radius = flankRadius;
  const double half = static_cast<float>((static_cast<double>(closing) - opening) * 0.5);
  const double peak = static_cast<float>(half * 0.5);
  // half is the open span in cam degrees and peak its midpoint; half × π/360 equals peak in
  // radians, so c0 is cos(π − peak).
  const double c0 = std::cos(kPi - half * 0.008726646f);
  // a is the distance from the cam centre to each flank arc's centre, so a flank starts on the
  // base circle; rmax is the lobe radius that yields the asked lift through the 1.5 ratio.
  const double a = radius - kBaseCircleRadius;
  const double rmax = valveLift * 0.6666667f + kBaseCircleRadius;

  // The nose circle is tangent to both flanks and reaches rmax.
  const double divisor = 2.0 * a * c0 + 2.0 * radius - 2.0 * rmax;
  if (divisor != 0.0) {
    const double noseRadius = static_cast<float>(
        (2.0 * a * rmax * c0 - (rmax * rmax + a * a - radius * radius)) / divisor);
    const double noseDistance = static_cast<float>(rmax - noseRadius);
    // Cosine of the flank's end angle. Outside -1..1 the circles never touch;
    // below 0 the flank would end before the opening, which no lobe does.
    const double rest = radius - noseRadius;
    const double cf = (rest * rest + a * a - noseDistance * noseDistance) / (2.0 * a * rest);
    // This check also runs when the divisor is negative, so such a lobe can return false here
    // instead of reaching the pointed case.
    if (!(cf >= 0.0 && cf <= 1.0)) return false;
    if (divisor > 0.0) {
      const double flankEnd =
          static_cast<float>(std::atan2(std::sqrt(1.0 - cf * cf), cf) * 57.295776f);
      lobe.peak = static_cast<float>(peak);
      lobe.noseRadius = static_cast<float>(noseRadius);
      lobe.noseDistance = static_cast<float>(noseDistance);
      lobe.flankEnd = static_cast<float>(flankEnd);
      lobe.noseEnd = static_cast<float>(half - flankEnd);
      return true;
    }
  }
  // A divisor of zero or less: the flanks meet at the centre at or below rmax,
  // so the lobe is pointed. Its top is where the flanks meet, and the nose
  // shrinks to that point so that the lift has no step there.
  lobe.peak = static_cast<float>(peak);
  lobe.noseRadius = static_cast<float>(radius - a * std::cos(peak * kRadiansPerDegree));
  lobe.noseDistance = 0.0f;
  // With the flank ending at the peak the nose has zero width, and the zero nose distance makes
  // the nose lift a constant equal to the flank's lift there.
  lobe.flankEnd = static_cast<float>(peak);
  lobe.noseEnd = static_cast<float>(half - lobe.flankEnd);
  return true;
}

// Flat-follower contact: the follower height is an arc's radius plus its centre's offset projected
// on the follower axis. The closing flank mirrors the opening one: back equals flankEnd at noseEnd
// and 0 at the closing, where the follower is back on the base circle.
float LobeLiftAt(const LobeGeometry& lobe, float flankRadius, float angle, float opening) {
  const double phi = static_cast<float>((static_cast<double>(angle) - opening) * 0.5);
  const double radius = flankRadius;
  const double a = radius - kBaseCircleRadius;
  double follower;
  if (phi < lobe.flankEnd) {
    follower = radius - a * std::cos(phi * kRadiansPerDegree);
  } else if (phi <= lobe.noseEnd) {
    follower =
        lobe.noseRadius + lobe.noseDistance * std::cos((lobe.peak - phi) * kRadiansPerDegree);
  } else {
    const double back = static_cast<double>(lobe.flankEnd) + lobe.noseEnd - phi;
    follower = radius - a * std::cos(back * kRadiansPerDegree);
  }
  const double lift = (follower - kBaseCircleRadius) * 1.5;
  // Rounding can leave a tiny negative lift near the seat; the floor keeps the lift, and so the
  // valve area, positive.
  return lift < 0.0 ? 0.000001f : static_cast<float>(lift);
}

// Times a lift in feet this gives the ideal flow that DischargeTable::Build divides the measured
// flow by.
float BenchFlowReference(float testDiameter, float testPressure) {
  return static_cast<float>(testDiameter * kInchesToFeet * std::sqrt(testPressure * 423.943f) *
                            618.26544f);
}

// Each coefficient is measured over ideal flow at that lift. Example: a reference of 1000, a lift
// of 0.3 inch (0.025 ft) and 20 cfm give 20 / 25 = 0.8. A flow of 0 or less gives 0 without
// dividing.
void DischargeTable::Build(float flowReference, const float* flows, const float* lifts) {
  lift[0] = 0.0f;
  cd[0] = 1.0f;
  for (int j = 1; j <= 10; ++j) {
    lift[j] = lifts[j - 1];
    cd[j] = flows[j - 1] > 0.0f
                ? static_cast<float>(flows[j - 1] / (static_cast<double>(flowReference) *
                                                     lifts[j - 1] * kInchesToFeet))
                : 0.0f;
  }
}

// Linear interpolation between neighbouring points; the lifts must rise strictly from point to
// point, as each segment divides by their difference.
float DischargeTable::At(float l) const {
  auto line = [this, l](int j) {
    return static_cast<float>(cd[j - 1] + (static_cast<double>(cd[j]) - cd[j - 1]) /
                                              (static_cast<double>(lift[j]) - lift[j - 1]) *
                                              (static_cast<double>(l) - lift[j - 1]));
  };
  if (l <= lift[1]) {
    // First segment runs from lift 0 with coefficient 1.
    return static_cast<float>(1.0 + (static_cast<double>(cd[1]) - cd[0]) / lift[1] * l);
  }
  if (l <= lift[2]) return line(2);
  if (l <= lift[3]) return line(3);
  for (int j = 4; j <= 9; ++j) {
    // A zero next lift marks the end of the bench points, so the segment ending at the last real
    // point is extended: with six points, j = 6 sees lift[7] = 0 and uses line(6) for any higher
    // lift.
    if (l <= lift[j] || lift[j + 1] == 0.0f) return line(j);
  }
  return line(10);
}

float ExhaustValveArea(const LobeGeometry& lobe, float flankRadius, const DischargeTable& cd,
                       float angle, float opening, float diameter) {
  const float lift = LobeLiftAt(lobe, flankRadius, angle, opening);
  // Extrapolation past the last point can leave the coefficient outside 0..1, hence the clamp.
  return ValveArea(std::clamp(cd.At(lift), 0.0f, 1.0f), lift, diameter);
}

void CylinderVolumeAt(const CylinderGeometry& cylinder, float theta, float& volume,
                      float& dVolume) {
  // Piston travel is r(1 − cos θ) + L(1 − √(1 − (r sin θ / L)²)) with r the half stroke;
  // 2·halfStroke/stroke is 1, so the second term reduces to L(1 − root). θ = 0 gives the clearance
  // volume and θ = 180 adds the full swept volume. The rod must be longer than the half stroke for
  // root to be real.
  const double halfStroke = cylinder.stroke * 0.5;
  const double pistonArea = 0.7853982f * cylinder.boreSquared;
  const double rod = cylinder.rodLength;
  const double angle = theta * kRadiansPerDegree;
  const double sine = std::sin(angle);
  const double cosine = std::cos(angle);
  const double lean = halfStroke / rod * sine;
  const double root = std::sqrt(1.0 - lean * lean);
  volume = static_cast<float>(pistonArea * halfStroke *
                                  ((1.0 - cosine) + 2.0 * (1.0 - root) * rod / cylinder.stroke) +
                              cylinder.clearanceVolume);
  // Analytic derivative of the volume by the angle in radians, times radians per degree to make it
  // per crank degree.
  dVolume = static_cast<float>(((1.0 / rod) / root * halfStroke * cosine + 1.0) * pistonArea *
                               halfStroke * sine * kRadiansPerDegree);
}

// The valve train and cylinder of the dyno model: valve events placed on the
// 720-degree cycle, the circular-arc lobe that lifts each valve, the flow
// bench turned into discharge coefficients, the effective flow area of an
// open valve and the slider-crank cylinder volume.
//
// The cycle scale runs 0..720 crank degrees with the overlap TDC at 360 and
// the firing TDC at 720; cam degrees are half the crank degrees. Lengths are
// inches, areas square inches, volumes cubic inches, pressures psi.
//
// Everything here is a plain function of its inputs so that the engine
// object keeps one copy of the state and each rule can be tested alone.
// Stored values are single precision; sums and products run in double.
#pragma once

#include <array>
#include <limits>

// Radius of the cam's base circle; the valve lifts 1.5 times the lobe.
inline constexpr float kBaseCircleRadius = 0.55032f;

// The flank radius of the lobes and the offset that turns 0.050-inch events
// into seat-to-seat ones, both set by the lifter ramp rate.
struct RampGeometry {
  float flankRadius = 0.0f;
  float timingOffset = 0.0f;
};
RampGeometry RampGeometryFor(float rampRate);

// Opening and closing of both valves on the cycle scale.
struct CycleEvents {
  float ivo = 0.0f;
  float ivc = 0.0f;
  float evo = 0.0f;
  float evc = 0.0f;
};

// Cam-card events (openings before and closings after their dead centres)
// placed on the cycle scale. A 0.050-inch set is widened by the ramp's
// timing offset first; the advances move the events; the manifold widening
// opens every valve earlier and closes it later.
CycleEvents PlaceValveEvents(float ivo, float ivc, float evo, float evc, bool timing050,
                             float timingOffset, int intakeAdvance, int exhaustAdvance,
                             int widening);

// One lobe: two flank arcs of the ramp's radius joined by a nose arc.
// Angles are cam degrees from the opening; lengths inches.
struct LobeGeometry {
  float flankEnd = 0.0f;
  float peak = 0.0f;
  float noseEnd = 0.0f;
  float noseRadius = 0.0f;
  float noseDistance = 0.0f;
};

// The events and the two lobes of one lobe set.
struct LobeSetGeometry {
  CycleEvents events;
  LobeGeometry intake;
  LobeGeometry exhaust;
};

// Fits a lobe to its cycle-scale opening and closing and its valve lift.
// Where the flanks of this radius meet at the lobe's centre at or below the
// lift, the lobe is pointed: its top is their meeting point, below the lift
// asked for. Returns false, leaving the lobe alone, when the flank and nose
// circles never touch or the flank would end before the valve opens (a
// lift that starts above zero).
bool ComputeLobeGeometry(float opening, float closing, float valveLift, float flankRadius,
                         LobeGeometry& lobe);

// Valve lift at a crank angle of a lobe that opens at opening; never below
// a millionth of an inch.
float LobeLiftAt(const LobeGeometry& lobe, float flankRadius, float angle, float opening);

// The ideal bench flow of a test valve per foot of lift (cfm / ft).
float BenchFlowReference(float testDiameter, float testPressure);

// Discharge coefficients of one valve: entry 0 is lift 0 with coefficient 1,
// entries 1..10 the bench points (a point without flow gets 0; points beyond
// the bench's count have lift 0 and coefficient 0).
struct DischargeTable {
  std::array<float, 11> lift{};
  std::array<float, 11> cd{};

  // flows and lifts hold the ten bench points, cfm per valve and inches.
  void Build(float flowReference, const float* flows, const float* lifts);
  // Coefficient at a lift by the segment that holds it; beyond the last
  // bench point the last segment is extended.
  float At(float lift) const;
};

// The coefficient of an open intake valve corrected for the pressure ratio
// across it, held within 0.43..1. Equal pressures (also 0 against 0) leave
// the coefficient as the bench measured it. Defined here, as
// it runs in every step of the gas.
inline float IntakeCoefficient(float cd, float portPressure, float cylinderPressure) {
  const double c = cd;
  double pr;
  if (cylinderPressure != 0.0f) {
    pr = static_cast<double>(portPressure) / cylinderPressure;
  } else {
    // Into an empty cylinder the ratio is unbounded; 0 against 0 is no
    // difference at all.
    pr = portPressure == 0.0f ? 1.0 : std::numeric_limits<double>::infinity();
  }
  double corrected;
  if (pr <= 1.8929f) {
    corrected = c + (pr - 1.0) * (1.0 - c) * (c - 0.1f) * 0.78396237f;
  } else {
    const double q = 1.8929f / pr;
    corrected = c + 0.7f * (c - 0.1f) * (1.0 - c) + (0.27f - 0.1f * c) * (1.0 - q * q) * (1.0 - c);
  }
  if (corrected > 1.0) {
    corrected = 1.0;
  } else if (corrected < 0.43f) {
    corrected = 0.43f;
  }
  return static_cast<float>(corrected);
}

// Effective flow area of a valve of the given (total) diameter.
inline float ValveArea(float cd, float lift, float diameter) {
  return static_cast<float>(static_cast<double>(cd) * lift * diameter * 3.1415927f);
}

// Effective flow area of an open exhaust valve of the given (total)
// diameter at a crank angle: the lobe's lift, its bench coefficient held
// within 0..1.
float ExhaustValveArea(const LobeGeometry& lobe, float flankRadius, const DischargeTable& cd,
                       float angle, float opening, float diameter);

// Slider-crank geometry of one cylinder.
struct CylinderGeometry {
  float boreSquared = 0.0f;
  float stroke = 0.0f;
  float rodLength = 0.0f;
  float clearanceVolume = 0.0f;
};

// Volume at a crank angle and its derivative per crank degree. The wrist-pin
// offset does not enter the volume.
void CylinderVolumeAt(const CylinderGeometry& cylinder, float theta, float& volume, float& dVolume);

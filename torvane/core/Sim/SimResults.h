// The copy of the last simulation run that each document keeps: the number of
// engine speeds run, the result curves, the compressor's limit states and room
// for crank-angle traces. All values are in English units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What each result curve holds; entry i of a curve belongs to engine speed i.
enum SimResultCurve : int {
  kCurveRpm = 0,
  kCurveHorsepower = 1,
  kCurveHorsepower85 = 2,  // horsepower x 0.85
  kCurveTorque = 3,
  kCurveTorque85 = 4,  // torque x 0.85
  kCurveManifoldPressure = 5,
  kCurveBoost = 6,
  kCurveVolEfficiency = 7,
  kCurveIndicatedHp = 8,
  kCurveFrictionHp = 9,
  kCurvePumpingHp = 10,
  kCurveMechEfficiency = 11,
  kCurveInductionFlow = 12,
  kCurvePistonForce = 13,
  kCurvePistonSpeed = 14,
  kCurveBmep = 15,
  kCurveImep = 16,
  kCurveFmep = 17,
  kCurvePmep = 18,
};

class CSimResults {
 public:
  static constexpr int kCurveCount = 19;
  static constexpr int kMaxPoints = 68;
  static constexpr int kLimitStateCount = 3;  // surge, choke, over-speed
  static constexpr int kTraceCount = 10;
  static constexpr int kTraceDegrees = 720;

  CSimResults();  // as Reset
  // Every count, curve, state, info and trace value to 0.
  void Reset();

  // Trace nTrace (0..9), engine speed nPoint (0..67), crank degree (0..719).
  float& Trace(int nTrace, int nPoint, int nDegree);
  float Trace(int nTrace, int nPoint, int nDegree) const;

  int32_t m_nPointCount = 0;  // meaningful entries of every curve
  std::array<std::array<float, kMaxPoints>, kCurveCount> m_curves{};
  std::array<int32_t, kLimitStateCount> m_limitStates{};
  std::array<float, kMaxPoints> m_crankAngleInfo{};

 private:
  static std::size_t TraceIndex(int nTrace, int nPoint, int nDegree);
  // About 2 MB, so it lives on the heap rather than inside the document.
  std::vector<float> m_crankAngleTraces;
};

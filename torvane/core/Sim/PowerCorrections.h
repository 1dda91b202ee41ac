// From the indicated pressure of one simulated cycle to the results of its
// engine speed: nitrous power, friction, the model's empirical corrections of
// brake power (cam centreline and duration-spread penalties, the breathing
// factor and the two factors that follow the torque curve from point to
// point), the split of the losses into friction and pumping, and the values
// of every result curve.
//
// Mean effective pressures are psi, displacement cubic inches; power is
// mep x displacement x rpm / 792000 (four-stroke), torque 5252 x hp / rpm.
#pragma once

// What friction depends on besides the cycle.
struct FrictionInputs {
  float stroke = 0.0f;
  float rodLength = 0.0f;
  float pinOffset = 0.0f;  // signed, inches
  float displacement = 0.0f;
  float compressionRatio = 0.0f;
};

// Friction mean effective pressure of a cycle of this imep at rpm, with the
// blower's drive loss (0 without a blower) added.
float ComputeFrictionMep(const FrictionInputs& engine, float imep, float rpm,
                         float driveLossPressure);

// The engine as the corrections see it.
struct CorrectionEngine {
  FrictionInputs friction;
  float bore = 0.0f;
  float nitrousFlow = 0.0f;  // horsepower, 0 without nitrous
  int manifoldType = 0;
  int intakeValvesPerCylinder = 1;
};

// The lobe set in use: its cam-card events in its own timing method, its
// advances and whether it is timed at 0.050 inch.
struct CorrectionCam {
  float ivo = 0.0f;
  float ivc = 0.0f;
  float evo = 0.0f;
  float evc = 0.0f;
  float intakeAdvance = 0.0f;
  float exhaustAdvance = 0.0f;
  bool timing050 = false;
};

// One finished cycle.
struct CycleOutcome {
  float rpm = 0.0f;
  float imep = 0.0f;           // psi, after the cycle's work (never below 0)
  float volEfficiency = 0.0f;  // percent
  float manifoldPressure = 0.0f;
  float chargePressure = 0.0f;  // after blower and intercooler, psi absolute
  float driveLossPressure = 0.0f;
};

// The values of one engine speed on every result curve.
struct DynoPoint {
  float rpm = 0.0f;
  float horsepower = 0.0f;
  float torque = 0.0f;
  float manifoldPressure = 0.0f;
  float volEfficiency = 0.0f;
  float imep = 0.0f;
  float bmep = 0.0f;
  float fmep = 0.0f;
  float pmep = 0.0f;
  float indicatedHp = 0.0f;
  float frictionHp = 0.0f;
  float pumpingHp = 0.0f;
  float mechEfficiency = 0.0f;
  float inductionFlow = 0.0f;
  float pistonForce = 0.0f;
  float pistonSpeed = 0.0f;
  float boost = 0.0f;
};

// The corrections of one pass. The smoothing factors carry from point to
// point, so a pass feeds its points in order of rising speed, starting with
// the warm-up point, after Reset.
class CPowerCorrections {
 public:
  CPowerCorrections() { Reset(); }

  // The start values of a pass.
  void Reset();

  // Finishes the cycle as point number n = (number of points fed since
  // Reset) + 1 and returns its results.
  DynoPoint Finish(const CorrectionEngine& engine, const CorrectionCam& cam,
                   const CycleOutcome& cycle);

  float m_previousTorque = 0.0f;
  float m_previousRatio = 0.5f;
  float m_previousE = 1.3f;
  float m_previousG = 1.0f;
  float m_ratio = 0.0f;
  int m_count = 0;  // points finished in this pass
};

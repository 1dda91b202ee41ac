// The cylinder gas of the dyno's cycle: the model's constants and the
// gas's internal energy, enthalpy and specific heat. Units as the pass's
// (psi absolute, degrees Rankine, inches, pounds, BTU).
//
// The functions are each including file's own, as they were the cycle's
// before it had a file of its own: declared inline instead, the compiler
// weighs the crank step otherwise and it costs 3 % more.
#pragma once

constexpr double kRadiansPerDegree = 0.017453292f;
constexpr double kAmbientTemperature = 539.67f;
constexpr double kAmbientPressure = 14.7f;
constexpr double kExhaustTemperature = 1999.67f;
constexpr double kBtuPerInchPound = 0.00010711225f;
constexpr double kGasConstant = 0.06857f;  // BTU / (lb R)

namespace {

// Internal energy, enthalpy and constant-volume specific heat of the
// cylinder gas. cv's second coefficient is 1.0396e-05, as the model was
// fitted, not twice u's 5.1979e-06.
[[maybe_unused]] double InternalEnergy(double t) {
  return t *
         (0.16528f + t * (5.1979e-06f + t * (3.9016e-09f + t * (-9.3632e-13f + t * 6.3156e-17f))));
}
[[maybe_unused]] double Enthalpy(double t) {
  return InternalEnergy(t) + kGasConstant * t;
}
[[maybe_unused]] double SpecificHeat(double t) {
  return 0.16528f + t * (1.0396e-05f + t * (1.17048e-08f + t * (-3.74528e-12f + t * 3.1578e-16f)));
}

}  // namespace

// What the intake manifold type decides in the dyno model: the amplitude of
// the intake ram wave at each engine speed, the widening of the valve events,
// the class of its volumetric-efficiency factor, its torque factor and the
// scale of its induction flow value. Types are the manifold codes 1..34.
#pragma once

// Ram-wave amplitude in psi for point i of a pass (engine speed
// 500 (i + 1) RPM, i 0..28). Types 1..13 follow a formula in rpm, types
// 14..34 a table by point, with an addend table for heads of one intake
// valve per cylinder where the type has one. Any other type acts as 27.
float ManifoldRamAmplitude(int manifoldType, int pointIndex, float rpm,
                           int intakeValvesPerCylinder);

// Degrees by which every valve event of the cam is opened earlier and closed
// later on this manifold.
int ManifoldEventWidening(int manifoldType);

// The factor of the volumetric efficiency in the power correction: the high
// class (tuned and open manifolds) min(VE x 0.0135, 1.15), else
// min(VE x 0.011, 1.0).
float ManifoldVolEfficiencyFactor(int manifoldType, float volEfficiency);

// The falling-torque factor g after the manifold's rule: squared on the
// high-class manifolds (17 and 18 only with one intake valve per cylinder,
// else 0.85), 1.0 on all others.
float ManifoldTorqueFactor(int manifoldType, float g, int intakeValvesPerCylinder);

// Scale of the induction flow value: the injector stacks and individual
// runners (28..32) meter a quarter of it.
float ManifoldInductionScale(int manifoldType);

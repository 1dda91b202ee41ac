// The dyno model's input block: everything the engine model reads, copied out
// of the engine document before every run (CEngDyno::LoadInputs), so the
// model never touches the document while it simulates. English units:
// inches, cfm, degrees, inches of water, horsepower.
//
// Menu choices that the model treats as categories arrive as part-number
// keys; the key tables here turn them into small codes (0: not a key of the
// table).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// One lobe set of the cam.
struct CamTimingInput {
  int16_t m_timing050 = 0;  // 1: events at 0.050 inch of lift, 0: seat to seat
  float m_rampRate = 0.0f;  // lifter ramp rate, 1..6
  float m_evo = 0.0f;       // degrees, opening before / closing after the dead centres
  float m_evc = 0.0f;
  float m_ivo = 0.0f;
  float m_ivc = 0.0f;
  float m_intakeLift = 0.0f;  // in, at the valve
  float m_exhaustLift = 0.0f;
  int16_t m_intakeAdvance = 0;  // whole degrees, truncated toward zero
  int16_t m_exhaustAdvance = 0;
};

struct EngineInput {
  static constexpr int kFlowPoints = 10;

  int16_t m_manifoldType = 0;  // 1..34
  int16_t m_exhaustType = 0;   // 1..10
  CamTimingInput m_lowSpeed;
  CamTimingInput m_highSpeed;
  float m_bore = 0.0f;  // in
  float m_stroke = 0.0f;
  int16_t m_cylinders = 0;
  float m_rodRatio = 0.0f;             // rod length / stroke
  float m_pinOffset = 0.0f;            // in, signed
  float m_intakeValveDiameter = 0.0f;  // in, one valve
  float m_exhaustValveDiameter = 0.0f;
  float m_compressionRatio = 0.0f;
  int16_t m_fuelType = 0;                 // 1..22
  float m_nitrousFlow = 0.0f;             // hp
  int16_t m_intakeValvesPerCylinder = 0;  // 1..3
  int16_t m_exhaustValvesPerCylinder = 0;
  float m_intakeTestDiameter = 0.0f;  // in
  float m_intakeTestPressure = 0.0f;  // inches of water
  float m_exhaustTestDiameter = 0.0f;
  float m_exhaustTestPressure = 0.0f;
  // Flow-bench points in the airflow record's order: cfm per valve, lift in
  // inches; the points beyond the record's count are 0.
  std::array<float, kFlowPoints> m_intakePointFlow{};
  std::array<float, kFlowPoints> m_intakePointLift{};
  std::array<float, kFlowPoints> m_exhaustPointFlow{};
  std::array<float, kFlowPoints> m_exhaustPointLift{};
  // The high-speed lobe set takes over from this speed; 0: never.
  float m_activationRpm = 0.0f;
};

// Fuel codes 1-9 are the gasoline family, 10-18 the methanol family.
constexpr int16_t kFuelGasolineFirst = 1;
constexpr int16_t kFuelGasolineLast = 9;
constexpr int16_t kFuelMethanolFirst = 10;
constexpr int16_t kFuelMethanolLast = 18;

// The keys of each table in code order: code c is entry c - 1.
std::span<const std::string_view> ManifoldKeys();
std::span<const std::string_view> ExhaustKeys();
std::span<const std::string_view> FuelKeys();

// Codes of the exact (case-sensitive) keys; 0 for any other text.
int16_t ManifoldTypeFromKey(std::string_view key);  // 1..34
int16_t ExhaustTypeFromKey(std::string_view key);   // 1..10
int16_t FuelTypeFromKey(std::string_view key);      // 1..22

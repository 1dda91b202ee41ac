// The charge cooler behind the blower: it pulls the charge temperature toward
// ambient by its efficiency and costs a fixed pressure drop. It works only
// while the engine has a blower and an efficiency.
#pragma once

#include "Sim/Blower/Supercharger.h"

class CIntercooler {
 public:
  // Reads its settings from input, which must outlive it; the default reads
  // an empty record (no blower, so it passes the charge through).
  CIntercooler();
  explicit CIntercooler(const BlowerInput& input) : m_pInput(&input) {}
  virtual ~CIntercooler() = default;

  // Takes efficiency and pressure drop from the blower input record; 0.
  virtual int Setup();
  virtual void Compute();

  float m_inputTemperature = 0.0f;
  float m_inputPressure = 0.0f;
  float m_outputTemperature = 0.0f;
  float m_outputPressure = 0.0f;
  float m_efficiency = 0.0f;    // fraction
  float m_pressureDrop = 0.0f;  // psi

 private:
  const BlowerInput* m_pInput;
};

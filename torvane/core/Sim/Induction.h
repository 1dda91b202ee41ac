// The first member of the engine's induction chain: ambient air in, charge
// out. A plain CInduction is the naturally aspirated induction, which passes
// its input through unchanged; the blower derives from it.
//
// Pressures are absolute, in psi; temperatures in degrees Rankine.
#pragma once

class CInduction {
 public:
  CInduction() = default;
  virtual ~CInduction() = default;

  // Zeroes the five values; the result means nothing (callers ignore it).
  // The blower replaces it with its own start of a pass.
  virtual int Reset();
  // Output := input, pressure ratio 1.
  virtual void Compute();

  float m_inputTemperature = 0.0f;
  float m_inputPressure = 0.0f;
  float m_outputTemperature = 0.0f;
  float m_outputPressure = 0.0f;
  float m_pressureRatio = 0.0f;
};

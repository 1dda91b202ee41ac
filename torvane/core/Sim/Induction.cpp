/*
 * Implements naturally aspirated induction: Reset zeroes all five values, and Compute copies input
 * to output at a pressure ratio of 1.
 */
#include "Sim/Induction.h"

int CInduction::Reset() {
  m_inputTemperature = 0.0f;
  m_inputPressure = 0.0f;
  m_outputTemperature = 0.0f;
  m_outputPressure = 0.0f;
  m_pressureRatio = 0.0f;
  return 0;
}

void CInduction::Compute() {
  m_outputTemperature = m_inputTemperature;
  m_outputPressure = m_inputPressure;
  m_pressureRatio = 1.0f;
}

/*
 * Cools the charge and applies a pressure drop, using settings that Setup reads from a BlowerInput
 * record.
 */
#include "Sim/Intercooler.h"

#include <algorithm>

namespace {

const BlowerInput& EmptyInput() {
  static const BlowerInput input;
  return input;
}

}  // namespace

CIntercooler::CIntercooler() : CIntercooler(EmptyInput()) {}

int CIntercooler::Setup() {
  m_efficiency = m_pInput->m_intercoolerEfficiency * 0.01f;
  m_pressureDrop = m_pInput->m_intercoolerPressureDrop;
  return 0;
}

void CIntercooler::Compute() {
  // If Setup has not run, the efficiency is still 0, so the charge passes through.
  if (m_pInput->m_blowerKind != 0 && m_efficiency != 0.0f) {
    const float ti = m_inputTemperature;
    // Pulls the temperature toward 539.67 by the efficiency fraction, with a floor of 491.67. For
    // example, an input of 660 at 0.7 gives 660 - 120.67 × 0.7 ≈ 575.5.
    m_outputTemperature = std::max(ti - (ti - 539.67f) * m_efficiency, 491.67f);
    m_outputPressure = std::max(m_inputPressure - m_pressureDrop, 1.0f);
  } else {
    m_outputTemperature = m_inputTemperature;
    m_outputPressure = m_inputPressure;
  }
}

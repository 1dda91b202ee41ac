/*
 * Checks CIntercooler over a table of cases. With a nonzero blower kind and efficiency, the outlet
 * temperature moves from the inlet's toward 539.67 by the efficiency's share and the pressure
 * falls by the drop; otherwise both pass through unchanged.
 */
#include "Sim/Intercooler.h"

#include <gtest/gtest.h>

namespace {

TEST(Intercooler, CoolsTowardAmbientOnlyWithABlowerAndAnEfficiency) {
  struct Case {
    const char* m_what;
    int16_t m_kind;
    float m_efficiency;  // per cent
    float m_drop;
    float m_inputPressure;
    float m_temperature, m_pressure;
  };
  // At 50 %: 700 − 0.5 × (700 − 539.67) = 619.835. At 150 % the same sum gives 459.5 but is held
  // at 491.67, and 20 − 50 psi is held at 1.
  const Case cases[] = {
      {"100 % reaches ambient", 1, 100.0f, 1.5f, 20.0f, 539.67f, 18.5f},
      {"150 % stops at freezing", 2, 150.0f, 1.5f, 20.0f, 491.67f, 18.5f},
      {"half way", 3, 50.0f, 0.0f, 20.0f, 619.835f, 20.0f},
      {"the drop leaves at least 1 psi", 4, 80.0f, 50.0f, 20.0f, 571.736f, 1.0f},
      {"no blower passes through", 0, 100.0f, 1.5f, 20.0f, 700.0f, 20.0f},
      {"no efficiency passes through", 1, 0.0f, 1.5f, 20.0f, 700.0f, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    BlowerInput input;
    input.m_blowerKind = c.m_kind;
    input.m_intercoolerEfficiency = c.m_efficiency;
    input.m_intercoolerPressureDrop = c.m_drop;
    CIntercooler cooler(input);
    EXPECT_EQ(cooler.Setup(), 0);
    cooler.m_inputTemperature = 700.0f;
    cooler.m_inputPressure = c.m_inputPressure;
    cooler.Compute();
    EXPECT_NEAR(cooler.m_outputTemperature, c.m_temperature, 1e-3f);
    EXPECT_FLOAT_EQ(cooler.m_outputPressure, c.m_pressure);
  }
}

}  // namespace

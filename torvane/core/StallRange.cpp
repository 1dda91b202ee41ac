#include "StallRange.h"

#include "TorvaneDoc.h"

#include <algorithm>
#include <cmath>

namespace {

using Real = long double;

constexpr int kMarineUseType = 2;

// The base stall speed of a cam's target duration.
Real F(Real t) {
  return -0.005641f * t * t * t + 4.089f * t * t - 942.6f * t + 71807.0f;
}

// The horsepower factor; only defined above 13 hp.
Real G(Real h) {
  return 0.1661f * std::log(h - 13.0f) + 0.03341f;
}

// How far a long cam on a big engine moves towards its peak RPM.
Real K(Real t) {
  const Real t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
  return (-1.458e-05f * t5 + 0.02244f * t4 - 10.53f * t3 + 1989.0f * t2 - 132600.0f * t - 1781.0f) /
         (t3 - 478.4f * t2 + 57300.0f * t + 3255.0f);
}

// The weight correction in per cent.
Real Q(Real w) {
  const Real w2 = w * w, w3 = w2 * w, w4 = w3 * w, w5 = w4 * w;
  return (338500.0f * w5 - 1.399e10f * w4 + 1.03e14f * w3 - 1.865e17f * w2 - 1.021e18f * w -
          2.302e15f) /
         (w2 + 1.023e19f * w - 1.362e16f);
}

// Down to whole hundreds, toward zero. Exact hundreds stay as they are.
float ToHundreds(Real rpm) {
  return static_cast<float>(std::trunc(rpm / 100.0L) * 100.0L);
}

}  // namespace

StallRange CalcStallRange(float fTarget, float fPeakHp, float fPeakRpm, float fWeightLb,
                          int nUseType) {
  const Real t = fTarget, h = fPeakHp, r = fPeakRpm, w = fWeightLb;
  // At 13 hp or less the horsepower factor has no value.
  if (h <= 13.0L || h >= 2000.0L || nUseType == kMarineUseType) return {};

  Real s = 0;
  if (h <= 600.0L) {
    const Real base = t < 191.0L ? 1500.0L : t > 296.0L ? 4800.0L : F(t);
    s = base * G(h);
  } else if (h <= 1000.0L) {
    s = F(t) * G(h);
    if (t >= 220.0L) {
      const Real k = s + 2500.0L <= r ? K(t) : 0.0L;
      const Real s2 = s + k * (1.1f * r - s - 2500.0L);
      s = s2 > 8500.0L ? 8500.0L : std::max(s, s2);
    } else if (s < 0) {
      s = 0;
    }
  } else {
    s = std::min(F(t), 8500.0L - 2.0L * h);
  }

  Real c = 0;
  if (w <= 1200.0L) {
    c = s - 0.0977f * s;
  } else if (w >= 4230.0L) {
    c = s + 0.1f * s;
  } else {
    c = s + 0.01f * s * Q(w);
  }
  c = std::min(c, 8500.0L);

  const Real low = std::max(std::min(r - 3000.0L, c - 500.0L), 1200.0L);
  const Real high =
      r - 2000.0L <= c + 500.0L ? std::max(r - 2000.0L, 1500.0L) : std::min(c + 500.0L, 8500.0L);
  StallRange range{ToHundreds(low), ToHundreds(high)};
  range.m_fHigh = std::max(range.m_fHigh, range.m_fLow);
  return range;
}

void CTorvaneDoc::CalcConverterStallRange() {
  m_search.m_fStallLow = 0.0f;
  m_search.m_fStallHigh = 0.0f;
  const int nSelected = m_search.m_nSelectedRow;
  // No cam, or a selection the list does not hold: no range.
  if (m_search.m_nResultCount <= 0 || nSelected < 0 || nSelected >= m_search.m_nResultCount ||
      nSelected >= static_cast<int>(m_search.m_results.size()))
    return;
  CSimSpecFloat weight = m_vehicleWeight;
  weight.ToEnglishUnits();
  const StallRange range =
      CalcStallRange(m_search.m_results[static_cast<size_t>(nSelected)].m_fTarget,
                     m_maxHorsepower.GetValue(), static_cast<float>(m_maxHorsepowerRpm.GetValue()),
                     weight.GetValue(), m_useTypeValue.GetValue());
  m_search.m_fStallLow = range.m_fLow;
  m_search.m_fStallHigh = range.m_fHigh;
}

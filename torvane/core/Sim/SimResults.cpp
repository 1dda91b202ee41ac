/*
 * Sizes, clears and indexes the stored results of one run. The crank-angle traces live in one flat
 * heap vector of kTraceCount x kMaxPoints x kTraceDegrees values (489600), ordered by trace, then
 * speed, then degree, and both Trace overloads reach it through TraceIndex's bounds checks.
 */
#include "Sim/SimResults.h"

#include "Misc/ErrCode.h"

#include <algorithm>

namespace {
constexpr const char* kSource = "Sim\\SimResults";
}

CSimResults::CSimResults()
    : m_crankAngleTraces(static_cast<size_t>(kTraceCount) * kMaxPoints * kTraceDegrees, 0.0f) {}

void CSimResults::Reset() {
  m_nPointCount = 0;
  for (auto& curve : m_curves) curve.fill(0.0f);
  m_limitStates.fill(0);
  m_crankAngleInfo.fill(0.0f);
  std::fill(m_crankAngleTraces.begin(), m_crankAngleTraces.end(), 0.0f);
}

size_t CSimResults::TraceIndex(int nTrace, int nPoint, int nDegree) {
  TORVANE_VERIFY(nTrace >= 0 && nTrace < kTraceCount, kSource);
  TORVANE_VERIFY(nPoint >= 0 && nPoint < kMaxPoints, kSource);
  TORVANE_VERIFY(nDegree >= 0 && nDegree < kTraceDegrees, kSource);
  // For trace 1, point 2 and degree 10, the index is (1 x 68 + 2) x 720 + 10 = 50410.
  return (static_cast<size_t>(nTrace) * kMaxPoints + static_cast<size_t>(nPoint)) * kTraceDegrees +
         static_cast<size_t>(nDegree);
}

float& CSimResults::Trace(int nTrace, int nPoint, int nDegree) {
  return m_crankAngleTraces[TraceIndex(nTrace, nPoint, nDegree)];
}

float CSimResults::Trace(int nTrace, int nPoint, int nDegree) const {
  return m_crankAngleTraces[TraceIndex(nTrace, nPoint, nDegree)];
}

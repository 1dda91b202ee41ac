/*
 * Two layers are defined here. Each CSimInterface body checks its pointer and size arguments and
 * then stops in AssertFailure, refusing the operation. CPistoraInterface overrides the run, the
 * speed grid, the curves and the summary. It passes a run to the CEngDyno singleton and copies
 * result curves out of that engine's m_results through CopyWindow. GetSimInterface builds the one
 * CPistoraInterface on first call, and its constructor registers it in g_pInstance.
 */
#include "Sim/SimInterface.h"

#include "Misc/ErrCode.h"
#include "Sim/Dyno/EngDyno.h"

namespace {

constexpr const char* kSource = "Sim\\SimInterface";

// The curves are laid on a fixed grid of speed 1000 + 500 k for point k. The last of the 28
// points, k = 27, gives 14500, which is kMaxRpm.
constexpr float kMinRpm = 1000.0f;
constexpr float kMaxRpm = 14500.0f;
constexpr float kRpmStep = 500.0f;
constexpr int kPointCount = DynoResults::kPoints;
constexpr float kWheelFactor = 0.85f;

// Registered by the one CPistoraInterface; constant-initialised, so it is
// valid before any constructor runs.
CSimInterface* g_pInstance = nullptr;

// The base bodies: check the arguments, then refuse, since an engine that
// does not override an operation does not offer it.
[[noreturn]] void RefuseCurve(const float* buffer, int size, float rpmLo, float rpmHi) {
  // The arguments are checked before the refusal, so a null buffer or bad window fails on its own
  // check and not only as an unoffered operation.
  TORVANE_VERIFY(buffer != nullptr, kSource);
  TORVANE_VERIFY(size > 0, kSource);
  TORVANE_VERIFY(rpmLo > 0.0f, kSource);
  TORVANE_VERIFY(rpmHi > 0.0f, kSource);
  AssertFailure(kSource, __LINE__);
}

[[noreturn]] void RefuseTrace(const float* buffer, int size) {
  TORVANE_VERIFY(buffer != nullptr, kSource);
  TORVANE_VERIFY(size > 0, kSource);
  AssertFailure(kSource, __LINE__);
}

// Appends scale x curve[k] for every point whose speed lies in the window.
int CopyWindow(const DynoResults::Curve& curve, float scale, float* buffer, int size, float rpmLo,
               float rpmHi) {
  TORVANE_VERIFY(buffer != nullptr, kSource);
  // The buffer must hold the whole grid even for a narrow window, because written can reach
  // kPointCount.
  TORVANE_VERIFY(size >= kPointCount, kSource);
  int written = 0;
  for (int k = 0; k < kPointCount; ++k) {
    // The window is tested against the grid speed of index k, not against the stored rpm curve.
    // For a window of 3000..4000, k = 4, 5 and 6 pass and fill buffer[0..2].
    const float rpm = kMinRpm + kRpmStep * k;
    if (rpm < rpmLo || rpm > rpmHi) continue;
    // A scale of exactly 1 copies the stored value as it is. The reduced curves pass 0.85.
    buffer[written++] = scale == 1.0f ? curve[k] : curve[k] * scale;
  }
  return written;
}

const DynoResults& Results() {
  // This returns a reference to the engine's live results, so each getter sees the last run's
  // values as they now stand.
  return CEngDyno::GetInstance().m_results;
}

}  // namespace

uint16_t CSimInterface::RunSimulation(const CTorvaneDoc* spec) {
  TORVANE_VERIFY(spec != nullptr, kSource);
  // The base run refuses once its argument check passes.
  AssertFailure(kSource, __LINE__);
}

void CSimInterface::GetRPMRange(const CTorvaneDoc* spec, float* minRpm, float* maxRpm,
                                int* pointCount) {
  TORVANE_VERIFY(spec != nullptr, kSource);
  TORVANE_VERIFY(minRpm != nullptr && maxRpm != nullptr && pointCount != nullptr, kSource);
  AssertFailure(kSource, __LINE__);
}

// Each base curve body refuses through RefuseCurve and never returns.
#define TORVANE_BASE_CURVE(name)                                               \
  int CSimInterface::name(float* buffer, int size, float rpmLo, float rpmHi) { \
    RefuseCurve(buffer, size, rpmLo, rpmHi);                                   \
  }
TORVANE_BASE_CURVE(GetRpmCurve)
TORVANE_BASE_CURVE(GetHorsepowerCurve)
TORVANE_BASE_CURVE(GetReducedHorsepowerCurve)
TORVANE_BASE_CURVE(GetTorqueCurve)
TORVANE_BASE_CURVE(GetReducedTorqueCurve)
TORVANE_BASE_CURVE(GetManifoldPressureCurve)
TORVANE_BASE_CURVE(GetBoostCurve)
TORVANE_BASE_CURVE(GetVolEfficiencyCurve)
TORVANE_BASE_CURVE(GetBmepCurve)
TORVANE_BASE_CURVE(GetIndicatedHpCurve)
TORVANE_BASE_CURVE(GetFrictionHpCurve)
TORVANE_BASE_CURVE(GetPumpingHpCurve)
TORVANE_BASE_CURVE(GetMechEfficiencyCurve)
TORVANE_BASE_CURVE(GetInductionFlowCurve)
TORVANE_BASE_CURVE(GetPistonForceCurve)
TORVANE_BASE_CURVE(GetPistonSpeedCurve)
TORVANE_BASE_CURVE(GetImepCurve)
TORVANE_BASE_CURVE(GetFmepCurve)
TORVANE_BASE_CURVE(GetPmepCurve)
#undef TORVANE_BASE_CURVE

void CSimInterface::GetSummary(int* state1, int* state2, int* state3) {
  TORVANE_VERIFY(state1 != nullptr && state2 != nullptr && state3 != nullptr, kSource);
  AssertFailure(kSource, __LINE__);
}

bool CSimInterface::HasCrankAngleData() {
  AssertFailure(kSource, __LINE__);
}

int CSimInterface::GetCrankAngleInfo(float* buffer, int size) {
  RefuseTrace(buffer, size);
}

// Each trace accessor ignores rpmIndex and refuses through RefuseTrace.
#define TORVANE_BASE_TRACE(name)                                       \
  int CSimInterface::name(float* buffer, int size, int /*rpmIndex*/) { \
    RefuseTrace(buffer, size);                                         \
  }
TORVANE_BASE_TRACE(GetCrankAngleTrace1)
TORVANE_BASE_TRACE(GetCrankAngleTrace2)
TORVANE_BASE_TRACE(GetCrankAngleTrace3)
TORVANE_BASE_TRACE(GetCrankAngleTrace4)
TORVANE_BASE_TRACE(GetCrankAngleTrace5)
TORVANE_BASE_TRACE(GetCrankAngleTrace6)
TORVANE_BASE_TRACE(GetCrankAngleTrace7)
TORVANE_BASE_TRACE(GetCrankAngleTrace8)
TORVANE_BASE_TRACE(GetCrankAngleTrace9)
TORVANE_BASE_TRACE(GetCrankAngleTrace10)
#undef TORVANE_BASE_TRACE

CPistoraInterface::CPistoraInterface() {
  // g_pInstance starts as nullptr, so only the first construction passes. A second
  // CPistoraInterface fails here before it can overwrite the registration.
  TORVANE_VERIFY(g_pInstance == nullptr, kSource);
  g_pInstance = this;
}

uint16_t CPistoraInterface::RunSimulation(const CTorvaneDoc* spec) {
  TORVANE_VERIFY(spec != nullptr, kSource);
  CEngDyno& engine = CEngDyno::GetInstance();
  // The document must be loaded into the engine's inputs before Run. Run then returns the status
  // code as the engine gives it.
  engine.LoadInputs(spec);
  return engine.Run();
}

void CPistoraInterface::GetRPMRange(const CTorvaneDoc* spec, float* minRpm, float* maxRpm,
                                    int* pointCount) {
  TORVANE_VERIFY(spec != nullptr, kSource);
  TORVANE_VERIFY(minRpm != nullptr && maxRpm != nullptr && pointCount != nullptr, kSource);
  *minRpm = kMinRpm;
  *maxRpm = kMaxRpm;
  *pointCount = kPointCount;
}

int CPistoraInterface::GetRpmCurve(float* buffer, int size, float rpmLo, float rpmHi) {
  return CopyWindow(Results().m_rpm, 1.0f, buffer, size, rpmLo, rpmHi);
}

#define TORVANE_CURVE(name, curve, scale)                                          \
  int CPistoraInterface::name(float* buffer, int size, float rpmLo, float rpmHi) { \
    return CopyWindow(Results().curve, scale, buffer, size, rpmLo, rpmHi);         \
  }
TORVANE_CURVE(GetHorsepowerCurve, m_horsepower, 1.0f)
TORVANE_CURVE(GetReducedHorsepowerCurve, m_horsepower, kWheelFactor)
TORVANE_CURVE(GetTorqueCurve, m_torque, 1.0f)
TORVANE_CURVE(GetReducedTorqueCurve, m_torque, kWheelFactor)
TORVANE_CURVE(GetManifoldPressureCurve, m_manifoldPressure, 1.0f)
TORVANE_CURVE(GetBoostCurve, m_boost, 1.0f)
TORVANE_CURVE(GetVolEfficiencyCurve, m_volEfficiency, 1.0f)
TORVANE_CURVE(GetBmepCurve, m_bmep, 1.0f)
TORVANE_CURVE(GetIndicatedHpCurve, m_indicatedHp, 1.0f)
TORVANE_CURVE(GetFrictionHpCurve, m_frictionHp, 1.0f)
TORVANE_CURVE(GetPumpingHpCurve, m_pumpingHp, 1.0f)
TORVANE_CURVE(GetMechEfficiencyCurve, m_mechEfficiency, 1.0f)
TORVANE_CURVE(GetInductionFlowCurve, m_inductionFlow, 1.0f)
TORVANE_CURVE(GetPistonForceCurve, m_pistonForce, 1.0f)
TORVANE_CURVE(GetPistonSpeedCurve, m_pistonSpeed, 1.0f)
TORVANE_CURVE(GetImepCurve, m_imep, 1.0f)
TORVANE_CURVE(GetFmepCurve, m_fmep, 1.0f)
TORVANE_CURVE(GetPmepCurve, m_pmep, 1.0f)
#undef TORVANE_CURVE

void CPistoraInterface::GetSummary(int* state1, int* state2, int* state3) {
  TORVANE_VERIFY(state1 != nullptr && state2 != nullptr && state3 != nullptr, kSource);
  // The three states are read by position 0, 1 and 2 of the engine's summary.
  const auto& states = CEngDyno::GetInstance().m_limitSummary;
  *state1 = states[0];
  *state2 = states[1];
  *state3 = states[2];
}

CSimInterface* GetSimInterface() {
  // The local static is constructed only on the first call, and its constructor sets g_pInstance.
  // The check below therefore holds from then on, and later calls return the same object.
  static CPistoraInterface theInterface;
  TORVANE_VERIFY(g_pInstance != nullptr, kSource);
  return g_pInstance;
}

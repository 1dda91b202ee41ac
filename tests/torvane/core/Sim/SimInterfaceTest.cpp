/*
 * Tests the simulation interface against the CEngDyno singleton, into which the 350 V8 fixture is
 * loaded and run before each test. It covers the fixed speed grid and the curve getters, which
 * copy the engine's results for the grid points inside an inclusive window. It also covers
 * argument checks raising AssertionFailed, the limit summary, a base class that refuses every
 * operation, a golden file of all curves, refusal of unknown document keys, and a document run
 * matching the fixture. kSlots pairs each getter with the results member it reads and its scale,
 * and also fixes the golden file's line order.
 */
#include "Sim/SimInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Sim/Dyno/EngDyno.h"
#include "TorvaneDoc.h"
#include "support/DynoEngines.h"
#include "support/MessageCapture.h"

namespace {

using Curve = int (CSimInterface::*)(float*, int, float, float);

// Every curve operation with the curve of the engine it copies.
struct CurveSlot {
  const char* name;
  Curve operation;
  // Results member the getter copies; the reduced getters share the power and torque members.
  const DynoResults::Curve DynoResults::*curve;
  // Factor applied to each copied value: 0.85 for the reduced curves and 1 elsewhere.
  float scale;
};
const CurveSlot kSlots[] = {
    {"rpm", &CSimInterface::GetRpmCurve, &DynoResults::m_rpm, 1},
    {"horsepower", &CSimInterface::GetHorsepowerCurve, &DynoResults::m_horsepower, 1},
    {"reduced horsepower", &CSimInterface::GetReducedHorsepowerCurve, &DynoResults::m_horsepower,
     0.85f},
    {"torque", &CSimInterface::GetTorqueCurve, &DynoResults::m_torque, 1},
    {"reduced torque", &CSimInterface::GetReducedTorqueCurve, &DynoResults::m_torque, 0.85f},
    {"manifold pressure", &CSimInterface::GetManifoldPressureCurve,
     &DynoResults::m_manifoldPressure, 1},
    {"boost", &CSimInterface::GetBoostCurve, &DynoResults::m_boost, 1},
    {"volumetric efficiency", &CSimInterface::GetVolEfficiencyCurve, &DynoResults::m_volEfficiency,
     1},
    {"bmep", &CSimInterface::GetBmepCurve, &DynoResults::m_bmep, 1},
    {"indicated hp", &CSimInterface::GetIndicatedHpCurve, &DynoResults::m_indicatedHp, 1},
    {"friction hp", &CSimInterface::GetFrictionHpCurve, &DynoResults::m_frictionHp, 1},
    {"pumping hp", &CSimInterface::GetPumpingHpCurve, &DynoResults::m_pumpingHp, 1},
    {"mechanical efficiency", &CSimInterface::GetMechEfficiencyCurve,
     &DynoResults::m_mechEfficiency, 1},
    {"induction flow", &CSimInterface::GetInductionFlowCurve, &DynoResults::m_inductionFlow, 1},
    {"piston force", &CSimInterface::GetPistonForceCurve, &DynoResults::m_pistonForce, 1},
    {"piston speed", &CSimInterface::GetPistonSpeedCurve, &DynoResults::m_pistonSpeed, 1},
    {"imep", &CSimInterface::GetImepCurve, &DynoResults::m_imep, 1},
    {"fmep", &CSimInterface::GetFmepCurve, &DynoResults::m_fmep, 1},
    {"pmep", &CSimInterface::GetPmepCurve, &DynoResults::m_pmep, 1},
};

class SimInterfaceTest : public ::testing::Test {
 protected:
  // Rerunning the fixture each time restores the results and the limit summary that other tests
  // change.
  void SetUp() override {
    CEngDyno& engine = CEngDyno::GetInstance();
    LoadDynoEngine(engine, V8350());
    ASSERT_EQ(engine.Run(), 0);
  }
  // GetSimInterface returns the same object on each call, so every test in the fixture works on
  // that one interface.
  CSimInterface& sim = *GetSimInterface();
  MessageCapture capture;
};

TEST_F(SimInterfaceTest, RangeIsTheFixedGrid) {
  float lo = 0, hi = 0;
  int count = 0;
  const CTorvaneDoc document{TORVANE_BIN_DIR};
  // The grid runs from 1000 to 14500 rpm in 28 points, 500 apart, so point k is 1000 + 500 k.
  sim.GetRPMRange(&document, &lo, &hi, &count);
  EXPECT_FLOAT_EQ(lo, 1000.0f);
  EXPECT_FLOAT_EQ(hi, 14500.0f);
  EXPECT_EQ(count, 28);
  EXPECT_THROW(sim.GetRPMRange(nullptr, &lo, &hi, &count), AssertionFailed);
  EXPECT_FALSE(sim.HasCrankAngleData());
}

TEST_F(SimInterfaceTest, CurvesCopyTheEngineWithinAnInclusiveWindow) {
  const DynoResults& results = CEngDyno::GetInstance().m_results;
  struct Window {
    float lo, hi;
    int first, count;
  };
  // Ends are inclusive: 1999 to 3001 takes 2000, 2500 and 3000, which are points 2 to 4. The
  // windows 1100 to 1400 and 0.5 to 999 hold no grid point and give 0.
  const Window windows[] = {
      {1000, 14500, 0, 28}, {1000, 1000, 0, 1}, {14500, 14500, 27, 1}, {1100, 1400, 0, 0},
      {2000, 3000, 2, 3},   {1999, 3001, 2, 3}, {0.5f, 999, 0, 0},
  };
  for (const CurveSlot& slot : kSlots) {
    for (const Window& w : windows) {
      std::array<float, 68> buffer;
      // The sentinel shows whether anything was written past the returned count.
      buffer.fill(-12345.0f);
      // Each getter is called through its member pointer with a capacity of 68 and the window, and
      // returns how many points it wrote.
      const int n = (sim.*slot.operation)(buffer.data(), 68, w.lo, w.hi);
      const std::string what = std::string(slot.name) + " in [" + std::to_string(w.lo) + ", " +
                               std::to_string(w.hi) + "]";
      ASSERT_EQ(n, w.count) << what;
      for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(buffer[i], (results.*slot.curve)[w.first + i] * slot.scale) << what;
      }
      EXPECT_FLOAT_EQ(buffer[n], -12345.0f) << what << ": nothing written beyond";
    }
  }
  // The reduced curves are 0.85 of power and torque at the wheels.
  std::array<float, 28> full, reduced;
  sim.GetHorsepowerCurve(full.data(), 28, 1000, 14500);
  sim.GetReducedHorsepowerCurve(reduced.data(), 28, 1000, 14500);
  // Point 8 is 5000 rpm.
  EXPECT_NEAR(reduced[8], 0.85f * full[8], 1e-3);
  EXPECT_GT(full[8], 300.0f);
}

TEST_F(SimInterfaceTest, MisuseIsRefused) {
  std::array<float, 28> buffer;
  for (const CurveSlot& slot : kSlots) {
    // A 27-slot buffer is too small for the 28 points of the full window.
    EXPECT_THROW((sim.*slot.operation)(buffer.data(), 27, 1000, 14500), AssertionFailed)
        << slot.name;
    EXPECT_THROW((sim.*slot.operation)(nullptr, 28, 1000, 14500), AssertionFailed) << slot.name;
  }
  int a, b;
  EXPECT_THROW(sim.GetSummary(&a, &b, nullptr), AssertionFailed);
  EXPECT_THROW(sim.RunSimulation(nullptr), AssertionFailed);
  // The one interface is made once; a second is refused.
  EXPECT_EQ(GetSimInterface(), &sim);
  EXPECT_THROW(CPistoraInterface second, AssertionFailed);
  EXPECT_EQ(GetSimInterface(), &sim);
}

TEST_F(SimInterfaceTest, SummaryHoldsTheCompressorStatesOfTheLastRun) {
  CEngDyno& engine = CEngDyno::GetInstance();
  // Limit states set by hand are reported as they stand until the next Run, which clears all three
  // to 0 for this engine.
  engine.m_limitSummary = {1, 2, 1};
  int surge = -1, choke = -1, overSpeed = -1;
  sim.GetSummary(&surge, &choke, &overSpeed);
  EXPECT_EQ(surge, 1);
  EXPECT_EQ(choke, 2);
  EXPECT_EQ(overSpeed, 1);
  ASSERT_EQ(engine.Run(), 0);
  sim.GetSummary(&surge, &choke, &overSpeed);
  EXPECT_EQ(surge, 0);
  EXPECT_EQ(choke, 0);
  EXPECT_EQ(overSpeed, 0);
}

// An engine that offers nothing of its own: every operation refuses.
class BareEngine : public CSimInterface {};

// A subclass that overrides nothing raises AssertionFailed from each base operation, for either
// window.
TEST(SimInterface, BaseBodiesRefuseEveryOperation) {
  MessageCapture capture;
  BareEngine bare;
  CSimInterface& sim = bare;
  std::array<float, 68> buffer{};
  for (const CurveSlot& slot : kSlots) {
    EXPECT_THROW((sim.*slot.operation)(buffer.data(), 68, 1000, 14500), AssertionFailed)
        << slot.name;
    EXPECT_THROW((sim.*slot.operation)(buffer.data(), 68, 0, 14500), AssertionFailed) << slot.name;
  }
  int a, b, c;
  float lo, hi;
  const CTorvaneDoc document{TORVANE_BIN_DIR};
  EXPECT_THROW(sim.RunSimulation(&document), AssertionFailed);
  EXPECT_THROW(sim.GetRPMRange(&document, &lo, &hi, &a), AssertionFailed);
  EXPECT_THROW(sim.GetSummary(&a, &b, &c), AssertionFailed);
  EXPECT_THROW(sim.HasCrankAngleData(), AssertionFailed);
  EXPECT_THROW(sim.GetCrankAngleInfo(buffer.data(), 68), AssertionFailed);
  using Trace = int (CSimInterface::*)(float*, int, int);
  for (Trace trace : {&CSimInterface::GetCrankAngleTrace1, &CSimInterface::GetCrankAngleTrace5,
                      &CSimInterface::GetCrankAngleTrace10}) {
    EXPECT_THROW((sim.*trace)(buffer.data(), 68, 0), AssertionFailed);
  }
  // The crank-angle operations stay the base ones on the dyno engine too.
  EXPECT_THROW(GetSimInterface()->GetCrankAngleInfo(buffer.data(), 68), AssertionFailed);
}

// The 350 V8's 19 curves as the document reads them, against the values
// they had when the model was last checked by hand. Set
// TORVANE_UPDATE_GOLDEN=1 to write the file anew after a deliberate change.
TEST_F(SimInterfaceTest, V8CurvesMatchTheirGoldenFile) {
  // The file holds one line per slot, in kSlots order: the name, a colon, then 28 values.
  const std::string path = std::string(TORVANE_FIXTURES_DIR) + "/dyno/v8_350_curves.txt";
  std::vector<std::vector<float>> curves;
  for (const CurveSlot& slot : kSlots) {
    std::vector<float> values(28);
    ASSERT_EQ((sim.*slot.operation)(values.data(), 28, 1000, 14500), 28);
    curves.push_back(values);
  }
  // With the variable set, the file is rewritten from the current curves before it is read, so the
  // comparison that follows only checks what the stream's formatting keeps.
  if (std::getenv("TORVANE_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(path);
    for (size_t c = 0; c < curves.size(); ++c) {
      out << kSlots[c].name << ":";
      for (float v : curves[c]) out << " " << v;
      out << "\n";
    }
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  for (size_t c = 0; c < curves.size(); ++c) {
    ASSERT_TRUE(std::getline(in, line)) << path;
    const size_t colon = line.find(':');
    // Names must match, so a reordered kSlots fails here rather than comparing the wrong curves.
    ASSERT_EQ(line.substr(0, colon), kSlots[c].name);
    std::istringstream values(line.substr(colon + 1));
    for (int k = 0; k < 28; ++k) {
      float expected = 0;
      ASSERT_TRUE(values >> expected) << kSlots[c].name << " point " << k;
      // The tolerance is 0.05 plus one ten-thousandth of the expected value, for example 0.09 for
      // 400.
      EXPECT_NEAR(curves[c][k], expected, 0.05 + 1e-4 * std::abs(expected))
          << kSlots[c].name << " at " << 1000 + 500 * k;
    }
  }
}

// A document whose manifold, exhaust or fuel key the model does not know is
// refused with validation's number for it before any pass runs.
TEST_F(SimInterfaceTest, UnknownKeyIsRefusedBeforeAnyPass) {
  struct Case {
    CSimSpecPopUp CTorvaneDoc::*choice;
    uint16_t code;
  };
  // Validation codes for an unknown manifold, exhaust and fuel key.
  const Case cases[] = {{&CTorvaneDoc::m_manifoldType, 13},
                        {&CTorvaneDoc::m_exhaustSystem, 26},
                        {&CTorvaneDoc::m_fuelType, 14}};
  CEngDyno& engine = CEngDyno::GetInstance();
  for (const Case& c : cases) {
    CTorvaneDoc document{TORVANE_BIN_DIR};
    // All three choices start from known keys, so each case has exactly one unknown.
    document.m_manifoldType.SetSelection("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", "Dual plane", false);
    document.m_exhaustSystem.SetSelection("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "Headers", false);
    document.m_fuelType.SetSelection("PN_FUEL_GASOLINE", "Gasoline", false);
    (document.*c.choice).SetSelection("PN_NOT_A_KNOWN_KEY", "Unknown", false);
    engine.m_results.m_boost.fill(-7.0f);  // a pass would overwrite it
    EXPECT_EQ(sim.RunSimulation(&document), c.code);
    EXPECT_FLOAT_EQ(engine.m_results.m_boost[0], -7.0f) << c.code;
  }
}

// The 350 V8 described in a document runs through the document's loading
// to the same curves as the engine fixture that the model tests use.
TEST_F(SimInterfaceTest, DocumentRunsLikeTheFixture) {
  const DynoEngine v8 = V8350();
  CTorvaneDoc document{TORVANE_BIN_DIR};
  document.m_bore.SetValue(v8.bore);
  document.m_stroke.SetValue(v8.stroke);
  document.m_numCylinders.SetValue(v8.cylinders);
  // The document takes the rod as a ratio to the stroke rather than as a length.
  document.m_rodRatio.SetValue(v8.rodLength / v8.stroke);
  document.m_wristPinOffset.SetValue(0.0f);
  document.m_compressionRatio.SetValue(v8.compressionRatio);
  float intake = 0, exhaust = 0;
  // The fixture names a head type rather than valve sizes, so the sizes are derived from that type
  // and the bore.
  ASSERT_TRUE(CalcValveSizesForHead(v8.head, v8.bore, intake, exhaust));
  document.m_intakeValveDiameter.SetValue(intake);
  document.m_exhaustValveDiameter.SetValue(exhaust);
  document.m_numIntakeValves.SetValue(1);
  document.m_numExhaustValves.SetValue(1);
  document.m_cylHeadFlow.SetHeadTypeDefaults(v8.head);
  document.m_manifoldType.SetSelection("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", "Dual plane", false);
  document.m_exhaustSystem.SetSelection("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "Headers", false);
  document.m_fuelType.SetSelection("PN_FUEL_GASOLINE", "Gasoline", false);
  document.m_fuel.m_nitrousFlow.SetValue(0.0f);
  document.m_fInductionFactor = v8.inductionFlow * 5.387931e-05f;
  CCam& cam = document.m_camSet.m_lowSpeed;
  // Seat-to-seat timing with zero advance, so the document's valve events are the fixture's as
  // given.
  cam.m_timingMethod.SetSelection(kTimingSeatToSeatPN, kTimingSeatToSeatText, false);
  cam.m_nominalIvo.SetValue(v8.cam.ivo);
  cam.m_nominalIvc.SetValue(v8.cam.ivc);
  cam.m_nominalEvo.SetValue(v8.cam.evo);
  cam.m_nominalEvc.SetValue(v8.cam.evc);
  cam.m_intakeLift.SetValue(v8.cam.intakeLift);
  cam.m_exhaustLift.SetValue(v8.cam.exhaustLift);
  cam.m_rampRate.SetValue(v8.cam.rampRate);
  cam.m_intakeAdvance.SetValue(0.0f);
  cam.m_exhaustAdvance.SetValue(0.0f);

  // The fixture's results are read through its own pointer and the document's from the singleton.
  // Horsepower and torque must agree at every point.
  auto fixture = MakeDyno(v8);
  ASSERT_EQ(fixture->Run(), 0);
  ASSERT_EQ(sim.RunSimulation(&document), 0);
  const DynoResults& results = CEngDyno::GetInstance().m_results;
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    EXPECT_FLOAT_EQ(results.m_horsepower[k], fixture->m_results.m_horsepower[k]) << k;
    EXPECT_FLOAT_EQ(results.m_torque[k], fixture->m_results.m_torque[k]) << k;
  }
}

}  // namespace

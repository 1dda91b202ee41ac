/*
 * Checks how CEngDyno::LoadInputs copies a hand-filled CTorvaneDoc into the engine's input record
 * and blower record. Selection keys become numeric codes, cam advances are cut to whole numbers,
 * intake head flows are divided by the valves per port, and the intercooler and activation speed
 * come across only when in use. The fixture builds one document in English units and a fresh
 * engine for each test. Each test may change the document, calls LoadInputs, then reads m_input,
 * m_blowerInput and GetInputError. Unknown keys set an error code but let the rest load, while
 * impossible point counts or a null document throw AssertionFailed.
 */
#include "Sim/Dyno/EngDyno.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Sim/Cam.h"
#include "TorvaneDoc.h"
#include "support/MessageCapture.h"

namespace {

// Program folder that every document in this file is built with, taken from the build's
// TORVANE_BIN_DIR.
const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

// A document filled by hand with what the menus and recalculation would
// give, in English units.
class EngDynoLoadTest : public ::testing::Test {
 protected:
  // OnNewDocument runs first so that every value set below replaces what it gives the new
  // document.
  EngDynoLoadTest() {
    EXPECT_TRUE(m_doc.OnNewDocument());
    CTorvaneDoc& d = m_doc;
    d.m_manifoldType.SetSelection("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", "Dual plane", false);
    d.m_exhaustSystem.SetSelection("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "Headers", false);
    d.m_fuelType.SetSelection("PN_FUEL_METH_N20_4LBPMIN", "Methanol", false);

    // The two cams are timed differently (0.050 in and seat to seat) so both settings of
    // m_timing050 are seen. The advances 1.99, -0.5, -2.9 and 2.9 show the load cutting toward
    // zero: they arrive as 1, 0, -2 and 2.
    CCam& low = d.m_camSet.m_lowSpeed;
    low.SetTiming050Inch();
    low.m_rampRate.SetValue(2.5f);
    low.m_nominalIvo.SetValue(10.0f);
    low.m_nominalIvc.SetValue(40.0f);
    low.m_nominalEvo.SetValue(50.0f);
    low.m_nominalEvc.SetValue(5.0f);
    low.m_intakeLift.SetValue(0.47f);
    low.m_exhaustLift.SetValue(0.48f);
    low.m_intakeAdvance.SetValue(1.99f);
    low.m_exhaustAdvance.SetValue(-0.5f);
    CCam& high = d.m_camSet.m_highSpeed;
    high.SetTimingSeatToSeat();
    high.m_rampRate.SetValue(4.0f);
    high.m_nominalIvo.SetValue(30.0f);
    high.m_nominalIvc.SetValue(70.0f);
    high.m_nominalEvo.SetValue(75.0f);
    high.m_nominalEvc.SetValue(25.0f);
    high.m_intakeLift.SetValue(0.55f);
    high.m_exhaustLift.SetValue(0.56f);
    high.m_intakeAdvance.SetValue(-2.9f);
    high.m_exhaustAdvance.SetValue(2.9f);
    // The activation speed is set but the dual profile stays off, so the plain load must read 0
    // for it.
    d.m_camSet.m_activationRpm.SetValue(6000.0f);

    d.m_bore.SetValue(4.0f);
    d.m_stroke.SetValue(3.48f);
    d.m_numCylinders.SetValue(8);
    d.m_rodRatio.SetValue(1.638f);
    d.m_wristPinOffset.SetValue(-0.02f);
    d.m_intakeValveDiameter.SetValue(1.94f);
    d.m_exhaustValveDiameter.SetValue(1.5f);
    d.m_compressionRatio.SetValue(9.5f);
    d.m_fuel.m_nitrousFlow.SetValue(150.0f);
    d.m_numIntakeValves.SetValue(2);
    d.m_numExhaustValves.SetValue(1);

    // The point counts are set before Reset and the single values after it, so only indices 3 and
    // 9 differ from what Reset leaves. With two valves per intake port, point 0's 100 cfm loads as
    // 50 and point 3's 300 loads as 150.
    CCylHeadFlow& head = d.m_cylHeadFlow;
    head.SetIntakePointCount(4);
    head.SetExhaustPointCount(10);
    head.Reset();
    head.m_intake.m_testDiameter.SetValue(2.0f);
    head.m_intake.m_testPressure.SetValue(28.0f);
    head.m_exhaust.m_testDiameter.SetValue(1.6f);
    head.m_exhaust.m_testPressure.SetValue(25.0f);
    head.m_intake.m_valvesPerPort.SetValue(2);
    head.m_exhaust.m_valvesPerPort.SetValue(1);
    head.m_intake.m_flow[3].SetValue(300.0f);
    head.m_intake.m_lift[3].SetValue(0.4f);
    head.m_exhaust.m_flow[9].SetValue(210.0f);

    // Every blower field gets a distinct value so that each copy can be told apart; kBlowerTurbo
    // loads as blower kind 1.
    d.m_nBlowerKind = kBlowerTurbo;
    d.m_strCompressorMap = "TRB60.MAP";
    d.m_blowerTurbineDiameter.SetValue(3.0f);
    d.m_blowerTurbineAR.SetValue(0.7f);
    d.m_numTurbos.SetValue(2);
    d.m_blowerFlowPerRev.SetValue(0.05f);
    d.m_fBlowerParam1 = 75.0f;
    d.m_fBlowerParam2 = 90000.0f;
    d.m_blowerInternalRatio.SetValue(1.0f);
    d.m_blowerBeltRatio.SetValue(1.5f);
    d.m_blowerBoostLimit.SetValue(15.0f);
    // A pressure drop with no intercooler efficiency, so the plain load must leave both at zero.
    d.m_intercoolerPressureDrop.SetValue(1.0f);
    d.m_fInductionFactor = 0.0404f;
  }

  // Members are built in declaration order, so the capture exists before the document and engine
  // and records any message box shown during the test.
  MessageCapture m_capture;
  CTorvaneDoc m_doc{kProgramFolder};
  // A private engine rather than the shared GetInstance one, so no state is carried from one test
  // to the next.
  std::unique_ptr<CEngDyno> m_pEngine = std::make_unique<CEngDyno>();
};

TEST_F(EngDynoLoadTest, CopiesTheDocumentIntoTheInputRecords) {
  // A stale value in a point the document does not use; the load must reset it to 0, like every
  // point from index 4 on.
  m_pEngine->m_input.m_intakePointFlow[7] = 99.0f;  // left from an earlier load
  m_pEngine->LoadInputs(&m_doc);
  const EngineInput& in = m_pEngine->m_input;
  EXPECT_EQ(m_pEngine->GetInputError(), 0);
  // The fixture's keys come out as codes: dual plane max flow 4, headers with muffler and cat 4,
  // methanol with nitrous 14.
  EXPECT_EQ(in.m_manifoldType, 4);
  EXPECT_EQ(in.m_exhaustType, 4);
  EXPECT_EQ(in.m_fuelType, 14);

  EXPECT_EQ(in.m_lowSpeed.m_timing050, 1);
  EXPECT_EQ(in.m_lowSpeed.m_rampRate, 2.5f);
  EXPECT_EQ(in.m_lowSpeed.m_ivo, 10.0f);
  EXPECT_EQ(in.m_lowSpeed.m_ivc, 40.0f);
  EXPECT_EQ(in.m_lowSpeed.m_evo, 50.0f);
  EXPECT_EQ(in.m_lowSpeed.m_evc, 5.0f);
  EXPECT_EQ(in.m_lowSpeed.m_intakeLift, 0.47f);
  EXPECT_EQ(in.m_lowSpeed.m_exhaustLift, 0.48f);
  EXPECT_EQ(in.m_lowSpeed.m_intakeAdvance, 1);   // 1.99
  EXPECT_EQ(in.m_lowSpeed.m_exhaustAdvance, 0);  // -0.5
  EXPECT_EQ(in.m_highSpeed.m_timing050, 0);
  EXPECT_EQ(in.m_highSpeed.m_rampRate, 4.0f);
  EXPECT_EQ(in.m_highSpeed.m_ivo, 30.0f);
  EXPECT_EQ(in.m_highSpeed.m_evc, 25.0f);
  EXPECT_EQ(in.m_highSpeed.m_exhaustLift, 0.56f);
  EXPECT_EQ(in.m_highSpeed.m_intakeAdvance, -2);
  EXPECT_EQ(in.m_highSpeed.m_exhaustAdvance, 2);

  EXPECT_EQ(in.m_bore, 4.0f);
  EXPECT_EQ(in.m_stroke, 3.48f);
  EXPECT_EQ(in.m_cylinders, 8);
  EXPECT_EQ(in.m_rodRatio, 1.638f);
  EXPECT_EQ(in.m_pinOffset, -0.02f);
  EXPECT_EQ(in.m_intakeValveDiameter, 1.94f);
  EXPECT_EQ(in.m_exhaustValveDiameter, 1.5f);
  EXPECT_EQ(in.m_compressionRatio, 9.5f);
  EXPECT_EQ(in.m_nitrousFlow, 150.0f);
  EXPECT_EQ(in.m_intakeValvesPerCylinder, 2);
  EXPECT_EQ(in.m_exhaustValvesPerCylinder, 1);

  EXPECT_EQ(in.m_intakeTestDiameter, 2.0f);
  EXPECT_EQ(in.m_intakeTestPressure, 28.0f);
  EXPECT_EQ(in.m_exhaustTestDiameter, 1.6f);
  EXPECT_EQ(in.m_exhaustTestPressure, 25.0f);
  EXPECT_EQ(in.m_intakePointFlow[0], 50.0f);   // 100 cfm on a port of two valves
  EXPECT_EQ(in.m_intakePointFlow[3], 150.0f);  // 300
  EXPECT_EQ(in.m_intakePointLift[3], 0.4f);
  for (int i = 4; i < EngineInput::kFlowPoints; ++i) {
    EXPECT_EQ(in.m_intakePointFlow[i], 0.0f) << i;
    EXPECT_EQ(in.m_intakePointLift[i], 0.0f) << i;
  }
  EXPECT_EQ(in.m_exhaustPointFlow[9], 210.0f);
  EXPECT_EQ(in.m_exhaustPointLift[9], m_doc.m_cylHeadFlow.m_exhaust.m_lift[9].GetValue());
  EXPECT_EQ(in.m_activationRpm, 0.0f);  // the high-speed set is not in use

  const BlowerInput& blower = m_pEngine->m_blowerInput;
  EXPECT_EQ(blower.m_stroke, 3.48f);
  EXPECT_EQ(blower.m_blowerKind, 1);
  EXPECT_EQ(blower.m_mapName, "TRB60.MAP");
  EXPECT_EQ(blower.m_turbineDiameter, 3.0f);
  EXPECT_EQ(blower.m_turbineArRatio, 0.7f);
  EXPECT_EQ(blower.m_turboCount, 2.0f);
  EXPECT_EQ(blower.m_flowPerRevolution, 0.05f);
  EXPECT_EQ(blower.m_blowerParameter1, 75.0f);
  EXPECT_EQ(blower.m_blowerParameter2, 90000.0f);
  EXPECT_EQ(blower.m_internalGearRatio, 1.0f);
  EXPECT_EQ(blower.m_beltGearRatio, 1.5f);
  EXPECT_EQ(blower.m_boostLimit, 15.0f);
  // No intercooler efficiency: neither value, whatever the drop holds.
  EXPECT_EQ(blower.m_intercoolerEfficiency, 0.0f);
  EXPECT_EQ(blower.m_intercoolerPressureDrop, 0.0f);
  EXPECT_EQ(m_pEngine->m_inductionFactor, 0.0404f);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(EngDynoLoadTest, TakesTheIntercoolerAndActivationSpeedOnlyWhenInUse) {
  // An efficiency of 80 plus the dual profile lets both the fixture's 1.0 drop and its 6000 rpm
  // activation speed through.
  m_doc.m_intercoolerEfficiency.SetValue(80.0f);
  m_doc.m_camSet.SetDualProfile(true);
  m_pEngine->LoadInputs(&m_doc);
  EXPECT_EQ(m_pEngine->m_blowerInput.m_intercoolerEfficiency, 80.0f);
  EXPECT_EQ(m_pEngine->m_blowerInput.m_intercoolerPressureDrop, 1.0f);
  EXPECT_EQ(m_pEngine->m_input.m_activationRpm, 6000.0f);
}

TEST_F(EngDynoLoadTest, ASwitchedMetricDocumentLoadsItsEnglishValues) {
  // Switching to metric converts the stored values, and switching back restores them only within
  // rounding, hence the near comparisons.
  m_doc.SetUnits(1);
  EXPECT_NE(m_doc.m_bore.GetValue(), 4.0f);
  m_doc.SetUnits(0);  // as the run does before it loads
  m_pEngine->LoadInputs(&m_doc);
  EXPECT_NEAR(m_pEngine->m_input.m_bore, 4.0f, 1e-5f);
  EXPECT_NEAR(m_pEngine->m_input.m_stroke, 3.48f, 1e-5f);
  EXPECT_NEAR(m_pEngine->m_input.m_lowSpeed.m_intakeLift, 0.47f, 1e-5f);
  EXPECT_NEAR(m_pEngine->m_input.m_intakeTestDiameter, 2.0f, 1e-5f);
  EXPECT_NEAR(m_pEngine->m_input.m_intakePointFlow[3], 150.0f, 1e-3f);
  EXPECT_NEAR(m_pEngine->m_blowerInput.m_turbineDiameter, 3.0f, 1e-5f);
  EXPECT_NEAR(m_pEngine->m_blowerInput.m_boostLimit, 15.0f, 1e-5f);
}

TEST_F(EngDynoLoadTest, AnUnknownKeyRefusesTheRunWithValidationsNumber) {
  struct Case {
    const char* m_what;
    const char* m_manifold;
    const char* m_exhaust;
    const char* m_fuel;
    uint16_t m_error;
  };
  // Keys are tried manifold, exhaust, fuel, and only the first unknown one sets the error: 13 for
  // the manifold, 26 for the exhaust, 14 for the fuel. A key in other case counts as unknown.
  const Case cases[] = {
      {"all known", "PN_MANIFOLD_LSX_90", "PN_EXHAUST_L_STEPPED_OPEN", "PN_FUEL_NITROMETHANE", 0},
      {"manifold", "PN_MANIFOLD_LSX_91", "PN_EXHAUST_L_STEPPED_OPEN", "PN_FUEL_GASOLINE", 13},
      {"exhaust", "PN_MANIFOLD_LSX_90", "PN_EXHAUST_NONE", "PN_FUEL_GASOLINE", 26},
      {"lower-case fuel", "PN_MANIFOLD_LSX_90", "PN_EXHAUST_HP_MUFFLER", "PN_fuel_gasoline", 14},
      {"the first unknown counts", "PN_NONE", "PN_NONE", "PN_NONE", 13},
      {"exhaust before fuel", "PN_MANIFOLD_LSX_90", "PN_X", "PN_Y", 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    // All three selections are rewritten for each case, so nothing is left over from the case
    // before.
    m_doc.m_manifoldType.SetSelection(c.m_manifold, "text", false);
    m_doc.m_exhaustSystem.SetSelection(c.m_exhaust, "text", false);
    m_doc.m_fuelType.SetSelection(c.m_fuel, "text", false);
    m_pEngine->LoadInputs(&m_doc);
    EXPECT_EQ(m_pEngine->GetInputError(), c.m_error);
    EXPECT_EQ(m_pEngine->m_input.m_bore, 4.0f);  // the rest still loads
  }
}

TEST_F(EngDynoLoadTest, ImpossibleDocumentsEndInTheAssertionRoutine) {
  struct Case {
    const char* m_what;
    int m_line;
    std::function<void(CTorvaneDoc&)> m_spoil;
  };
  // An intake count of 3 or an exhaust count of 11 must stop the load with AssertionFailed tagged
  // with the engine's source.
  const Case cases[] = {
      {"intake points", 4795, [](CTorvaneDoc& d) { d.m_cylHeadFlow.m_intake.m_nPointCount = 3; }},
      {"exhaust points", 4798,
       [](CTorvaneDoc& d) { d.m_cylHeadFlow.m_exhaust.m_nPointCount = 11; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    // A new document for each case, so the spoiled point count is the only thing that differs from
    // a plain new one.
    CTorvaneDoc doc(kProgramFolder);
    doc.OnNewDocument();
    doc.m_numIntakeValves.SetValue(1);
    doc.m_numExhaustValves.SetValue(1);
    c.m_spoil(doc);
    try {
      m_pEngine->LoadInputs(&doc);
      ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailed& failure) {
      EXPECT_EQ(failure.m_source, "Sim\\EngDyno");
      EXPECT_EQ(failure.m_nLine, c.m_line);
    }
  }
  // A null document is refused the same way, by an assertion.
  try {
    m_pEngine->LoadInputs(nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const AssertionFailed& failure) {
    EXPECT_EQ(failure.m_source, "Sim\\EngDyno");
    EXPECT_EQ(failure.m_nLine, 4549);
  }
}

}  // namespace

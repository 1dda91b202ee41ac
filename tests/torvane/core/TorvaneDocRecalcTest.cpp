/*
 * Checks how CTorvaneDoc derives values on a new document. Each test sets specs directly and then
 * calls Recalculate, ConfirmSpecChange or UpdateInductionFactor. It then checks the derived specs
 * and any message boxes that MessageCapture caught. The fixture turns simulation off, so
 * recalculation only derives values. The last test turns simulation back on, with a
 * ScriptedDocumentHost attached to count chart redraws and cam list focus requests.
 */
#include "TorvaneDoc.h"

#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// The folder whose component data every document here loads, set by the TORVANE_BIN_DIR macro.
const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

class RecalcTest : public testing::Test {
 protected:
  // Every test starts from a new document's defaults; with m_bSimulate false, Recalculate derives
  // values without running the engine.
  RecalcTest() {
    EXPECT_TRUE(m_doc.OnNewDocument());
    m_doc.m_bSimulate = false;
  }

  // Declared before m_doc, so it is built before the document and destroyed after it, and it
  // catches any box the document shows.
  MessageCapture m_capture;
  CTorvaneDoc m_doc{kProgramFolder};
};

TEST_F(RecalcTest, RodGeometryFollowsTheEnteredValueAndRefusesWhatLeavesItsRange) {
  struct Case {
    const char* m_what;
    bool m_bRatioIsInput;
    float m_fStroke;
    float m_fEntered;         // ratio or length, whichever is input
    const char* m_pszLength;  // shown afterwards; "" when cleared
    const char* m_pszRatio;
    const char* m_pszMessage;  // how the refusal begins; "" for none
    const char* m_pszExtra;
  };
  // Worked cases: 1.636 × 3.48 = 5.693; 3.0 × 3.0 = 9.000; 3.0 × 7.0 = 21.000 is out of range, so
  // both values are cleared and the box names 21.000 in; 5.7 / 3.48 = 1.638; 7.0 / 2.0 = 3.500 is
  // out of range, so both are cleared.
  const Case cases[] = {
      {"ratio gives a length", true, 3.48f, 1.636f, "5.693", "1.636", "", ""},
      {"a long rod still in range", true, 3.0f, 3.0f, "9.000", "3.000", "", ""},
      {"a length beyond its range", true, 7.0f, 3.0f, "", "", "The Rod Ratio entered", "21.000 in"},
      {"length gives a ratio", false, 3.48f, 5.7f, "5.700", "1.638", "", ""},
      {"a ratio beyond its range", false, 2.0f, 7.0f, "", "", "The Rod Length entered", "3.500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    // Only this case's boxes are counted.
    m_capture.m_boxes.clear();
    m_doc.m_bRodRatioIsInput = c.m_bRatioIsInput;
    m_doc.m_stroke.SetValue(c.m_fStroke);
    // Both rod values are cleared first so that only the entered one can drive the other.
    m_doc.m_rodLength.ClearValue();
    m_doc.m_rodRatio.ClearValue();
    (c.m_bRatioIsInput ? m_doc.m_rodRatio : m_doc.m_rodLength).SetValue(c.m_fEntered);
    m_doc.Recalculate();
    // A cleared spec is compared as "", whatever string it still holds.
    EXPECT_EQ(m_doc.m_rodLength.IsValid() ? m_doc.m_rodLength.GetValueString() : "", c.m_pszLength);
    EXPECT_EQ(m_doc.m_rodRatio.IsValid() ? m_doc.m_rodRatio.GetValueString() : "", c.m_pszRatio);
    if (*c.m_pszMessage == '\0') {
      EXPECT_TRUE(m_capture.m_boxes.empty());
    } else {
      ASSERT_EQ(m_capture.m_boxes.size(), 1u);
      const std::string& text = m_capture.Last().m_text;
      // rfind at position 0 returns 0 only when the text begins with the expected words.
      EXPECT_EQ(text.rfind(c.m_pszMessage, 0), 0u) << text;
      EXPECT_NE(text.find(std::string(c.m_pszExtra) + " is correct"), std::string::npos) << text;
    }
  }
}

// The values come from the chosen short block: combustion space is cylinder volume / (compression
// ratio − 1), so 716.62 / 8.5 = 84.31.
TEST_F(RecalcTest, DisplacementAndCombustionSpaceComeFromTheShortBlockInEitherUnits) {
  ChooseMenuItem(m_doc, m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  m_doc.m_compressionRatio.SetValue(9.5f);
  // Units 0 shows English values and 1 shows metric ones; the cylinder volume string is expected
  // to be the same in both.
  for (int nUnits : {0, 1}) {
    SCOPED_TRACE(nUnits);
    m_doc.SetUnits(nUnits);
    m_doc.Recalculate();
    EXPECT_EQ(m_doc.GetUnits(), nUnits);
    EXPECT_EQ(m_doc.m_bore.IsEnglish(), nUnits == 0);
    EXPECT_EQ(m_doc.m_cylinderVolume.GetValueString(), "716.62");
    // A copy is converted, so the document's own total stays in its current units.
    CSimSpecFloat total = m_doc.m_totalBlockVolume;
    total.ToEnglishUnits();
    EXPECT_NEAR(total.GetValue(), 349.85f, 0.005f);
    EXPECT_EQ(m_doc.m_combustionSpace.GetValueString(), "84.31");  // 716.62 / 8.5
  }
  // The calculator's compression ratio is not turned into a combustion space.
  m_doc.m_bCalculatorUsed = true;
  // With the calculator in use, Recalculate must keep this hand-set value.
  m_doc.m_combustionSpace.SetValue(70.0f);
  m_doc.Recalculate();
  EXPECT_EQ(m_doc.m_combustionSpace.GetValue(), 70.0f);
}

TEST_F(RecalcTest, AChangeThatUndoesTheCalculatorAsksFirst) {
  struct Case {
    const CSimSpec* m_pSpec;
    int m_nWarning;  // 0: never asks
  };
  // Bore and stroke ask with warning 203, compression ratio with 202, and the cylinder count never
  // asks.
  const Case cases[] = {{&m_doc.m_bore, 203},
                        {&m_doc.m_stroke, 203},
                        {&m_doc.m_compressionRatio, 202},
                        {&m_doc.m_numCylinders, 0}};
  for (const Case& c : cases) {
    for (int nAnswer : {kMsgCancel, kMsgOk}) {
      SCOPED_TRACE(std::string(c.m_pSpec->GetName()) + " " + std::to_string(nAnswer));
      m_capture.m_boxes.clear();
      m_doc.m_bCalculatorUsed = true;
      m_doc.m_headChamberVolume.SetValue(64.0f);
      // The answer is queued before the call, because the box is shown inside ConfirmSpecChange.
      if (c.m_nWarning != 0) m_capture.Answer(nAnswer);
      const bool bAgreed = m_doc.ConfirmSpecChange(c.m_pSpec);
      if (c.m_nWarning == 0) {
        EXPECT_TRUE(bAgreed);
        EXPECT_TRUE(m_capture.m_boxes.empty());
        EXPECT_TRUE(m_doc.m_bCalculatorUsed);
        continue;
      }
      ASSERT_EQ(m_capture.m_boxes.size(), 1u);
      EXPECT_EQ(m_capture.Last().m_text, WarningText(static_cast<uint16_t>(c.m_nWarning)));
      EXPECT_EQ(bAgreed, nAnswer == kMsgOk);
      // OK resets the calculator; Cancel keeps it.
      EXPECT_EQ(m_doc.m_bCalculatorUsed, nAnswer != kMsgOk);
      // Accepting also clears the head chamber volume that the calculator had filled.
      EXPECT_EQ(m_doc.m_headChamberVolume.HasValue(), nAnswer != kMsgOk);
    }
  }
  // Without the calculator nothing is asked.
  m_capture.m_boxes.clear();
  m_doc.m_bCalculatorUsed = false;
  EXPECT_TRUE(m_doc.ConfirmSpecChange(&m_doc.m_bore));
  EXPECT_TRUE(m_capture.m_boxes.empty());
  // A null spec is an assertion failure, which reaches the test as AssertionFailed.
  EXPECT_THROW(m_doc.ConfirmSpecChange(nullptr), AssertionFailed);
}

TEST_F(RecalcTest, AutomaticValuesFollowTheHeadAndCamAndLeaveUnknownKeysAlone) {
  ChooseMenuItem(m_doc, m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  ChooseMenuItem(m_doc, m_doc.m_cylinderHeadType, kMenuCylinderHeads,
                 "PN_CYLHD_WEDGE_STOCK_PORT_VAL");
  ChooseMenuItem(m_doc, m_doc.m_intakeValveDiameter, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO");
  CCam& low = m_doc.m_camSet.m_lowSpeed;
  low.m_bAutoLift = true;
  // The values are derived in metric, so the check below proves they follow the document's units.
  m_doc.SetUnits(1);
  m_doc.Recalculate();
  EXPECT_TRUE(m_doc.m_intakeValveDiameter.IsValid());
  EXPECT_TRUE(m_doc.m_exhaustValveDiameter.IsValid());
  EXPECT_FALSE(m_doc.m_intakeValveDiameter.IsEnglish());  // shown in the document's units
  // Switching back to English makes the diameter readable in inches for the 1.5–2.2 range check.
  m_doc.SetUnits(0);
  const float fIntake = m_doc.m_intakeValveDiameter.GetValue();
  EXPECT_GT(fIntake, 1.5f);
  EXPECT_LT(fIntake, 2.2f);

  // A catalogue cam is not in the lift table: its lifts stay.
  FillCatalogueCam(low, "PN_12-345-6");
  low.m_bAutoLift = true;
  m_doc.Recalculate();
  EXPECT_EQ(low.m_intakeLift.GetValue(), 0.47f);
  EXPECT_EQ(low.m_exhaustLift.GetValue(), 0.48f);
  // A head the valve table does not hold keeps its diameters.
  m_doc.m_cylinderHeadType.SetSelection("PN_CYLHD_NOT_IN_THE_TABLE", "My head", false);
  m_doc.m_intakeValveDiameter.SetValue(2.02f);
  m_doc.Recalculate();
  EXPECT_EQ(m_doc.m_intakeValveDiameter.GetValue(), 2.02f);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(RecalcTest, TheLiftersRampRateReplacesTheComputedOne) {
  m_doc.m_lifterValue.SetValue(4);
  CCam& low = m_doc.m_camSet.m_lowSpeed;
  FillCatalogueCam(low, "PN_12-345-6");
  // With lifter value 4, the automatic ramp rate becomes the lifter's 2.5 instead of the computed
  // one.
  low.m_bAutoRampRate = true;
  m_doc.Recalculate();
  EXPECT_EQ(low.m_rampRate.GetValue(), 2.5f);
  EXPECT_TRUE(low.m_rampRate.IsValid());
  // An incomplete lobe set has no ramp rate; one set by hand is kept.
  CCam& high = m_doc.m_camSet.m_highSpeed;
  // The high-speed set was never filled, so it has no ramp rate.
  EXPECT_FALSE(high.m_rampRate.IsValid());
  low.m_bAutoRampRate = false;
  low.m_rampRate.SetValue(4.0f);
  m_doc.Recalculate();
  EXPECT_EQ(low.m_rampRate.GetValue(), 4.0f);
}

// The factor is the induction flow times one of two constants: drops below 3.0 use the first and
// 3.0 uses the second. Comparing bit patterns makes the check exact.
TEST_F(RecalcTest, TheInductionFactorUsesItsTwoConstantsBitForBit) {
  m_doc.m_inductionFlow.SetValue(750.0f);
  struct Case {
    float m_fDrop;
    uint32_t m_nFactorBits;
  };
  for (const Case& c :
       {Case{1.5f, 0x3861FC78u}, Case{2.99f, 0x3861FC78u}, Case{3.0f, 0x381FD20Du}}) {
    SCOPED_TRACE(c.m_fDrop);
    m_doc.m_pressureDrop.SetValue(c.m_fDrop);
    m_doc.UpdateInductionFactor();
    EXPECT_EQ(m_doc.m_fInductionFactor, 750.0f * std::bit_cast<float>(c.m_nFactorBits));
  }
  // Without both values the factor stays.
  m_doc.m_pressureDrop.ClearValue();
  // A marker value, which shows whether the call left the factor untouched.
  m_doc.m_fInductionFactor = 0.5f;
  m_doc.UpdateInductionFactor();
  EXPECT_EQ(m_doc.m_fInductionFactor, 0.5f);
}

TEST_F(RecalcTest, ASimulatingRecalculationRedrawsTheChartEvenWhenTheRunFails) {
  ScriptedDocumentHost host;
  host.m_bInputView = true;
  host.m_bOutputView = true;
  m_doc.SetHost(&host);
  // With simulation off, the chart is not redrawn and the cam list gets no focus.
  m_doc.Recalculate();  // simulate switch off
  EXPECT_EQ(host.m_nChartUpdates, 0);
  EXPECT_EQ(host.m_nCamListFocus, 0);
  m_doc.m_bSimulate = true;
  // Even though the empty engine fails validation, the chart is redrawn and the cam list is
  // focused once, and nothing is posted.
  m_doc.Recalculate();  // an empty engine fails its validation
  EXPECT_GE(host.m_nChartUpdates, 1);
  EXPECT_EQ(host.m_nCamListFocus, 1);
  EXPECT_TRUE(host.m_posts.empty());  // validation failures are not reported here
  // Detached because the host is a local that dies before the fixture's document.
  m_doc.SetHost(nullptr);
}

}  // namespace

/*
 * Tests the cylinder-head airflow record: its defaults and built-in heads, point counts, trimmed
 * texts, lift extrapolation, copying a previous flow, validation order, and file reading, writing
 * and dialogs. The record has an intake and an exhaust side. Each side has a point count and
 * per-point lift and flow figures, plus a test diameter, test pressure and valves per port.
 * Extrapolation and validation both require lifts that rise from one point to the next. Files hold
 * English values with six decimals. ReadFile picks the format from the file ending and leaves the
 * record untouched when a read fails. Save and open dialogs go through an IFileChooser that the
 * tests answer themselves, so proposed names, filters and start folders can be checked.
 */
#include "Sim/CylHeadFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Controls/SimUnits.h"
#include "Misc/AppDirectory.h"
#include "Misc/FileChooser.h"
#include "Misc/FileError.h"
#include "Misc/Util.h"
#include "support/MessageCapture.h"
#include "support/RandomText.h"
#include "support/RecordText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

// Every key here must give a valid eight-point head, and every shipped airflow file must match one
// of them by description.
const char* const kHeadKeys[] = {
    "PN_CYLHD_LOWPER_STOCK",
    "PN_CYLHD_LOWPER_PKTPORT",
    "PN_CYLHD_LOWPER_PORT_LRGVAL",
    "PN_CYLHD_WEDGE_STOCK_PORT_VAL",
    "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL",
    "PN_CYLHD_WEDGE_PKTPORT_LRGVAL",
    "PN_CYLHD_WEDGE_FULLPORT_LRGVAL",
    "PN_CYLHD_WEDGE_PROSTOCK",
    "PN_CYLHD_CANTOVL_STOCK_PORT_VAL",
    "PN_CYLHD_CANTOVL_PKTPORT_STKVAL",
    "PN_CYLHD_CANTOVL_PKTPORT_LRGVAL",
    "PN_CYLHD_CANTRECT_FULLPORT",
    "PN_CYLHD_CANTRECT_PROSTOCK",
    "PN_CYLHD_4VAL_STOCK_PORT_VAL",
    "PN_CYLHD_4VAL_PORT_LRGVAL",
    "PN_CYLHD_4VAL_RACEPORT",
    "PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR",
    "PN_CYLHD_CANTOVL_PKTPORT_STKVAL_PR",
    "PN_CYLHD_CANTOVL_PKTPORT_LRGVAL_PR",
    "PN_CYLHD_CANTRECT_FULLPORT_PR",
    "PN_CYLHD_CANTRECT_PROSTOCK_PR",
    "PN_CYLHD_4VAL_STOCK_PORT_VAL_PR",
    "PN_CYLHD_4VAL_PORT_LRGVAL_PR",
    "PN_CYLHD_4VAL_RACEPORT_PR",
};

// A point without a value becomes -1, so expected lists can show where values stop.
std::vector<float> Values(const std::array<CSimSpecFloat, CCylHeadFlow::kMaxPoints>& specs, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(specs[i].IsValid() ? specs[i].GetValue() : -1.0f);
  return out;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " point " << i + 1;
  }
}

// Binary mode keeps line ends exactly as written, so texts compare byte for byte.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FakeChooser : public IFileChooser {
 public:
  // Every request is kept for inspection. An empty answer acts as a cancelled dialog and leaves
  // both names untouched.
  bool Choose(const FileChooserRequest& r, std::string& fileName, std::string& pathName) override {
    requests.push_back(r);
    if (answer.empty()) return false;
    fileName = answer;
    pathName = "/chosen/" + answer;
    return true;
  }
  std::vector<FileChooserRequest> requests;
  std::string answer;
};

// Points the program folder somewhere known for one test.
class AppDirectoryOverride {
 public:
  // The saved folder is restored on destruction, including when an assertion ends the test early.
  explicit AppDirectoryOverride(const std::string& folder) : m_saved(GetAppDirectory()) {
    SetAppDirectory(folder);
  }
  ~AppDirectoryOverride() { SetAppDirectory(m_saved); }

 private:
  std::string m_saved;
};

class CylHeadFlowTest : public ::testing::Test {
 protected:
  MessageCapture m_capture;
  CCylHeadFlow m_flow;
};

// A new record has four points on each side, with lift 0.01 and flow 1 and nothing beyond them.
// With no description, GetDescriptionText returns null rather than an empty string.
TEST_F(CylHeadFlowTest, NewRecordHasFourDefaultPointsASide) {
  EXPECT_EQ(m_flow.GetIntakePointCount(), 4);
  EXPECT_EQ(m_flow.GetExhaustPointCount(), 4);
  ExpectNear(Values(m_flow.m_intake.m_lift, 10),
             {0.01f, 0.01f, 0.01f, 0.01f, -1, -1, -1, -1, -1, -1}, "intake lifts");
  ExpectNear(Values(m_flow.m_exhaust.m_flow, 5), {1, 1, 1, 1, -1}, "exhaust flows");
  EXPECT_NEAR(m_flow.m_intake.m_testDiameter.GetValue(), 0.75f, 1e-6);
  EXPECT_NEAR(m_flow.m_exhaust.m_testDiameter.GetValue(), 0.5f, 1e-6);
  EXPECT_NEAR(m_flow.m_exhaust.m_testPressure.GetValue(), 28.0f, 1e-6);
  EXPECT_EQ(m_flow.GetIntakeValvesPerPort(), 1);
  EXPECT_EQ(m_flow.GetDescriptionText(), nullptr);
}

TEST_F(CylHeadFlowTest, ResetGivesEvenLiftsOnThePointsInUse) {
  m_flow.SetHeadTypeDefaults("PN_CYLHD_4VAL_RACEPORT");
  m_flow.SetIntakePointCount(6);
  m_flow.SetExhaustPointCount(4);
  m_flow.SetIntakeNote("note");
  m_flow.SetModified(true);
  m_flow.SetMetricUnits(1);
  // Reset keeps the metric units, the point counts and the modified flag set before it. It refills
  // the points in use with lifts 0.05 apart and flows of 100, and returns valves per port,
  // diameter, description and notes to their defaults.
  m_flow.Reset();
  EXPECT_EQ(m_flow.GetUnits(), 1);
  m_flow.SetMetricUnits(0);
  ExpectNear(Values(m_flow.m_intake.m_lift, 7), {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, -1},
             "intake lifts");
  ExpectNear(Values(m_flow.m_exhaust.m_lift, 5), {0.05f, 0.1f, 0.15f, 0.2f, -1}, "exhaust lifts");
  ExpectNear(Values(m_flow.m_intake.m_flow, 6), {100, 100, 100, 100, 100, 100}, "intake flows");
  EXPECT_EQ(m_flow.GetExhaustValvesPerPort(), 1);
  EXPECT_NEAR(m_flow.m_intake.m_testDiameter.GetValue(), 0.75f, 1e-6);
  EXPECT_EQ(m_flow.GetDescription(), "");
  EXPECT_EQ(m_flow.GetIntakeNote(), "");
  EXPECT_TRUE(m_flow.IsModified());
  EXPECT_EQ(m_flow.GetIntakePointCount(), 6);
}

// After a reset at 10 points, lowering the count to 5 clears points 5 to 9, and raising it to 7
// adds two points without values. Counts of 3 and 11 are rejected with AssertionFailed.
TEST_F(CylHeadFlowTest, CountChangesClearThePointsBeyond) {
  m_flow.SetIntakePointCount(10);
  m_flow.Reset();
  m_flow.SetIntakePointCount(5);
  m_flow.SetIntakePointCount(7);
  ExpectNear(Values(m_flow.m_intake.m_lift, 7), {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, -1, -1}, "lifts");
  EXPECT_THROW(m_flow.SetIntakePointCount(3), AssertionFailed);
  EXPECT_THROW(m_flow.SetExhaustPointCount(11), AssertionFailed);
}

// Spaces and tabs are trimmed from both ends of the description and the notes.
TEST_F(CylHeadFlowTest, TextsAreTrimmed) {
  m_flow.SetDescription("  Head \t");
  m_flow.SetExhaustNote(" note ");
  EXPECT_EQ(m_flow.GetDescription(), "Head");
  EXPECT_STREQ(m_flow.GetDescriptionText(), "Head");
  EXPECT_EQ(m_flow.GetExhaustNote(), "note");
}

// Starting from 10 reset points shows that SetHeadTypeDefaults sets both counts to 8 and clears
// the ninth point. Intake and exhaust share the same lifts.
TEST_F(CylHeadFlowTest, EveryBuiltInHeadIsAValidEightPointHead) {
  for (const char* key : kHeadKeys) {
    CCylHeadFlow flow;
    flow.SetIntakePointCount(10);
    flow.Reset();
    flow.SetHeadTypeDefaults(key);
    uint16_t code = 0;
    EXPECT_TRUE(flow.Validate(code)) << key << " " << code;
    EXPECT_EQ(flow.GetIntakePointCount(), 8) << key;
    EXPECT_EQ(flow.GetExhaustPointCount(), 8) << key;
    EXPECT_FALSE(flow.m_intake.m_lift[8].IsValid()) << key;
    EXPECT_NEAR(flow.m_intake.m_testPressure.GetValue(), 28.0f, 1e-6) << key;
    EXPECT_EQ(Values(flow.m_intake.m_lift, 8), Values(flow.m_exhaust.m_lift, 8)) << key;
  }
}

TEST_F(CylHeadFlowTest, BuiltInHeadValues) {
  m_flow.SetIntakeNote("intake");
  m_flow.SetExhaustNote("exhaust");
  // Metric units survive SetHeadTypeDefaults, so the 1.6-inch diameter reads as 40.64 mm.
  m_flow.SetMetricUnits(1);
  m_flow.SetHeadTypeDefaults("PN_CYLHD_4VAL_RACEPORT");
  EXPECT_EQ(m_flow.GetUnits(), 1);
  EXPECT_NEAR(m_flow.m_intake.m_testDiameter.GetValue(), 1.6f * 25.4f, 1e-3);
  m_flow.SetMetricUnits(0);
  EXPECT_EQ(m_flow.GetDescription(), "4-Valve, Hemi, Race Porting And Mods");
  EXPECT_EQ(m_flow.GetIntakeValvesPerPort(), 2);
  EXPECT_EQ(m_flow.GetExhaustValvesPerPort(), 2);
  EXPECT_NEAR(m_flow.m_exhaust.m_testDiameter.GetValue(), 1.4f, 1e-5);
  ExpectNear(Values(m_flow.m_intake.m_lift, 8),
             {0.06f, 0.12f, 0.18f, 0.24f, 0.31f, 0.37f, 0.43f, 0.46f}, "lifts");
  ExpectNear(Values(m_flow.m_intake.m_flow, 8), {67, 132, 199, 239, 274, 304, 318, 325}, "intake");
  ExpectNear(Values(m_flow.m_exhaust.m_flow, 8), {61, 130, 194, 226, 244, 255, 263, 275},
             "exhaust");
  // Loading a head type clears the intake note.
  EXPECT_EQ(m_flow.GetIntakeNote(), "");
  EXPECT_EQ(m_flow.GetExhaustNote(), "exhaust");  // left as it was

  m_flow.SetHeadTypeDefaults("PN_CYLHD_CANTRECT_PROSTOCK_PR");
  EXPECT_NEAR(m_flow.m_intake.m_testDiameter.GetValue(), 1.677f, 1e-5);
  ExpectNear(Values(m_flow.m_intake.m_lift, 8), {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
             "lift set C");
  ExpectNear(Values(m_flow.m_exhaust.m_flow, 8), {118, 157, 194, 238, 265, 286, 290, 295}, "exh");
  // A key with no built-in head raises AssertionFailed.
  EXPECT_THROW(m_flow.SetHeadTypeDefaults("PN_CYLHD_USER_SPECIFIED"), AssertionFailed);
}

struct ExtrapolationCase {
  const char* what;
  std::vector<float> typed;  // lifts of the first points
  int k;                     // point typed last (index)
  std::vector<float> expected;
};

TEST_F(CylHeadFlowTest, ExtrapolationContinuesTheStepWithinTheLimits) {
  const ExtrapolationCase cases[] = {
      {"steady",
       {0.1f, 0.2f, 0.3f},
       2,
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}},
      {"to the top", {0.9f, 1.2f}, 1, {0.9f, 1.2f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}},
      {"from the first point",
       {0.2f},
       0,
       {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.5f, 1.5f, 1.5f}},
      {"from the middle",
       {0.1f, 0.2f, 0.3f, 0.35f},
       3,
       {0.1f, 0.2f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f}},
  };
  for (bool metric : {false, true}) {
    for (const auto& c : cases) {
      for (bool intake : {true, false}) {
        CCylHeadFlow flow;
        CCylHeadFlow::CFlowSide& side = intake ? flow.m_intake : flow.m_exhaust;
        intake ? flow.SetIntakePointCount(10) : flow.SetExhaustPointCount(10);
        for (size_t i = 0; i < c.typed.size(); ++i) side.m_lift[i].SetValue(c.typed[i]);
        // Metric is switched on after English lifts are typed, so extrapolation runs on converted
        // values and must give the same inch results.
        flow.SetMetricUnits(metric);
        uint16_t code = 0;
        EXPECT_TRUE(intake ? flow.ExtrapolateIntakeLifts(c.k, code)
                           : flow.ExtrapolateExhaustLifts(c.k, code))
            << c.what;
        EXPECT_EQ(flow.GetUnits(), metric ? 1 : 0);
        flow.SetMetricUnits(0);
        ExpectNear(Values(side.m_lift, 10), c.expected, c.what);
      }
    }
  }
}

// Extrapolation is refused when the typed point does not rise above the one before it: code 51 for
// intake and 52 for exhaust. The written text confirms that the record is unchanged.
TEST_F(CylHeadFlowTest, ExtrapolationRefusesLiftsThatDoNotRise) {
  m_flow.SetIntakePointCount(6);
  m_flow.SetExhaustPointCount(6);
  m_flow.Reset();
  m_flow.m_intake.m_lift[2].SetValue(0.1f);   // equal to point 2
  m_flow.m_exhaust.m_lift[3].SetValue(0.1f);  // below point 3
  const std::string before = Written(m_flow);
  uint16_t code = 0;
  EXPECT_FALSE(m_flow.ExtrapolateIntakeLifts(2, code));
  EXPECT_EQ(code, 51);
  EXPECT_FALSE(m_flow.CheckIntakeLiftOrder(2, code));
  EXPECT_FALSE(m_flow.ExtrapolateExhaustLifts(3, code));
  EXPECT_EQ(code, 52);
  // Raising the exhaust count to 8 adds points 6 and 7 without lifts, so extrapolating from point
  // 7 is refused too.
  m_flow.SetExhaustPointCount(8);  // the new last points have no lift yet
  EXPECT_FALSE(m_flow.ExtrapolateExhaustLifts(7, code));
  m_flow.SetExhaustPointCount(6);
  EXPECT_EQ(Written(m_flow), before);
  EXPECT_TRUE(m_flow.CheckIntakeLiftOrder(0, code));
  EXPECT_TRUE(m_flow.CheckIntakeLiftOrder(1, code));
  // An index equal to the count, or one past the last point, raises AssertionFailed.
  EXPECT_THROW(m_flow.CheckIntakeLiftOrder(6, code), AssertionFailed);
  EXPECT_THROW(m_flow.ExtrapolateIntakeLifts(10, code), AssertionFailed);
}

TEST_F(CylHeadFlowTest, ExtrapolationRefusesMetricLiftsThatMeetInInches) {
  // Two millimetre lifts a float step apart that divide back to one inch value.
  float low = 30.0f;
  // Steps up from 30 mm one float at a time until a value and the next one divide to the same inch
  // value; high is that next float.
  while (low / kMmPerInch != std::nextafter(low, 40.0f) / kMmPerInch) {
    low = std::nextafter(low, 40.0f);
  }
  const float high = std::nextafter(low, 40.0f);
  for (bool intake : {true, false}) {
    CCylHeadFlow flow;
    CCylHeadFlow::CFlowSide& side = intake ? flow.m_intake : flow.m_exhaust;
    intake ? flow.SetIntakePointCount(6) : flow.SetExhaustPointCount(6);
    flow.Reset();
    flow.SetMetricUnits(1);
    side.m_lift[1].SetValue(low);
    side.m_lift[2].SetValue(high);
    // (Writing would switch to inches and back and so make the two equal.)
    const std::vector<float> before = Values(side.m_lift, 6);
    uint16_t code = 0;
    EXPECT_FALSE(intake ? flow.ExtrapolateIntakeLifts(2, code)
                        : flow.ExtrapolateExhaustLifts(2, code));
    EXPECT_EQ(code, intake ? 51 : 52);
    // A refused extrapolation leaves every lift as it was, including the higher of the two.
    EXPECT_EQ(Values(side.m_lift, 6), before) << "nothing changed";
    EXPECT_EQ(side.m_lift[2].GetValue(), high);
  }
}

TEST_F(CylHeadFlowTest, CopyPrevFlowToLastActsOnBothSidesOrOne) {
  const struct {
    const char* what;
    void (CCylHeadFlow::*copy)();
    bool intake, exhaust;
  } cases[] = {
      {"both", &CCylHeadFlow::CopyPrevFlowToLast, true, true},
      {"intake", &CCylHeadFlow::CopyPrevIntakeFlowToLast, true, false},
      {"exhaust", &CCylHeadFlow::CopyPrevExhaustFlowToLast, false, true},
  };
  // The built-in head has 8 points. Raising the intake count to 9 makes point 8 the last intake
  // point, while point 7 stays the last exhaust point. The copies bring in the built-in flows
  // before them, 214 and 125.
  for (const auto& c : cases) {
    CCylHeadFlow flow;
    flow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
    flow.SetIntakePointCount(9);
    flow.m_intake.m_flow[8].SetValue(500.0f);
    flow.m_exhaust.m_flow[7].SetValue(500.0f);
    (flow.*c.copy)();
    EXPECT_NEAR(flow.m_intake.m_flow[8].GetValue(), c.intake ? 214.0f : 500.0f, 1e-6) << c.what;
    EXPECT_NEAR(flow.m_exhaust.m_flow[7].GetValue(), c.exhaust ? 125.0f : 500.0f, 1e-6) << c.what;
    // A previous point without a flow leaves the last one without one.
    flow.m_intake.m_flow[7].ClearValue();
    flow.m_exhaust.m_flow[6].ClearValue();
    (flow.*c.copy)();
    EXPECT_EQ(flow.m_intake.m_flow[8].IsValid(), !c.intake) << c.what;
    EXPECT_EQ(flow.m_exhaust.m_flow[7].IsValid(), !c.exhaust) << c.what;
  }
}

// The codes imply the check order: description, then intake diameter, pressure and valves per
// port, then the same for exhaust. Next come each intake point's lift and flow, then each exhaust
// point's lift and flow. The rising-lift checks for intake and then exhaust come last.
TEST_F(CylHeadFlowTest, ValidationReportsProblemsInOrder) {
  m_flow.SetHeadTypeDefaults("PN_CYLHD_WEDGE_PROSTOCK");
  uint16_t code = 0;
  ASSERT_TRUE(m_flow.Validate(code));
  auto& in = m_flow.m_intake;
  auto& ex = m_flow.m_exhaust;
  // Each step adds one more problem; the code is always that of the last one added.
  const struct {
    std::function<void()> spoil;
    uint16_t code;
  } steps[] = {
      {[&] { ex.m_lift[6].SetValue(0.5f); }, 52},
      {[&] { in.m_lift[1].SetValue(0.05f); }, 51},
      {[&] { ex.m_flow[7].ClearValue(); }, 60},
      {[&] { ex.m_lift[7].ClearValue(); }, 59},
      {[&] { in.m_flow[3].ClearValue(); }, 58},
      {[&] { in.m_lift[5].ClearValue(); }, 58},  // an earlier point's flow comes first
      {[&] { in.m_lift[3].ClearValue(); }, 57},
      {[&] { ex.m_valvesPerPort.ClearValue(); }, 7},
      {[&] { ex.m_testPressure.ClearValue(); }, 56},
      {[&] { ex.m_testDiameter.ClearValue(); }, 55},
      {[&] { in.m_valvesPerPort.ClearValue(); }, 6},
      {[&] { in.m_testPressure.ClearValue(); }, 54},
      {[&] { in.m_testDiameter.ClearValue(); }, 53},
      {[&] { m_flow.SetDescription("   "); }, 61},
  };
  for (const auto& step : steps) {
    step.spoil();
    EXPECT_FALSE(m_flow.Validate(code));
    EXPECT_EQ(code, step.code);
  }
}

// With the count cut to 4, the built-in head's remaining points are not checked and the record
// passes.
TEST_F(CylHeadFlowTest, PointsBeyondTheCountAreNotValidated) {
  m_flow.SetHeadTypeDefaults("PN_CYLHD_WEDGE_PROSTOCK");
  m_flow.SetIntakePointCount(4);
  uint16_t code = 0;
  EXPECT_TRUE(m_flow.Validate(code));
}

// Assignment also copies the tenth point beyond the built-in eight, the units and the modified
// flag. The 1.2-inch lift reads as 30.48 mm in the copy.
TEST_F(CylHeadFlowTest, AssignmentCopiesEveryPointAndTheModifiedFlag) {
  m_flow.SetHeadTypeDefaults("PN_CYLHD_CANTOVL_PKTPORT_LRGVAL");
  m_flow.SetIntakePointCount(10);
  m_flow.m_intake.m_lift[9].SetValue(1.2f);
  m_flow.SetModified(true);
  m_flow.SetMetricUnits(1);
  CCylHeadFlow copy;
  copy = m_flow;
  EXPECT_TRUE(copy.IsModified());
  EXPECT_EQ(copy.GetUnits(), 1);
  EXPECT_EQ(Written(copy), Written(m_flow));
  EXPECT_NEAR(copy.m_intake.m_lift[9].GetValue(), 1.2f * 25.4f, 1e-3);
}

class AirflowFileTest : public CylHeadFlowTest {
 protected:
  TempFolder m_folder;
};

TEST_F(AirflowFileTest, PfwRoundTripInEnglishAndMetric) {
  for (int units : {0, 1}) {
    CCylHeadFlow flow;
    flow.SetHeadTypeDefaults("PN_CYLHD_4VAL_RACEPORT_PR");
    flow.SetIntakePointCount(9);
    flow.m_intake.m_lift[8].SetValue(0.55f);
    flow.m_intake.m_flow[8].SetValue(360.0f);
    flow.SetExhaustNote("measured 2024");
    flow.SetModified(true);
    flow.SetMetricUnits(units);
    const std::string path = m_folder / "head.pfw";
    ASSERT_TRUE(flow.WriteFile(path));
    EXPECT_EQ(flow.GetUnits(), units);
    const std::string text = FileText(path);
    // Even a metric record is written with units 0 and inch values. The text holds the version,
    // the description, the units, the two point counts, and then the intake test diameter as a
    // flag and a value.
    EXPECT_TRUE(
        text.starts_with("6.0\n4-Valve, Pentroof, Race Porting And Mods\n0\n9\n8\n1 1.378000\n"));
    EXPECT_NE(text.find("\n1 0.550000\n"), std::string::npos);
    // Both valve counts come before the notes, and *** stands for the empty intake note.
    EXPECT_NE(text.find("\n2\n2\n***\nmeasured 2024\n"), std::string::npos);

    CCylHeadFlow read;
    ASSERT_TRUE(read.ReadFile(path));
    // A read record is in English whatever units it was written from.
    EXPECT_EQ(read.GetUnits(), 0);
    EXPECT_FALSE(read.IsModified());  // never stored
    flow.SetMetricUnits(0);
    flow.SetModified(false);
    EXPECT_EQ(Written(read), Written(flow));
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(AirflowFileTest, EmptyDescriptionIsAnEmptyLineAndEmptyNotesAreMarked) {
  const std::string text = Written(m_flow);
  EXPECT_TRUE(text.starts_with("6.0\n\n0\n4\n4\n"));
  // An empty record ends with valves per port of 1 and 1 and two *** notes.
  EXPECT_TRUE(text.ends_with("\n1\n1\n***\n***\n"));
  CCylHeadFlow read;
  read.SetDescription("old");
  read.SetIntakeNote("old");
  // The rest of the text starts at its units line. The description line of spaces and a CR reads
  // as empty and replaces the old description and note.
  FilePtr fp = FileWithText("6.0\n  \r\n" + text.substr(5));
  read.ReadPfw(fp.get());
  EXPECT_EQ(read.GetDescription(), "");
  EXPECT_EQ(read.GetIntakeNote(), "");
  EXPECT_EQ(Written(read), text);
}

TEST_F(AirflowFileTest, EndingsSelectTheFormatWithoutCase) {
  m_flow.SetHeadTypeDefaults("PN_CYLHD_WEDGE_PROSTOCK");
  const std::string text = Written(m_flow);
  // Write returns the full path of the file it created.
  const std::string upper = m_folder.Write("HEAD.PFW", text);
  const std::string other = m_folder.Write("head.txt", text);
  CCylHeadFlow read;
  ASSERT_TRUE(read.ReadFile(upper));
  EXPECT_EQ(read.GetDescription(), "2-Valve, Wedge, All-Out Porting And Mods");
  // Any other ending, or a name shorter than one, is refused unread.
  CCylHeadFlow untouched;
  const std::string before = Written(untouched);
  // The working folder moves into the temp folder so that the relative name "fw" finds its file.
  // It is put back before the record is compared.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_folder.Path());
  m_folder.Write("fw", text);
  // A .txt file, and a name too short to end in .pfw, each show message 45 once and leave the
  // record unread.
  for (const std::string& path : {other, std::string("fw")}) {
    MessageCapture capture;
    EXPECT_FALSE(untouched.ReadFile(path)) << path;
    ASSERT_EQ(capture.m_boxes.size(), 1u) << path;
    EXPECT_EQ(capture.Last().m_text, ErrorText(45)) << path;
  }
  std::filesystem::current_path(cwd);
  EXPECT_EQ(Written(untouched), before);
}

TEST_F(AirflowFileTest, FailedReadKeepsTheRecord) {
  CCylHeadFlow source;
  source.SetHeadTypeDefaults("PN_CYLHD_WEDGE_PROSTOCK");
  const std::string text = Written(source);
  // Replaces line n of the text, counting from 0.
  auto withLine = [&](int n, const std::string& line) {
    std::string t = text;
    size_t begin = 0;
    for (int i = 0; i < n; ++i) begin = t.find('\n', begin) + 1;
    return t.replace(begin, t.find('\n', begin) - begin, line);
  };
  const struct {
    const char* what;
    std::string text;
    uint16_t message;
  } cases[] = {
      {"version", withLine(0, "5.0"), 49},
      {"units", withLine(2, "2"), 47},
      {"intake count", withLine(3, "11"), 47},
      {"exhaust count", withLine(4, "3"), 47},
      {"flow out of range", withLine(15, "1 1200.0"), 47},
      {"cut short", text.substr(0, text.size() - 20), 45},
  };
  // The target record is metric and has its own note. Each failed read must leave its text and
  // units alone and show exactly one message: 49 for version 5.0, 45 when cut short, and 47 for
  // the rest.
  m_flow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
  m_flow.SetIntakeNote("mine");
  m_flow.SetMetricUnits(1);
  const std::string before = Written(m_flow);
  for (const auto& c : cases) {
    MessageCapture capture;
    EXPECT_FALSE(m_flow.ReadFile(m_folder.Write("bad.pfw", c.text))) << c.what;
    ASSERT_EQ(capture.m_boxes.size(), 1u) << c.what;
    // The expected text comes from showing the same message while a second capture is active.
    MessageCapture expected;
    ShowErrorMessage(c.message);
    EXPECT_EQ(capture.Last().m_text, expected.Last().m_text) << c.what;
    EXPECT_EQ(Written(m_flow), before) << c.what;
    EXPECT_EQ(m_flow.GetUnits(), 1);
  }
  MessageCapture capture;
  // A missing file gives message 43.
  EXPECT_FALSE(m_flow.ReadFile(m_folder / "missing.pfw"));
  MessageCapture expected;
  ShowErrorMessage(43);
  EXPECT_EQ(capture.Last().m_text, expected.Last().m_text);
}

// A value let in by the range slack is held on its bound: it stays valid in
// metric units and the file saved from it reads again.
TEST_F(AirflowFileTest, ValuesWithinTheSlackReadAndSaveAgain) {
  const std::string text = Written(m_flow);
  const struct {
    int line;  // lines 5 and 7-10: intake test diameter and lifts
    const char* value;
    float bound;
  } cases[] = {
      {10, "1 1.500005", 1.5f}, {10, "1 1.5000097", 1.5f}, {7, "1 0.009995", 0.01f},
      {5, "1 4.000008", 4.0f},  {5, "0 0.749991", 0.75f},
  };
  // Values just outside a bound, above or below, must be read, held on the bound in either unit
  // setting, and written back so the next read gives the bound.
  for (const auto& c : cases) {
    for (const char* units : {"0", "1"}) {
      std::string damaged = text;
      auto setLine = [&damaged](int n, const std::string& line) {
        size_t begin = 0;
        for (int i = 0; i < n; ++i) begin = damaged.find('\n', begin) + 1;
        damaged.replace(begin, damaged.find('\n', begin) - begin, line);
      };
      // The units line is changed to "0" or "1", so each value is read into both English and
      // metric records.
      setLine(2, units);
      setLine(c.line, c.value);
      const std::string path = m_folder.Write("slack.pfw", damaged);
      CCylHeadFlow read;
      ASSERT_TRUE(read.ReadFile(path)) << c.value << " units " << units;
      const CSimSpecFloat& spec =
          c.line == 5 ? read.m_intake.m_testDiameter : read.m_intake.m_lift[c.line - 7];
      EXPECT_LE(spec.GetValue(), spec.GetMaximum()) << c.value;
      EXPECT_GE(spec.GetValue(), spec.GetMinimum()) << c.value;
      ASSERT_TRUE(read.WriteFile(path)) << c.value;
      CCylHeadFlow reread;
      ASSERT_TRUE(reread.ReadFile(path)) << c.value << " units " << units;
      // Both unit settings are compared in inches.
      reread.SetMetricUnits(0);
      const CSimSpecFloat& back =
          c.line == 5 ? reread.m_intake.m_testDiameter : reread.m_intake.m_lift[c.line - 7];
      EXPECT_NEAR(back.GetValue(), c.bound, 1e-6) << c.value << " units " << units;
    }
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(AirflowFileTest, FailedWriteKeepsTheOldFile) {
  m_flow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
  const std::string blocked = m_folder / "blocked.pfw";
  std::filesystem::create_directory(blocked);  // the rename cannot replace a folder
  // The file inside the folder shows that the failed write leaves the folder and its contents
  // alone.
  m_folder.Write("blocked.pfw/old.pfw", "old");
  {
    MessageCapture capture;
    // Failing to replace the folder gives message 46, and the missing folder gives 43.
    EXPECT_FALSE(m_flow.WriteFile(blocked));
    MessageCapture expected;
    ShowErrorMessage(46);
    ASSERT_EQ(capture.m_boxes.size(), 1u);
    EXPECT_EQ(capture.Last().m_text, expected.Last().m_text);
  }
  {
    MessageCapture capture;
    EXPECT_FALSE(m_flow.WriteFile(m_folder / "no folder/head.pfw"));
    MessageCapture expected;
    ShowErrorMessage(43);
    EXPECT_EQ(capture.Last().m_text, expected.Last().m_text);
  }
  // Only the folder and its old file remain, so neither failed write leaves a temporary file
  // behind.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(m_folder.Path())) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"blocked.pfw", "old.pfw"}));
  EXPECT_EQ(FileText(m_folder / "blocked.pfw/old.pfw"), "old");

  // Replacing an existing file works and leaves no temporary file behind.
  const std::string path = m_folder.Write("head.pfw", "old contents");
  // Writing over an existing file replaces its whole contents.
  ASSERT_TRUE(m_flow.WriteFile(path));
  EXPECT_EQ(FileText(path), Written(m_flow));
}

TEST_F(AirflowFileTest, OlderFormatsFromFixtures) {
  const std::string fixtures = std::string(TORVANE_FIXTURES_DIR) + "/airflow/";
  // Two valves per port and set notes show which values an older file overwrites.
  m_flow.SetHeadTypeDefaults("PN_CYLHD_4VAL_RACEPORT");  // 2 valves per port
  m_flow.SetIntakeNote("kept intake");
  m_flow.SetExhaustNote("kept exhaust");

  CCylHeadFlow old310 = m_flow;
  // The 3.10 .kfw file sets six points on each side and leaves both notes as they were.
  ASSERT_TRUE(old310.ReadFile(fixtures + "bench-3.10.kfw"));
  EXPECT_EQ(old310.GetDescription(), "Old Bench Head");
  EXPECT_EQ(old310.GetIntakePointCount(), 6);
  EXPECT_EQ(old310.GetExhaustPointCount(), 6);
  ExpectNear(Values(old310.m_intake.m_flow, 7), {70, 130, 180, 215, 235, 245, -1}, "3.10 intake");
  ExpectNear(Values(old310.m_exhaust.m_lift, 7), {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -1},
             "3.10 exhaust lifts");
  ExpectNear(Values(old310.m_exhaust.m_flow, 6), {55, 100, 130, 150, 160, 165}, "3.10 exhaust");
  EXPECT_EQ(old310.GetIntakeValvesPerPort(), 2);
  EXPECT_EQ(old310.GetIntakeNote(), "kept intake");
  EXPECT_EQ(old310.GetExhaustNote(), "kept exhaust");

  CCylHeadFlow old406 = m_flow;
  // The 4.06 .flw file sets five exhaust points, a test pressure of 10, two exhaust valves and its
  // own notes, and the result passes validation.
  ASSERT_TRUE(old406.ReadFile(fixtures + "ported-4.06.flw"));
  EXPECT_EQ(old406.GetDescription(), "Ported Twin-Valve Head");
  EXPECT_EQ(old406.GetExhaustPointCount(), 5);
  EXPECT_FALSE(old406.m_exhaust.m_lift[5].IsValid());
  EXPECT_NEAR(old406.m_exhaust.m_testPressure.GetValue(), 10.0f, 1e-6);
  EXPECT_EQ(old406.GetExhaustValvesPerPort(), 2);
  EXPECT_EQ(old406.GetIntakeNote(), "Flowed at 10 inches");
  EXPECT_EQ(old406.GetExhaustNote(), "Flowed at 10 inches");
  uint16_t code = 0;
  EXPECT_TRUE(old406.Validate(code));

  // A version the older format never had.
  std::string text = FileText(fixtures + "ported-4.06.flw");
  CCylHeadFlow refused = m_flow;
  // "4.3" replaces the four-character "4.06". The reader refuses it and the record is unchanged.
  EXPECT_FALSE(refused.ReadFile(m_folder.Write("new.kfw", "4.3" + text.substr(4))));
  EXPECT_EQ(Written(refused), Written(m_flow));
  // The current format's version is not one of them either.
  EXPECT_FALSE(refused.ReadFile(m_folder.Write("new.flw", "6.0" + text.substr(4))));
}

TEST_F(CylHeadFlowTest, SaveChooserProposesANameAndNeedsAValidRecord) {
  TempFolder program;
  AppDirectoryOverride folder(program.Path().string());
  FakeChooser chooser;
  std::string name = "Head.pfw", fileName = "x", pathName = "y";
  // A new record has an empty description and fails validation, so message 61 is shown and no
  // dialog opens.
  EXPECT_FALSE(m_flow.PromptSaveFile(chooser, name, fileName, pathName));
  EXPECT_TRUE(chooser.requests.empty());
  MessageCapture expected;
  ShowErrorMessage(61);
  EXPECT_EQ(m_capture.Last().m_text, expected.Last().m_text);

  m_flow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
  const struct {
    const char* name;
    const char* proposed;
  } names[] = {
      {"Head.pfw", "Head"},
      {"my.head.pfw", "my"},
      {"Head", "2-Valve, Wedge, Low Perf_Stock Ports & Valves"},
      {"", "2-Valve, Wedge, Low Perf_Stock Ports & Valves"},
      {".pfw", "2-Valve, Wedge, Low Perf_Stock Ports & Valves"},
  };
  // A name ending in .pfw is cut at its first dot. A name without that ending, or with nothing
  // before it, falls back to the description. Cancelling empties both returned names and leaves
  // the proposal in name.
  for (const auto& n : names) {
    name = n.name;
    chooser.answer = "";
    EXPECT_FALSE(m_flow.PromptSaveFile(chooser, name, fileName, pathName));
    EXPECT_EQ(chooser.requests.back().proposedName, n.proposed) << n.name;
    EXPECT_EQ(name, n.proposed);
    EXPECT_EQ(fileName, "");
    EXPECT_EQ(pathName, "");
  }
  chooser.answer = "chosen.pfw";
  EXPECT_TRUE(m_flow.PromptSaveFile(chooser, name, fileName, pathName));
  EXPECT_EQ(fileName, "chosen.pfw");
  EXPECT_EQ(pathName, "/chosen/chosen.pfw");
  const FileChooserRequest& r = chooser.requests.back();
  EXPECT_TRUE(r.bSave);
  EXPECT_EQ(r.defaultExtension, "pfw");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].name, "Airflow Files (*.pfw)");
  EXPECT_EQ(r.filters[0].patterns, "*.pfw");
  EXPECT_EQ(r.filters[1].name, "All Files (*.*)");
  EXPECT_EQ(r.filters[1].patterns, "*.*");
  EXPECT_TRUE(r.bOverwritePrompt);
  EXPECT_TRUE(r.bPathMustExist);
  EXPECT_TRUE(r.bHideReadOnly);
  // Saving starts in the program folder's "FlowFiles (.PFW)".
  EXPECT_EQ(r.initialFolder, (program.Path() / "FlowFiles (.PFW)").string());
}

// A program folder that cannot be written saves into the user's own folder;
// opening still starts beside the shipped files.
TEST_F(CylHeadFlowTest, SaveChooserStartsInTheUsersFolderWhenTheProgramsIsNotWritable) {
  TempFolder root;
  ScopedEnvironment env;
  // XDG_DATA_HOME chooses the user's data folder, and ScopedEnvironment restores it afterwards.
  env.Set("XDG_DATA_HOME", (root.Path() / "data").string());
  // Nothing can be made below a plain file, not even as root.
  const std::string program = root.Write("program", "not a folder");
  AppDirectoryOverride folder(program);
  m_flow.SetHeadTypeDefaults("PN_CYLHD_LOWPER_STOCK");
  FakeChooser chooser;
  std::string name, fileName, pathName;
  m_flow.PromptSaveFile(chooser, name, fileName, pathName);
  m_flow.PromptOpenFile(chooser, fileName, pathName);
  ASSERT_EQ(chooser.requests.size(), 2u);
  // Save falls back to Torvane/FlowFiles (.PFW) under the data folder and creates it, while open
  // still starts in the program folder.
  const std::filesystem::path own = root.Path() / "data/Torvane/FlowFiles (.PFW)";
  EXPECT_EQ(chooser.requests[0].initialFolder, own.string());
  EXPECT_TRUE(std::filesystem::is_directory(own));
  EXPECT_EQ(chooser.requests[1].initialFolder, program + "/FlowFiles (.PFW)");
}

// Opening offers .pfw and .flw under one filter, with pfw as the default ending, and starts in the
// program folder's "FlowFiles (.PFW)".
TEST_F(CylHeadFlowTest, OpenChooserOffersTheReadableFormats) {
  AppDirectoryOverride folder("/opt/torvane");
  FakeChooser chooser;
  std::string fileName = "x", pathName = "y";
  EXPECT_FALSE(m_flow.PromptOpenFile(chooser, fileName, pathName));
  EXPECT_EQ(fileName + pathName, "");
  chooser.answer = "old.flw";
  EXPECT_TRUE(m_flow.PromptOpenFile(chooser, fileName, pathName));
  EXPECT_EQ(pathName, "/chosen/old.flw");
  const FileChooserRequest& r = chooser.requests.back();
  EXPECT_FALSE(r.bSave);
  EXPECT_EQ(r.defaultExtension, "pfw");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].name, "Airflow Files (*.pfw;*.flw)");
  EXPECT_EQ(r.filters[0].patterns, "*.pfw;*.flw");
  EXPECT_EQ(r.filters[1].patterns, "*.*");
  EXPECT_TRUE(r.bFileMustExist);
  EXPECT_TRUE(r.bHideReadOnly);
  EXPECT_EQ(r.initialFolder, "/opt/torvane/FlowFiles (.PFW)");
}

}  // namespace

namespace {

// The sample files in the program folder are the built-in heads they are named after.
TEST_F(CylHeadFlowTest, ShippedAirflowFilesHoldTheirBuiltInHeads) {
  // Each shipped file must read, match a built-in head by description, write exactly as that head
  // does, and be named after the description made file-safe, plus .pfw.
  const std::filesystem::path folder = std::string(TORVANE_BIN_DIR) + "/FlowFiles (.PFW)";
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    CCylHeadFlow read;
    ASSERT_TRUE(read.ReadFile(entry.path().string())) << entry.path();
    bool matched = false;
    for (const char* key : kHeadKeys) {
      CCylHeadFlow head;
      head.SetHeadTypeDefaults(key);
      if (head.GetDescription() != read.GetDescription()) continue;
      matched = true;
      EXPECT_EQ(Written(read), Written(head)) << entry.path();
      std::string name = head.GetDescription();
      MakeValidFileName(name);
      EXPECT_EQ(entry.path().filename().string(), name + ".pfw");
    }
    EXPECT_TRUE(matched) << entry.path();
    found.push_back(entry.path().filename().string());
  }
  EXPECT_FALSE(found.empty());
}

// The message number of the file error that reading a ".pfw" block raises, or 0.
int PfwReadError(CCylHeadFlow& flow, const std::string& text) {
  return ReadErrorWith(text, [&flow](FILE* fp) { flow.ReadPfw(fp); });
}

// A record with every field at random: counts, test values, rising lifts,
// flows, texts and units.
void RandomizeFlow(CCylHeadFlow& flow, TestRandom& random) {
  flow.SetDescription(OneIn(random, 8) ? std::string() : RandomLine(random, 70));
  for (bool intake : {true, false}) {
    CCylHeadFlow::CFlowSide& side = intake ? flow.m_intake : flow.m_exhaust;
    // Counts are drawn across the whole allowed range.
    const int n = RandomInt(random, CCylHeadFlow::kMinPoints, CCylHeadFlow::kMaxPoints);
    intake ? flow.SetIntakePointCount(n) : flow.SetExhaustPointCount(n);
    side.m_testDiameter.SetValue(
        RandomFloat(random, side.m_testDiameter.GetMinimum(), side.m_testDiameter.GetMaximum()));
    side.m_testPressure.SetValue(RandomFloat(random, 1.0f, 75.0f));
    if (OneIn(random, 6)) side.m_testPressure.ClearValue();
    side.m_valvesPerPort.SetValue(RandomInt(random, 1, 3));
    float lift = 0.0f;
    for (int i = 0; i < n; ++i) {
      // Each lift rises by 0.01 to 0.2 and stops at 1.5, so lifts never fall; once capped, later
      // points stay at 1.5.
      lift = std::min(1.5f, lift + RandomFloat(random, 0.01f, 0.2f));
      side.m_lift[i].SetValue(lift);
      side.m_flow[i].SetValue(RandomFloat(random, 1.0f, 1000.0f));
      if (OneIn(random, 10)) side.m_flow[i].ClearValue();
    }
    const std::string note = OneIn(random, 3) ? std::string() : RandomLine(random, 50);
    intake ? flow.SetIntakeNote(note) : flow.SetExhaustNote(note);
  }
  // Units are switched after every value has been set in inches.
  flow.SetMetricUnits(RandomInt(random, 0, 1));
}

TEST_F(AirflowFileTest, RandomRecordsReadBackInBothUnitSystems) {
  TestRandom random(2103);
  for (int round = 0; round < 300; ++round) {
    CCylHeadFlow flow;
    RandomizeFlow(flow, random);
    const std::string text = Written(flow);
    CCylHeadFlow read;
    ASSERT_EQ(PfwReadError(read, text), 0) << text;
    ASSERT_EQ(Written(read), text);
    // Reading gives English values, so the copy is switched to the original units before
    // comparing.
    read.SetMetricUnits(flow.GetUnits());
    EXPECT_EQ(read.GetDescription(), flow.GetDescription());
    EXPECT_EQ(read.GetExhaustNote(), flow.GetExhaustNote());
    // The file holds inches to six decimals.
    const double tolerance = flow.GetUnits() == 1 ? 25.4 * 1e-6 : 1e-6;
    for (bool intake : {true, false}) {
      const CCylHeadFlow::CFlowSide& a = intake ? flow.m_intake : flow.m_exhaust;
      const CCylHeadFlow::CFlowSide& b = intake ? read.m_intake : read.m_exhaust;
      ASSERT_EQ(b.m_nPointCount, a.m_nPointCount);
      EXPECT_NEAR(b.m_testDiameter.GetValue(), a.m_testDiameter.GetValue(), tolerance);
      EXPECT_EQ(b.m_testPressure.HasValue(), a.m_testPressure.HasValue());
      for (int i = 0; i < CCylHeadFlow::kMaxPoints; ++i) {
        // Whether a value is present is compared at every point, even beyond the count; lift
        // values are compared only within it.
        EXPECT_EQ(b.m_lift[i].HasValue(), a.m_lift[i].HasValue()) << i;
        if (i < a.m_nPointCount) {
          EXPECT_NEAR(b.m_lift[i].GetValue(), a.m_lift[i].GetValue(), tolerance) << i;
        }
        EXPECT_EQ(b.m_flow[i].HasValue(), a.m_flow[i].HasValue()) << i;
      }
    }
  }
}

// What a damaged block leaves behind meets only values that the steps after a
// read (copy, units, validation, extrapolation) know.
TEST_F(AirflowFileTest, RandomlyDamagedBlocksRaiseOnlyFileErrors) {
  TestRandom random(49);
  for (int round = 0; round < 1000; ++round) {
    CCylHeadFlow flow;
    RandomizeFlow(flow, random);
    // 1000 rounds from the fixed seed 49 give the same damaged texts on every run.
    const std::string text = Damaged(Written(flow), random);
    CCylHeadFlow read;
    try {
      const int error = PfwReadError(read, text);
      EXPECT_TRUE(error == 0 || error == 45 || error == 47 || error == 49) << error;
      CCylHeadFlow copy;
      copy = read;
      copy.SetMetricUnits(1);
      uint16_t code = 0;
      copy.Validate(code);
      // The extrapolation index is drawn within the read counts. Refusals are expected here; only
      // assertions count as failures.
      copy.ExtrapolateIntakeLifts(RandomInt(random, 0, copy.GetIntakePointCount() - 1), code);
      copy.ExtrapolateExhaustLifts(RandomInt(random, 0, copy.GetExhaustPointCount() - 1), code);
      copy.CopyPrevFlowToLast();
      copy.SetMetricUnits(0);
      Written(copy);
    } catch (const AssertionFailed& a) {
      // The failure prints the damaged text so the round can be repeated.
      ADD_FAILURE() << a.m_text << " after reading\n" << text;
    }
  }
}

}  // namespace

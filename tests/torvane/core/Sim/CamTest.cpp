/*
 * Tests the cam lobe record and the cam set that holds a low-speed and a high-speed lobe. The
 * tests cover events derived from durations and the reverse, the order of validation, unit
 * switching, the lifter ramp rate, and reading and writing their text blocks. A lobe carries two
 * timing sets. The method chosen for each set (seat-to-seat or 0.050 inch) decides the ranges its
 * event values must lie in, so the helpers choose methods and ranges before storing events. Blocks
 * are written with Written and read back with ReadError, which returns a file-error message number
 * or 0, and a text read back must write out unchanged. Random blocks, and randomly damaged ones,
 * check that reading leaves only values the later steps accept; any AssertionFailed is turned into
 * a test failure.
 */
#include "Sim/Cam.h"
#include "Sim/CamSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Misc/FileError.h"
#include "support/MessageCapture.h"
#include "support/RandomText.h"
#include "support/RecordText.h"

namespace {

// ExpectFigure reads this NaN as "expect no value", which lets a case table mix numbers with
// figures that must be cleared.
constexpr float kCleared = NAN;  // the figure must have no value

// When the expected value is NaN, the spec must be invalid. Otherwise it must be valid and within
// 1e-4. The ASSERT returns from this helper, so GetValue is never read on an invalid spec.
void ExpectFigure(const CSimSpecFloat& spec, float expected, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_FALSE(spec.IsValid()) << what;
  } else {
    ASSERT_TRUE(spec.IsValid()) << what;
    EXPECT_NEAR(spec.GetValue(), expected, 1e-4) << what;
  }
}

// Replaces the n-th line (from 0) of a text.
std::string WithLine(std::string text, int n, const std::string& line) {
  size_t begin = 0;
  // Each pass moves begin past the next newline. If the chosen line is the last one and has no
  // newline, end is npos and replace runs to the end of the text.
  for (int i = 0; i < n; ++i) begin = text.find('\n', begin) + 1;
  const size_t end = text.find('\n', begin);
  return text.replace(begin, end - begin, line);
}

// Stores the four set-1 events. SetEvents2 below does the same for set 2.
void SetEvents(CCam& cam, float ivo, float ivc, float evo, float evc) {
  cam.m_nominalIvo.SetValue(ivo);
  cam.m_nominalIvc.SetValue(ivc);
  cam.m_nominalEvo.SetValue(evo);
  cam.m_nominalEvc.SetValue(evc);
}

void SetEvents2(CCam& cam, float ivo, float ivc, float evo, float evc) {
  cam.m_nominalIvo2.SetValue(ivo);
  cam.m_nominalIvc2.SetValue(ivc);
  cam.m_nominalEvo2.SetValue(evo);
  cam.m_nominalEvc2.SetValue(evc);
}

// A lobe set with every stored field filled, timed seat-to-seat in set 1.
void FillCam(CCam& cam) {
  cam.m_camType.SetSelection("PN_CAM_STREET_TRACK", "Street/Track", false);
  cam.m_lifterType.SetSelection("PN_LIFTER_HYD_ROLLER", "Hydraulic Roller", false);
  // Set 1 is timed seat-to-seat and set 2 at 0.050 inch, each with its matching ranges, before any
  // event is stored. This gives one set of each method, which CalcLifterRampRate requires.
  cam.SetTimingSeatToSeat();
  cam.SetSeatToSeatRanges();
  cam.SetTiming2050Inch();
  cam.Set050InchRanges2();
  cam.m_intakeAdvance.SetValue(4.0f);
  cam.m_exhaustAdvance.SetValue(-2.0f);
  cam.m_intakeLift.SetValue(0.525f);
  cam.m_exhaustLift.SetValue(0.49f);
  // Both flags are the opposite of what Clear restores, so the Clear test can see them reset.
  cam.m_bAutoLift = true;
  SetEvents(cam, 29, 61, 74, 26);
  SetEvents2(cam, -20, 38, 51, 3);  // IVO -20 lies only in the 0.050-inch range
  cam.m_rampRate.SetValue(2.75f);
  cam.m_bAutoRampRate = false;
  cam.m_texts[0] = "Grind 270H";
  cam.m_texts[7] = "last text";
  cam.m_bProfile1Valid = true;
  // Profile 1 climbs 0.000, 0.001, 0.002 and so on, so a point lost or shifted on a round trip
  // shows up.
  for (int i = 0; i < CCam::kProfilePoints; ++i) cam.m_profile1[i] = i * 0.001f;
  // Only the last profile-2 point is set, which checks that the block is written and read to its
  // end.
  cam.m_profile2[359] = 0.123456f;
  cam.m_intakeLash.SetValue(0.016f);
  cam.m_intakeRockerRatio.SetValue(1.6f);
  cam.m_exhaustLash.SetValue(0.018f);
  cam.m_exhaustRockerRatio.SetValue(1.5f);
  cam.m_trueIntakeCenterline.SetValue(107.5f);
  cam.m_trueExhaustCenterline.SetValue(-3.0f);
}

// Each test gets a fresh MessageCapture that collects message boxes instead of showing them.
class CamTest : public ::testing::Test {
 protected:
  MessageCapture m_capture;
  CCam m_cam;
};

struct DurationCase {
  const char* what;
  // When this is false, the lobe keeps its constructed set-1 method, which the cases below treat
  // as seat-to-seat.
  bool b050;  // timing set 1 at 0.050 inch
  float intakeDuration, exhaustDuration, intakeCenterline, lobeCenter;
  float ivo, ivc, evo, evc, exhaustCenterline, overlap;
};

TEST_F(CamTest, EventsFromDurationsKeepOnlyValuesInTheMethodsRange) {
  // Worked case "advertised": a 270 intake duration at centerline 106 gives IVO 135 - 106 = 29 and
  // IVC 270 - 29 - 180 = 61. The exhaust centerline is 2 * 110 - 106 = 114, which gives EVO 140 +
  // 114 - 180 = 74 and EVC 280 - 74 - 180 = 26. Overlap is 29 + 26 = 55.
  const DurationCase cases[] = {
      {"advertised", false, 270, 280, 106, 110, 29, 61, 74, 26, 114, 55},
      {"0.050-inch", true, 224, 234, 106, 110, 6, 38, 51, 3, 114, 9},
      {"early opening at 0.050", true, 200, 230, 120, 112, -20, 40, 39, 11, 104, -9},
      {"early opening seat-to-seat", false, 200, 230, 120, 112, kCleared, 40, 39, 11, 104,
       kCleared},
      {"late closing", false, 300, 330, 50, 100, kCleared, 20, kCleared, 15, 150, kCleared},
  };
  // In "late closing", IVO 150 - 50 = 100 and EVO 165 + 150 - 180 = 135 fall outside the
  // seat-to-seat ranges and are cleared, while IVC 20 and EVC 15 stay. Overlap is cleared along
  // with them. An IVO of -20 survives at 0.050 inch but not seat-to-seat.
  for (const auto& c : cases) {
    CCam cam;
    if (c.b050) {
      cam.SetTiming050Inch();
      cam.Set050InchRanges();
    }
    cam.m_intakeDuration.SetValue(c.intakeDuration);
    cam.m_exhaustDuration.SetValue(c.exhaustDuration);
    cam.m_nominalIntakeCenterline.SetValue(c.intakeCenterline);
    cam.m_lobeCenter.SetValue(c.lobeCenter);
    // The computed events go to set 1's nominal fields and are kept only where they fit that set's
    // ranges.
    cam.CalcEventsFromDurations();
    ExpectFigure(cam.m_nominalIvo, c.ivo, c.what);
    ExpectFigure(cam.m_nominalIvc, c.ivc, c.what);
    ExpectFigure(cam.m_nominalEvo, c.evo, c.what);
    ExpectFigure(cam.m_nominalEvc, c.evc, c.what);
    ExpectFigure(cam.m_nominalExhaustCenterline, c.exhaustCenterline, c.what);
    ExpectFigure(cam.m_overlap, c.overlap, c.what);
  }
}

struct EventCase {
  const char* what;
  float ivo, ivc, evo, evc, intakeAdvance, exhaustAdvance;
  float intakeDuration, exhaustDuration, intakeCenterline, exhaustCenterline, lobeCenter, overlap;
  float actualIvo, actualIvc, actualEvo, actualEvc, actualIcl, actualEcl;
};

TEST_F(CamTest, FiguresFromEventsWithAdvance) {
  // The nominal figures ignore advance: 29 + 61 + 180 = 270 and (106 + 114) / 2 = 110. An intake
  // advance of 4 turns IVO 29 into 33, IVC 61 into 57 and the centerline 106 into 102. An exhaust
  // advance of 4 gives EVO 78, EVC 22 and a centerline of 118.
  const EventCase cases[] = {
      {"advanced", 29, 61, 74, 26, 4, 4, 270, 280, 106, 114, 110, 55, 33, 57, 78, 22, 102, 118},
      {"straight up", 29, 61, 74, 26, 0, 0, 270, 280, 106, 114, 110, 55, 29, 61, 74, 26, 106, 114},
      {"retarded exhaust", 6, 38, 51, 3, -2, 3, 224, 234, 106, 114, 110, 9, 4, 40, 54, 0, 108, 117},
  };
  for (const auto& c : cases) {
    CCam cam;
    SetEvents(cam, c.ivo, c.ivc, c.evo, c.evc);
    cam.m_intakeAdvance.SetValue(c.intakeAdvance);
    cam.m_exhaustAdvance.SetValue(c.exhaustAdvance);
    cam.CalcFromEvents();
    ExpectFigure(cam.m_intakeDuration, c.intakeDuration, c.what);
    ExpectFigure(cam.m_exhaustDuration, c.exhaustDuration, c.what);
    ExpectFigure(cam.m_nominalIntakeCenterline, c.intakeCenterline, c.what);
    ExpectFigure(cam.m_nominalExhaustCenterline, c.exhaustCenterline, c.what);
    ExpectFigure(cam.m_lobeCenter, c.lobeCenter, c.what);
    ExpectFigure(cam.m_overlap, c.overlap, c.what);
    ExpectFigure(cam.m_actualIvo, c.actualIvo, c.what);
    ExpectFigure(cam.m_actualIvc, c.actualIvc, c.what);
    ExpectFigure(cam.m_actualEvo, c.actualEvo, c.what);
    ExpectFigure(cam.m_actualEvc, c.actualEvc, c.what);
    ExpectFigure(cam.m_actualIntakeCenterline, c.actualIcl, c.what);
    ExpectFigure(cam.m_actualExhaustCenterline, c.actualEcl, c.what);
  }
}

// After one event is cleared, a second CalcFromEvents clears every derived figure, not only those
// that use EVC. CheckEvents then reports 37, the same code Validate gives for a missing EVC.
TEST_F(CamTest, MissingEventClearsEveryDerivedFigure) {
  SetEvents(m_cam, 29, 61, 74, 26);
  m_cam.CalcFromEvents();
  ASSERT_TRUE(m_cam.m_lobeCenter.IsValid());
  m_cam.m_nominalEvc.ClearValue();
  m_cam.CalcFromEvents();
  for (const CSimSpecFloat* spec :
       {&m_cam.m_lobeCenter, &m_cam.m_overlap, &m_cam.m_intakeDuration, &m_cam.m_exhaustDuration,
        &m_cam.m_nominalIntakeCenterline, &m_cam.m_nominalExhaustCenterline, &m_cam.m_actualIvo,
        &m_cam.m_actualIvc, &m_cam.m_actualEvo, &m_cam.m_actualEvc, &m_cam.m_actualIntakeCenterline,
        &m_cam.m_actualExhaustCenterline}) {
    EXPECT_FALSE(spec->IsValid()) << spec->GetName();
  }
  uint16_t code = 0;
  EXPECT_FALSE(m_cam.CheckEvents(code));
  EXPECT_EQ(code, 37);
}

TEST_F(CamTest, ValidationReportsTheFirstMissingValue) {
  FillCam(m_cam);
  uint16_t code = 0;
  ASSERT_TRUE(m_cam.Validate(code));
  // Each step removes one more value; the code is that of the first missing one.
  const std::pair<CSimSpec*, uint16_t> steps[] = {
      {&m_cam.m_intakeAdvance, 31}, {&m_cam.m_nominalEvc, 37},   {&m_cam.m_nominalEvo, 36},
      {&m_cam.m_nominalIvc, 35},    {&m_cam.m_nominalIvo, 34},   {&m_cam.m_exhaustLift, 33},
      {&m_cam.m_intakeLift, 32},    {&m_cam.m_timingMethod, 30}, {&m_cam.m_rampRate, 105},
      {&m_cam.m_camType, 27},
  };
  // The expected codes imply this check order: cam type, ramp rate, timing method, intake lift,
  // exhaust lift, IVO, IVC, EVO, EVC, and intake advance last.
  for (const auto& [spec, expected] : steps) {
    spec->ClearValue();
    EXPECT_FALSE(m_cam.Validate(code));
    EXPECT_EQ(code, expected) << spec->GetName();
  }
}

TEST_F(CamTest, ClearResetsToDefaultsAndKeepsUnitsAndRanges) {
  FillCam(m_cam);
  // The 0.050-inch ranges are applied after FillCam so the test can show that Clear leaves them in
  // place.
  m_cam.Set050InchRanges();
  m_cam.SetUnits(1);
  m_cam.Clear();
  EXPECT_EQ(m_cam.GetUnits(), 1);
  EXPECT_FALSE(m_cam.m_intakeLift.IsValid());
  EXPECT_FALSE(m_cam.m_intakeLash.IsValid());
  EXPECT_FALSE(m_cam.m_camType.IsValid());
  ExpectFigure(m_cam.m_intakeAdvance, 0, "intake advance");
  ExpectFigure(m_cam.m_exhaustAdvance, 0, "exhaust advance");
  ExpectFigure(m_cam.m_rampRate, 3, "ramp rate");
  EXPECT_TRUE(m_cam.m_bAutoRampRate);
  EXPECT_FALSE(m_cam.m_bAutoLift);
  EXPECT_EQ(m_cam.m_texts[0], "");
  EXPECT_FALSE(m_cam.m_bProfile1Valid);
  EXPECT_EQ(m_cam.m_profile1[100], 0.0f);
  EXPECT_TRUE(m_cam.m_nominalIvo.IsInRange(-25.0f));  // the 0.050-inch range stays
}

// Only the lifts follow the units, converted at 25.4 per inch. Lashes stay in inches and events in
// degrees, and switching back restores the original lift.
TEST_F(CamTest, UnitsConvertTheLiftsButNotTheLashes) {
  FillCam(m_cam);
  m_cam.SetUnits(1);
  EXPECT_NEAR(m_cam.m_intakeLift.GetValue(), 0.525f * 25.4f, 1e-4);
  EXPECT_STREQ(m_cam.m_exhaustLift.GetUnitsName(), "mm");
  EXPECT_NEAR(m_cam.m_intakeLash.GetValue(), 0.016f, 1e-6);
  EXPECT_NEAR(m_cam.m_nominalIvo.GetValue(), 29.0f, 1e-6);
  m_cam.SetUnits(0);
  EXPECT_NEAR(m_cam.m_intakeLift.GetValue(), 0.525f, 1e-6);
}

// Each case times set 1 and set 2 by the two methods in either order, and gives both lifts the
// same value.
struct RampCase {
  const char* what;
  bool bSet1SeatToSeat;
  float seat[4];    // IVO IVC EVO EVC seat-to-seat
  float inch50[4];  // at 0.050 inch
  float lift;
  float rate;  // NaN: not computed, the old rate stays
  bool bWarned;
};

TEST_F(CamTest, RampRateFromTheTwoTimingSets) {
  // d = 23 and y = 1.1 give 35 / 25.3 + 1.5 = 2.883.
  const RampCase cases[] = {
      {"typical", true, {29, 61, 74, 26}, {6, 38, 51, 3}, 0.5f, 2.8834f, false},
      {"methods swapped", false, {29, 61, 74, 26}, {6, 38, 51, 3}, 0.5f, 2.8834f, false},
      {"identical events", true, {29, 61, 74, 26}, {29, 61, 74, 26}, 0.5f, kCleared, true},
      {"too steep", true, {29, 61, 74, 26}, {24, 56, 69, 21}, 0.5f, 6.0f, true},     // 7.86
      {"wider at 0.050", true, {6, 38, 51, 3}, {29, 61, 74, 26}, 0.5f, 1.0f, true},  // 0.12
      {"small lift", true, {29, 61, 74, 26}, {6, 38, 51, 3}, 0.2f, 1.7213f, false},
  };
  // Computed rates are kept within 1.0 to 6.0: "too steep" works out to 7.86 and is held at 6.0,
  // and "wider at 0.050" works out to 0.12 and is held at 1.0, each with one warning. Identical
  // events give no rate at all, only the warning.
  for (const auto& c : cases) {
    MessageCapture capture;
    CCam cam;
    // 2.5 is the rate that must remain when nothing is computed.
    cam.m_rampRate.SetValue(2.5f);
    cam.m_intakeLift.SetValue(c.lift);
    cam.m_exhaustLift.SetValue(c.lift);
    if (c.bSet1SeatToSeat) {
      cam.SetTimingSeatToSeat();
      cam.SetTiming2050Inch();
      cam.Set050InchRanges2();
      SetEvents(cam, c.seat[0], c.seat[1], c.seat[2], c.seat[3]);
      SetEvents2(cam, c.inch50[0], c.inch50[1], c.inch50[2], c.inch50[3]);
    } else {
      cam.SetTiming050Inch();
      cam.Set050InchRanges();
      // The swapped layout times set 1 at 0.050 inch and set 2 seat-to-seat with the same events,
      // and must give the same 2.8834 as "typical".
      cam.m_timingMethod2.SetSelection(kTimingSeatToSeatPN, kTimingSeatToSeatText, false);
      SetEvents(cam, c.inch50[0], c.inch50[1], c.inch50[2], c.inch50[3]);
      SetEvents2(cam, c.seat[0], c.seat[1], c.seat[2], c.seat[3]);
    }
    // CalcLifterRampRate is only meaningful on a complete lobe, so completeness is asserted first.
    ASSERT_TRUE(cam.IsComplete()) << c.what;
    cam.CalcLifterRampRate();
    ExpectFigure(cam.m_rampRate, std::isnan(c.rate) ? 2.5f : c.rate, c.what);
    // A warning turns m_bAutoRampRate off, while a clean calculation leaves it on.
    EXPECT_EQ(cam.m_bAutoRampRate, !c.bWarned) << c.what;
    if (c.bWarned) {
      ASSERT_EQ(capture.m_boxes.size(), 1u) << c.what;
      EXPECT_NE(capture.Last().m_text.find("Lifter acceleration"), std::string::npos);
    } else {
      EXPECT_TRUE(capture.m_boxes.empty()) << c.what;
    }
  }
}

// The rate is worked out in inches, so a metric lobe gives the same 2.8834 as the English case.
// The lobe stays metric, with its 0.5-inch lift still shown as 12.7 mm.
TEST_F(CamTest, RampRateOfAMetricSetUsesInchesAndStaysMetric) {
  FillCam(m_cam);
  SetEvents2(m_cam, 6, 38, 51, 3);
  m_cam.m_intakeLift.SetValue(0.5f);
  m_cam.m_exhaustLift.SetValue(0.5f);
  m_cam.SetUnits(1);
  m_cam.CalcLifterRampRate();
  ExpectFigure(m_cam.m_rampRate, 2.8834f, "metric");
  EXPECT_EQ(m_cam.GetUnits(), 1);
  EXPECT_NEAR(m_cam.m_intakeLift.GetValue(), 12.7f, 1e-4);
}

// Two seat-to-seat sets raise AssertionFailed instead of producing a rate.
TEST_F(CamTest, RampRateNeedsOneSetOfEachMethod) {
  FillCam(m_cam);
  m_cam.m_timingMethod2.SetSelection(kTimingSeatToSeatPN, kTimingSeatToSeatText, false);
  EXPECT_THROW(m_cam.CalcLifterRampRate(), AssertionFailed);
  m_cam.m_timingMethod2.SetSelection("PN_NONE", "none", false);
  EXPECT_FALSE(m_cam.IsComplete());  // a method read back without a choice names none
}

TEST_F(CamTest, LobeBlockRoundTripKeepsEveryStoredField) {
  for (int units : {0, 1}) {
    CCam cam;
    FillCam(cam);
    cam.SetUnits(units);
    // Writing must not change the lobe's own units, even though the text is in English.
    const std::string text = Written(cam);
    EXPECT_EQ(cam.GetUnits(), units);
    CCam read;
    ASSERT_EQ(ReadError(read, text), 0) << units;
    EXPECT_EQ(read.GetUnits(), 0);  // files always hold English values
    EXPECT_EQ(Written(read), text) << units;
    EXPECT_EQ(read.m_texts[0], "Grind 270H");
    EXPECT_EQ(read.m_texts[1], "");
    EXPECT_NEAR(read.m_profile2[359], 0.123456f, 1e-6);
    ExpectFigure(read.m_nominalIvo2, -20, "0.050-inch opening");
    EXPECT_EQ(read.m_camType.GetPN(), "PN_CAM_STREET_TRACK");
  }
}

TEST_F(CamTest, MetricSetIsWrittenInEnglish) {
  FillCam(m_cam);
  m_cam.SetUnits(1);
  const std::string text = Written(m_cam);
  // The block opens with version 6.0 and a units line that is 0 even for a metric lobe. Each
  // figure is written as a validity flag followed by six decimals.
  EXPECT_EQ(text.substr(0, 6), "6.0\n0\n");
  EXPECT_NE(text.find("1 0.525000\n1 0.490000\n"), std::string::npos);
  EXPECT_NE(text.find("\n***\n"), std::string::npos);  // an empty text
}

TEST_F(CamTest, LobeBlockReadErrors) {
  FillCam(m_cam);
  const std::string text = Written(m_cam);
  std::string crlf;
  // Every newline becomes CR LF. The first case below expects the reader to accept this.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Lines 6-7 and 17-18 hold the text and part number of the two timing methods.
  const struct {
    const char* what;
    std::string text;
    int error;
  } cases[] = {
      {"crlf line ends", crlf, 0},
      {"metric units", WithLine(text, 1, "1"), 0},
      {"older version", WithLine(text, 0, "4.11"), 50},
      {"units 2", WithLine(text, 1, "2"), 47},
      {"both sets seat-to-seat",
       WithLine(WithLine(text, 17, "Seat-To-Seat"), 18, kTimingSeatToSeatPN), 47},
      {"0.050-inch events under seat-to-seat ranges",
       WithLine(WithLine(WithLine(WithLine(text, 6, kTiming050InchText), 7, kTiming050InchPN), 17,
                         kTimingSeatToSeatText),
                18, kTimingSeatToSeatPN),
       47},
      {"cut short", text.substr(0, text.size() / 2), 45},
      {"timing method of no known method", WithLine(text, 7, "PN_CAM_TIMING_ADVERTISED"), 47},
      {"second timing method of no known method", WithLine(text, 18, "PN_CAM_STREET_TRACK"), 47},
      {"timing method never chosen",
       WithLine(WithLine(text, 6, "*** No Value ***"), 7, kNoPartNumber), 0},
      {"profile value beyond single precision", WithLine(text, 40, "1e39"), 47},
  };
  // The older version line gives 50, the cut-short text 45, and every unknown or out-of-range
  // value 47. In the swapped-methods case, set 2's IVO of -20 ends up under seat-to-seat ranges,
  // which reject it. A method that was never chosen reads without error.
  for (const auto& c : cases) {
    CCam cam;
    EXPECT_EQ(ReadError(cam, c.text), c.error) << c.what;
  }
  // A units line of 1 leaves the read lobe metric, with the English lift converted to millimetres.
  CCam metric;
  ASSERT_EQ(ReadError(metric, WithLine(text, 1, "1")), 0);
  EXPECT_EQ(metric.GetUnits(), 1);
  EXPECT_NEAR(metric.m_intakeLift.GetValue(), 0.525f * 25.4f, 1e-4);
}

// With an empty text line, the part number still selects the seat-to-seat ranges. That is why IVO
// 70 survives a read, a write and a second read.
TEST_F(CamTest, TimingMethodWithAnEmptyTextKeepsItsRangesThroughASave) {
  FillCam(m_cam);
  m_cam.m_nominalIvo.SetValue(70.0f);  // lies only in the seat-to-seat range
  const std::string text = WithLine(Written(m_cam), 6, "");
  CCam read;
  ASSERT_EQ(ReadError(read, text), 0);
  EXPECT_EQ(read.m_timingMethod.GetPN(), kTimingSeatToSeatPN);
  CCam reread;
  ASSERT_EQ(ReadError(reread, Written(read)), 0);
  ExpectFigure(reread.m_nominalIvo, 70.0f, "seat-to-seat opening");
  EXPECT_EQ(reread.m_timingMethod.GetPN(), kTimingSeatToSeatPN);
}

// Fills every stored field of a lobe set at random, within the ranges its
// timing methods give, as a reader would have left it.
void RandomizeCam(CCam& cam, TestRandom& random) {
  // Each float gets a random value within its current range, and then loses it one time in five.
  auto value = [&random](CSimSpecFloat& spec) {
    spec.SetValue(RandomFloat(random, spec.GetMinimum(), spec.GetMaximum()));
    if (OneIn(random, 5)) spec.ClearValue();
  };
  // For an empty text, the choice is read from a block whose text line is empty and whose part
  // number follows, the same way a file would set it.
  auto choice = [&random](CSimSpecPopUp& spec, const std::string& pn, const std::string& text) {
    if (text.empty()) {
      ASSERT_EQ(ReadError(spec, "\n" + pn + "\n"), 0);
    } else {
      spec.SetSelection(pn.c_str(), text.c_str(), false);
    }
  };
  auto text = [&random]() { return OneIn(random, 4) ? std::string() : RandomLine(random, 60); };
  choice(cam.m_camType, "PN_CAM_" + std::to_string(RandomInt(random, 1, 28)), text());
  choice(cam.m_lifterType, "PN_LIFTER_" + std::to_string(RandomInt(random, 1, 5)), text());
  // Set 1 and set 2 timed by the two methods either way round, or untimed.
  const int methods = RandomInt(random, 0, 3);
  const bool seatFirst = methods == 0 || (methods == 2 && OneIn(random, 2));
  const std::string none = kNoPartNumber;
  const std::string first = methods == 3 ? none
                            : seatFirst  ? kTimingSeatToSeatPN
                                         : kTiming050InchPN;
  const std::string second = methods >= 2 ? none
                             : seatFirst  ? kTiming050InchPN
                                          : kTimingSeatToSeatPN;
  // An untimed set is given the no-part-number choice only half the time; otherwise it stays as
  // constructed.
  if (first != none || OneIn(random, 2)) choice(cam.m_timingMethod, first, text());
  if (second != none || OneIn(random, 2)) choice(cam.m_timingMethod2, second, text());
  // Any set not timed seat-to-seat, including an untimed one, gets the 0.050-inch ranges. The
  // ranges must be in place before values are drawn from them below.
  if (first == kTimingSeatToSeatPN) {
    cam.SetSeatToSeatRanges();
  } else {
    cam.Set050InchRanges();
  }
  if (second == kTimingSeatToSeatPN) {
    cam.SetSeatToSeatRanges2();
  } else {
    cam.Set050InchRanges2();
  }
  for (CSimSpecFloat* spec :
       {&cam.m_intakeAdvance, &cam.m_exhaustAdvance, &cam.m_intakeLift, &cam.m_exhaustLift,
        &cam.m_nominalIvo, &cam.m_nominalIvc, &cam.m_nominalEvo, &cam.m_nominalEvc,
        &cam.m_nominalIvo2, &cam.m_nominalIvc2, &cam.m_nominalEvo2, &cam.m_nominalEvc2,
        &cam.m_rampRate, &cam.m_intakeLash, &cam.m_intakeRockerRatio, &cam.m_exhaustLash,
        &cam.m_exhaustRockerRatio, &cam.m_trueIntakeCenterline, &cam.m_trueExhaustCenterline}) {
    value(*spec);
  }
  cam.m_bAutoLift = OneIn(random, 2);
  cam.m_bAutoRampRate = OneIn(random, 2);
  for (auto& t : cam.m_texts) t = text();
  cam.m_bProfile1Valid = OneIn(random, 2);
  cam.m_bProfile2Valid = OneIn(random, 2);
  for (float& v : cam.m_profile1) v = RandomFloat(random, -1.0f, 1.0f);
  for (float& v : cam.m_profile2) v = RandomFloat(random, 0.0f, 0.8f);
  // Units are switched last, after every value has been stored in English.
  cam.SetUnits(RandomInt(random, 0, 1));
}

// The activation rpm is drawn from 2500 to 8000 and cleared one time in four. The two lobes are
// randomized independently.
void RandomizeCamSet(CCamSet& set, TestRandom& random) {
  set.SetDualProfile(OneIn(random, 2));
  set.m_bReservedFlag = OneIn(random, 2);
  set.m_activationRpm.SetValue(RandomFloat(random, 2500.0f, 8000.0f));
  if (OneIn(random, 4)) set.m_activationRpm.ClearValue();
  RandomizeCam(set.m_lowSpeed, random);
  RandomizeCam(set.m_highSpeed, random);
}

// Compares a sample of fields after a round trip: both methods, the cam type text, every text, set
// 2's opening, the exhaust lift and every profile-1 point.
void ExpectSameLobes(const CCam& a, const CCam& b, const std::string& text) {
  EXPECT_EQ(b.m_timingMethod.GetPN(), a.m_timingMethod.GetPN()) << text;
  EXPECT_EQ(b.m_timingMethod2.GetPN(), a.m_timingMethod2.GetPN()) << text;
  EXPECT_EQ(b.m_camType.GetText(), a.m_camType.GetText()) << text;
  EXPECT_EQ(b.m_texts, a.m_texts) << text;
  EXPECT_EQ(b.m_nominalIvo2.HasValue(), a.m_nominalIvo2.HasValue()) << text;
  EXPECT_NEAR(b.m_nominalIvo2.GetValue(), a.m_nominalIvo2.GetValue(), 1e-4) << text;
  // The file holds inches to six decimals.
  const double liftTolerance = a.GetUnits() == 1 ? 25.4 * 1e-6 : 1e-6;
  EXPECT_NEAR(b.m_exhaustLift.GetValue(), a.m_exhaustLift.GetValue(), liftTolerance) << text;
  for (int i = 0; i < CCam::kProfilePoints; ++i) {
    ASSERT_NEAR(b.m_profile1[i], a.m_profile1[i], 1e-6) << text;
  }
}

class CamSetTest : public CamTest {
 protected:
  CCamSet m_set;
};

// Clear turns the dual profile and the reserved flag off, puts activation back to 5000 and empties
// both lobes.
TEST_F(CamSetTest, ClearedSet) {
  m_set.SetDualProfile(true);
  m_set.m_activationRpm.SetValue(6000);
  m_set.m_bReservedFlag = true;
  FillCam(m_set.m_highSpeed);
  m_set.Clear();
  EXPECT_FALSE(m_set.IsDualProfile());
  EXPECT_FALSE(m_set.m_bReservedFlag);
  ExpectFigure(m_set.m_activationRpm, 5000, "activation");
  EXPECT_FALSE(m_set.m_highSpeed.m_intakeLift.IsValid());
}

TEST_F(CamSetTest, BlockRoundTripAndOlderVersions) {
  m_set.SetDualProfile(true);
  m_set.m_activationRpm.SetValue(6200);
  m_set.m_bReservedFlag = true;
  FillCam(m_set.m_lowSpeed);
  FillCam(m_set.m_highSpeed);
  m_set.m_highSpeed.m_intakeLift.SetValue(0.6f);
  m_set.m_lowSpeed.SetUnits(1);
  m_set.m_highSpeed.SetUnits(1);
  const std::string text = Written(m_set);
  // A lobe block is found by its version and units lines; the units line is 0 even though both
  // lobes are metric.
  const std::string lobeStart = "\n6.0\n0\n";
  const size_t firstLobe = text.find(lobeStart);
  ASSERT_NE(firstLobe, std::string::npos);
  const struct {
    std::string text;
    int error;
  } cases[] = {
      {text, 0},
      {WithLine(text, 0, "4.11"), 0},
      {WithLine(text, 0, "4.10 "), 0},
      {WithLine(text, 0, "5.0"), 50},
      {std::string(text).replace(firstLobe, lobeStart.size(), "\n4.11\n0\n"), 50},
  };
  for (const auto& c : cases) {
    CCamSet set;
    // The first five characters label each failing case by its version line.
    ASSERT_EQ(ReadError(set, c.text), c.error) << c.text.substr(0, 5);
    if (c.error) continue;
    EXPECT_TRUE(set.IsDualProfile());
    EXPECT_TRUE(set.m_bReservedFlag);
    ExpectFigure(set.m_activationRpm, 6200, "activation");
    ExpectFigure(set.m_highSpeed.m_intakeLift, 0.6f, "high-speed lift");
    EXPECT_EQ(Written(set), text);
  }
}

// The fixed seed makes the 100 rounds the same on every run.
TEST_F(CamSetTest, RandomCamSetsReadBack) {
  TestRandom random(2102);
  for (int round = 0; round < 100; ++round) {
    CCamSet set;
    RandomizeCamSet(set, random);
    const std::string text = Written(set);
    CCamSet read;
    ASSERT_EQ(ReadError(read, text), 0) << text;
    ASSERT_EQ(Written(read), text);
    EXPECT_EQ(read.IsDualProfile(), set.IsDualProfile());
    EXPECT_EQ(read.m_activationRpm.HasValue(), set.m_activationRpm.HasValue());
    // Reading leaves the lobes in English, so they are switched to the original units before
    // values are compared.
    read.m_lowSpeed.SetUnits(set.m_lowSpeed.GetUnits());
    read.m_highSpeed.SetUnits(set.m_highSpeed.GetUnits());
    ExpectSameLobes(set.m_lowSpeed, read.m_lowSpeed, text);
    ExpectSameLobes(set.m_highSpeed, read.m_highSpeed, text);
  }
}

// Whatever a damaged block leaves behind, the steps that follow a read (unit
// switches, copies, validation, the derived figures and the ramp rate) meet
// only values and methods they know.
TEST_F(CamSetTest, RandomlyDamagedBlocksRaiseOnlyFileErrors) {
  TestRandom random(50);
  for (int round = 0; round < 150; ++round) {
    CCamSet set;
    RandomizeCamSet(set, random);
    // Damaged alters the written text at random. ReadError must return 0 or one of the file
    // errors, and no later call may raise AssertionFailed.
    const std::string text = Damaged(Written(set), random);
    CCamSet read;
    try {
      const int error = ReadError(read, text);
      EXPECT_TRUE(error == 0 || error == 45 || error == 47 || error == 50) << error;
      for (CCam* cam : {&read.m_lowSpeed, &read.m_highSpeed}) {
        // Switching to metric and back converts whatever values the damaged read left behind.
        cam->SetUnits(1);
        cam->SetUnits(0);
        uint16_t code = 0;
        cam->Validate(code);
        cam->CalcFromEvents();
        // CalcLifterRampRate is only called on complete lobes, which is the precondition it
        // requires.
        if (cam->IsComplete()) cam->CalcLifterRampRate();
      }
      CCamSet copy;
      // Assigning and writing must also cope with a set that was only partly read.
      copy = read;
      Written(copy);
    } catch (const AssertionFailed& a) {
      ADD_FAILURE() << a.m_text << " after reading\n" << text;
    }
  }
}

}  // namespace

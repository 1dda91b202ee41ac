/*
 * Tests the CSimSpec kinds: floats with English and metric units, ints, pop-up part selections,
 * file paths and multi-line notes. Covers typed text, read whole or refused, with a comma as
 * decimal point and an optional unit name; range checks widened by a small slack; conversion
 * between unit systems that returns an unchanged value exactly; and each unit's display. The text
 * lines each kind writes are read back in order, and damaged lines may raise only CFileError
 * message numbers 45 or 47. Record groups six specs so one temporary file shows whether any kind
 * reads more or fewer lines than it wrote.
 */
#include "Controls/SimSpec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "Controls/SimUnits.h"
#include "Misc/FileError.h"
#include "support/MessageCapture.h"
#include "support/RandomText.h"
#include "support/RecordText.h"

namespace {

// Inches from 2 to 7, in metric millimetres at 25.4 per inch: 50.8 to 177.8 mm.
CSimSpecFloat Bore() {
  return CSimSpecFloat("Bore", UNITS_IN, 2.0f, 7.0f, UNITS_MM, 25.4f);
}

// Each test holds a MessageCapture, so any box a spec raises is caught by it.
class SimSpecTest : public ::testing::Test {
 protected:
  MessageCapture m_capture;
};

// --- parsing typed numbers ---------------------------------------------------

struct ParseCase {
  const char* text;
  bool accepted;
  float value;
};

// Lets gtest name a failing ParseCase by its text.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class SimSpecFloatParse : public ::testing::TestWithParam<ParseCase> {};

// Each text is tried twice: checked only, which must leave 42 in place, then stored. The range of
// -10 to 2000 is what refuses "2001" and "-10.5" after they parse.
TEST_P(SimSpecFloatParse, ReadsTheWholeTextOrRefusesIt) {
  const ParseCase& c = GetParam();
  CSimSpecFloat spec("Value", UNITS_NONE, -10.0f, 2000.0f, UNITS_NONE, 1.0f);
  spec.SetValue(42.0f);
  EXPECT_EQ(spec.SetFromString(c.text, true), c.accepted) << '"' << c.text << '"';
  EXPECT_FLOAT_EQ(spec.GetValue(), 42.0f) << "check only must not store";
  ASSERT_EQ(spec.SetFromString(c.text, false), c.accepted) << '"' << c.text << '"';
  EXPECT_TRUE(spec.HasValue());
  EXPECT_FLOAT_EQ(spec.GetValue(), c.accepted ? c.value : 42.0f) << '"' << c.text << '"';
}

// Digit strings of 100 and 101 characters, to show a long text is still taken whole.
const std::string kZeros100(100, '0');
const std::string kZeros101(101, '0');

// Hexadecimal, "inf", "nan" and "1e999", which overflows a float, are refused like any other text
// that is not a plain decimal number.
INSTANTIATE_TEST_SUITE_P(
    Texts, SimSpecFloatParse,
    ::testing::Values(
        ParseCase{"1e3", true, 1000.0f}, ParseCase{" 5", true, 5.0f}, ParseCase{"+5", true, 5.0f},
        ParseCase{"12.5", true, 12.5f}, ParseCase{"-3", true, -3.0f}, ParseCase{"5e-1", true, 0.5f},
        ParseCase{"0", true, 0.0f}, ParseCase{"-0.0", true, 0.0f}, ParseCase{"0.000", true, 0.0f},
        ParseCase{"+0", true, 0.0f}, ParseCase{" 0", true, 0.0f}, ParseCase{"5.", true, 5.0f},
        ParseCase{".5", true, 0.5f}, ParseCase{"\t7 ", true, 7.0f},
        ParseCase{kZeros100.c_str(), true, 0.0f}, ParseCase{kZeros101.c_str(), true, 0.0f},
        // Read in part before, refused now: nothing but the number is taken.
        ParseCase{"3abc", false, 0}, ParseCase{"85abc", false, 0}, ParseCase{"1.2.3", false, 0},
        ParseCase{"1e", false, 0}, ParseCase{"-", false, 0}, ParseCase{".", false, 0},
        ParseCase{"-.", false, 0}, ParseCase{"5-3", false, 0}, ParseCase{"1 2", false, 0},
        ParseCase{"--5", false, 0}, ParseCase{"- 5", false, 0}, ParseCase{"0abc", false, 0},
        ParseCase{"abc", false, 0}, ParseCase{"", false, 0}, ParseCase{"  ", false, 0},
        ParseCase{"0x1", false, 0}, ParseCase{"0x10", false, 0}, ParseCase{"inf", false, 0},
        ParseCase{"nan", false, 0}, ParseCase{"1e999", false, 0}, ParseCase{"2001", false, 0},
        ParseCase{"-10.5", false, 0},
        // A typed comma is the decimal point; a text it would leave with a
        // second point or with anything after the number is refused.
        ParseCase{"85,5", true, 85.5f}, ParseCase{"1,234", true, 1.234f},
        ParseCase{"-3,5", true, -3.5f}, ParseCase{",5", true, 0.5f}, ParseCase{" 0,0 ", true, 0.0f},
        ParseCase{"1,5e2", true, 150.0f}, ParseCase{"12,5abc", false, 0},
        ParseCase{"102, 5", false, 0}, ParseCase{"4 ,5", false, 0}, ParseCase{"4,5 6", false, 0},
        ParseCase{"85,5.0", false, 0}, ParseCase{"1,234.5", false, 0}, ParseCase{"1,2,3", false, 0},
        ParseCase{"0,0,0", false, 0}, ParseCase{"-10,5", false, 0}));

// After the number may stand the value's own unit, as the field shows it
// ("86.2 mm"), and no other text.
TEST_F(SimSpecTest, TypedTextMayEndInTheValuesOwnUnit) {
  // fOld is the same length in both systems: 4 in times 25.4 is 101.6 mm, so a refused text leaves
  // the spec as it was. The unit name matches in any case and with or without a space, but only
  // the spec's current unit is taken.
  const struct {
    bool bEnglish;
    const char* text;
    bool accepted;
    float value;
  } cases[] = {
      {false, "86.2 mm", true, 86.2f},    {false, "86.2mm", true, 86.2f},
      {false, " 86,2  mm ", true, 86.2f}, {false, "86.2 MM", true, 86.2f},
      {false, "86.2", true, 86.2f},       {false, "86.2 in", false, 0},
      {false, "86.2 m", false, 0},        {false, "86.2 mm mm", false, 0},
      {false, "86.2 mmx", false, 0},      {false, "mm", false, 0},
      {false, "102, 5 mm", false, 0},     {true, "4.125 in", true, 4.125f},
      {true, "4in", true, 4.0f},          {true, "4,5 in", true, 4.5f},
      {true, "4 mm", false, 0},           {true, "4 ,5 in", false, 0},
      {true, "4 in.", false, 0},
  };
  for (const auto& c : cases) {
    CSimSpecFloat bore = Bore();
    bore.SetUnits(c.bEnglish);
    const float fOld = c.bEnglish ? 4.0f : 101.6f;
    bore.SetValue(fOld);
    EXPECT_EQ(bore.SetFromString(c.text, false), c.accepted) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(bore.GetValue(), c.accepted ? c.value : fOld) << '"' << c.text << '"';
  }
  // A unit of no name takes no text after the number; one of two words
  // takes both.
  CSimSpecFloat temperature("Air Temperature", UNITS_DEG_F, -40.0f, 140.0f, UNITS_DEG_F, 1.0f);
  EXPECT_TRUE(temperature.SetFromString("85 deg F", false));
  EXPECT_FLOAT_EQ(temperature.GetValue(), 85.0f);
  EXPECT_FALSE(temperature.SetFromString("86 deg", false));
  CSimSpecFloat ratio("Compression Ratio", UNITS_NONE, 5.0f, 20.0f, UNITS_NONE, 1.0f);
  EXPECT_FALSE(ratio.SetFromString("9.5 :1", false));
  EXPECT_TRUE(ratio.SetFromString("9.5 ", false));
  EXPECT_FLOAT_EQ(ratio.GetValue(), 9.5f);
}

// Rounding comes first: "7.004" to 2 decimals is 7.00, inside the maximum of 7, while "7.01" stays
// 7.01 and is out.
TEST_F(SimSpecTest, RoundedParseRoundsBeforeTheRangeTest) {
  CSimSpecFloat spec = Bore();
  EXPECT_TRUE(spec.SetFromStringRounded("7.004", 2));
  EXPECT_FLOAT_EQ(spec.GetValue(), 7.0f);
  EXPECT_TRUE(spec.SetFromStringRounded("3.14159", 3));
  EXPECT_FLOAT_EQ(spec.GetValue(), 3.142f);
  // Too large to round: refused like any other out-of-range text.
  EXPECT_FALSE(spec.SetFromStringRounded("1e20", 2));
  EXPECT_FALSE(spec.SetFromStringRounded("7.01", 2));
  EXPECT_FALSE(spec.SetFromStringRounded("abc", 2));
  EXPECT_FLOAT_EQ(spec.GetValue(), 3.142f);
}

struct IntCase {
  const char* text;
  bool accepted;
  int value;
};

// Range 0 to 10, so "11" fails the range and "-1" either the sign or the range.
TEST_F(SimSpecTest, IntegerTextIsReadWholeOrRefused) {
  const IntCase cases[] = {
      {"7", true, 7},
      {" 4", true, 4},
      {"4 ", true, 4},
      {"+2", true, 2},
      {"0", true, 0},
      {"-1", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"4294967301", false, 0},  // would wrap to 5
      {"-4294967291", false, 0},
      {"11", false, 0},
      // Read in part before, refused now.
      {"3abc", false, 0},
      {"12abc", false, 0},
      {"abc", false, 0},
      {"1.5", false, 0},
      {"2.5", false, 0},
      {"2.0", false, 0},
      {"1e0", false, 0},
      {"+-1", false, 0},
      {"- 1", false, 0},
      {"1 2", false, 0},
      // A comma would be a decimal point.
      {"2,5", false, 0},
      {"1,000", false, 0},
      {"3,", false, 0},
  };
  for (const IntCase& c : cases) {
    CSimSpecInt spec("Usage Value", 0, 10);
    spec.SetValue(9);
    EXPECT_EQ(spec.SetFromString(c.text, true), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(spec.GetValue(), 9) << "check only must not store";
    EXPECT_EQ(spec.SetFromString(c.text, false), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(spec.GetValue(), c.accepted ? c.value : 9) << '"' << c.text << '"';
  }
  // Text beyond int saturates to INT_MAX or INT_MIN rather than being refused; only a range this
  // wide then lets it in.
  CSimSpecInt wide("Wide", INT_MIN, INT_MAX);
  EXPECT_TRUE(wide.SetFromString("99999999999", false));
  EXPECT_EQ(wide.GetValue(), INT_MAX);
  EXPECT_TRUE(wide.SetFromString("-99999999999", false));
  EXPECT_EQ(wide.GetValue(), INT_MIN);
}

// --- ranges and units ----------------------------------------------------------

TEST_F(SimSpecTest, RangeTestIsWidenedByOneHundredThousandth) {
  CSimSpecFloat spec = Bore();
  EXPECT_TRUE(spec.IsInRange(2.0f - 0.000005f));
  EXPECT_TRUE(spec.IsInRange(7.0f + 0.000005f));
  EXPECT_FALSE(spec.IsInRange(2.0f - 0.00002f));
  EXPECT_FALSE(spec.IsInRange(7.0f + 0.00002f));
  EXPECT_TRUE(spec.SetFromString("6.999995", false));
  EXPECT_TRUE(spec.IsValid());
  EXPECT_FALSE(spec.SetFromString("7.00002", false));
  EXPECT_FALSE(spec.SetFromString("1.99998", false));
  EXPECT_THROW(spec.SetValue(7.00002f), AssertionFailed);
}

TEST_F(SimSpecTest, ConvertsBetweenUnitSystems) {
  CSimSpecFloat spec = Bore();
  spec.SetValue(4.0f);
  EXPECT_EQ(spec.GetValueStringWithUnits(), "4.000 in");
  EXPECT_EQ(spec.GetPrompt(), "Enter Bore Value Within Range: 2.000 to 7.000 in");

  spec.SetUnits(false);
  EXPECT_EQ(spec.GetUnits(), UNITS_MM);
  EXPECT_STREQ(spec.GetUnitsName(), "mm");
  EXPECT_FLOAT_EQ(spec.GetValue(), 101.6f);
  EXPECT_EQ(spec.GetValueStringWithUnits(), "101.60 mm");
  EXPECT_EQ(spec.GetPrompt(), "Enter Bore Value Within Range: 50.80 to 177.80 mm");
  EXPECT_FALSE(spec.SetFromString("6", true)) << "metric range applies now";
  spec.SetUnits(false);  // already metric: no second multiplication
  EXPECT_FLOAT_EQ(spec.GetValue(), 101.6f);

  // SetValueInUnits with false stores millimetres; switching back to inches then gives 101.6 /
  // 25.4 = 4.
  spec.SetValueInUnits(101.6f, false);
  spec.SetUnits(true);
  EXPECT_FLOAT_EQ(spec.GetValue(), 4.0f);
  EXPECT_EQ(spec.GetValueString(), "4.000");
  spec.SetUnits(true);
  EXPECT_FLOAT_EQ(spec.GetValue(), 4.0f);

  // 177.8 mm is the metric maximum, and it is still valid.
  spec.SetValueInUnits(177.8f, false);
  EXPECT_EQ(spec.GetUnits(), UNITS_MM);
  EXPECT_TRUE(spec.IsValid());
}

// For each factor, both English bounds go to metric and back; the result must equal the bound
// exactly, not just nearly.
TEST_F(SimSpecTest, ConversionBackIsClampedOntoTheEnglishBounds) {
  // Each pair of factor and bound divides back a rounding step outside.
  struct Case {
    float factor, min, max;
  } cases[] = {{0.3048f, 0.0f, 1000.0f}, {28.316846f, 100.0f, 500.0f}, {25.4f, 2.0f, 7.0f}};
  for (const Case& c : cases) {
    CSimSpecFloat spec("Value", UNITS_FT, c.min, c.max, UNITS_M, c.factor);
    for (float bound : {c.min, c.max}) {
      spec.SetValue(bound);
      spec.ToMetricUnits();
      EXPECT_TRUE(spec.IsValid());
      spec.ToEnglishUnits();
      EXPECT_EQ(spec.GetValue(), bound) << c.factor;
    }
  }
}

// A value shown in the other units and not changed there comes back as the
// number it was, whichever units it started in; a value changed there is
// converted from what it was changed to. Single precision cannot always
// divide back what it multiplied (28 inH2O came back as 27.999998).
TEST_F(SimSpecTest, AValueNotChangedInTheOtherUnitsComesBackExactly) {
  struct Case {
    int nEnglish, nMetric;
    float fFactor, fMin, fMax;
  } cases[] = {{UNITS_INH2O, UNITS_CMH2O, 2.54f, 1.0f, 100.0f},
               {UNITS_IN, UNITS_MM, 25.4f, 0.0f, 10.0f},
               {UNITS_LB, UNITS_KG, 0.4535924f, 500.0f, 10000.0f},
               {UNITS_FT, UNITS_M, 0.3048f, 0.0f, 15000.0f},
               {UNITS_CI, UNITS_CC, 16.387064f, 10.0f, 1000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fFactor);
    CSimSpecFloat spec("Value", c.nEnglish, c.fMin, c.fMax, c.nMetric, c.fFactor);
    int nPlainWouldChange = 0;
    // 401 values spread evenly over the range, each started in either system; the metric start is
    // clamped to the metric bounds so it is always valid.
    for (int i = 0; i <= 400; ++i) {
      const float v = c.fMin + (c.fMax - c.fMin) * static_cast<float>(i) / 400.0f;
      for (const bool bStartEnglish : {true, false}) {
        const float fMetric = std::clamp(v * c.fFactor, c.fMin * c.fFactor, c.fMax * c.fFactor);
        spec.SetValueInUnits(bStartEnglish ? v : fMetric, bStartEnglish);
        const float fStart = spec.GetValue();
        spec.SetUnits(!bStartEnglish);
        const CSimSpecFloat copy = spec;  // a copy remembers as well
        spec.SetUnits(bStartEnglish);
        ASSERT_EQ(spec.GetValue(), fStart) << v << (bStartEnglish ? " in" : " mm");
        CSimSpecFloat back = copy;
        back.SetUnits(bStartEnglish);
        EXPECT_EQ(back.GetValue(), fStart) << v;
        // And again: every round trip gives the same numbers.
        spec.SetUnits(!bStartEnglish);
        EXPECT_EQ(spec.GetValue(), copy.GetValue()) << v;
        spec.SetUnits(bStartEnglish);
        EXPECT_EQ(spec.GetValue(), fStart) << v;
        // Counts values where multiplying and dividing by the factor gives another float; for
        // inH2O there must be some, so the exact return above cannot come from arithmetic alone.
        if (bStartEnglish && fStart * c.fFactor / c.fFactor != fStart) ++nPlainWouldChange;
      }
    }
    if (c.nEnglish == UNITS_INH2O) EXPECT_GT(nPlainWouldChange, 0);
  }
  // 28 inH2O, edited in metric: the edit is converted.
  CSimSpecFloat pressure("Intake Test Pressure Drop", UNITS_INH2O, 1.0f, 100.0f, UNITS_CMH2O,
                         2.54f);
  // 28 × 2.54 = 71.12 cmH2O; unchanged, it comes back as 28 exactly, while the edit to 50.8 comes
  // back as 50.8 / 2.54 in single precision.
  pressure.SetValue(28.0f);
  pressure.ToMetricUnits();
  EXPECT_EQ(pressure.GetValueStringWithUnits(), "71.12 cmH2O");
  pressure.ToEnglishUnits();
  EXPECT_EQ(pressure.GetValue(), 28.0f);
  pressure.ToMetricUnits();
  ASSERT_TRUE(pressure.SetFromString("50.8", false));
  pressure.ToEnglishUnits();
  EXPECT_EQ(pressure.GetValue(), 50.8f / 2.54f);
}

// Degrees F in both systems with a factor of 1: switching units leaves the number and its
// one-decimal display alone.
TEST_F(SimSpecTest, SameUnitInBothSystemsStaysPut) {
  CSimSpecFloat spec("Air Temperature", UNITS_DEG_F, -10.0f, 140.0f, UNITS_DEG_F, 1.0f);
  spec.SetValue(72.5f);
  spec.SetUnits(false);
  EXPECT_FLOAT_EQ(spec.GetValue(), 72.5f);
  EXPECT_EQ(spec.GetValueStringWithUnits(), "72.5 deg F");
  spec.SetUnits(true);
  EXPECT_FLOAT_EQ(spec.GetValue(), 72.5f);
}

// Decimals come from the unit: rpm none, so 6500.4 shows 6500; percent one, so 12.25 shows 12.2;
// UNITS_NONE_4 four, followed by two spaces because it has no name. A spec without a value shows
// "***".
TEST_F(SimSpecTest, DisplayUsesTheUnitFormat) {
  struct Case {
    int units;
    float value;
    const char* shown;
  } cases[] = {{UNITS_RPM, 6500.4f, "6500 rpm"},  {UNITS_NONE_4, 1.5f, "1.5000  "},
               {UNITS_PERCENT, 12.25f, "12.2 %"}, {UNITS_LPM, 2.0f, "2.000 l/min"},
               {UNITS_CMHG, 1.0f, "1.000 cmHg"},  {UNITS_FTLB, 400.0f, "400.0 ftlb"}};
  for (const Case& c : cases) {
    CSimSpecFloat spec("Value", c.units, 0.0f, 10000.0f, c.units, 1.0f);
    spec.SetValue(c.value);
    EXPECT_EQ(spec.GetValueStringWithUnits(), c.shown);
  }
  CSimSpecFloat bore = Bore();
  EXPECT_EQ(bore.GetValueString(), "***");
  EXPECT_EQ(bore.GetValueStringWithUnits(), "*** in");
}

// The table's entry at each index must carry that id; the metric unit is varied, and 1.3 is stored
// directly in it.
TEST_F(SimSpecTest, EveryUnitShowsItsNameAndDecimals) {
  // 1.3 has no ties at any of the table's precisions.
  const char* const shown[UNITS_COUNT] = {
      "1.30  ",      "1.30  ",      "1.300  ",      "1.3000  ",   "1.3 %",   "1.30 ft",
      "1.300 in",    "1.3 cm",      "1.30 mm",      "1.30 m",     "1.30 lb", "1.30 kg",
      "1.30 sqin",   "1.30 sqmm",   "1.3 ci",       "1.30 cc",    "1.3 Deg", "1 rpm",
      "1.30 inHg",   "1.3 inH2O",   "1.300 cmHg",   "1.30 cmH2O", "1.3 psi", "1.3 cfm",
      "1.300 l/min", "1.3 lbs/min", "1.300 kg/min", "1.3 deg F",  "1.3 HP",  "1.3 ftlb"};
  for (int id = 0; id < UNITS_COUNT; ++id) {
    EXPECT_EQ(g_SimUnitsTable[id].nId, id);
    CSimSpecFloat spec("Value", UNITS_NONE, 0.0f, 10.0f, id, 1.0f);
    spec.SetValueInUnits(1.3f, false);
    EXPECT_EQ(spec.GetValueStringWithUnits(), shown[id]) << "unit " << id;
  }
  // Ids outside 0 to UNITS_COUNT - 1 find no unit.
  EXPECT_EQ(FindSimUnit(UNITS_COUNT), nullptr);
  EXPECT_EQ(FindSimUnit(-1), nullptr);
}

// The new range 3 to 5 keeps 4 in.
TEST_F(SimSpecTest, SetRangeDropsAValueOutsideTheNewRange) {
  CSimSpecFloat spec = Bore();
  spec.SetValue(4.0f);
  spec.SetRange(3.0f, 5.0f);
  EXPECT_TRUE(spec.IsValid());
  EXPECT_FLOAT_EQ(spec.GetValue(), 4.0f);

  // In metric, the range 1 to 3 in becomes 25.4 to 76.2 mm; 101.6 mm is outside, so the value is
  // dropped and set to the metric minimum.
  spec.ToMetricUnits();
  spec.SetRange(1.0f, 3.0f);
  EXPECT_FALSE(spec.HasValue());
  EXPECT_FLOAT_EQ(spec.GetValue(), 25.4f) << "the metric minimum";
  EXPECT_EQ(spec.GetPrompt(), "Enter Bore Value Within Range: 25.40 to 76.20 mm");

  spec.SetValue(50.0f);
  spec.Reset();
  EXPECT_FALSE(spec.HasValue());
  EXPECT_FLOAT_EQ(spec.GetValue(), 25.4f);
  // A range whose minimum is above its maximum is an assertion failure.
  EXPECT_THROW(spec.SetRange(4.0f, 3.0f), AssertionFailed);
}

// The copy keeps the metric units and the value: 5 in is 127.00 mm.
TEST_F(SimSpecTest, CopyTakesItsFlagFromTheSourceValidity) {
  CSimSpecFloat spec = Bore();
  spec.SetValue(5.0f);
  spec.ToMetricUnits();
  const CSimSpecFloat copy(spec);
  EXPECT_TRUE(copy.HasValue());
  EXPECT_EQ(copy.GetValueStringWithUnits(), "127.00 mm");

  spec.ClearValue();
  EXPECT_FLOAT_EQ(spec.GetValue(), 127.0f) << "clearing keeps the number";
  CSimSpecFloat other("Stroke", UNITS_IN, 1.0f, 6.0f, UNITS_MM, 25.4f);
  // Assignment takes the name, flag and range from the source, so the cleared Bore overwrites
  // Stroke entirely.
  other = spec;
  EXPECT_STREQ(other.GetName(), "Bore");
  EXPECT_FALSE(other.HasValue());
  EXPECT_EQ(other.GetPrompt(), spec.GetPrompt());
}

// Each constructor and setter is given one broken precondition: reversed bounds, a unit id past
// the table, a null name or text, a pop-up minimum of 0, or a value out of range.
TEST_F(SimSpecTest, BrokenInvariantsAreAssertionFailures) {
  EXPECT_THROW(CSimSpecFloat("X", UNITS_IN, 7.0f, 2.0f, UNITS_MM, 25.4f), AssertionFailed);
  EXPECT_THROW(CSimSpecFloat("X", UNITS_IN, 2.0f, 7.0f, UNITS_COUNT, 25.4f), AssertionFailed);
  EXPECT_THROW(CSimSpecFloat(nullptr, UNITS_IN, 2.0f, 7.0f, UNITS_MM, 25.4f), AssertionFailed);
  EXPECT_THROW(CSimSpecInt("X", 5, 4), AssertionFailed);
  EXPECT_THROW(CSimSpecPopUp("X", 0, 4), AssertionFailed);
  EXPECT_THROW(CSimSpecPopUp("X", 3, 2), AssertionFailed);
  CSimSpecInt count("Count", 3, 30);
  EXPECT_THROW(count.SetValue(31), AssertionFailed);
  EXPECT_THROW(count.SetFromString(nullptr, true), AssertionFailed);
  CSimSpecFloat bore = Bore();
  EXPECT_THROW(bore.SetFromString(nullptr, true), AssertionFailed);
  CSimSpecNotes notes("Notes");
  EXPECT_THROW(notes.SetFromString(nullptr, false), AssertionFailed);
}

// --- the other kinds -------------------------------------------------------------

TEST_F(SimSpecTest, PopUpSelectionNeedsTextAndAPartNumber) {
  // A pop-up with nothing selected holds "PN_NONE", shows "***" and is not valid.
  CSimSpecPopUp spec("Type of Use", 1, 10);
  EXPECT_FALSE(spec.IsValid());
  EXPECT_EQ(spec.GetPN(), "PN_NONE");
  EXPECT_EQ(spec.GetValueString(), "***");
  EXPECT_EQ(spec.GetPrompt(), "Select or Enter Type of Use");

  // A selection needs a text and a part number starting "PN_"; check-only accepts without storing.
  EXPECT_FALSE(spec.SetSelection("PN_1", "", false));
  EXPECT_FALSE(spec.SetSelection("XX_1", "Street", false));
  EXPECT_TRUE(spec.SetSelection("PN_1", "Street", true));
  EXPECT_FALSE(spec.HasValue());
  EXPECT_TRUE(spec.SetSelection("PN_1", "Street", false));
  EXPECT_TRUE(spec.IsValid());
  EXPECT_EQ(spec.GetValueString(), "Street");

  // Typed text keeps the part number.
  EXPECT_TRUE(spec.SetFromString("Street Strip", false));
  EXPECT_EQ(spec.GetPN(), "PN_1");
  EXPECT_EQ(spec.GetText(), "Street Strip");
  // Empty typed text is refused and keeps the text held before.
  EXPECT_FALSE(spec.SetFromString("", false));
  EXPECT_EQ(spec.GetText(), "Street Strip");

  // "PN_NONE" with the flag counts as valid.
  EXPECT_TRUE(spec.SetSelection("PN_NONE", "Nothing", false));
  EXPECT_TRUE(spec.IsValid());
}

TEST_F(SimSpecTest, TextKindsRefuseEmptyTextAndPromptByName) {
  CSimSpecFile file("Airflow File");
  CSimSpecNotes notes("Notes");
  // Both text kinds refuse only the empty text; check-only accepts without setting the flag.
  for (CSimSpec* spec : {static_cast<CSimSpec*>(&file), static_cast<CSimSpec*>(&notes)}) {
    EXPECT_FALSE(spec->SetFromString("", false));
    EXPECT_FALSE(spec->IsValid());
    EXPECT_EQ(spec->GetValueString(), "***");
    EXPECT_TRUE(spec->SetFromString("x", true));
    EXPECT_FALSE(spec->HasValue());
    EXPECT_TRUE(spec->SetFromString("x y", false));
    EXPECT_EQ(spec->GetValueStringWithUnits(), "x y");
    EXPECT_TRUE(spec->IsValid());
  }
  EXPECT_EQ(file.GetPrompt(), "Open or Save Airflow File");
  EXPECT_EQ(notes.GetPrompt(), "Enter or Modify Notes Text");
  EXPECT_TRUE(notes.IsMultiLine());
  EXPECT_FALSE(file.IsMultiLine());
  CSimSpecInt count("Count", 3, 30);
  EXPECT_EQ(count.GetPrompt(), "Enter Count Value Within Range: 3 to 30");
}

// --- text lines ------------------------------------------------------------------

TEST_F(SimSpecTest, WritesTheExactLines) {
  // A float writes its flag and its value; unset, the value is the minimum, 2.
  CSimSpecFloat bore = Bore();
  EXPECT_EQ(Written(bore), "0 2.000000\n");
  bore.SetValue(4.125f);
  EXPECT_EQ(Written(bore), "1 4.125000\n");
  bore.ToMetricUnits();
  // 4.125 × 25.4 = 104.775 mm.
  EXPECT_EQ(Written(bore), "1 104.775000\n");  // the shortest text that reads back as it
  bore.ToEnglishUnits();
  bore.SetValue(85.0f / 25.4f);  // 85 mm: six decimals would not read back as it
  // Seven decimals here, where six suffice above, so the number of decimals depends on the value.
  EXPECT_EQ(Written(bore), "1 3.3464568\n");

  CSimSpecInt count("Count", 3, 30);
  // An int writes its value alone, with no flag.
  EXPECT_EQ(Written(count), "3\n");

  CSimSpecPopUp use("Type of Use", 1, 10);
  // A pop-up writes its text, or "*** No Value ***", then its part number.
  EXPECT_EQ(Written(use), "*** No Value ***\nPN_NONE\n");
  use.SetSelection("PN_7", "Drag Race", false);
  EXPECT_EQ(Written(use), "Drag Race\nPN_7\n");

  CSimSpecFile file("Airflow File");
  // A file writes a flag line and then the path, or "***".
  EXPECT_EQ(Written(file), "0\n***\n");
  file.SetFromString("/data/heads.pfw", false);
  EXPECT_EQ(Written(file), "1\n/data/heads.pfw\n");

  CSimSpecNotes notes("Notes");
  // Notes write the flag and the text's length, then the text: "***" is 3 characters, "two\nlines"
  // is 3 + 1 + 5 = 9.
  EXPECT_EQ(Written(notes), "0 3\n***\n");
  notes.SetFromString("two\nlines", false);
  EXPECT_EQ(Written(notes), "1 9\ntwo\nlines\n");
}

TEST_F(SimSpecTest, PopUpReadOfAnEmptyTextLineKeepsItsPartNumber) {
  CSimSpecPopUp use("Type of Use", 1, 10);
  // An empty text line with a part number is read as valid, shows "***", is written as "*** No
  // Value ***", and reads back with an empty text again.
  ASSERT_EQ(ReadError(use, "\nPN_9\n"), 0);
  EXPECT_TRUE(use.IsValid());
  EXPECT_EQ(use.GetPN(), "PN_9");
  EXPECT_EQ(use.GetValueString(), "***");
  // The part may select more than its text shows, so it is written as held.
  EXPECT_EQ(Written(use), "*** No Value ***\nPN_9\n");
  EXPECT_EQ(use.GetPN(), "PN_9");
  CSimSpecPopUp reread("Type of Use", 1, 10);
  ASSERT_EQ(ReadError(reread, Written(use)), 0);
  EXPECT_EQ(reread.GetPN(), "PN_9");
  EXPECT_EQ(reread.GetText(), "");
}

// A value that the slack lets in lies on its bound in both unit systems and
// in the line it is written as, whichever way it came in.
TEST_F(SimSpecTest, ValueWithinTheSlackIsStoredOnItsBound) {
  // Lift runs from 0.01 to 1.5 in. Each case brings a value within the 0.00001 slack past a bound:
  // 1.500005, 0.009995, 1.5000097 and 1.500008 must all lie on the bound. A flag of 0 on reading
  // clamps too.
  const struct {
    const char* what;
    std::function<void(CSimSpecFloat&)> enter;
    float bound;
  } cases[] = {
      {"typed above", [](CSimSpecFloat& s) { EXPECT_TRUE(s.SetFromString("1.500005", false)); },
       1.5f},
      {"typed below", [](CSimSpecFloat& s) { EXPECT_TRUE(s.SetFromString("0.009995", false)); },
       0.01f},
      {"rounded", [](CSimSpecFloat& s) { EXPECT_TRUE(s.SetFromStringRounded("1.500009", 6)); },
       1.5f},
      {"read above", [](CSimSpecFloat& s) { EXPECT_EQ(ReadError(s, "1 1.5000097\n"), 0); }, 1.5f},
      {"read below", [](CSimSpecFloat& s) { EXPECT_EQ(ReadError(s, "0 0.009991\n"), 0); }, 0.01f},
      {"stored", [](CSimSpecFloat& s) { s.SetValue(1.500008f); }, 1.5f},
      {"range narrowed onto it",
       [](CSimSpecFloat& s) {
         // 1.0 exceeds the new maximum 0.999995 by 0.000005, inside the slack, so the value
         // becomes that maximum.
         s.SetValue(1.0f);
         s.SetRange(0.01f, 0.999995f);
       },
       0.999995f},
  };
  for (const auto& c : cases) {
    CSimSpecFloat lift("Intake Valve Lift", UNITS_IN, 0.01f, 1.5f, UNITS_MM, 25.4f);
    c.enter(lift);
    EXPECT_EQ(lift.GetValue(), c.bound) << c.what;
    CSimSpecFloat reread = lift;
    ASSERT_EQ(ReadError(reread, Written(lift)), 0) << c.what << ": " << Written(lift);
    EXPECT_EQ(reread.GetValue(), c.bound) << c.what;
    // The bound converted to millimetres must lie within the metric bounds as well.
    lift.ToMetricUnits();
    EXPECT_LE(lift.GetValue(), lift.GetMaximum()) << c.what;
    EXPECT_GE(lift.GetValue(), lift.GetMinimum()) << c.what;
    const CSimSpecFloat copy(lift);  // checks the invariants
    reread = lift;
    ASSERT_EQ(ReadError(reread, Written(lift)), 0) << c.what << ": " << Written(lift);
  }
}

// Writes all five kinds in a row and reads them back into fresh specs, so a
// kind that reads one line too many or too few shows in the kinds after it.
struct Record {
  CSimSpecFloat bore = Bore();
  CSimSpecInt count{"Count", 3, 30};
  CSimSpecPopUp use{"Type of Use", 1, 10};
  CSimSpecFile file{"Airflow File"};
  CSimSpecNotes notes{"Notes"};
  CSimSpecFloat stroke{"Stroke", UNITS_IN, 1.0f, 6.0f, UNITS_MM, 25.4f};

  // All fixes the order of writing and reading; index 1 is count and index 2 is use, which the
  // random test treats apart.
  CSimSpec* All[6] = {&bore, &count, &use, &file, &notes, &stroke};
};

// Writes every spec to one temporary file in order, rewinds and reads them back in the same order;
// a line left over means some kind read too few lines.
void RoundTrip(Record& in, Record& out) {
  FilePtr fp(std::tmpfile());
  for (CSimSpec* spec : in.All) spec->Write(fp.get());
  std::rewind(fp.get());
  for (CSimSpec* spec : out.All) spec->Read(fp.get());
  std::string rest;
  EXPECT_FALSE(ReadLine(fp.get(), rest)) << "left over: " << rest;
}

TEST_F(SimSpecTest, RoundTripWithValues) {
  Record in, out;
  in.bore.SetValue(4.03f);
  in.count.SetValue(12);
  // A 120-character selection text, a path of over a hundred characters and notes with an empty
  // line and a trailing blank all take the line reading past short lines.
  in.use.SetSelection("PN_123", std::string(120, 'L').c_str(), false);
  // Longer than the 79 characters an old line buffer held.
  const std::string path = "/home/me/Flow Files/" + std::string(90, 'h') + "/big heads.pfw";
  in.file.SetFromString(path.c_str(), false);
  in.notes.SetFromString("first line\n\nthird line with a trailing blank \n", false);
  in.stroke.SetValue(3.48f);
  RoundTrip(in, out);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(out.All[i]->IsValid()) << i;
    EXPECT_EQ(out.All[i]->GetValueStringWithUnits(), in.All[i]->GetValueStringWithUnits()) << i;
  }
  EXPECT_FLOAT_EQ(out.bore.GetValue(), 4.03f);
  EXPECT_EQ(out.use.GetPN(), "PN_123");
}

TEST_F(SimSpecTest, RoundTripWithoutValues) {
  Record in, out;
  // A path set on the reading side beforehand shows what a file line with flag 0 leaves in place.
  out.file.SetFromString("/kept.pfw", false);
  RoundTrip(in, out);
  EXPECT_FALSE(out.bore.HasValue());
  EXPECT_FLOAT_EQ(out.bore.GetValue(), 2.0f);
  // An int is written without a flag: it comes back with its minimum.
  EXPECT_TRUE(out.count.IsValid());
  EXPECT_EQ(out.count.GetValue(), 3);
  // A pop-up without selection comes back flagged with an empty text.
  EXPECT_TRUE(out.use.HasValue());
  EXPECT_EQ(out.use.GetText(), "");
  EXPECT_EQ(out.use.GetPN(), "PN_NONE");
  EXPECT_EQ(out.use.GetValueString(), "***");
  // A file line with flag 0 is skipped: the spec keeps what it held.
  EXPECT_EQ(out.file.GetValueString(), "/kept.pfw");
  EXPECT_FALSE(out.notes.HasValue());
  EXPECT_FALSE(out.stroke.HasValue());
}

// All six specs written to one file, returned as text, so two records can be compared line for
// line.
std::string WrittenAll(Record& r) {
  FilePtr fp(std::tmpfile());
  for (CSimSpec* spec : r.All) spec->Write(fp.get());
  return TextOf(fp.get());
}

// Every float of the record in range (or on a bound, let in by the slack) in
// the units it is in.
void ExpectInRange(const Record& r, const std::string& text) {
  for (const CSimSpecFloat* f : {&r.bore, &r.stroke}) {
    EXPECT_GE(f->GetValue(), f->GetMinimum()) << text;
    EXPECT_LE(f->GetValue(), f->GetMaximum()) << text;
  }
}

// One coin decides metric for both floats, so bore's units tell those of stroke too. A value is
// set within the range, on a bound minus or plus a slack of under 0.9e-5, or on the maximum where
// IsInRange refuses it, then cleared one time in three.
void Randomize(Record& r, TestRandom& random) {
  const bool metric = OneIn(random, 2);
  for (CSimSpecFloat* f : {&r.bore, &r.stroke}) {
    if (metric) f->ToMetricUnits();
    // Now and then right at a bound or within the slack beyond it (where the
    // float steps are finer than the slack).
    const float slack = OneIn(random, 2) ? RandomFloat(random, 0.0f, 0.9e-5f) : 0.0f;
    float v = RandomFloat(random, f->GetMinimum(), f->GetMaximum());
    if (OneIn(random, 4)) v = f->GetMinimum() - slack;
    if (OneIn(random, 4)) v = f->GetMaximum() + slack;
    f->SetValue(f->IsInRange(v) ? v : f->GetMaximum());
    if (OneIn(random, 3)) f->ClearValue();
  }
  r.count.SetValue(RandomInt(random, 3, 30));
  const std::string pn = "PN_" + std::to_string(RandomInt(random, 0, 999));
  // One pop-up in four is read from an empty text line with its part number, the case written as
  // "*** No Value ***".
  if (OneIn(random, 4)) {
    // A part read back with an empty text.
    ASSERT_EQ(ReadError(r.use, "\n" + pn + "\n"), 0);
  } else {
    r.use.SetSelection(pn.c_str(), RandomLine(random, 90).c_str(), false);
  }
  // The file and the notes are set two times in three; notes get 1 to 4 random lines, half of them
  // ending in a blank.
  if (!OneIn(random, 3)) r.file.SetFromString(RandomLine(random, 120).c_str(), false);
  if (!OneIn(random, 3)) {
    std::string notes;
    for (int line = RandomInt(random, 1, 4); line > 0; --line) {
      notes += RandomLine(random, 40) + (OneIn(random, 2) ? " \n" : "\n");
    }
    r.notes.SetFromString(notes.c_str(), false);
  }
}

// A fixed seed, so the 500 rounds are the same on every run.
TEST_F(SimSpecTest, RandomValuesOfEveryKindReadBack) {
  TestRandom random(1108);
  for (int round = 0; round < 500; ++round) {
    Record in, out;
    Randomize(in, random);
    // The reading record is put in the same units as the writing one, since a float reads in the
    // units it is in.
    if (!in.bore.IsEnglish()) {
      out.bore.ToMetricUnits();
      out.stroke.ToMetricUnits();
    }
    const std::string text = WrittenAll(in);
    RoundTrip(in, out);
    // Reading and writing again must give the very same text, so a round trip changes nothing.
    ASSERT_EQ(WrittenAll(out), text);
    for (int i = 0; i < 6; ++i) {
      // count and use always come back with a value, as RoundTripWithoutValues shows, so only
      // their flags may differ.
      EXPECT_EQ(out.All[i]->HasValue(), in.All[i]->HasValue() || i == 1 || i == 2) << text;
      EXPECT_EQ(out.All[i]->GetValueString(), in.All[i]->GetValueString()) << text;
    }
    for (auto [a, b] : {std::pair{&in.bore, &out.bore}, std::pair{&in.stroke, &out.stroke}}) {
      EXPECT_NEAR(b->GetValue(), a->GetValue(), 1e-6f * std::max(1.0f, a->GetValue())) << text;
    }
    EXPECT_EQ(out.use.GetPN(), in.use.GetPN());
    EXPECT_EQ(out.use.GetText(), in.use.GetText());
    ExpectInRange(out, text);
  }
}

// Damaged corrupts the written text at random; reading stops at the first CFileError, which must
// be 45 (a line that cannot be read) or 47 (a value out of range), as in
// DamagedLinesRaiseTheirMessageNumbers.
TEST_F(SimSpecTest, RandomlyDamagedLinesRaiseOnlyFileErrors) {
  TestRandom random(45);
  for (int round = 0; round < 1000; ++round) {
    Record in;
    Randomize(in, random);
    const std::string text = Damaged(WrittenAll(in), random);
    Record out;
    FilePtr fp = FileWithText(text);
    try {
      for (CSimSpec* spec : out.All) spec->Read(fp.get());
    } catch (const CFileError& e) {
      EXPECT_TRUE(e.GetMessageNumber() == 45 || e.GetMessageNumber() == 47) << text;
    } catch (const AssertionFailed& a) {
      ADD_FAILURE() << a.m_text << " reading\n" << text;
    }
    // Whatever was read keeps every invariant, in both unit systems.
    for (CSimSpec* spec : out.All) spec->AssertValid();
    ExpectInRange(out, text);
    // The copy constructor checks the invariants, so the copy taken after switching units checks
    // them in the other system.
    for (CSimSpecFloat* f : {&out.bore, &out.stroke}) {
      f->SetUnits(!f->IsEnglish());
      const CSimSpecFloat copy(*f);
      EXPECT_TRUE(copy.IsInRange(copy.GetValue())) << text;
    }
    ExpectInRange(out, text);
  }
}

// Both sides are metric, so the value is written and read in millimetres and shows as 101.60 mm.
TEST_F(SimSpecTest, MetricValueRoundTripsInTheCurrentUnits) {
  Record in, out;
  in.bore.SetValue(4.0f);
  in.bore.ToMetricUnits();
  out.bore.ToMetricUnits();
  RoundTrip(in, out);
  EXPECT_EQ(out.bore.GetValueStringWithUnits(), "101.60 mm");
}

TEST_F(SimSpecTest, FloatReadWithFlagZeroKeepsTheValue) {
  CSimSpecFloat bore = Bore();
  // Flag 0 leaves the value read in place but not flagged; surrounding spaces and a "\r\n" line
  // end are accepted.
  ASSERT_EQ(ReadError(bore, "0 5.5\n"), 0);
  EXPECT_FALSE(bore.HasValue());
  EXPECT_FLOAT_EQ(bore.GetValue(), 5.5f);
  ASSERT_EQ(ReadError(bore, "  1   6.25  \r\n"), 0);
  EXPECT_TRUE(bore.IsValid());
  EXPECT_FLOAT_EQ(bore.GetValue(), 6.25f);
  // The widened range applies on reading too.
  ASSERT_EQ(ReadError(bore, "1 7.000005\n"), 0);
}

TEST_F(SimSpecTest, ReadsFilesWithWindowsLineEnds) {
  Record out;
  // Notes count 4 matches the stored "a\r\nb": the lone "\r" before the first line end stays part
  // of the text.
  const std::string text =
      "1 4.000000\r\n12\r\nStreet\r\nPN_5\r\n1\r\nC:\\Flow\\a.pfw\r\n"
      "1 4\r\na\r\r\nb\r\n1 3.480000\r\n";
  FilePtr fp = FileWithText(text);
  for (CSimSpec* spec : out.All) spec->Read(fp.get());
  EXPECT_FLOAT_EQ(out.bore.GetValue(), 4.0f);
  EXPECT_EQ(out.count.GetValue(), 12);
  EXPECT_EQ(out.use.GetText(), "Street");
  EXPECT_EQ(out.use.GetPN(), "PN_5");
  EXPECT_EQ(out.file.GetValueString(), "C:\\Flow\\a.pfw");
  EXPECT_EQ(out.notes.GetValueString(), "a\r\nb");
  EXPECT_FLOAT_EQ(out.stroke.GetValue(), 3.48f);
}

TEST_F(SimSpecTest, NotesLineEndsAreStoredPlain) {
  Record in, out;
  // "\r\n" and lone "\r" are both stored as "\n", so the text is 6 characters, written with a
  // final line end after it.
  in.notes.SetFromString("a\r\nb\rc\r", false);
  EXPECT_EQ(Written(in.notes), "1 6\na\nb\nc\n\n");
  RoundTrip(in, out);
  EXPECT_EQ(out.notes.GetValueString(), "a\nb\nc\n");
}

TEST_F(SimSpecTest, ReadsOlderWindowsTextAsUtf8) {
  CSimSpecPopUp use("Type of Use", 1, 10);
  // Bytes that are not valid UTF-8 are turned into UTF-8 sequences, as the expected strings show.
  ASSERT_EQ(ReadError(use, "Caf\xE9 \x93Racer\x94\nPN_1\n"), 0);
  EXPECT_EQ(use.GetText(), "Caf\xC3\xA9 \xE2\x80\x9CRacer\xE2\x80\x9D");
  CSimSpecNotes notes("Notes");
  // The count is bytes as written in the file: 4 for the one-byte "\xB0" and "F 1"; the same text
  // already in UTF-8 counts 3 for "\xC2\xB0F".
  ASSERT_EQ(ReadError(notes,
                      "1 4\n\xB0"
                      "F 1\n"),
            0);
  EXPECT_EQ(notes.GetValueString(),
            "\xC2\xB0"
            "F 1");
  ASSERT_EQ(ReadError(notes,
                      "1 3\n\xC2\xB0"
                      "F\n"),
            0);
  EXPECT_EQ(notes.GetValueString(),
            "\xC2\xB0"
            "F");
}

// One damaged text for one kind of Record, and the message number reading it must raise.
struct ErrorCase {
  const char* what;
  int kind;  // index into Record::All
  const char* text;
  int error;
};

TEST_F(SimSpecTest, DamagedLinesRaiseTheirMessageNumbers) {
  // 45 marks a line that is missing or cannot be read as the kind needs; 47 a readable value out
  // of range or a bad part number, even under flag 0. Ints do not skip an empty line, and a notes
  // count must match the text up to its line end.
  const ErrorCase cases[] = {
      {"float at end of file", 0, "", 45},
      {"float flag only", 0, "1\n1 4.0\n", 45},
      {"float no number", 0, "x y\n", 45},
      {"float hexadecimal", 0, "1 0x4\n", 45},
      {"float nan", 0, "1 nan\n", 45},
      {"float trailing text", 0, "1 4.0 in\n", 45},
      {"float with a decimal comma", 0, "1 4,5\n", 45},  // files are written with points
      {"float out of range", 0, "1 7.1\n", 47},
      {"float beyond single precision", 0, "1 1e39\n", 45},
      {"float far below single precision", 0, "1 -1e39\n", 45},
      {"float flag 0 out of range", 0, "0 1.5\n", 47},
      {"int at end of file", 1, "", 45},
      {"int empty line not skipped", 1, "\n12\n", 45},
      {"int letters", 1, "abc\n", 45},
      {"int out of range", 1, "31\n", 47},
      {"int huge saturates", 1, "4294967299\n", 47},
      {"pop-up at end of file", 2, "", 45},
      {"pop-up without part line", 2, "Street\n", 45},
      {"pop-up bad part number", 2, "Street\nXN_1\n", 47},
      {"file at end of file", 3, "", 45},
      {"file without path line", 3, "1\n", 45},
      {"file bad flag", 3, "yes\n/a\n", 45},
      {"notes at end of file", 4, "", 45},
      {"notes without count", 4, "1\nabc\n", 45},
      {"notes count beyond the file", 4, "1 50\nabc\n", 45},
      {"notes huge count", 4, "1 2147483647\nabc\n", 45},
      {"notes saturated count", 4, "1 99999999999\nabc\n", 45},
      {"notes negative count", 4, "1 -1\nabc\n", 45},
      {"notes no line end after text", 4, "1 2\nabc\n", 45},
      {"notes text at end of file", 4, "1 3\nabc", 45},
  };
  for (const ErrorCase& c : cases) {
    Record r;
    EXPECT_EQ(ReadError(*r.All[c.kind], c.text), c.error) << c.what;
  }
}

// A file opened read-only refuses every write; each kind, the int included, must raise 44.
TEST_F(SimSpecTest, RefusedWriteRaises44) {
  Record r;
  r.notes.SetFromString("text", false);
  FilePtr readOnly(std::fopen("/dev/null", "rb"));
  ASSERT_TRUE(readOnly);
  for (CSimSpec* spec : r.All) {
    try {
      spec->Write(readOnly.get());
      ADD_FAILURE() << spec->GetName() << " wrote into a read-only file";
    } catch (const CFileError& e) {
      EXPECT_EQ(e.GetMessageNumber(), 44) << spec->GetName();
    }
  }
}

// A flag of 1 over an empty path line takes that line, so the count reads 15 next; the spec is
// flagged but not valid. Trailing blanks and tabs are cut from a path.
TEST_F(SimSpecTest, FileReadTakesAnEmptyPathLineAsALine) {
  Record r;
  FilePtr fp = FileWithText("1\n\n15\n");
  r.file.Read(fp.get());
  r.count.Read(fp.get());
  EXPECT_TRUE(r.file.HasValue());
  EXPECT_FALSE(r.file.IsValid());
  EXPECT_EQ(r.count.GetValue(), 15);
  ASSERT_EQ(ReadError(r.file, "1\n/a/b.pfw \t\n"), 0);
  EXPECT_EQ(r.file.GetValueString(), "/a/b.pfw");
}

// With flag 0 the text lines are read past but not stored, so "old" stays.
TEST_F(SimSpecTest, NotesReadWithFlagZeroDropsTheText) {
  CSimSpecNotes notes("Notes");
  notes.SetFromString("old", false);
  ASSERT_EQ(ReadError(notes, "0 3\nnew\n"), 0);
  EXPECT_EQ(notes.GetValueString(), "old");
  ASSERT_EQ(ReadError(notes, "1 3\nnew\n"), 0);
  EXPECT_EQ(notes.GetValueString(), "new");
}

}  // namespace

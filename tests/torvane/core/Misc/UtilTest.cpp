/*
 * Tests the shared numeric, file-name and line-based file helpers. The UtilTest fixture holds a
 * MessageCapture for the length of each test. FileErrorOf runs a call and turns a thrown
 * CFileError into its message number, or 0 when nothing was thrown, so read and write failures can
 * be compared by number. The line tests write with the Write*Line functions to a tmpfile, compare
 * its whole text through TextOf, and read back with the matching Read*Line functions from texts
 * made by FileWithText. One test checks over 20000 floats that writing and reading gives the same
 * value, and that writing it again gives the same text.
 */
#include "Misc/Util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Misc/FileError.h"
#include "support/MessageCapture.h"
#include "support/TempTextFile.h"

namespace {

class UtilTest : public ::testing::Test {
 protected:
  MessageCapture m_capture;
};

// Only CFileError is caught, so an AssertionFailed or any other exception reaches the test
// unchanged.
template <typename Fn>
int FileErrorOf(Fn fn) {
  try {
    fn();
  } catch (const CFileError& e) {
    return e.GetMessageNumber();
  }
  return 0;
}

// Halves round away from zero in either sign: 2.5 gives 3 and -2.5 gives -3. 4294967 to three
// decimals stays as it is, since scaled by 1000 it is 4294967000, just below 2^32.
TEST_F(UtilTest, RoundsHalvesAwayFromZeroInSinglePrecision) {
  struct Case {
    float x;
    uint8_t n;
    float expected;
  } cases[] = {
      {2.345f, 2, 2.35f}, {-2.345f, 2, -2.35f},       {0.005f, 2, 0.01f},    {2.5f, 0, 3.0f},
      {-2.5f, 0, -3.0f},  {2.4999f, 0, 2.0f},         {123.456f, 1, 123.5f}, {7.004f, 2, 7.0f},
      {1e-7f, 3, 0.0f},   {4294967.0f, 3, 4294967.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToDecimals(c.x, c.n), c.expected) << c.x << " to " << int(c.n);
  }
  // -0.004 to two decimals rounds to zero but keeps the input's sign, giving -0.
  const float negZero = RoundToDecimals(-0.004f, 2);
  EXPECT_EQ(negZero, 0.0f);
  EXPECT_TRUE(std::signbit(negZero));
}

TEST_F(UtilTest, RefusesToRoundWhatDoesNotFit32Bits) {
  // 2^32 itself would reach an undefined conversion.
  EXPECT_FALSE(CanRoundToDecimals(4294967296.0f, 0));
  EXPECT_THROW(RoundToDecimals(4294967296.0f, 0), AssertionFailed);
  EXPECT_THROW(RoundToDecimals(-4294967296.0f, 0), AssertionFailed);
  // 1e6 scaled by 10^4 is 1e10, far beyond 2^32, so it is refused just as 2^32 itself is. NaN and
  // infinity are refused too.
  EXPECT_THROW(RoundToDecimals(1e6f, 4), AssertionFailed);
  EXPECT_THROW(RoundToDecimals(std::nanf(""), 2), AssertionFailed);
  EXPECT_THROW(RoundToDecimals(INFINITY, 0), AssertionFailed);
  EXPECT_FALSE(CanRoundToDecimals(std::nanf(""), 2));
  EXPECT_TRUE(CanRoundToDecimals(4294967040.0f, 0));  // largest float below 2^32
  // The largest float below 2^32, rounded to no decimals, comes back unchanged.
  EXPECT_EQ(RoundToDecimals(4294967040.0f, 0), 4294967040.0f);
}

// Results lie in 0..720. A positive multiple of 720 gives 720, while 0 and negative multiples give
// 0. -5 gives 715, -1445 = -2*720-5 gives 715, and 2165 = 3*720+5 gives 5.
TEST_F(UtilTest, WrapsCrankAnglesIntoTwoCycles) {
  struct Case {
    float in, out;
  } cases[] = {{0, 0},    {720, 720},   {1440, 720},      {-720, 0}, {725, 5},
               {-5, 715}, {-1445, 715}, {360.5f, 360.5f}, {2165, 5}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(NormalizeCrankAngle(c.in), c.out) << c.in;
  // Far angles no longer loop for ever.
  for (float far : {1e30f, -1e30f, 3.0e9f, -720.0f * 1e7f}) {
    // For angles this far out only the range 0..720 is required, not a particular value.
    const float a = NormalizeCrankAngle(far);
    EXPECT_GE(a, 0.0f) << far;
    EXPECT_LE(a, 720.0f) << far;
  }
  // 720*1e7 is a positive multiple of 720, so it gives 720 just as 1440 does.
  EXPECT_FLOAT_EQ(NormalizeCrankAngle(720.0f * 1e7f), 720.0f);
  // A far negative multiple gives 0 as -720 does, not -0 (shown as "-0.0").
  const float farNegative = NormalizeCrankAngle(-720.0f * 1e7f);
  EXPECT_EQ(farNegative, 0.0f);
  EXPECT_FALSE(std::signbit(farNegative));
  // Infinite and NaN inputs have no angle and give NaN.
  EXPECT_TRUE(std::isnan(NormalizeCrankAngle(INFINITY)));
  EXPECT_TRUE(std::isnan(NormalizeCrankAngle(-INFINITY)));
  EXPECT_TRUE(std::isnan(NormalizeCrankAngle(std::nanf(""))));
}

TEST_F(UtilTest, MakesValidFileNames) {
  std::string name = "350 SBC/Street: \"mild\"";
  MakeValidFileName(name);
  EXPECT_EQ(name, "350 SBC_Street_ \"mild\"");
  name = "a\\b/c:d*e?f<g>h|i.tvn";
  MakeValidFileName(name);
  EXPECT_EQ(name, "a_b_c_d_e_f_g_h_i.tvn");
  name.clear();
  EXPECT_THROW(MakeValidFileName(name), AssertionFailed);
}

// Only the first count entries are checked, so bad passes with count 1 and fails with 2, where
// 1012 follows 1010. A null array with count 0 is refused as well.
TEST_F(UtilTest, ChecksConsecutiveIds) {
  const int good[] = {1010, 1011, 1012};
  const int bad[] = {1010, 1012};
  AssertConsecutiveIds(good, 3);
  AssertConsecutiveIds(bad, 1);
  EXPECT_THROW(AssertConsecutiveIds(bad, 2), AssertionFailed);
  EXPECT_THROW(AssertConsecutiveIds(nullptr, 0), AssertionFailed);
}

// A flag is written as "1" or "0" on its own line. On reading, any whole-line integer with white
// space around it is accepted and any nonzero value is true (2 and -1 both are), while reading
// past the end raises 45.
TEST_F(UtilTest, FlagLines) {
  FilePtr out(std::tmpfile());
  WriteFlag(1, out.get());
  WriteFlag(0, out.get());
  EXPECT_EQ(TextOf(out.get()), "1\n0\n");

  FilePtr in = FileWithText("1\n0\n2\n  -1 \r\n");
  EXPECT_TRUE(ReadFlag(in.get()));
  EXPECT_FALSE(ReadFlag(in.get()));
  EXPECT_TRUE(ReadFlag(in.get()));
  EXPECT_TRUE(ReadFlag(in.get()));
  EXPECT_EQ(FileErrorOf([&] { ReadFlag(in.get()); }), 45);

  // An empty line is a line: it is not skipped in search of a number.
  for (const char* bad : {"\n1\n", "yes\n", "1 1\n", "1x\n"}) {
    FilePtr f = FileWithText(bad);
    // A trailing letter, a word or a second number on the line raises 45, just as an empty line
    // does.
    EXPECT_EQ(FileErrorOf([&] { ReadFlag(f.get()); }), 45) << bad;
  }
}

// Floats are written with six decimals where that gives the same float back, and with more where
// it does not: 85/25.4 is written as 3.3464568.
TEST_F(UtilTest, NumberLines) {
  FilePtr out(std::tmpfile());
  WriteIntLine(-42, out.get());
  WriteFloatLine(3.48f, out.get());
  WriteFloatLine(85.0f / 25.4f, out.get());  // 85 mm in inches: more than six decimals
  WriteFloatLine(2500.1f, out.get());
  WriteFloatLine(-0.5f, out.get());
  EXPECT_EQ(TextOf(out.get()), "-42\n3.480000\n3.3464568\n2500.100000\n-0.500000\n");

  FilePtr in = FileWithText("-42\n3.480000\n 1e2 \n");
  EXPECT_EQ(ReadIntLine(in.get()), -42);
  EXPECT_FLOAT_EQ(ReadFloatLine(in.get()), 3.48f);
  // Exponent form and white space around the number are accepted, and ReadIntLine at the end of
  // the file raises 45.
  EXPECT_FLOAT_EQ(ReadFloatLine(in.get()), 100.0f);
  EXPECT_EQ(FileErrorOf([&] { ReadIntLine(in.get()); }), 45);
  // Infinity, NaN, hexadecimal, an empty line, a point after a number and text after an
  // out-of-range number all raise 45. Only a line holding nothing but an out-of-range number
  // raises 47, as the next loop shows.
  for (const char* bad : {"inf\n", "nan\n", "0x10\n", "\n", "1.5.\n", "1e39 x\n"}) {
    FilePtr f = FileWithText(bad);
    EXPECT_EQ(FileErrorOf([&] { ReadFloatLine(f.get()); }), 45) << bad;
  }
  // A number no float holds is a value out of range.
  for (const char* beyond : {"1e39\n", "-1e39\n"}) {
    FilePtr f = FileWithText(beyond);
    EXPECT_EQ(FileErrorOf([&] { ReadFloatLine(f.get()); }), 47) << beyond;
  }
}

TEST_F(UtilTest, EveryFiniteFloatLineReadsBackAndWritesTheSameLineAgain) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<uint32_t> bits;
  std::vector<float> values;
  while (values.size() < 20000) {
    // Random bit patterns cover every magnitude; every other one is brought
    // near 1, where six decimals hold the fewest digits.
    float value = std::bit_cast<float>(bits(random));
    if (!std::isfinite(value)) continue;
    // Odd-indexed values are replaced by 1 + (|value| mod 1)/8, which lies in [1, 1.125).
    if (values.size() % 2) value = 1.0f + std::fmod(std::fabs(value), 1.0f) / 8.0f;
    values.push_back(value);
  }
  FilePtr first(std::tmpfile());
  for (float value : values) WriteFloatLine(value, first.get());
  const std::string text = TextOf(first.get());
  FilePtr second(std::tmpfile());
  for (float value : values) {
    const float back = ReadFloatLine(first.get());
    // Exactly: a document reopened must hold the numbers it was saved with.
    ASSERT_EQ(back, value) << FormatFileFloat(value);
    WriteFloatLine(back, second.get());
  }
  // The second file is written from the values read back, so its text must match the first
  // exactly.
  EXPECT_EQ(TextOf(second.get()), text) << "a second save must not drift";
}

// An empty text is written as the marker line. On reading, the marker alone or with trailing white
// space gives empty text, and so does an empty line. Trailing white space is stripped while a
// double space inside the text is kept, a 300-character line comes back whole, a last line without
// a line end is read, and after it ReadTextLine raises 45.
TEST_F(UtilTest, TextLinesUseTheMarkerForEmptyText) {
  FilePtr out(std::tmpfile());
  WriteTextLine("Holley 750", out.get(), kEmptyLineMarker);
  WriteTextLine("", out.get(), kEmptyLineMarker);
  EXPECT_EQ(TextOf(out.get()), "Holley 750\n***\n");

  const std::string longLine(300, 'x');
  FilePtr in = FileWithText("***\n*** \nkeep  leading\t \r\n\n" + longLine + "\nlast");
  EXPECT_EQ(ReadTextLine(in.get(), "***"), "");
  EXPECT_EQ(ReadTextLine(in.get(), "***"), "");
  EXPECT_EQ(ReadTextLine(in.get(), "***"), "keep  leading");
  EXPECT_EQ(ReadTextLine(in.get(), "***"), "");
  EXPECT_EQ(ReadTextLine(in.get(), "***"), longLine);
  EXPECT_EQ(ReadTextLine(in.get(), "***"), "last");
  EXPECT_EQ(FileErrorOf([&] { ReadTextLine(in.get(), "***"); }), 45);
}

TEST_F(UtilTest, RefusedWritesRaise44) {
  // /dev/null opened for reading refuses every write, so each writer below must raise 44 rather
  // than fail without a word.
  FilePtr readOnly(std::fopen("/dev/null", "rb"));
  ASSERT_TRUE(readOnly);
  FILE* fp = readOnly.get();
  EXPECT_EQ(FileErrorOf([&] { WriteFlag(1, fp); }), 44);
  EXPECT_EQ(FileErrorOf([&] { WriteIntLine(1, fp); }), 44);
  EXPECT_EQ(FileErrorOf([&] { WriteFloatLine(1, fp); }), 44);
  EXPECT_EQ(FileErrorOf([&] { WriteTextLine("", fp, "***"); }), 44);
  EXPECT_EQ(FileErrorOf([&] { WriteRawLine("", fp); }), 44);
}

}  // namespace

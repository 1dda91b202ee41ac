/*
 * Exercises CFuel in four ways: the defaults and validation of a fresh record, the text block it
 * writes and reads back through the Written and ReadError helpers, how each pair line is parsed
 * and which error number a bad line gives, and a seeded random sweep of round trips and damaged
 * blocks. A read returns 0 or an error number, and what a damaged read leaves in the record must
 * still write out and read back cleanly.
 */
#include "Sim/Fuel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Misc/FileError.h"
#include "support/MessageCapture.h"
#include "support/RandomText.h"
#include "support/RecordText.h"

namespace {

class FuelTest : public ::testing::Test {
 protected:
  MessageCapture m_capture;
  CFuel m_fuel;
};

TEST_F(FuelTest, ResetRecordNeedsANitrousFlow) {
  uint16_t code = 0;
  // A fresh record fails validation with code 15 until its nitrous flow holds a value, and zero
  // counts as one.
  EXPECT_FALSE(m_fuel.Validate(code));
  EXPECT_EQ(code, 15);
  EXPECT_TRUE(m_fuel.m_bFuelFlag);
  EXPECT_FALSE(m_fuel.m_airFuelRatio.IsValid());
  EXPECT_EQ(m_fuel.m_pairs[99], std::make_pair(0.0f, 1.0f));
  m_fuel.m_nitrousFlow.SetValue(0.0f);
  EXPECT_TRUE(m_fuel.Validate(code));
  m_fuel.SetUnits(false);  // horsepower either way
  EXPECT_EQ(m_fuel.m_nitrousFlow.GetValue(), 0.0f);
  EXPECT_STREQ(m_fuel.m_nitrousFlow.GetUnitsName(), "HP");
}

TEST_F(FuelTest, BlockRoundTripKeepsThePairsToSixDecimals) {
  m_fuel.m_nitrousFlow.SetValue(150.0f);
  m_fuel.m_airFuelRatio.SetValue(12.5f);
  m_fuel.m_bFuelFlag = false;
  for (int i = 0; i < CFuel::kPairCount; ++i) m_fuel.m_pairs[i] = {i * 1.234567f, -i * 0.5f};
  const std::string text = Written(m_fuel);
  // The nitrous flow and the air-fuel ratio are each written as 1 and their value, with the flag
  // as a bare 0 between them. One pair per line follows in %f form: pair 0 as two zeros, then pair
  // 1 as 1.234567 and -0.5.
  EXPECT_TRUE(
      text.starts_with("1 150.000000\n0\n1 12.500000\n0.000000 0.000000\n1.234567 -0.500000\n"));
  CFuel read;
  ASSERT_EQ(ReadError(read, text), 0);
  EXPECT_EQ(Written(read), text);
  EXPECT_NEAR(read.m_pairs[99].first, 122.222137f, 1e-5);
  EXPECT_FALSE(read.m_bFuelFlag);
}

TEST_F(FuelTest, PairLinesAreReadOneLineEach) {
  CFuel source;
  std::string text = Written(source);
  // A line with one number keeps the second value; the next line is untouched.
  const size_t pairs = text.find("0.000000 1.000000\n");
  // Seventeen characters are the two numbers without their newline, so the line break stays and
  // the next pair line is untouched.
  text.replace(pairs, 17, "2.5");
  CFuel read;
  // Set to 7 first so that a one-number line can be seen to keep the old second value.
  read.m_pairs[0].second = 7.0f;
  ASSERT_EQ(ReadError(read, text), 0);
  EXPECT_EQ(read.m_pairs[0], std::make_pair(2.5f, 7.0f));
  EXPECT_EQ(read.m_pairs[1], std::make_pair(0.0f, 1.0f));

  // A number that no float holds is a value out of range in either place,
  // never a value kept from before; no number at all is a missing one.
  const std::pair<const char*, int> damage[] = {
      {"x 1", 45}, {"1e39 1", 47}, {"-1e39 1", 47}, {"2.5 1e39", 47}, {"2.5 -1e39x", 47}};
  for (const auto& [bad, nCode] : damage) {
    std::string damaged = Written(source);
    damaged.replace(damaged.find("0.000000 1.000000\n"), 17, bad);
    EXPECT_EQ(ReadError(read, damaged), nCode) << bad;
  }
  std::string letters = Written(source);
  letters.replace(letters.find("0.000000 1.000000\n"), 17, "2.5 abc");
  read.m_pairs[0].second = 7.0f;
  ASSERT_EQ(ReadError(read, letters), 0);
  EXPECT_EQ(read.m_pairs[0], std::make_pair(2.5f, 7.0f));
  const std::string full = Written(source);
  // Cutting the last 18 characters drops the final pair line with its newline, so the block runs
  // short and reads as a missing number, 45.
  EXPECT_EQ(ReadError(read, full.substr(0, full.size() - 18)), 45);
}

TEST_F(FuelTest, RandomBlocksReadBackAndDamagedOnesRaiseOnlyFileErrors) {
  // Seed 2104 makes the 200 rounds repeatable.
  TestRandom random(2104);
  for (int round = 0; round < 200; ++round) {
    CFuel fuel;
    fuel.m_nitrousFlow.SetValue(RandomFloat(random, 0.0f, 500.0f));
    if (OneIn(random, 3)) fuel.m_nitrousFlow.ClearValue();
    fuel.m_airFuelRatio.SetValue(RandomFloat(random, 1.0f, 36.0f));
    if (OneIn(random, 3)) fuel.m_airFuelRatio.ClearValue();
    fuel.m_bFuelFlag = OneIn(random, 2);
    for (auto& [x, y] : fuel.m_pairs) {
      x = RandomFloat(random, -1e4f, 1e4f);
      y = RandomFloat(random, 0.0f, 2.0f);
    }
    fuel.SetUnits(OneIn(random, 2));
    const std::string text = Written(fuel);
    CFuel read;
    ASSERT_EQ(ReadError(read, text), 0) << text;
    ASSERT_EQ(Written(read), text);
    EXPECT_EQ(read.m_nitrousFlow.HasValue(), fuel.m_nitrousFlow.HasValue());
    EXPECT_EQ(read.m_bFuelFlag, fuel.m_bFuelFlag);
    for (int i = 0; i < CFuel::kPairCount; ++i) {
      // "%f" keeps six decimals of each number.
      ASSERT_NEAR(read.m_pairs[i].first, fuel.m_pairs[i].first, 1e-3) << i;
      ASSERT_NEAR(read.m_pairs[i].second, fuel.m_pairs[i].second, 1e-6) << i;
    }

    const std::string damaged = Damaged(text, random);
    CFuel other;
    const int error = ReadError(other, damaged);
    // Damaged text may still read cleanly; otherwise it may fail only with 45 or 47, and no pair
    // may be left infinite or NaN.
    EXPECT_TRUE(error == 0 || error == 45 || error == 47) << damaged;
    for (const auto& [x, y] : other.m_pairs) {
      ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << damaged;
    }
    other.SetUnits(false);
    EXPECT_EQ(ReadError(read, Written(other)), 0) << "what was read saves again";
  }
}

}  // namespace

#include "Sim/Fuel.h"

#include <gtest/gtest.h>

#include <string>

#include "Misc/FileError.h"
#include "support/MessageCapture.h"
#include "support/RecordText.h"

namespace {

class FuelTest : public ::testing::Test {
 protected:
  MessageCapture m_capture;
  CFuel m_fuel;
};

TEST_F(FuelTest, ResetRecordNeedsANitrousFlow) {
  uint16_t code = 0;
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
  text.replace(pairs, 17, "2.5");
  CFuel read;
  read.m_pairs[0].second = 7.0f;
  ASSERT_EQ(ReadError(read, text), 0);
  EXPECT_EQ(read.m_pairs[0], std::make_pair(2.5f, 7.0f));
  EXPECT_EQ(read.m_pairs[1], std::make_pair(0.0f, 1.0f));

  std::string noNumber = Written(source);
  noNumber.replace(noNumber.find("0.000000 1.000000\n"), 17, "x 1");
  EXPECT_EQ(ReadError(read, noNumber), 45);
  const std::string full = Written(source);
  EXPECT_EQ(ReadError(read, full.substr(0, full.size() - 18)), 45);
}

}  // namespace

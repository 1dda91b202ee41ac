// The reading of typed number texts that every number field shares.
#include "Misc/NumParse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(NumParse, ATypedCommaIsTheDecimalPointAndTwoSeparatorsHaveNoReading) {
  const struct {
    const char* pszTyped;
    const char* pszRead;  // null: no reading
    bool bFieldText;      // a number field may hold it
  } cases[] = {
      {"", "", true},
      {"85,5", "85.5", true},
      {"85.5", "85.5", true},
      {"1,234", "1.234", true},  // no thousands separator
      {"-,5", "-.5", true},
      {",", ".", true},
      {"12,5 mm", "12.5 mm", false},
      {"85,5.0", nullptr, false},
      {"1,234.5", nullptr, false},
      {"1,2,3", nullptr, false},
      {",,", nullptr, false},
      // Points alone are left as they are.
      {"1.2.3", "1.2.3", false},
      {"--5", "--5", false},
      {"1e3", "1e3", false},
      {"+5", "+5", false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> read = ReadTypedNumberText(c.pszTyped);
    if (c.pszRead == nullptr) {
      EXPECT_FALSE(read.has_value()) << '"' << c.pszTyped << '"';
      continue;
    }
    ASSERT_TRUE(read.has_value()) << '"' << c.pszTyped << '"';
    EXPECT_EQ(*read, c.pszRead);
    EXPECT_EQ(IsNumberFieldText(*read), c.bFieldText) << '"' << c.pszTyped << '"';
  }
  EXPECT_EQ(TypedNumberChar(','), '.');
  EXPECT_EQ(TypedNumberChar('7'), '7');
}

// A stored number is read as before: the comma reading is for typed text.
TEST(NumParse, AFileNumberStillEndsAtAComma) {
  EXPECT_EQ(LegacyAtof("85,5"), 85.0);
  EXPECT_EQ(DecimalNumberLength("85,5"), 2u);
  EXPECT_FALSE(IsNumberCell("85,5"));
}

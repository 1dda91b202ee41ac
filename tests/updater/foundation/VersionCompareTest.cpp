/*
 * Tests the version and date comparison helpers reached through the CFunctions singleton, and the
 * free AtolSaturated reader. Each test runs a table of cases through one call and prints the
 * inputs when a case fails. CompareVersions answers 0 for equal, 1 when the first text is greater
 * and 2 when the second is. CompareDates answers -1, 0 or 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Functions.h"
#include "foundation/Numbers.h"

namespace {

// Builds a dotted version of count parts, all "0" except the last, which is lastValue; Parts(3, 7)
// gives "0.0.7". With a count of 1 the loop never runs and the result is just "0".
std::string Parts(int count, int lastValue) {
  std::string text = "0";
  for (int i = 2; i <= count; ++i) text += i == count ? "." + std::to_string(lastValue) : ".0";
  return text;
}

// One comparison case: the two texts in order and the expected result code.
struct SCompareCase {
  std::string a;
  std::string b;
  int expected;
};

TEST(CompareVersions, ComparesPartByPartWithEachTextsOwnSeparator) {
  // Parts compare as numbers, so "1.10" beats "1.9". Missing parts count as zero, and text after a
  // part's digits is ignored.
  const SCompareCase cases[] = {
      {"1.2", "1.2.0.0", 0},
      {"1.10", "1.9", 1},
      {"1.2", "1.10", 2},
      {"10.0", "9.99", 1},
      {"1, 0, 0, 2", "1.0.0.1", 1},
      {"1,2", "1.3", 2},
      {"2.0 beta", "2.0", 0},
      {"", "0.0.0.0", 0},
      {"", "0.0.0.1", 2},
      {"1-2", "1.2", 0},
      {"1|2", "1.2", 0},
      {"1 2", "1.2", 0},
      {"1_2", "1.2", 0},
      // The dot wins over the dash, so "2-3" is one part that counts 2.
      {"1.2-3", "1.2", 0},
      {"1.2-3", "1.3", 2},
      // The dot wins over the underscore even when it comes later.
      {"1_2.3", "1.3", 0},
      {"2", "2.0", 0},
      {"3", "2.9", 1},
      {"1.0", "1.0.0.1", 2},
      {" 1 . 2 ", "1.2", 0},
      {"1.5a", "1.5", 0},
      {"1.a5", "1.0", 0},
      {"abc", "0", 0},
      {"7.0.1", "7.0.1", 0},
      // Numbers beyond 32 bits saturate rather than wrap.
      {"99999999999", "2147483647", 0},
      {"4294967297", "1", 1},
      // Only the first 50 parts take part.
      {Parts(51, 1), "0", 0},
      {Parts(50, 1), "0", 1},
      {Parts(60, 9), Parts(50, 0), 0},
  };
  for (const SCompareCase& c : cases) {
    EXPECT_EQ(CFunctions::GetInstance().CompareVersions(c.a, c.b), c.expected)
        << '"' << c.a << "\" against \"" << c.b << '"';
    // Swapping the texts swaps the answer.
    const int swapped = c.expected == 0 ? 0 : 3 - c.expected;
    EXPECT_EQ(CFunctions::GetInstance().CompareVersions(c.b, c.a), swapped)
        << '"' << c.b << "\" against \"" << c.a << '"';
  }
}

// Precedence depends on the candidate, not on where it appears: "1_2.3" picks the later dot, and
// "1_2|3" picks the underscore over the bar. A text with none of the candidates yields an empty
// separator.
TEST(CompareVersions, SeparatorIsFirstCandidateInFixedOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"1_2.3", "."}, {"1,2-3", ","}, {"1|2-3", "|"}, {"1-2 3", "-"},
      {"1 2", " "},   {"12", ""},     {"", ""},       {"1_2|3", "_"},
  };
  for (const auto& [version, separator] : cases)
    EXPECT_EQ(CFunctions::GetInstance().GetVersionSeparator(version), separator) << version;
}

// CompareDates is static and returns -1/0/1. Each part is read as a number, so year 10000 is later
// than 9999 and "0002026" equals "2026".
TEST(CompareDates, ComparesTheNumbersOfEachPartYearFirst) {
  const SCompareCase cases[] = {
      {"2026-12-15", "2026-12-15", 0},
      {"2026-12-16", "2026-12-15", 1},
      {"2026-12-15", "2027-01-01", -1},
      {"10000-01-01", "9999-12-31", 1},  // as text it would be earlier
      {"9999-12-31/23:59:59", "10000-01-01/00:00:00", -1},
      {"2026-1-5", "2026-01-05", 0},
      {"2026-1-5", "2026-01-14", -1},
      {"2026-12-15/10:00:00", "2026-12-15", 1},  // a part one lacks counts as 0
      {"2026-12-15/00:00:00", "2026-12-15", 0},
      {"0002026-12-15", "2026-12-15", 0},
      {"99999999999999999999-01-01", "2026-12-15", 1},
      {"", "1970-01-01", -1},  // nothing is earlier than any date
  };
  for (const SCompareCase& c : cases)
    EXPECT_EQ(CFunctions::CompareDates(c.a, c.b), c.expected) << c.a << " against " << c.b;
}

// Leading whitespace and one sign are accepted, and reading stops at the first non-digit. "- 5"
// gives 0 because a space follows the sign. Out-of-range values clamp to the 32-bit limits instead
// of wrapping.
TEST(AtolSaturated, ReadsLikeThe32BitRuntime) {
  const std::pair<std::string, int32_t> cases[] = {
      {"42", 42},
      {"  \t-17xyz", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999999999999", -2147483647 - 1},
      {"000000000000000000000012", 12},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(AtolSaturated(text), expected) << text;
}

}  // namespace

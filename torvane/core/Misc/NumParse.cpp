/*
 * Converts between text and numbers for stored files and typed fields without depending on the
 * process locale. DecimalNumberLength measures every number first, and only that measured prefix
 * reaches strtod_l in the C locale. A typed text first has its commas turned into points by
 * TypedNumberChar, and whatever follows the number must be blank or the field's unit. FormatNumber
 * is the writing side: it switches the thread to the C locale for one snprintf.
 */
#include "Misc/NumParse.h"

#include <locale.h>
#include <cctype>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Built once, on the first call, and shared by every parse and format here, so a decimal comma in
// the user's locale never changes what a file holds.
locale_t ClassicLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameLettersAsideCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Scanning stops at the first character that cannot continue the number, and an exponent counts
// only when a digit follows it. For example, "1.5e" gives 3, "12e+3x" gives 5, "-.5" gives 3, and
// "." or "-" give 0.
size_t DecimalNumberLength(std::string_view text) {
  const size_t n = text.size();
  size_t p = 0;
  if (p < n && (text[p] == '+' || text[p] == '-')) ++p;
  int digits = 0;
  while (p < n && IsDigit(text[p])) ++p, ++digits;
  if (p < n && text[p] == '.') {
    ++p;
    while (p < n && IsDigit(text[p])) ++p, ++digits;
  }
  if (digits == 0) return 0;
  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    size_t q = p + 1;
    if (q < n && (text[q] == '+' || text[q] == '-')) ++q;
    if (q < n && IsDigit(text[q])) {
      while (q < n && IsDigit(text[q])) ++q;
      p = q;
    }
  }
  return p;
}

bool IsNumberCell(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // Only spaces and tabs are trimmed here, and the rest must be all number: "12 mm" fails because
  // its length is 2, not 5, and "1e999" fails as infinite.
  return !text.empty() && DecimalNumberLength(text) == text.size() &&
         std::isfinite(LegacyAtof(std::string(text).c_str()));
}

double LegacyAtof(const char* pszText) {
  const char* p = pszText;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const size_t len = DecimalNumberLength(p);
  if (len == 0) return 0.0;
  // Only the checked prefix reaches strtod, so its hexadecimal and inf/nan
  // forms never apply.
  const std::string prefix(p, len);
  return strtod_l(prefix.c_str(), nullptr, ClassicLocale());
}

int LegacyAtoi(const char* pszText) {
  const char* p = pszText;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p++ - '0');
    // The cap is INT_MAX + 1 rather than INT_MAX so that "-2147483648" negates to exactly INT_MIN;
    // it also keeps a long run of digits from overflowing long long.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

char TypedNumberChar(char c) {
  return c == ',' ? '.' : c;
}

std::optional<std::string> ReadTypedNumberText(std::string_view typed) {
  std::string text(typed);
  bool bComma = false;
  int nPoints = 0;
  for (char& c : text) {
    bComma = bComma || c == ',';
    c = TypedNumberChar(c);
    if (c == '.') ++nPoints;
  }
  // A lone comma is read as the point, but a comma beside a point, or a second comma, leaves more
  // than one point and so no reading.
  if (bComma && nPoints > 1) return std::nullopt;
  return text;
}

std::optional<double> ReadTypedNumber(std::string_view typed, std::string_view unitName) {
  std::string text(TrimmedBlanks(typed));
  // Commas become points before measuring. "86,2 MM" in a field of mm measures 4, leaves "MM" and
  // matches the unit, while "102, 5" leaves "5" and is refused.
  for (char& c : text) c = TypedNumberChar(c);
  const size_t nLength = DecimalNumberLength(text);
  if (nLength == 0) return std::nullopt;
  // What follows the number may only be the field's own unit.
  const std::string_view rest = TrimmedBlanks(std::string_view(text).substr(nLength));
  const std::string_view unit = TrimmedBlanks(unitName);
  if (!rest.empty() && (unit.empty() || !SameLettersAsideCase(rest, unit))) return std::nullopt;
  const double value = LegacyAtof(text.substr(0, nLength).c_str());
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ReadTypedInteger(std::string_view typed) {
  const std::string_view text = TrimmedBlanks(typed);
  const size_t nSign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (text.size() == nSign) return std::nullopt;
  for (size_t i = nSign; i < text.size(); ++i)
    if (!IsDigit(text[i])) return std::nullopt;
  return LegacyAtoi(std::string(text).c_str());
}

bool IsNumberFieldText(std::string_view text) {
  int nPoints = 0, nMinus = 0;
  for (const char c : text) {
    if (c == '.')
      ++nPoints;
    else if (c == '-')
      ++nMinus;
    else if (!IsDigit(c))
      return false;
  }
  // Only the counts are checked, not where the sign or point stands, so a partial entry such as
  // "-" or "-." passes while it is being typed.
  return nPoints <= 1 && nMinus <= 1;
}

std::string FormatNumber(const char* pszFormat, double value) {
  const locale_t previous = uselocale(ClassicLocale());
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, pszFormat, value);
  std::string out;
  // snprintf returns the length it needed. When that does not fit, the text is printed again into
  // a string one byte longer for the terminator, and that byte is then cut off; a negative result
  // leaves the text empty.
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
    out.assign(buf, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), pszFormat, value);
    out.resize(static_cast<size_t>(n));
  }
  uselocale(previous);
  return out;
}

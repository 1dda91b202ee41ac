// Number conversions that keep the behaviour of the C library the program's
// stored files and typed inputs were first made for: no hexadecimal, no
// "inf"/"nan", and 32-bit integers that saturate instead of wrapping.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Length of the decimal number at the start of text: optional sign, digits
// with an optional fraction (at least one digit), optional exponent; 0 when
// there is none.
size_t DecimalNumberLength(std::string_view text);

// Whether a cell of a sheet holds one finite decimal number and nothing else
// but blanks (spaces and tabs) around it.
bool IsNumberCell(std::string_view text);

// As atof: leading white space, sign, digits, '.', exponent; the longest such
// prefix is converted (0.0 when there is none). Overflow gives +-HUGE_VAL.
double LegacyAtof(const char* pszText);

// As atoi: leading white space, sign, digits; saturates at INT_MIN / INT_MAX.
int LegacyAtoi(const char* pszText);

// Typed numbers. A number field reads a comma as the decimal point, as many
// keyboards type it: "85,5" is 85.5, and "1,234" is 1.234 (no thousands
// separator is read). A document file's numbers never come this way: they
// are written with a point in the C locale and read by LegacyAtof.

// A typed character as a number field reads it: a comma is the point.
char TypedNumberChar(char c);

// A typed text as a number field reads it, its commas made points; none when
// it holds a comma and, so read, more than one point ("85,5.0", "1,234.5",
// "1,2,3"): such a text has no sure reading, and no part of it is taken.
std::optional<std::string> ReadTypedNumberText(std::string_view typed);

// A typed number read whole, as every number field takes it: blanks around
// it, a comma as the point, and after it, with or without a blank, the
// field's own unit name (unitName; "86.2 mm" in a field of mm, case aside).
// None when the text holds no number or anything else besides ("102, 5",
// "85abc", "1.2.3", "-", "86.2 in" in a field of mm), or a number beyond
// what a double holds.
std::optional<double> ReadTypedNumber(std::string_view typed, std::string_view unitName = {});

// A typed whole number read whole: blanks around an optional sign and
// digits, nothing else ("1.5", "1,5" and "2abc" have none); beyond the int
// range it saturates as LegacyAtoi.
std::optional<int> ReadTypedInteger(std::string_view typed);

// Whether a number field may hold the text (as ReadTypedNumberText gives it)
// while it is typed: digits, at most one point and at most one minus sign,
// nothing else.
bool IsNumberFieldText(std::string_view text);

// printf of one number with a fixed format such as "%.2f", in the C locale.
std::string FormatNumber(const char* pszFormat, double value);

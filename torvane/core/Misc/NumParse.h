// Number conversions that keep the behaviour of the C library the program's
// stored files and typed inputs were first made for: no hexadecimal, no
// "inf"/"nan", and 32-bit integers that saturate instead of wrapping.
#pragma once

#include <cstddef>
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

// printf of one number with a fixed format such as "%.2f", in the C locale.
std::string FormatNumber(const char* pszFormat, double value);

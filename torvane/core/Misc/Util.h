// Small shared services: rounding, crank angles, file names and the flag,
// number and text lines of the program's text files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// x rounded to n decimals in single precision, halves away from zero. The
// scaled value |x| * 10^n + 0.5 must stay below 2^32 and x must be a number
// (assertion otherwise; test with CanRoundToDecimals first when x comes from
// outside).
float RoundToDecimals(float x, uint8_t nDecimals);
bool CanRoundToDecimals(float x, uint8_t nDecimals);

// Wraps a crank angle into [0, 720]: positive multiples of 720 give 720.
// An infinite or NaN angle gives NaN.
float NormalizeCrankAngle(float angle);

// Replaces \ / : * ? < > | with '_' (the name must not be empty).
void MakeValidFileName(std::string& name);

// Asserts that ids[i] == ids[i - 1] + 1 over the count entries.
void AssertConsecutiveIds(const int* pIds, int nCount);

// The marker that stands for an empty free-text line.
constexpr const char* kEmptyLineMarker = "***";

// A text for a one-line field: each line break ("\r", "\n") becomes a blank,
// so the text cannot spill onto the lines that follow it.
std::string SingleLine(std::string text);

// Line writers: "%d\n", "%f\n", the text (or the marker when it is empty; as
// SingleLine) and "\n", or a finished line as given. A failed write throws
// CFileError(44).
void WriteFlag(uint8_t flag, FILE* fp);
void WriteIntLine(int value, FILE* fp);
void WriteFloatLine(float value, FILE* fp);
void WriteTextLine(const std::string& text, FILE* fp, const char* pszMarker);
void WriteRawLine(const std::string& line, FILE* fp);  // adds the "\n"

// Line readers. A missing line or one that holds no number (or anything but
// blanks after it) throws CFileError(45); a number beyond what a float holds
// (such as 1e39) throws CFileError(47).
bool ReadFlag(FILE* fp);  // any number but 0 is true
int ReadIntLine(FILE* fp);
float ReadFloatLine(FILE* fp);
// One whole line trimmed on the right; empty when it equals the marker.
// End of file throws CFileError(45).
std::string ReadTextLine(FILE* fp, const char* pszMarker);
// One whole line as it is (end of file throws CFileError(45)).
std::string ReadRawLine(FILE* fp);

// A float as the files hold it: fixed-point, at least six decimals ("4.000000",
// "0.500000") and as many more as the value needs to read back exactly
// ("3.3464568"); not-a-number and infinities as "%f" writes them.
std::string FormatFileFloat(float value);

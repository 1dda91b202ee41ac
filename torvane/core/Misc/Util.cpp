/*
 * Supplies float rounding, crank-angle wrapping, file-name cleaning and the one-value-per-line
 * readers and writers of the text files. Put and NextLine turn a failed write or a missing line
 * into CFileError, so every line routine either finishes or throws to the routine that opened the
 * file. Number lines go through CLineScanner and FormatFileFloat, so a finite float written by
 * WriteFloatLine reads back as the same float.
 */
#include "Misc/Util.h"

#include <charconv>
#include <cmath>

#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/NumParse.h"
#include "Misc/TextFile.h"

#define UTIL_VERIFY(cond) TORVANE_VERIFY(cond, "Misc\\Util")

namespace {

constexpr float kTwoPow32 = 4294967296.0f;

// Built by repeated float multiplication, so from n = 39 on the result is infinite and the scaled
// value fails the 2^32 bound.
float PowerOfTen(uint8_t n) {
  float s = 1.0f;
  for (uint8_t i = 0; i < n; ++i) s *= 10.0f;
  return s;
}

float ScaledForRounding(float x, uint8_t n) {
  return std::fabs(x) * PowerOfTen(n) + 0.5f;
}

void Put(FILE* fp, const std::string& text) {
  if (!WriteText(fp, text)) throw CFileError(kMsgFileWrite);
}

std::string NextLine(FILE* fp) {
  std::string line;
  if (!ReadLine(fp, line)) throw CFileError(kMsgFileRead);
  return line;
}

}  // namespace

// Uses the same scaled value as RoundToDecimals, so a true answer means that its assertion will
// hold.
bool CanRoundToDecimals(float x, uint8_t nDecimals) {
  // NaN fails the comparison as well.
  return ScaledForRounding(x, nDecimals) < kTwoPow32;
}

float RoundToDecimals(float x, uint8_t nDecimals) {
  const bool neg = x < 0.0f;
  const float s = PowerOfTen(nDecimals);
  const float t = std::fabs(x) * s + 0.5f;
  UTIL_VERIFY(t < kTwoPow32);
  // Truncating the scaled value plus 0.5 rounds halves up on the magnitude, and the sign is put
  // back afterwards. For example, -1.25 at one decimal gives 12.5 + 0.5 = 13, then 1.3, then -1.3.
  const float r = static_cast<float>(static_cast<uint32_t>(t)) / s;
  return neg ? -r : r;
}

// With the loops, -30 gives 690 and 1440 stops at 720, because only values above 720 are reduced.
// The far branch gives the same answers for exact multiples: positive ones give 720, negative ones
// give 0.
float NormalizeCrankAngle(float angle) {
  if (!std::isfinite(angle)) return std::nanf("");
  // Far from the range, stepping by 720 would take too long or stop changing
  // the value at all; the remainder is exact.
  if (std::fabs(angle) > 720.0f * 4096.0f) {
    const bool positive = angle > 0.0f;
    angle = std::fmod(angle, 720.0f);
    if (angle < 0.0f) angle += 720.0f;
    // fmod keeps the sign of a zero remainder: -0 must come out as 0.
    if (angle == 0.0f) angle = positive ? 720.0f : 0.0f;
    return angle;
  }
  while (angle < 0.0f) angle += 720.0f;
  while (angle > 720.0f) angle -= 720.0f;
  return angle;
}

void MakeValidFileName(std::string& name) {
  UTIL_VERIFY(!name.empty());
  for (char& c : name) {
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
}

void AssertConsecutiveIds(const int* pIds, int nCount) {
  UTIL_VERIFY(pIds != nullptr);
  // With a count of 0 or 1, only the pointer is checked.
  for (int i = 1; i < nCount; ++i) UTIL_VERIFY(pIds[i] == pIds[i - 1] + 1);
}

void WriteFlag(uint8_t flag, FILE* fp) {
  Put(fp, std::to_string(flag) + "\n");
}

void WriteIntLine(int value, FILE* fp) {
  Put(fp, std::to_string(value) + "\n");
}

void WriteFloatLine(float value, FILE* fp) {
  Put(fp, FormatFileFloat(value) + "\n");
}

std::string SingleLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

void WriteTextLine(const std::string& text, FILE* fp, const char* pszMarker) {
  UTIL_VERIFY(pszMarker != nullptr);
  // An empty text is written as the marker, and ReadTextLine turns the marker back into an empty
  // string.
  Put(fp, (text.empty() ? std::string(pszMarker) : SingleLine(text)) + "\n");
}

void WriteRawLine(const std::string& line, FILE* fp) {
  Put(fp, line + "\n");
}

bool ReadFlag(FILE* fp) {
  return ReadIntLine(fp) != 0;
}

int ReadIntLine(FILE* fp) {
  const std::string line = NextLine(fp);
  CLineScanner scan(line);
  int value;
  if (!scan.ReadInt(value) || !scan.AtEnd()) throw CFileError(kMsgFileRead);
  return value;
}

float ReadFloatLine(FILE* fp) {
  const std::string line = NextLine(fp);
  CLineScanner scan(line);
  float value;
  if (!scan.ReadFloat(value)) {
    double beyond;
    // ReadFloat left the cursor on the refused field, so this retries the same number as a double.
    // A line that holds only a valid number too large for a float, such as "1e39", is an invalid
    // value; anything else is a read error.
    if (scan.ReadDouble(beyond) && scan.AtEnd()) throw CFileError(kMsgFileInvalidValue);
    throw CFileError(kMsgFileRead);
  }
  if (!scan.AtEnd()) throw CFileError(kMsgFileRead);
  return value;
}

std::string ReadTextLine(FILE* fp, const char* pszMarker) {
  UTIL_VERIFY(pszMarker != nullptr);
  std::string line = NextLine(fp);
  TrimRight(line);
  // The trim comes first, so a marker followed by blanks still reads as empty.
  if (line == pszMarker) line.clear();
  return line;
}

std::string ReadRawLine(FILE* fp) {
  return NextLine(fp);
}

std::string FormatFileFloat(float value) {
  if (!std::isfinite(value)) return FormatNumber("%f", value);
  // The shortest fixed-point text that reads back as this float, given at
  // least the six decimals of "%f" so that the lines keep their form.
  char buffer[128];
  // With no precision, to_chars gives the shortest digits that read back as this float. For
  // example, 4.0f gives "4", which becomes "4." and then "4.000000", while 3.3464568f keeps its
  // seven decimals.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  UTIL_VERIFY(error == std::errc{});
  std::string text(buffer, end);
  const size_t point = text.find('.');
  const size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  if (point == std::string::npos) text += '.';
  if (decimals < 6) text.append(6 - decimals, '0');
  return text;
}

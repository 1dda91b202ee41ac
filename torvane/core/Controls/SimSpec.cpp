/*
 * Holds the value kinds behind the simulation's input fields: floats with English and metric
 * ranges, bounded integers, pop-up selections with a part number, plain text, file paths and
 * notes, all on the CSimSpec base with its name and m_bHasValue flag. Each kind tests typed text
 * with SetFromString, where bCheckOnly tests without storing, gives its shown value and prompt,
 * and writes and reads itself as lines of a file, throwing CFileError with kMsgFileRead or
 * kMsgFileInvalidValue on a line it cannot take. CSimSpecFloat ties its metric range to the
 * English one by m_fFactor and converts its value when the units change, remembering the last
 * change so a round trip gives back the same number. AssertValid checks each kind's invariants
 * after construction and assignment.
 */
#include "Controls/SimSpec.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "Controls/SimUnits.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/NumParse.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"

#define SPEC_VERIFY(cond) TORVANE_VERIFY(cond, "Controls\\SimSpec")

namespace {

// Range tests are widened so that values converted between the unit systems
// in single precision still pass.
constexpr double kRangeSlack = 1e-5;

// kNoValue is what a value string shows when nothing is set; kPopUpNoValue is written in place of
// an empty pop-up text and read back as empty.
constexpr const char* kNoValue = "***";
constexpr const char* kPopUpNoValue = "*** No Value ***";

bool IsPartNumber(const std::string& pn) {
  // Only the first two characters are compared; shorter strings, the empty one included, do not
  // match.
  return pn.compare(0, 2, "PN") == 0;
}

// Notes are stored with "\n" line ends only: the reader counts "\r\n" as one
// character, so a stored "\r" would shift the count.
std::string WithPlainLineEnds(const std::string& text) {
  // Example: "a\r\nb\rc" becomes "a\nb\nc"; a lone "\r" becomes "\n" as well.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('\n');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSimSpec

void CSimSpec::AssertValid() const {
  SPEC_VERIFY(m_pszName != nullptr);
  // m_bHasValue is a bool and cannot hold anything but 0 or 1.
}

// ---------------------------------------------------------------------------
// CSimSpecFloat

CSimSpecFloat::CSimSpecFloat(const char* pszName, int nEnglishUnits, float fMin, float fMax,
                             int nMetricUnits, float fFactor)
    : CSimSpec(pszName),
      m_fValue(fMin),
      m_fEnglishMin(fMin),
      m_fEnglishMax(fMax),
      m_fMetricMin(fMin * fFactor),
      m_fMetricMax(fMax * fFactor),
      m_nCurrentUnits(nEnglishUnits),
      m_nEnglishUnits(nEnglishUnits),
      m_nMetricUnits(nMetricUnits),
      m_fFactor(fFactor),
      m_pszEnglishFormat(nullptr),
      m_pszMetricFormat(nullptr) {
  // A unit FindSimUnit does not know leaves its format null, which AssertValid below refuses.
  if (const SimUnitRecord* unit = FindSimUnit(nEnglishUnits)) m_pszEnglishFormat = unit->pszFormat;
  if (const SimUnitRecord* unit = FindSimUnit(nMetricUnits)) m_pszMetricFormat = unit->pszFormat;
  AssertValid();
}

CSimSpecFloat::CSimSpecFloat(const CSimSpecFloat& other)
    : CSimSpec(other),
      m_fValue(other.m_fValue),
      m_fEnglishMin(other.m_fEnglishMin),
      m_fEnglishMax(other.m_fEnglishMax),
      m_fMetricMin(other.m_fMetricMin),
      m_fMetricMax(other.m_fMetricMax),
      m_nCurrentUnits(other.m_nCurrentUnits),
      m_nEnglishUnits(other.m_nEnglishUnits),
      m_nMetricUnits(other.m_nMetricUnits),
      m_fFactor(other.m_fFactor),
      m_pszEnglishFormat(other.m_pszEnglishFormat),
      m_pszMetricFormat(other.m_pszMetricFormat),
      m_fValueBeforeUnits(other.m_fValueBeforeUnits),
      m_fValueAfterUnits(other.m_fValueAfterUnits),
      m_bUnitsChanged(other.m_bUnitsChanged) {
  // The copy has a value only when the source's is set and within its range.
  m_bHasValue = other.IsValid();
  AssertValid();
}

CSimSpecFloat& CSimSpecFloat::operator=(const CSimSpecFloat& other) {
  if (this != &other) {
    CSimSpec::operator=(other);
    m_fValue = other.m_fValue;
    m_fEnglishMin = other.m_fEnglishMin;
    m_fEnglishMax = other.m_fEnglishMax;
    m_fMetricMin = other.m_fMetricMin;
    m_fMetricMax = other.m_fMetricMax;
    m_nCurrentUnits = other.m_nCurrentUnits;
    m_nEnglishUnits = other.m_nEnglishUnits;
    m_nMetricUnits = other.m_nMetricUnits;
    m_fFactor = other.m_fFactor;
    m_pszEnglishFormat = other.m_pszEnglishFormat;
    m_pszMetricFormat = other.m_pszMetricFormat;
    m_fValueBeforeUnits = other.m_fValueBeforeUnits;
    m_fValueAfterUnits = other.m_fValueAfterUnits;
    m_bUnitsChanged = other.m_bUnitsChanged;
    AssertValid();
  }
  return *this;
}

float CSimSpecFloat::GetMinimum() const {
  // The current units choose the range; the metric one is the English one times the factor, so
  // 0..30 with factor 2.54 is 0..76.2.
  return m_nCurrentUnits == m_nEnglishUnits ? m_fEnglishMin : m_fMetricMin;
}

float CSimSpecFloat::GetMaximum() const {
  return m_nCurrentUnits == m_nEnglishUnits ? m_fEnglishMax : m_fMetricMax;
}

const char* CSimSpecFloat::CurrentFormat() const {
  return m_nCurrentUnits == m_nEnglishUnits ? m_pszEnglishFormat : m_pszMetricFormat;
}

const char* CSimSpecFloat::GetUnitsName() const {
  const SimUnitRecord* unit = FindSimUnit(m_nCurrentUnits);
  SPEC_VERIFY(unit != nullptr);
  return unit->pszName;
}

bool CSimSpecFloat::IsInRange(float v) const {
  // The slack lets 76.20001 pass a maximum of 76.2.
  return v >= GetMinimum() - kRangeSlack && v <= GetMaximum() + kRangeSlack;
}

float CSimSpecFloat::ClampToRange(float v) const {
  return std::clamp(v, GetMinimum(), GetMaximum());
}

void CSimSpecFloat::SetValue(float v) {
  SPEC_VERIFY(IsInRange(v));
  // A value let in by the slack is stored on its bound: beyond it, the
  // conversion to the other units or the six decimals of the file line
  // could carry it past the slack, and the value would no longer read back.
  m_fValue = ClampToRange(v);
  m_bHasValue = true;
}

void CSimSpecFloat::SetValueRounded(float v, int nDecimals) {
  // SetValue asserts the range, so the rounded value must already lie within it.
  SetValue(RoundToDecimals(v, static_cast<uint8_t>(nDecimals)));
}

bool CSimSpecFloat::ParseNumber(const char* pszTyped, float& value) const {
  SPEC_VERIFY(pszTyped != nullptr);
  // The whole text is the number, perhaps with this value's own unit after
  // it; a text read only in part ("102, 5", "85abc") is refused, not cut.
  const std::optional<double> read = ReadTypedNumber(pszTyped, GetUnitsName());
  if (!read) return false;
  value = static_cast<float>(*read);
  return true;
}

bool CSimSpecFloat::SetFromString(const char* pszText, bool bCheckOnly) {
  float v;
  // A number outside the range is refused here, unlike SetValue, which would end in the assertion
  // routine.
  if (!ParseNumber(pszText, v) || !IsInRange(v)) return false;
  if (!bCheckOnly) SetValue(v);
  return true;
}

bool CSimSpecFloat::SetFromStringRounded(const char* pszText, int nDecimals) {
  float v;
  if (!ParseNumber(pszText, v)) return false;
  const auto decimals = static_cast<uint8_t>(nDecimals);
  // Typed text too large to round cannot be in range either.
  if (!CanRoundToDecimals(v, decimals)) return false;
  // Rounding comes before the range test: "10.004" with 2 decimals becomes 10.00 and passes a
  // maximum of 10.
  v = RoundToDecimals(v, decimals);
  if (!IsInRange(v)) return false;
  SetValue(v);
  return true;
}

std::string CSimSpecFloat::GetValueString() const {
  if (!m_bHasValue) return kNoValue;
  // The number is formatted in the current units; without a value the string is kNoValue whatever
  // m_fValue holds.
  return FormatNumber(CurrentFormat(), m_fValue);
}

std::string CSimSpecFloat::GetValueStringWithUnits() const {
  return GetValueString() + " " + GetUnitsName();
}

bool CSimSpecFloat::IsValid() const {
  return m_bHasValue && IsInRange(m_fValue);
}

std::string CSimSpecFloat::GetPrompt() const {
  // The bounds are formatted like the value, so the prompt shows the range in the current units.
  return std::string("Enter ") + m_pszName +
         " Value Within Range: " + FormatNumber(CurrentFormat(), GetMinimum()) + " to " +
         FormatNumber(CurrentFormat(), GetMaximum()) + " " + GetUnitsName();
}

void CSimSpecFloat::Write(FILE* fp) {
  // The line is "flag value"; the number is written even without a value, so Read can restore it.
  WriteRawLine(std::to_string(m_bHasValue ? 1 : 0) + " " + FormatFileFloat(m_fValue), fp);
}

void CSimSpecFloat::Read(FILE* fp) {
  const std::string line = ReadRawLine(fp);
  CLineScanner scan(line);
  int flag;
  float v;
  // Any text after the number fails the read, and a value outside the range is refused as invalid
  // rather than clamped.
  if (!scan.ReadInt(flag) || !scan.ReadFloat(v) || !scan.AtEnd()) throw CFileError(kMsgFileRead);
  if (!IsInRange(v)) throw CFileError(kMsgFileInvalidValue);
  SetValue(v);
  // A value stored without its flag keeps the number but not the flag.
  if (flag == 0) m_bHasValue = false;
}

void CSimSpecFloat::AssertValid() const {
  CSimSpec::AssertValid();
  SPEC_VERIFY(m_fEnglishMin <= m_fEnglishMax);
  SPEC_VERIFY(m_fMetricMin <= m_fMetricMax);
  SPEC_VERIFY(m_nCurrentUnits == m_nEnglishUnits || m_nCurrentUnits == m_nMetricUnits);
  SPEC_VERIFY(IsInRange(m_fValue));
  SPEC_VERIFY(m_pszEnglishFormat != nullptr && m_pszMetricFormat != nullptr);
}

void CSimSpecFloat::Reset() {
  // Goes back to the current minimum with no value, which keeps AssertValid's range test true.
  m_fValue = GetMinimum();
  m_bHasValue = false;
}

// The new bounds are English; the metric ones follow from the factor. A value beyond the new range
// and its slack drops to the minimum with no value; one inside the slack is clamped onto its
// bound.
void CSimSpecFloat::SetRange(float fMin, float fMax) {
  m_fEnglishMin = fMin;
  m_fEnglishMax = fMax;
  m_fMetricMin = fMin * m_fFactor;
  m_fMetricMax = fMax * m_fFactor;
  SPEC_VERIFY(m_fEnglishMin <= m_fEnglishMax && m_fMetricMin <= m_fMetricMax);
  if (!IsInRange(m_fValue)) {
    m_fValue = GetMinimum();
    m_bHasValue = false;
  } else {
    m_fValue = ClampToRange(m_fValue);
  }
}

void CSimSpecFloat::ToEnglishUnits() {
  // Already English: nothing is converted.
  if (m_nCurrentUnits != m_nMetricUnits) return;
  const float fShown = m_fValue;
  m_nCurrentUnits = m_nEnglishUnits;
  // The division may land a rounding step outside the range.
  TakeConvertedValue(fShown, m_fValue / m_fFactor);
}

void CSimSpecFloat::ToMetricUnits() {
  if (m_nCurrentUnits != m_nEnglishUnits) return;
  const float fShown = m_fValue;
  m_nCurrentUnits = m_nMetricUnits;
  TakeConvertedValue(fShown, m_fValue * m_fFactor);
}

void CSimSpecFloat::TakeConvertedValue(float fShown, float fConverted) {
  // The conversion back does not always give the number the conversion
  // started from (28 inH2O came back as 27.999998): a value that nobody
  // changed since the last change of units takes its number from before it.
  const bool bUnchanged = m_bUnitsChanged && fShown == m_fValueAfterUnits;
  m_fValue = ClampToRange(bUnchanged ? m_fValueBeforeUnits : fConverted);
  m_fValueBeforeUnits = fShown;
  m_fValueAfterUnits = m_fValue;
  m_bUnitsChanged = true;
}

void CSimSpecFloat::SetUnits(bool bEnglish) {
  if (bEnglish) {
    ToEnglishUnits();
  } else {
    ToMetricUnits();
  }
}

void CSimSpecFloat::SetValueInUnits(float v, bool bEnglish) {
  // v is taken in the units just switched to and must lie in their range.
  SetUnits(bEnglish);
  SetValue(v);
}

// ---------------------------------------------------------------------------
// CSimSpecInt

CSimSpecInt::CSimSpecInt(const char* pszName, int nMin, int nMax)
    : CSimSpec(pszName), m_nValue(nMin), m_nMin(nMin), m_nMax(nMax) {
  AssertValid();
}

CSimSpecInt& CSimSpecInt::operator=(const CSimSpecInt& other) {
  if (this != &other) {
    CSimSpec::operator=(other);
    m_nValue = other.m_nValue;
    m_nMin = other.m_nMin;
    m_nMax = other.m_nMax;
    AssertValid();
  }
  return *this;
}

bool CSimSpecInt::SetFromString(const char* pszText, bool bCheckOnly) {
  SPEC_VERIFY(pszText != nullptr);
  // Only a whole number: "1.5" and "1,5" are refused, not cut to 1.
  const std::optional<int> read = ReadTypedInteger(pszText);
  if (!read) return false;
  const int v = *read;
  if (v < m_nMin || v > m_nMax) return false;
  if (!bCheckOnly) SetValue(v);
  return true;
}

std::string CSimSpecInt::GetValueString() const {
  return m_bHasValue ? std::to_string(m_nValue) : std::string(kNoValue);
}

bool CSimSpecInt::IsValid() const {
  return m_bHasValue && m_nValue >= m_nMin && m_nValue <= m_nMax;
}

std::string CSimSpecInt::GetPrompt() const {
  return std::string("Enter ") + m_pszName + " Value Within Range: " + std::to_string(m_nMin) +
         " to " + std::to_string(m_nMax);
}

void CSimSpecInt::Write(FILE* fp) {
  // Only the number is written, without a flag, so Read always marks the value as present.
  WriteIntLine(m_nValue, fp);
}

void CSimSpecInt::Read(FILE* fp) {
  const int v = ReadIntLine(fp);
  if (v < m_nMin || v > m_nMax) throw CFileError(kMsgFileInvalidValue);
  SetValue(v);
}

void CSimSpecInt::AssertValid() const {
  CSimSpec::AssertValid();
  SPEC_VERIFY(m_nMin <= m_nMax);
  SPEC_VERIFY(m_nMin <= m_nValue && m_nValue <= m_nMax);
}

// A value outside the range ends in the assertion routine; SetFromString and Read test it first.
void CSimSpecInt::SetValue(int v) {
  SPEC_VERIFY(v >= m_nMin && v <= m_nMax);
  m_nValue = v;
  m_bHasValue = true;
}

// ---------------------------------------------------------------------------
// CSimSpecPopUp

CSimSpecPopUp::CSimSpecPopUp(const char* pszName, int nLowest, int nHighest)
    : CSimSpec(pszName), m_strPN(kNoPartNumber), m_nLowest(nLowest), m_nHighest(nHighest) {
  AssertValid();
}

CSimSpecPopUp& CSimSpecPopUp::operator=(const CSimSpecPopUp& other) {
  if (this != &other) {
    CSimSpec::operator=(other);
    m_strPN = other.m_strPN;
    m_nLowest = other.m_nLowest;
    m_nHighest = other.m_nHighest;
    m_strText = other.m_strText;
    AssertValid();
  }
  return *this;
}

bool CSimSpecPopUp::SetSelection(const char* pszPN, const char* pszText, bool bCheckOnly) {
  SPEC_VERIFY(pszPN != nullptr && pszText != nullptr);
  // A selection needs a part number starting with "PN" and a text that is not empty; bCheckOnly
  // tests both without storing.
  if (*pszText == '\0' || std::strncmp(pszPN, "PN", 2) != 0) return false;
  if (!bCheckOnly) {
    m_strPN = pszPN;
    m_strText = pszText;
    m_bHasValue = true;
  }
  return true;
}

bool CSimSpecPopUp::SetFromString(const char* pszText, bool bCheckOnly) {
  // Only the text changes: the current part number is kept, copied first so SetSelection never
  // reads the string it overwrites.
  const std::string pn = m_strPN;
  return SetSelection(pn.c_str(), pszText, bCheckOnly);
}

std::string CSimSpecPopUp::GetValueString() const {
  return (m_bHasValue && !m_strText.empty()) ? m_strText : std::string(kNoValue);
}

bool CSimSpecPopUp::IsValid() const {
  // A value counts only with a part number starting with "PN".
  return m_bHasValue && IsPartNumber(m_strPN);
}

std::string CSimSpecPopUp::GetPrompt() const {
  return std::string("Select or Enter ") + m_pszName;
}

void CSimSpecPopUp::Write(FILE* fp) {
  // An empty text keeps its part number: the part may select more than its
  // text (a cam's timing method selects the ranges of its events).
  WriteRawLine(m_strText.empty() ? std::string(kPopUpNoValue) : SingleLine(m_strText), fp);
  // The pop-up takes two lines, text first and part number second, the order Read expects.
  WriteRawLine(m_strPN, fp);
}

void CSimSpecPopUp::Read(FILE* fp) {
  std::string text = ReadRawLine(fp);
  std::string pn = ReadRawLine(fp);
  // The part number is tested before trailing blanks are trimmed, and a text equal to
  // kPopUpNoValue after trimming becomes empty.
  if (!IsPartNumber(pn)) throw CFileError(kMsgFileInvalidValue);
  TrimRight(text);
  TrimRight(pn);
  // Stored as read: even an empty text line selects the part.
  m_strPN = pn;
  m_strText = text == kPopUpNoValue ? std::string() : text;
  m_bHasValue = true;
}

void CSimSpecPopUp::AssertValid() const {
  CSimSpec::AssertValid();
  SPEC_VERIFY(m_nLowest >= 1);
  SPEC_VERIFY(m_nLowest <= m_nHighest);
}

// ---------------------------------------------------------------------------
// CSimSpecText

bool CSimSpecText::SetFromString(const char* pszText, bool bCheckOnly) {
  SPEC_VERIFY(pszText != nullptr);
  // An empty text is refused, so a set text value is never empty.
  if (*pszText == '\0') return false;
  if (!bCheckOnly) {
    m_strText = pszText;
    m_bHasValue = true;
  }
  return true;
}

std::string CSimSpecText::GetValueString() const {
  return m_bHasValue ? m_strText : std::string(kNoValue);
}

bool CSimSpecText::IsValid() const {
  return m_bHasValue && !m_strText.empty();
}

// ---------------------------------------------------------------------------
// CSimSpecFile

CSimSpecFile::CSimSpecFile(const char* pszName) : CSimSpecText(pszName) {
  AssertValid();
}

CSimSpecFile& CSimSpecFile::operator=(const CSimSpecFile& other) {
  if (this != &other) {
    CSimSpecText::operator=(other);
    AssertValid();
  }
  return *this;
}

std::string CSimSpecFile::GetPrompt() const {
  return std::string("Open or Save ") + m_pszName;
}

void CSimSpecFile::Write(FILE* fp) {
  // Without a value the flag is 0 and the path line holds kNoValue, which Read then ignores.
  WriteFlag(m_bHasValue ? 1 : 0, fp);
  WriteRawLine(SingleLine(GetValueString()), fp);
}

void CSimSpecFile::Read(FILE* fp) {
  const bool flag = ReadFlag(fp);
  std::string path = ReadRawLine(fp);
  // With the flag 0 the path line is read and dropped, and the value stays as it was.
  if (flag) {
    // Stored as read, even when the line is empty.
    TrimRight(path);
    m_strText = path;
    m_bHasValue = true;
  }
}

// ---------------------------------------------------------------------------
// CSimSpecNotes

CSimSpecNotes::CSimSpecNotes(const char* pszName) : CSimSpecText(pszName) {
  AssertValid();
}

CSimSpecNotes& CSimSpecNotes::operator=(const CSimSpecNotes& other) {
  if (this != &other) {
    CSimSpecText::operator=(other);
    AssertValid();
  }
  return *this;
}

std::string CSimSpecNotes::GetPrompt() const {
  return "Enter or Modify Notes Text";
}

void CSimSpecNotes::Write(FILE* fp) {
  const std::string text = WithPlainLineEnds(GetValueString());
  // The count is the length after the line-end conversion, which is how many characters ReadChars
  // reads back; without a value kNoValue is written with its count and flag 0.
  WriteRawLine(std::to_string(m_bHasValue ? 1 : 0) + " " + std::to_string(text.size()), fp);
  WriteRawLine(text, fp);
}

void CSimSpecNotes::Read(FILE* fp) {
  const std::string line = ReadRawLine(fp);
  CLineScanner scan(line);
  int flag, count;
  if (!scan.ReadInt(flag) || !scan.ReadInt(count) || !scan.AtEnd()) throw CFileError(kMsgFileRead);
  // A damaged count: negative, or more than the file holds (ReadChars meets
  // the end without allocating the count up front).
  if (count < 0) throw CFileError(kMsgFileRead);
  std::string text;
  if (!ReadChars(fp, static_cast<size_t>(count), text)) throw CFileError(kMsgFileRead);
  // The line end written after the text must follow the counted characters, or the file is
  // refused.
  if (!ReadLineEnd(fp)) throw CFileError(kMsgFileRead);
  // SetFromString refuses an empty text, so a flagged note with count 0 leaves the value as it
  // was.
  if (flag != 0) SetFromString(text.c_str(), false);
}

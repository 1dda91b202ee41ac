// Engine values ("specs"): named, typed values that know whether they hold a
// value and how to check, show, prompt for, write and read it.
//
// Five kinds share one interface: a real number with English and metric units
// (CSimSpecFloat), an integer (CSimSpecInt), a component-menu choice named by
// its part number (CSimSpecPopUp), a file path (CSimSpecFile) and a multi-line
// notes text (CSimSpecNotes). Specs are members of records and are never
// deleted through the base.
//
// File lines (see Misc/TextFile.h): Write throws CFileError(44) when the file
// refuses the text; Read throws CFileError(45) for a missing or malformed line
// and CFileError(47) for a value out of range. A read may have changed the
// spec before it throws; the caller abandons the whole file then.
//
// Broken invariants (null texts, inverted ranges, SetValue out of range) are
// assertion failures.
#pragma once

#include <cstdio>
#include <string>

class CSimSpec {
 public:
  // Parses and checks text; stores it unless bCheckOnly. A rejected text
  // leaves the spec unchanged.
  virtual bool SetFromString(const char* pszText, bool bCheckOnly) = 0;
  // The value as shown, "***" when there is none.
  virtual std::string GetValueString() const = 0;
  virtual std::string GetValueStringWithUnits() const = 0;
  virtual bool IsValid() const = 0;
  // The input prompt for the status bar and the edit dialog.
  virtual std::string GetPrompt() const = 0;
  virtual void Write(FILE* fp) = 0;
  virtual void Read(FILE* fp) = 0;
  // True only for notes: they are edited in a multi-line dialog.
  virtual bool IsMultiLine() const { return false; }
  virtual void AssertValid() const;

  // Drops the value; the stored value itself is kept.
  void ClearValue() { m_bHasValue = false; }
  bool HasValue() const { return m_bHasValue; }
  const char* GetName() const { return m_pszName; }

 protected:
  explicit CSimSpec(const char* pszName) : m_pszName(pszName) {}
  CSimSpec(const CSimSpec&) = default;
  CSimSpec& operator=(const CSimSpec&) = default;
  ~CSimSpec() = default;

  const char* m_pszName;  // not owned; a literal that outlives the spec
  bool m_bHasValue = false;
};

// A real number in English or metric units (value_metric = value_English x
// factor). Range tests widen the range by 1e-5 at both ends to absorb the
// rounding of the single-precision conversion; a value accepted within that
// slack is stored on the bound, so the stored value always lies in the range
// and its six-decimal file line always reads back.
class CSimSpecFloat : public CSimSpec {
 public:
  CSimSpecFloat(const char* pszName, int nEnglishUnits, float fMin, float fMax, int nMetricUnits,
                float fFactor);
  // Copies every field; the copy has a value when the source IsValid.
  CSimSpecFloat(const CSimSpecFloat& other);
  CSimSpecFloat& operator=(const CSimSpecFloat& other);

  bool SetFromString(const char* pszText, bool bCheckOnly) override;
  std::string GetValueString() const override;
  std::string GetValueStringWithUnits() const override;
  bool IsValid() const override;
  std::string GetPrompt() const override;
  void Write(FILE* fp) override;
  void Read(FILE* fp) override;
  void AssertValid() const override;

  bool IsInRange(float v) const;
  void SetValue(float v);  // v must be IsInRange; stored clamped into the range
  void SetValueRounded(float v, int nDecimals);
  // Parses as SetFromString, rounds, and stores when in range.
  bool SetFromStringRounded(const char* pszText, int nDecimals);
  float GetValue() const { return m_fValue; }
  int GetUnits() const { return m_nCurrentUnits; }
  const char* GetUnitsName() const;
  bool IsEnglish() const { return m_nCurrentUnits == m_nEnglishUnits; }
  // Bounds of the current units.
  float GetMinimum() const;
  float GetMaximum() const;
  // value := current minimum, no value.
  void Reset();
  // New English range (metric follows); a value outside it is dropped.
  void SetRange(float fMin, float fMax);
  // Divides and clamps into the English range; multiplies (and clamps, as
  // the other way). A value still as the last change of units left it takes
  // back the number it had before that change, so a value shown in the
  // other units and not changed there comes back exactly.
  void ToEnglishUnits();
  void ToMetricUnits();
  void SetUnits(bool bEnglish);
  void SetValueInUnits(float v, bool bEnglish);

 private:
  // Typed text read whole (ReadTypedNumber): a number, a comma read as its
  // point, and perhaps the current unit's name after it; false otherwise.
  bool ParseNumber(const char* pszTyped, float& value) const;
  const char* CurrentFormat() const;
  float ClampToRange(float v) const;
  void TakeConvertedValue(float fShown, float fConverted);

  float m_fValue;
  float m_fEnglishMin, m_fEnglishMax;
  float m_fMetricMin, m_fMetricMax;
  int m_nCurrentUnits;
  int m_nEnglishUnits, m_nMetricUnits;
  float m_fFactor;
  const char* m_pszEnglishFormat;
  const char* m_pszMetricFormat;
  // The number before the last change of units, and the one that change
  // gave.
  float m_fValueBeforeUnits = 0.0f;
  float m_fValueAfterUnits = 0.0f;
  bool m_bUnitsChanged = false;
};

// An integer in [minimum, maximum].
class CSimSpecInt : public CSimSpec {
 public:
  CSimSpecInt(const char* pszName, int nMin, int nMax);
  CSimSpecInt(const CSimSpecInt&) = default;
  CSimSpecInt& operator=(const CSimSpecInt& other);

  bool SetFromString(const char* pszText, bool bCheckOnly) override;
  std::string GetValueString() const override;
  std::string GetValueStringWithUnits() const override { return GetValueString(); }
  bool IsValid() const override;
  std::string GetPrompt() const override;
  void Write(FILE* fp) override;
  void Read(FILE* fp) override;
  void AssertValid() const override;

  void SetValue(int v);  // v must lie in [minimum, maximum]
  int GetValue() const { return m_nValue; }
  int GetMinimum() const { return m_nMin; }
  int GetMaximum() const { return m_nMax; }

 private:
  int m_nValue;
  int m_nMin, m_nMax;
};

// The part number of a choice when nothing is chosen.
inline constexpr const char* kNoPartNumber = "PN_NONE";

// A choice from a component menu: part number ("PN..."; "PN_NONE" when
// nothing is chosen) and its display text. The item numbers only bound the
// menu and are checked by AssertValid.
class CSimSpecPopUp : public CSimSpec {
 public:
  CSimSpecPopUp(const char* pszName, int nLowest, int nHighest);
  CSimSpecPopUp(const CSimSpecPopUp&) = default;
  CSimSpecPopUp& operator=(const CSimSpecPopUp& other);

  // Keeps the part number and takes the text as the new display text.
  bool SetFromString(const char* pszText, bool bCheckOnly) override;
  std::string GetValueString() const override;
  std::string GetValueStringWithUnits() const override { return GetValueString(); }
  // Also true for "PN_NONE" with the flag set; callers that must refuse it
  // compare the part number.
  bool IsValid() const override;
  std::string GetPrompt() const override;
  void Write(FILE* fp) override;
  void Read(FILE* fp) override;
  void AssertValid() const override;

  // False when the text is empty or pszPN does not begin with "PN".
  bool SetSelection(const char* pszPN, const char* pszText, bool bCheckOnly);
  std::string GetPN() const { return m_strPN; }
  const std::string& GetText() const { return m_strText; }

 private:
  std::string m_strPN;
  int m_nLowest, m_nHighest;
  std::string m_strText;
};

// What file paths and notes share: a text that must not be empty.
class CSimSpecText : public CSimSpec {
 public:
  // Refuses empty text.
  bool SetFromString(const char* pszText, bool bCheckOnly) override;
  std::string GetValueString() const override;
  std::string GetValueStringWithUnits() const override { return GetValueString(); }
  bool IsValid() const override;

 protected:
  explicit CSimSpecText(const char* pszName) : CSimSpec(pszName) {}
  CSimSpecText(const CSimSpecText&) = default;
  CSimSpecText& operator=(const CSimSpecText&) = default;
  ~CSimSpecText() = default;

  std::string m_strText;
};

// A file path.
class CSimSpecFile : public CSimSpecText {
 public:
  explicit CSimSpecFile(const char* pszName);
  CSimSpecFile(const CSimSpecFile&) = default;
  CSimSpecFile& operator=(const CSimSpecFile& other);

  std::string GetPrompt() const override;
  void Write(FILE* fp) override;
  void Read(FILE* fp) override;
};

// A multi-line notes text ("\n" between its lines).
class CSimSpecNotes : public CSimSpecText {
 public:
  explicit CSimSpecNotes(const char* pszName);
  CSimSpecNotes(const CSimSpecNotes&) = default;
  CSimSpecNotes& operator=(const CSimSpecNotes& other);

  std::string GetPrompt() const override;
  void Write(FILE* fp) override;
  void Read(FILE* fp) override;
  bool IsMultiLine() const override { return true; }
};

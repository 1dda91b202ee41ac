// The cylinder-head port airflow of an engine: per side (intake, exhaust) the
// flow bench's test valve diameter and pressure drop, the valves per port and
// 4 to 10 points of valve lift with the airflow measured there.
//
// Filled from a built-in table of typical heads, from an airflow file or by
// hand in the airflow editor. Files always hold English values: ".pfw" is
// read and written (it is also the airflow block of the document file); the
// older ".kfw" and ".flw" are read only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Controls/SimSpec.h"

class IFileChooser;

class CCylHeadFlow {
 public:
  static constexpr int kMinPoints = 4;
  static constexpr int kMaxPoints = 10;

  // One side of the head. Every side owns ten points; only the first
  // m_nPointCount are in use, the others are kept without a value.
  struct CFlowSide {
    CFlowSide(const char* pszDiameter, float fDiameterMin, float fDiameterMax,
              const char* pszPressure, const char* pszValves, const char* pszFlow,
              const char* pszLift);

    int m_nPointCount = kMinPoints;
    CSimSpecFloat m_testDiameter;
    CSimSpecFloat m_testPressure;
    CSimSpecInt m_valvesPerPort;
    std::array<CSimSpecFloat, kMaxPoints> m_flow;
    std::array<CSimSpecFloat, kMaxPoints> m_lift;
    std::string m_note;
  };

  CCylHeadFlow();

  int GetIntakePointCount() const { return m_intake.m_nPointCount; }
  int GetExhaustPointCount() const { return m_exhaust.m_nPointCount; }
  // 4 <= n <= 10; the points from n on lose their values.
  void SetIntakePointCount(int n);
  void SetExhaustPointCount(int n);

  // Texts are stored trimmed on both sides.
  void SetDescription(std::string_view text);
  void SetIntakeNote(std::string_view text);
  void SetExhaustNote(std::string_view text);
  const std::string& GetDescription() const { return m_description; }
  const std::string& GetIntakeNote() const { return m_intake.m_note; }
  const std::string& GetExhaustNote() const { return m_exhaust.m_note; }
  // The description, or null when there is none.
  const char* GetDescriptionText() const;

  int GetIntakeValvesPerPort() const;
  int GetExhaustValvesPerPort() const;

  // Changed in the editor and not saved to an airflow file since; never stored.
  void SetModified(bool bModified) { m_bModified = bModified; }
  bool IsModified() const { return m_bModified; }

  // 0 English, 1 metric.
  void SetMetricUnits(int nUnits);
  int GetUnits() const { return m_nUnits; }

  // Default test values, lifts 0.05, 0.10 ... and flow 100 on the points in
  // use, texts emptied; counts and the modified flag stay.
  void Reset();
  // The last point in use of each side takes the flow of the point before it
  // (no value when that one has none); the one-side forms do one side.
  void CopyPrevFlowToLast();
  void CopyPrevIntakeFlowToLast();
  void CopyPrevExhaustFlowToLast();

  // Point i lifts higher than point i - 1 (always true for i = 0); else code
  // 51 (intake) or 52 (exhaust).
  bool CheckIntakeLiftOrder(int i, uint16_t& nCode) const;
  bool CheckExhaustLiftOrder(int i, uint16_t& nCode) const;
  // Continues the lift series of the points after point k by the step from
  // point k - 1 to point k (the lift of point 0 when k is 0), held within
  // 0.01..1.5. Refuses, with code 51 or 52 and nothing changed, when the two
  // lifts do not rise.
  bool ExtrapolateIntakeLifts(int k, uint16_t& nCode);
  bool ExtrapolateExhaustLifts(int k, uint16_t& nCode);

  // The first missing or inconsistent value's message number (6, 7, 51-61).
  bool Validate(uint16_t& nCode) const;

  // Loads a built-in head by its menu part number; the key must be one of
  // the table's (IsBuiltInHead).
  void SetHeadTypeDefaults(std::string_view key);
  static bool IsBuiltInHead(std::string_view key);

  // The airflow block; file errors as CFileError.
  void Write(FILE* fp);
  void ReadPfw(FILE* fp);
  void ReadKfw(FILE* fp);
  void ReadFlw(FILE* fp);

  // Whole airflow files. Errors are shown and give false; a failed write
  // keeps the old file, a failed read keeps the record as it was. A path
  // that does not end in ".pfw", ".kfw" or ".flw" (any case) is not read: 45.
  bool WriteFile(const std::string& path);
  bool ReadFile(const std::string& path);

  // The file choosers of the airflow editor; they only choose a file. Saving
  // validates the record first (and shows a failure). name is the proposed
  // name going in and the name that was offered coming out. Opening starts
  // in the program's "FlowFiles (.PFW)" folder, beside the shipped files;
  // saving there too when it may be written, else in the user's own one.
  bool PromptSaveFile(IFileChooser& chooser, std::string& name, std::string& fileName,
                      std::string& pathName) const;
  bool PromptOpenFile(IFileChooser& chooser, std::string& fileName, std::string& pathName) const;

  CFlowSide m_intake;
  CFlowSide m_exhaust;

 private:
  void ReadOlderFormat(FILE* fp);
  static void ExtrapolateLifts(CFlowSide& side, int k);
  static void CopyPrevFlowToLast(CFlowSide& side);
  bool ExtrapolateSide(CFlowSide& side, int k, uint16_t nFailCode, uint16_t& nCode);

  bool m_bModified = false;
  std::string m_description;
  int m_nUnits = 0;
};

// The fuel record of an engine: nitrous-oxide flow, air-fuel ratio, and a
// flag and a table of 100 number pairs that are only carried through files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "Controls/SimSpec.h"

class CFuel {
 public:
  static constexpr int kPairCount = 100;

  CFuel();

  // No nitrous flow and no ratio, flag on, every pair (0, 1).
  void Reset();
  // Horsepower in both systems, so the nitrous flow keeps its value.
  void SetUnits(bool bEnglish);
  // Code 15 without a nitrous flow (0 is one).
  bool Validate(uint16_t& nCode) const;

  // The fuel block of the document file, in the record's current units;
  // file errors as CFileError.
  void Write(FILE* fp);
  void Read(FILE* fp);

  std::array<std::pair<float, float>, kPairCount> m_pairs;
  CSimSpecFloat m_nitrousFlow;
  bool m_bFuelFlag = true;
  CSimSpecFloat m_airFuelRatio;
};

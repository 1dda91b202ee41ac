// The units of the engine values: a fixed table whose index is the unit id.
#pragma once

enum SimUnits : int {
  UNITS_NONE = 0,  // the four plain numbers differ only in their decimals
  UNITS_NONE_2 = 1,
  UNITS_NONE_3 = 2,
  UNITS_NONE_4 = 3,
  UNITS_PERCENT = 4,
  UNITS_FT = 5,
  UNITS_IN = 6,
  UNITS_CM = 7,
  UNITS_MM = 8,
  UNITS_M = 9,
  UNITS_LB = 10,
  UNITS_KG = 11,
  UNITS_SQIN = 12,
  UNITS_SQMM = 13,
  UNITS_CI = 14,
  UNITS_CC = 15,
  UNITS_DEG = 16,
  UNITS_RPM = 17,
  UNITS_INHG = 18,
  UNITS_INH2O = 19,
  UNITS_CMHG = 20,
  UNITS_CMH2O = 21,
  UNITS_PSI = 22,
  UNITS_CFM = 23,
  UNITS_LPM = 24,
  UNITS_LBS_PER_MIN = 25,
  UNITS_KG_PER_MIN = 26,
  UNITS_DEG_F = 27,
  UNITS_HP = 28,
  UNITS_FTLB = 29,
  UNITS_COUNT = 30
};

// Metric units per inch, the factor of every inch-based value.
constexpr float kMmPerInch = 25.4f;
constexpr float kCmPerInch = 2.54f;

struct SimUnitRecord {
  int nId;
  const char* pszName;    // shown after a value
  const char* pszFormat;  // printf format of a value, such as "%.2f"
};

extern const SimUnitRecord g_SimUnitsTable[UNITS_COUNT];

// The record of a unit id; null for an id outside the table.
const SimUnitRecord* FindSimUnit(int nId);

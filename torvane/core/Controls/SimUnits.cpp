/*
 * Lists every engine unit as a row of id, name shown after a value, and printf format, in enum
 * order, so that the row at index n has nId n and FindSimUnit can index the table directly.
 */
#include "Controls/SimUnits.h"

// A row out of enum order would make FindSimUnit return another unit's name and format, because
// the lookup indexes the table without checking nId.
const SimUnitRecord g_SimUnitsTable[UNITS_COUNT] = {
    {UNITS_NONE, " ", "%.2f"},
    {UNITS_NONE_2, " ", "%.2f"},
    {UNITS_NONE_3, " ", "%.3f"},
    {UNITS_NONE_4, " ", "%.4f"},
    {UNITS_PERCENT, "%", "%.1f"},
    {UNITS_FT, "ft", "%.2f"},
    {UNITS_IN, "in", "%.3f"},
    {UNITS_CM, "cm", "%.1f"},
    {UNITS_MM, "mm", "%.2f"},
    {UNITS_M, "m", "%.2f"},
    {UNITS_LB, "lb", "%.2f"},
    {UNITS_KG, "kg", "%.2f"},
    {UNITS_SQIN, "sqin", "%.2f"},
    {UNITS_SQMM, "sqmm", "%.2f"},
    {UNITS_CI, "ci", "%.1f"},
    {UNITS_CC, "cc", "%.2f"},
    {UNITS_DEG, "Deg", "%.1f"},
    {UNITS_RPM, "rpm", "%.0f"},
    {UNITS_INHG, "inHg", "%.2f"},
    {UNITS_INH2O, "inH2O", "%.1f"},
    {UNITS_CMHG, "cmHg", "%.3f"},
    {UNITS_CMH2O, "cmH2O", "%.2f"},
    {UNITS_PSI, "psi", "%.1f"},
    {UNITS_CFM, "cfm", "%.1f"},
    {UNITS_LPM, "l/min", "%.3f"},
    {UNITS_LBS_PER_MIN, "lbs/min", "%.1f"},
    {UNITS_KG_PER_MIN, "kg/min", "%.3f"},
    {UNITS_DEG_F, "deg F", "%.1f"},
    {UNITS_HP, "HP", "%.1f"},
    {UNITS_FTLB, "ftlb", "%.1f"},
};

const SimUnitRecord* FindSimUnit(int nId) {
  // Bounds check before indexing: FindSimUnit(30) or FindSimUnit(-1) gives null.
  if (nId < 0 || nId >= UNITS_COUNT) return nullptr;
  return &g_SimUnitsTable[nId];
}

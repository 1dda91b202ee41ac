// The cam catalogue index: for every cam row of the catalogue sheet
// ("BrackwellData6.txt") its engine family number, application bits and
// lifter code, so that a search filters on integers before it reads a cell.
//
// Catalogue layout: row 1 names the columns (found by name, order free),
// rows 2 to 4 are not read, rows 5 to the last row (included) are cam rows.
#pragma once

#include "ComponentMenu.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSpreadSheet;

constexpr int kFirstCamRow = 5;

// Application bits, one per application column.
enum CatalogApplicationBit : int32_t {
  kAppAutomotive = 1,
  kAppTrucksOffRoad = 2,
  kAppMarine = 4,
  kAppOvalTrack = 8,
  kAppDragSeriousStreet = 16,
  kAppEfi = 32,
  kAppCarbureted = 64,
  kAppForcedInduction = 128,
  kAppNitrous = 256,
};

// The application columns; column k sets bit 1 << k when its cell is not
// empty (any text, even a blank).
extern const std::array<const char*, 9> kCatalogApplicationColumns;

// The recommended-component columns, in the order the cam details show them
// (the names are also their captions). A cam fills at most kComponentSlots.
constexpr int kCatalogComponentCount = 25;
constexpr int kComponentSlots = 20;
extern const std::array<const char*, kCatalogComponentCount> kCatalogComponentColumns;

// Lifter codes of the "Lifter Type" column.
enum CatalogLifterCode : int32_t {
  kLifterNotRead = 0,
  kLifterSolidRoller = 1,
  kLifterHydraulicRoller = 2,
  kLifterSolid = 3,
  kLifterHydraulic = 4,
  kLifterOverheadCam = 5,
  kLifterOther = 6,
};

// Three arrays indexed by catalogue row number: entry r belongs to row r, for
// r from kFirstCamRow to GetLastRow(); entries below kFirstCamRow are unused.
// A row that no search may take (no engine family, one starting with "*",
// or a row refused by ParseCamCatalog) has family -1, bits 0 and lifter 0.
struct CatalogIndex {
  std::vector<int32_t> m_family;   // from "Part Number"; -1 when none
  std::vector<int32_t> m_appBits;  // CatalogApplicationBit set
  std::vector<int32_t> m_lifter;   // CatalogLifterCode

  // The catalogue's last row (its row count); cam rows end here, included.
  int GetLastRow() const { return static_cast<int>(m_family.size()) - 1; }
};

// The headings of row 1 that the index and the search read: "Engine
// Family", "Part Number", "Lifter Type", the application columns and
// "Int Dur 050", in that order.
const std::vector<std::string>& CatalogHeadings();

// Builds the index of an opened catalogue sheet. A catalogue that lacks one
// of CatalogHeadings gives no cam at all. Otherwise each row
// with an engine family is checked for the cells the search reads: a part
// number that carries an engine family number above 0, a lifter text of the table
// and an intake duration at 0.050 in (a number of 0 to 360 degrees). A row
// that fails is left out of the index and its first failing cell is added
// to pRefused, in row order. Cells a row lacks read as empty; application
// cells are not checked (any text sets the bit). Shows nothing itself.
CatalogIndex ParseCamCatalog(const CSpreadSheet& catalog,
                             std::vector<MenuCellProblem>* pRefused = nullptr);

// A catalogue cell as every reader of the catalogue takes it: the cell, or an
// empty text when the row is cut short or the column is not there.
std::string_view CatalogCell(const CSpreadSheet& catalog, int nRow, int nColumn);

// The engine family number a part number carries: after leading blanks, the
// text before the first "-" (without one, the first three characters, or
// the first two when those three read above 199), one leading "0" dropped,
// read as a whole number (0 when it is not one). "35-123-4" gives 35,
// "08-402-5" 8, "12345" 123, "23456" 23.
int FamilyFromPartNumber(std::string_view partNumber);

// The code of a lifter text (blanks at both ends ignored, exact otherwise),
// or kLifterNotRead when the table has no such text.
int32_t LifterCodeOf(std::string_view lifterText);

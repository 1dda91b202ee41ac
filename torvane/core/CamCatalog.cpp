/*
 * Builds an integer index of the cam rows of a catalogue sheet, plus the helpers that read a part
 * number's engine family and a lifter text. ParseCamCatalog first makes sure every heading of
 * CatalogHeadings has a column. It then walks the rows from kFirstCamRow to the last row, skipping
 * rows whose family cell is empty or starts with "*". RefusedCell checks each remaining row: a
 * refused row keeps its defaults and its first bad cell goes to the caller's list, while an
 * accepted row gets its family, application bits and lifter code. FamilyFromPartNumber and
 * LifterCodeOf serve both the check and the fill, so every accepted row has a family above 0 and a
 * lifter code other than kLifterNotRead.
 */
#include "CamCatalog.h"

#include "Misc/NumParse.h"
#include "platform/SpreadSheet.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

// Searched in order; the first exact match wins.
constexpr std::pair<std::string_view, int32_t> kLifterTable[] = {
    {"Solid-Roller Lifter", kLifterSolidRoller},
    {"Hydraulic-Roller Lifter", kLifterHydraulicRoller},
    {"Solid Lifter", kLifterSolid},
    {"Hydraulic Lifter", kLifterHydraulic},
    {"None (Overhead Cam)", kLifterOverheadCam},
    {"Other Lifter", kLifterOther},
    {"Not Applicable", kLifterOverheadCam},
};

// Only space and tab count as blanks; any other character, a carriage return among them, is kept.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// All-blank text gives an empty view; the result points into the same characters as the argument.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Position k sets bit 1 << k, so "Marine Application" at k = 2 sets 4, which is kAppMarine; the
// order must match CatalogApplicationBit.
const std::array<const char*, 9> kCatalogApplicationColumns = {
    "Automotive Application",
    "Trucks & Off Road Application",
    "Marine Application",
    "Oval Track Application",
    "Drag And Serious Street Application",
    "EFI Computer Control Application",
    "Carbureted Application",
    "Forced Induction Application",
    "Nitrous Oxide Injection Application",
};

const std::array<const char*, kCatalogComponentCount> kCatalogComponentColumns = {
    "Complete K-Kit",
    "Small SK-Kit",
    "Cam & Lifter CL-Kit",
    "Rocker-PushRod RP-Kit",
    "Lifter Kit",
    "Timing Set",
    "Rocker Arms",
    "Push Rods",
    "Valve Springs",
    "Steel Retainers",
    "Valve Locks",
    "Valve Seals",
    "Lash Caps",
    "Rev Kit",
    "Distributor Gears",
    "Stud Girdle",
    "RPM Kit",
    "Behive Valve Springs",
    "Dual Valve Spring Kits",
    "Titanium Retainers",
    "Spring Locator",
    "Black Lifter Set",
    "Chrome Lifter Set",
    "Spring Seats",
    "Camshaft Break-In Lube",
};

// The 199 limit applies only without a dash: "19912" reads "199" and keeps it, "20012" cuts to
// "20", but "200-12" gives 200.
int FamilyFromPartNumber(std::string_view partNumber) {
  while (!partNumber.empty() && IsBlank(partNumber.front())) partNumber.remove_prefix(1);
  std::string_view prefix;
  if (const size_t dash = partNumber.find('-'); dash != std::string_view::npos) {
    prefix = partNumber.substr(0, dash);
  } else {
    // Text shorter than three characters is taken whole, so "7" gives "7".
    prefix = partNumber.substr(0, 3);
    if (LegacyAtoi(std::string(prefix).c_str()) > 199) prefix = prefix.substr(0, 2);
  }
  // Only one zero is dropped, so "005-1" goes on as "05".
  if (!prefix.empty() && prefix.front() == '0') prefix.remove_prefix(1);
  return LegacyAtoi(std::string(prefix).c_str());
}

// Compares the trimmed text case for case with the table in order, so "solid lifter" gives
// kLifterNotRead; two texts map to kLifterOverheadCam.
int32_t LifterCodeOf(std::string_view lifterText) {
  const std::string_view text = TrimBlanks(lifterText);
  for (const auto& [name, code] : kLifterTable)
    if (text == name) return code;
  return kLifterNotRead;
}

// The view stays valid only while the sheet keeps its text.
std::string_view CatalogCell(const CSpreadSheet& catalog, int nRow, int nColumn) {
  return catalog.Cell(nRow, nColumn).value_or(std::string_view());
}

namespace {

constexpr const char* kFamilyHeading = "Engine Family";
constexpr const char* kPartHeading = "Part Number";
constexpr const char* kLifterHeading = "Lifter Type";
constexpr const char* kDurationHeading = "Int Dur 050";
// The largest intake duration at 0.050 in a cam may have, crank degrees.
constexpr double kMaxCatalogDuration = 360.0;

// Only ASCII digits, whatever the locale.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The first cell of a cam row that the search cannot take, or none.
std::optional<MenuCellProblem> RefusedCell(std::string_view partNumber, int nPartColumn,
                                           std::string_view lifter, int nLifterColumn,
                                           std::string_view duration, int nDurationColumn) {
  // Row 0 stands in until ParseCamCatalog sets the real row number on the problem it gets back.
  const auto problem = [](int nColumn, std::string_view text, const char* pszHeading,
                          const char* pszWhy) {
    return MenuCellProblem{0, nColumn, std::string(text), CellNote(pszHeading, pszWhy)};
  };
  // A part number without a family number, or with family 0 ("0-123",
  // "00-5", "0x"), would be offered for every block whose second family is
  // empty (0).
  const std::string_view family = TrimBlanks(partNumber);
  if (family.empty()) return problem(nPartColumn, partNumber, kPartHeading, "empty");
  // Without this check "-123" would pass with an empty prefix before the dash, and " x12" would
  // reach the family read with no number.
  if (!IsDigit(family.front()))
    return problem(nPartColumn, partNumber, kPartHeading, "no engine family number before \"-\"");
  if (FamilyFromPartNumber(family) <= 0)
    return problem(nPartColumn, partNumber, kPartHeading, "engine family 0, which is no family");
  // Checked only after the part number, so a row with both cells bad reports the part number.
  if (LifterCodeOf(lifter) == kLifterNotRead)
    return problem(nLifterColumn, lifter, kLifterHeading, "not a lifter type of the catalogue");
  // Both ends are taken: "360" passes, "360.5" and "-1" are refused.
  if (!IsNumberCell(duration) || LegacyAtof(std::string(duration).c_str()) < 0.0 ||
      LegacyAtof(std::string(duration).c_str()) > kMaxCatalogDuration)
    return problem(nDurationColumn, duration, kDurationHeading, "not a duration of 0 to 360 deg");
  return std::nullopt;
}

}  // namespace

const std::vector<std::string>& CatalogHeadings() {
  // Built on first call and kept: 3 fixed headings, the 9 application columns, then the duration
  // heading, 13 in all.
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> names = {kFamilyHeading, kPartHeading, kLifterHeading};
    names.insert(names.end(), kCatalogApplicationColumns.begin(), kCatalogApplicationColumns.end());
    names.emplace_back(kDurationHeading);
    return names;
  }();
  return headings;
}

CatalogIndex ParseCamCatalog(const CSpreadSheet& catalog, std::vector<MenuCellProblem>* pRefused) {
  const int nRows = catalog.GetTotalRows();
  CatalogIndex index;
  // One entry more than the row count, so entry i is row i; a negative row count gives a single
  // entry, GetLastRow 0, and the row loop never runs.
  const size_t nEntries = static_cast<size_t>(std::max(nRows, 0)) + 1;
  // Every row starts as one no search takes, and only an accepted row is changed.
  index.m_family.assign(nEntries, -1);
  index.m_appBits.assign(nEntries, 0);
  index.m_lifter.assign(nEntries, kLifterNotRead);
  // Without a column the search reads, no row can be searched as it should.
  for (const std::string& heading : CatalogHeadings())
    if (catalog.FindColumn(heading) == 0) return index;

  const int nFamilyColumn = catalog.FindColumn(kFamilyHeading);
  const int nPartColumn = catalog.FindColumn(kPartHeading);
  const int nLifterColumn = catalog.FindColumn(kLifterHeading);
  const int nDurationColumn = catalog.FindColumn(kDurationHeading);
  std::array<int, kCatalogApplicationColumns.size()> appColumns{};
  for (size_t k = 0; k < appColumns.size(); ++k)
    appColumns[k] = catalog.FindColumn(kCatalogApplicationColumns[k]);

  // The last row is included.
  for (int nRow = kFirstCamRow; nRow <= nRows; ++nRow) {
    // Cells a row lacks (an editor that strips trailing tabs cuts rows short)
    // read as empty, as they do wherever else the catalogue is read.
    const std::string_view family = CatalogCell(catalog, nRow, nFamilyColumn);
    // Rows marked "*" and rows with no family cell are skipped without a report; the family text
    // itself is not used further, since the number comes from the part number.
    if (family.empty() || family.front() == '*') continue;

    const std::string_view partNumber = CatalogCell(catalog, nRow, nPartColumn);
    const std::string_view lifter = CatalogCell(catalog, nRow, nLifterColumn);
    // The duration cell is checked but not stored; the search reads it again from the sheet.
    if (auto refused = RefusedCell(partNumber, nPartColumn, lifter, nLifterColumn,
                                   CatalogCell(catalog, nRow, nDurationColumn), nDurationColumn)) {
      refused->m_nRow = nRow;
      // Without a list the refused row is still left out, just not reported.
      if (pRefused) pRefused->push_back(std::move(*refused));
      continue;
    }
    const size_t i = static_cast<size_t>(nRow);
    index.m_family[i] = FamilyFromPartNumber(partNumber);
    int32_t bits = 0;
    for (size_t k = 0; k < appColumns.size(); ++k)
      if (!CatalogCell(catalog, nRow, appColumns[k]).empty()) bits |= int32_t{1} << k;
    index.m_appBits[i] = bits;
    index.m_lifter[i] = LifterCodeOf(lifter);
  }
  return index;
}

#include "CamCatalog.h"

#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "platform/SpreadSheet.h"

#include <algorithm>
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

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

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

int FamilyFromPartNumber(std::string_view partNumber) {
  while (!partNumber.empty() && IsBlank(partNumber.front())) partNumber.remove_prefix(1);
  std::string_view prefix;
  if (const size_t dash = partNumber.find('-'); dash != std::string_view::npos) {
    prefix = partNumber.substr(0, dash);
  } else {
    prefix = partNumber.substr(0, 3);
    if (LegacyAtoi(std::string(prefix).c_str()) > 199) prefix = prefix.substr(0, 2);
  }
  if (!prefix.empty() && prefix.front() == '0') prefix.remove_prefix(1);
  return LegacyAtoi(std::string(prefix).c_str());
}

int32_t LifterCodeOf(std::string_view lifterText) {
  const std::string_view text = TrimBlanks(lifterText);
  for (const auto& [name, code] : kLifterTable)
    if (text == name) return code;
  return kLifterNotRead;
}

std::string_view CatalogCell(const CSpreadSheet& catalog, int nRow, int nColumn) {
  return catalog.Cell(nRow, nColumn).value_or(std::string_view());
}

CatalogIndex ParseCamCatalog(const CSpreadSheet& catalog) {
  const int nRows = catalog.GetTotalRows();
  CatalogIndex index;
  const size_t nEntries = static_cast<size_t>(std::max(nRows, 0)) + 1;
  index.m_family.assign(nEntries, -1);
  index.m_appBits.assign(nEntries, 0);
  index.m_lifter.assign(nEntries, kLifterNotRead);

  const int nFamilyColumn = catalog.FindColumn("Engine Family");
  const int nPartColumn = catalog.FindColumn("Part Number");
  const int nLifterColumn = catalog.FindColumn("Lifter Type");
  std::array<int, kCatalogApplicationColumns.size()> appColumns{};
  for (size_t k = 0; k < appColumns.size(); ++k)
    appColumns[k] = catalog.FindColumn(kCatalogApplicationColumns[k]);

  bool bLifterReported = false;
  for (int nRow = kFirstCamRow; nRow <= nRows; ++nRow) {
    // Cells a row lacks (an editor that strips trailing tabs cuts rows short)
    // read as empty, as they do wherever else the catalogue is read.
    const std::string_view family = CatalogCell(catalog, nRow, nFamilyColumn);
    if (family.empty() || family.front() == '*') continue;

    const std::string_view partNumber = CatalogCell(catalog, nRow, nPartColumn);
    const int32_t code = LifterCodeOf(CatalogCell(catalog, nRow, nLifterColumn));
    if (code == kLifterNotRead) {
      // The row stays out of every search; one box tells of the first such row
      // rather than one box per row of a damaged file.
      if (!bLifterReported)
        ShowErrorText("Lifter Type Not Found. Index: " + std::to_string(nRow));
      bLifterReported = true;
      continue;
    }
    if (!partNumber.empty()) index.m_family[nRow] = FamilyFromPartNumber(partNumber);

    int32_t bits = 0;
    for (size_t k = 0; k < appColumns.size(); ++k)
      if (!CatalogCell(catalog, nRow, appColumns[k]).empty()) bits |= int32_t{1} << k;
    index.m_appBits[nRow] = bits;
    index.m_lifter[nRow] = code;
  }
  return index;
}

/*
 * Builds each component menu from its tab-separated sheet and supplies the name and lookup helpers
 * around it. BuildComponentMenu walks the item rows once; the level in column 1 decides which menu
 * a row joins, and each selectable row goes both into the CComponentMenu tree and into the flat
 * ComponentMenuTable, whose item k gets command id kFirstMenuCommandId + k. Bad rows are not shown
 * but returned as MenuCellProblem values, which CellNote, SheetCellText and MenuCellText turn into
 * message text. FindKey, IndexOfCommand and GetHeading only read what a build stored.
 */
#include "ComponentMenu.h"

#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "platform/SpreadSheet.h"

namespace {

// Column 1 of the first item row; the rows above it are title and headings.
constexpr int kFirstItemRow = 3;

}  // namespace

// Entry n must be the file of menu n in ComponentMenuNumber, because MenuCellText and the loaders
// index this array by menu number.
const std::array<const char*, kComponentMenuCount> ComponentMenuFiles = {
    "AFRatio.txt",         "BeltRatio.txt",        "BoostLimit.txt",       "Cam2Activation.txt",
    "CamAdvance.txt",      "CompRatio.txt",        "CylinderHeads.txt",    "CylPerCarb.txt",
    "ExhaustType.txt",     "ExhaustValveDiam.txt", "ExhaustValveLift.txt", "ForcedInduction.txt",
    "FuelType.txt",        "InductAirflow.txt",    "InductionPD.txt",      "IntakeManifold.txt",
    "IntakeValveDiam.txt", "IntakeValveLift.txt",  "IntercoolerEff.txt",   "IntercoolerPD.txt",
    "InternalRatio.txt",   "LifterType.txt",       "NitrousFlow.txt",      "NumberOfCylinders.txt",
    "NumberOfTurbos.txt",  "NumValves.txt",        "PinOffset.txt",        "RodLength.txt",
    "RodRatios.txt",       "ShortBLock.txt",       "TurbineAR.txt",        "TurbineSize.txt",
    "Application.txt",     "Weight.txt",           "Altitude.txt",         "Temperature.txt",
};

// A linear scan, so with repeated keys the first in file order wins; an empty table gives -1.
int ComponentMenuTable::FindKey(std::string_view key) const {
  for (size_t k = 0; k < m_items.size(); ++k)
    if (m_items[k].m_key == key) return static_cast<int>(k);
  return -1;
}

// Columns count from 1, so column 3 is m_headings[2]. Zero, negatives or columns past the last
// heading of row 2 give an empty view, which CellNote then leaves out.
std::string_view ComponentMenuTable::GetHeading(int nColumn) const {
  if (nColumn < 1 || static_cast<size_t>(nColumn) > m_headings.size()) return {};
  return m_headings[static_cast<size_t>(nColumn) - 1];
}

// Ids are dense from kFirstMenuCommandId, so the index is the offset: with 5 items, 33802 gives 2
// and 33805 gives -1.
int ComponentMenuTable::IndexOfCommand(int nCommandId) const {
  const int k = nCommandId - kFirstMenuCommandId;
  return k >= 0 && k < GetCount() ? k : -1;
}

void CComponentMenu::AppendItem(std::string text, int nCommandId) {
  Entry& entry = m_entries.emplace_back();
  entry.m_kind = MenuEntryKind::Item;
  entry.m_text = std::move(text);
  entry.m_nCommandId = nCommandId;
}

void CComponentMenu::AppendSeparator() {
  m_entries.emplace_back().m_kind = MenuEntryKind::Separator;
}

// The sub-menu sits behind a unique_ptr, so the returned reference stays valid when later appends
// move the Entry; BuildComponentMenu keeps such pointers across appends.
CComponentMenu& CComponentMenu::AppendSubMenu(std::string text) {
  Entry& entry = m_entries.emplace_back();
  entry.m_kind = MenuEntryKind::SubMenu;
  entry.m_text = std::move(text);
  entry.m_pSubMenu = std::make_unique<CComponentMenu>();
  return *entry.m_pSubMenu;
}

std::string CellNote(std::string_view heading, std::string_view why) {
  if (heading.empty() || why.empty()) return std::string(heading.empty() ? why : heading);
  return std::string(heading) + ": " + std::string(why);
}

// A note is added in brackets only when it is not empty.
std::string SheetCellText(std::string_view file, const MenuCellProblem& cell) {
  return std::string(file) + ", row " + std::to_string(cell.m_nRow) + ", column " +
         std::to_string(cell.m_nColumn) + ": \"" + cell.m_text + "\"" +
         (cell.m_note.empty() ? "" : " (" + cell.m_note + ")");
}

std::string MenuCellText(int nMenu, const MenuCellProblem& cell) {
  // A menu number outside 0..35 ends in the assertion routine before the array is indexed.
  TORVANE_VERIFY(nMenu >= 0 && nMenu < kComponentMenuCount, "ComponentMenu");
  return SheetCellText(ComponentMenuFiles[static_cast<size_t>(nMenu)], cell);
}

std::vector<MenuCellProblem> BuildComponentMenu(CComponentMenu& menu, ComponentMenuTable& table,
                                                const CSpreadSheet& sheet,
                                                const MenuItemCheck& check) {
  std::vector<MenuCellProblem> refused;
  const int nRows = sheet.GetTotalRows();
  // Both outputs are reset first, so building again into the same objects starts empty; headings
  // take every cell of row 2, a missing cell as an empty heading.
  menu = CComponentMenu();
  table.m_items.clear();
  table.m_headings.clear();
  for (int nColumn = 1; nColumn <= sheet.GetColumnCount(2); ++nColumn)
    table.m_headings.emplace_back(sheet.Cell(2, nColumn).value_or(std::string_view()));

  // The menu that holds the sub-menu last opened at each level (slot 0 unused).
  std::array<CComponentMenu*, kMaxMenuLevel + 1> parentOfLevel{};
  CComponentMenu* current = &menu;
  // Starting at 1 means no first row can count as a return to a lower level; a row deeper than its
  // predecessor simply joins current, which only a "popup" row changes.
  int nPreviousLevel = 1;

  for (int nRow = kFirstItemRow; nRow <= nRows; ++nRow) {
    const auto levelText = sheet.Cell(nRow, 1);
    const int nLevel = levelText ? LegacyAtoi(std::string(*levelText).c_str()) : 0;
    // A missing level cell reads as 0; such rows are skipped silently and not reported.
    if (nLevel <= 0) continue;
    const auto key = sheet.Cell(nRow, 2);
    const auto text = sheet.Cell(nRow, 3);
    // A damaged menu file is a user's file: a row that is too deep, ends
    // before its key or text, or falls back to a level where no sub-menu was
    // ever opened is left out and named with its cell.
    const auto malformed = [&](int nColumn, std::string_view cell, const char* pszWhy) {
      refused.push_back(
          {nRow, nColumn, std::string(cell), CellNote(table.GetHeading(nColumn), pszWhy)});
    };
    if (nLevel > kMaxMenuLevel) {
      malformed(1, *levelText, "a level above 15");
      continue;
    }
    if (!key || !text) {
      // The first missing cell is named: no key gives column 2, a key without text gives column 3.
      malformed(key ? 3 : 2, "", "the row ends before the menu item's key and text");
      continue;
    }
    // Example: a level 1 row, a level 2 row with no popup before it, then a level 1 row; the third
    // finds parentOfLevel[1] empty and is refused.
    if (nLevel < nPreviousLevel && !parentOfLevel[nLevel]) {
      malformed(1, *levelText, "no sub-menu was opened at this level");
      continue;
    }
    // After "popup" at level 1, level 2 items fill the sub-menu; the next level 1 row returns to
    // the menu that holds it.
    if (nLevel < nPreviousLevel) current = parentOfLevel[nLevel];

    if (*key == "popup") {
      parentOfLevel[nLevel] = current;
      current = &current->AppendSubMenu(std::string(*text));
    } else if (*key == "separator") {
      current->AppendSeparator();
    } else {
      ComponentMenuItem item;
      // The id comes from the table's count, so refused rows take no id and the following items
      // move down.
      item.m_nCommandId = kFirstMenuCommandId + table.GetCount();
      item.m_nRow = nRow;
      item.m_key = *key;
      item.m_text = *text;
      for (int k = 0; k < MenuItemValues::kFromFile; ++k) {
        if (const auto value = sheet.Cell(nRow, kFirstMenuValueColumn + k))
          item.m_values.m_strings[static_cast<size_t>(k)] = *value;
      }
      // The check's note is replaced by CellNote of the heading of the column it names and its own
      // reason.
      if (auto problem = check ? check(item) : std::nullopt) {
        problem->m_note = CellNote(table.GetHeading(problem->m_nColumn), problem->m_note);
        refused.push_back(std::move(*problem));
      } else {
        current->AppendItem(item.m_text, item.m_nCommandId);
        table.m_items.push_back(std::move(item));
      }
    }
    // Rows refused above by continue leave the previous level as it was; rows refused by the check
    // still set it.
    nPreviousLevel = nLevel;
  }

  // Set after the rows; a sheet without a title cell gives an empty title.
  menu.SetTitle(std::string(sheet.Cell(1, 1).value_or(std::string_view())));
  return refused;
}

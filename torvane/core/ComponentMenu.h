// Component menus: the popup-menu trees and item tables built from the menu
// files under "Manuals & Videos/Menus/Parts/".
//
// A menu file is a tab-separated sheet:
//   row 1      column 1 is the menu's title;
//   row 2      column headings, not read;
//   row 3...   column 1 the nesting level (a whole number 1..15; a row whose
//              level is 0, negative or not a number is skipped), column 2
//              "popup" (a sub-menu starts), "separator" or the item's key,
//              column 3 the text shown, columns 4..15 the item's value strings.
//
// Nesting: a row of a higher level than its predecessor goes into the
// sub-menu opened last; a row of a lower level goes back to the menu that
// holds the sub-menu opened at that level; a row of the same level stays
// where its predecessor went.
//
// The tree is toolkit-free; the ui turns it into its own popup menus.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSpreadSheet;

// The menus in the order of their numbers; the number names a menu everywhere.
enum ComponentMenuNumber : int {
  kMenuAFRatio = 0,
  kMenuBeltRatio = 1,
  kMenuBoostLimit = 2,
  kMenuCam2Activation = 3,
  kMenuCamAdvance = 4,
  kMenuCompRatio = 5,
  kMenuCylinderHeads = 6,
  kMenuCylPerCarb = 7,
  kMenuExhaustType = 8,
  kMenuExhaustValveDiam = 9,
  kMenuExhaustValveLift = 10,
  kMenuForcedInduction = 11,
  kMenuFuelType = 12,
  kMenuInductAirflow = 13,
  kMenuInductionPD = 14,
  kMenuIntakeManifold = 15,
  kMenuIntakeValveDiam = 16,
  kMenuIntakeValveLift = 17,
  kMenuIntercoolerEff = 18,
  kMenuIntercoolerPD = 19,
  kMenuInternalRatio = 20,
  kMenuLifterType = 21,
  kMenuNitrousFlow = 22,
  kMenuNumberOfCylinders = 23,
  kMenuNumberOfTurbos = 24,
  kMenuNumValves = 25,
  kMenuPinOffset = 26,
  kMenuRodLength = 27,
  kMenuRodRatios = 28,
  kMenuShortBlock = 29,
  kMenuTurbineAR = 30,
  kMenuTurbineSize = 31,
  kMenuApplication = 32,
  kMenuWeight = 33,
  kMenuAltitude = 34,
  kMenuTemperature = 35,
};
constexpr int kComponentMenuCount = 36;

// File names of the menus by number (exact; "ShortBLock.txt" has a capital L).
extern const std::array<const char*, kComponentMenuCount> ComponentMenuFiles;

// Item k of every menu has command id kFirstMenuCommandId + k, so an id names
// an item only together with its menu number.
constexpr int kFirstMenuCommandId = 33800;
// Column of value string 0; string k is column kFirstMenuValueColumn + k.
constexpr int kFirstMenuValueColumn = 4;
// Deepest usable nesting level.
constexpr int kMaxMenuLevel = 15;

// The value strings of one item: string k (0..11) is column 4 + k of its row,
// empty when the row has no such cell; strings 12..14 stay empty.
struct MenuItemValues {
  static constexpr int kCount = 15;
  static constexpr int kFromFile = 12;
  std::array<std::string, kCount> m_strings;

  const std::string& operator[](int k) const { return m_strings[static_cast<size_t>(k)]; }
};

struct ComponentMenuItem {
  int m_nCommandId = 0;
  int m_nRow = 0;      // the item's row in its menu file, counted from 1
  std::string m_key;   // column 2, compared exactly
  std::string m_text;  // column 3
  MenuItemValues m_values;
};

// The selectable items of one menu (neither "popup" nor "separator"), in
// file order; item k has command id kFirstMenuCommandId + k.
struct ComponentMenuTable {
  std::vector<ComponentMenuItem> m_items;
  // The column headings of row 2 ("Air Fuel Ratio"), column c at c - 1.
  std::vector<std::string> m_headings;

  // The heading of column nColumn (from 1), or an empty text.
  std::string_view GetHeading(int nColumn) const;

  int GetCount() const { return static_cast<int>(m_items.size()); }
  const ComponentMenuItem& GetItem(int k) const { return m_items[static_cast<size_t>(k)]; }
  // The index of the first item with exactly this key, or -1.
  int FindKey(std::string_view key) const;
  // The index of the item with this command id, or -1 when it names none.
  int IndexOfCommand(int nCommandId) const;
};

enum class MenuEntryKind { Item, Separator, SubMenu };

// One popup menu: a title and its entries in order. Sub-menus belong to the
// menu that holds them.
class CComponentMenu {
 public:
  struct Entry {
    MenuEntryKind m_kind = MenuEntryKind::Item;
    std::string m_text;                          // items and sub-menus
    int m_nCommandId = 0;                        // items only
    std::unique_ptr<CComponentMenu> m_pSubMenu;  // sub-menus only
  };

  const std::string& GetTitle() const { return m_title; }
  void SetTitle(std::string title) { m_title = std::move(title); }
  const std::vector<Entry>& GetEntries() const { return m_entries; }

  void AppendItem(std::string text, int nCommandId);
  void AppendSeparator();
  // Appends a sub-menu and returns it; this menu owns it.
  CComponentMenu& AppendSubMenu(std::string text);

 private:
  std::string m_title;
  std::vector<Entry> m_entries;
};

// A cell of a menu file that cannot serve: its row and column (from 1) and
// its text.
struct MenuCellProblem {
  int m_nRow = 0;
  int m_nColumn = 0;
  std::string m_text;
  std::string m_note;  // why, when the cell alone does not say it (CellNote)
};

// How a refusal says why a cell of a sheet cannot serve: the heading of its
// column and what the cell must hold, "Lifter Type: not a lifter type of the
// catalogue". Without a heading the reason alone, without a reason the
// heading alone.
std::string CellNote(std::string_view heading, std::string_view why);

// How a message names the cell of a sheet file: `File.txt, row 7, column 5:
// "500"`, and the note in brackets after it. MenuCellText names the file of
// menu nMenu.
std::string SheetCellText(std::string_view file, const MenuCellProblem& cell);
std::string MenuCellText(int nMenu, const MenuCellProblem& cell);

// Decides whether an item row can serve the readers of its menu: the first
// cell that cannot (its row is the item's), or none.
using MenuItemCheck = std::function<std::optional<MenuCellProblem>(const ComponentMenuItem&)>;

// Builds one menu tree and its item table (with the headings of row 2) from
// an opened menu sheet; both start empty. A row whose level is unreadable or not above 0 is skipped,
// and an empty sheet gives an empty menu. A row with a malformed level
// (above kMaxMenuLevel, or falling back to a level where no sub-menu is
// open) or with a level but without columns 2 and 3, and an item row that
// check refuses, are left out of the menu and the table (the items after
// them take their command ids) and returned with the cell that shows the
// fault, in file order, for the caller to report; each note is a CellNote of
// the cell's heading and the reason (the check's note). Shows nothing itself.
std::vector<MenuCellProblem> BuildComponentMenu(CComponentMenu& menu, ComponentMenuTable& table,
                                                const CSpreadSheet& sheet,
                                                const MenuItemCheck& check = nullptr);

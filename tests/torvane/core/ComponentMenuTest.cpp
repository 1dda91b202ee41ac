/*
 * Tests BuildComponentMenu, which turns a sheet of a title line, a heading row and rows of level,
 * key, text and values into a CComponentMenu tree and a ComponentMenuTable of its items. Levels
 * nest items under "popup" rows, a "separator" key gives a separator, and only items take command
 * ids, counted up from 33800 in file order. Rows the builder cannot place are left out and
 * returned as MenuCellProblem records, with no message box.
 */
#include "ComponentMenu.h"

#include "platform/SpreadSheet.h"
#include "support/MessageCapture.h"

#include <gtest/gtest.h>

namespace {

// The tree in a compact form: items "text#id", separators "-", sub-menus
// "[text: entries]".
std::string Describe(const CComponentMenu& menu) {
  // Sub-menus recurse, so nesting shows as nested brackets; entries are joined by single spaces.
  std::string out;
  for (const auto& entry : menu.GetEntries()) {
    if (!out.empty()) out += ' ';
    switch (entry.m_kind) {
      case MenuEntryKind::Item:
        out += entry.m_text + "#" + std::to_string(entry.m_nCommandId);
        break;
      case MenuEntryKind::Separator:
        out += "-";
        break;
      case MenuEntryKind::SubMenu:
        out += "[" + entry.m_text + ": " + Describe(*entry.m_pSubMenu) + "]";
        break;
    }
  }
  return out;
}

// The three outputs of one build, kept together so a test can check the tree, the item table and
// the refused cells at once.
struct Built {
  CComponentMenu menu;
  ComponentMenuTable table;
  std::vector<MenuCellProblem> refused;
};

Built Build(const std::string& rows) {
  Built built;
  // The title and heading rows come first, so the first row a test gives is sheet row 3, the
  // lowest row the bad-row cases name.
  auto sheet = CSpreadSheet::FromText("Blowers\r\nLevel\tKey\tText\tValue 1\r\n" + rows);
  built.refused = BuildComponentMenu(built.menu, built.table, *sheet);
  return built;
}

TEST(ComponentMenu, NestsByLevelAndNumbersItemsInFileOrder) {
  const Built built = Build(
      "1\tpopup\tA\n"
      "2\tPN_X\tx\n"
      "2\tpopup\tB\n"
      "3\tPN_Y\ty\n"
      "1\tPN_Z\tz\n");
  EXPECT_EQ(built.menu.GetTitle(), "Blowers");
  // x, y and z get 33800, 33801 and 33802 in the order of their rows, whatever sub-menu each lands
  // in.
  EXPECT_EQ(Describe(built.menu), "[A: x#33800 [B: y#33801]] z#33802");
  ASSERT_EQ(built.table.GetCount(), 3);
  const char* keys[] = {"PN_X", "PN_Y", "PN_Z"};
  const char* texts[] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(built.table.GetItem(k).m_nCommandId, 33800 + k);
    EXPECT_EQ(built.table.GetItem(k).m_key, keys[k]);
    EXPECT_EQ(built.table.GetItem(k).m_text, texts[k]);
  }
}

TEST(ComponentMenu, SkippedRowsSeparatorsAndPopupsTakeNoCommandId) {
  // Levels of 0, negative or no leading digits, and the empty line, are passed over and take no
  // id; a separator row may have an empty text or "-".
  const Built built = Build(
      "0\tPN_ZERO\tzero\n"
      "x\tPN_TEXT\tnot a level\n"
      "-2\tPN_NEG\tnegative\n"
      "\n"
      "1\tPN_A\ta\n"
      "1\tseparator\t\n"
      "1\tpopup\tMore\n"
      "2\tPN_B\tb\n"
      "2\tseparator\t-\n"
      "2\tPN_C\tc\n"
      "1\tPN_D\td\n"
      "  3 levels\tPN_E\te\n");  // leading digits count; a deeper row without a popup stays put
  EXPECT_EQ(Describe(built.menu), "a#33800 - [More: b#33801 - c#33802] d#33803 e#33804");
  ASSERT_EQ(built.table.GetCount(), 5);
  // FindKey matches case exactly and knows only items kept; IndexOfCommand gives -1 for ids below
  // 33800 or past the last item's 33804.
  EXPECT_EQ(built.table.FindKey("PN_D"), 3);
  EXPECT_EQ(built.table.FindKey("PN_ZERO"), -1);
  EXPECT_EQ(built.table.FindKey("pn_d"), -1);
  EXPECT_EQ(built.table.IndexOfCommand(33804), 4);
  EXPECT_EQ(built.table.IndexOfCommand(33805), -1);
  EXPECT_EQ(built.table.IndexOfCommand(33799), -1);
}

TEST(ComponentMenu, ReturnsToTheMenuHoldingTheSubMenuOfThatLevel) {
  // "d" falls from level 3 to 2: back into A, which holds the level-2 popup.
  const Built built = Build(
      "1\tpopup\tA\n"
      "2\tpopup\tB\n"
      "3\tPN_C\tc\n"
      "2\tPN_D\td\n"
      "1\tpopup\tE\n"
      "1\tPN_F\tf\n");  // same level as its popup: stays inside it
  // c is in B, inside A; d falls to level 2 and so returns to A; E is a level-1 popup and f, at
  // level 1 right after it, is placed inside E.
  EXPECT_EQ(Describe(built.menu), "[A: [B: c#33800] d#33801] [E: f#33802]");
}

TEST(ComponentMenu, TakesTwelveValueStrings) {
  // Value columns start at column 4; a row with only three columns gives twelve empty values, and
  // the quotes around "35,08" are not kept.
  const Built built = Build(
      "1\tPN_SHORT\tthree columns only\n"
      "1\tPN_FULL\tfull\tv0\t\"35,08\"\tv2\t\tv4\tv5\tv6\tv7\tv8\tv9\tv10\tv11\textra\n");
  const MenuItemValues& none = built.table.GetItem(0).m_values;
  for (int k = 0; k < MenuItemValues::kCount; ++k) EXPECT_EQ(none[k], "") << k;

  const MenuItemValues& full = built.table.GetItem(1).m_values;
  // v11 is the twelfth value; the "extra" column after it is not among the item's values.
  const char* expected[] = {"v0", "35,08", "v2",  "",    "v4", "v5", "v6", "v7",
                            "v8", "v9",    "v10", "v11", "",   "",   ""};
  for (int k = 0; k < MenuItemValues::kCount; ++k) EXPECT_EQ(full[k], expected[k]) << k;
}

TEST(ComponentMenu, TitleOnlyGivesAnEmptyMenu) {
  for (const char* text : {"Weight", "Weight\nheadings\n"}) {
    CComponentMenu menu;
    ComponentMenuTable table;
    // A stale item and table entry are put in first to show that building clears both before it
    // starts.
    menu.AppendItem("stale", 1);  // building starts from empty
    table.m_items.emplace_back();
    BuildComponentMenu(menu, table, *CSpreadSheet::FromText(text));
    EXPECT_EQ(menu.GetTitle(), "Weight");
    EXPECT_TRUE(menu.GetEntries().empty());
    EXPECT_EQ(table.GetCount(), 0);
  }
}

// One row the builder must refuse: where the refused cell is, the text it holds, and the tree
// built from the rows that remain.
struct BadRowCase {
  const char* name;
  const char* rows;
  int badRow;
  int badColumn;     // the cell that shows the fault
  const char* text;  // its text
  const char* menu;  // what is built without the bad row
};

class ComponentMenuBadRow : public testing::TestWithParam<BadRowCase> {};

// The loader names the cell with its file; the builder shows nothing.
TEST_P(ComponentMenuBadRow, ReturnsTheCellAndLeavesTheRowOut) {
  MessageCapture capture;
  const Built built = Build(GetParam().rows);
  EXPECT_EQ(Describe(built.menu), GetParam().menu);
  ASSERT_EQ(built.refused.size(), 1u);
  EXPECT_EQ(built.refused[0].m_nRow, GetParam().badRow);
  EXPECT_EQ(built.refused[0].m_nColumn, GetParam().badColumn);
  EXPECT_EQ(built.refused[0].m_text, GetParam().text);
  EXPECT_FALSE(built.refused[0].m_note.empty());
  EXPECT_TRUE(capture.m_boxes.empty());
}

// Bad rows start at row 3. A level above 15 is refused in column 1. A level-2 item with no open
// popup stays at the top, yet falling to level 1 from it is refused. A row cut after its key is
// refused at the missing text cell, column 3, and one with a level alone at column 2; the item
// after the refused row takes 33800.
INSTANTIATE_TEST_SUITE_P(
    Rows, ComponentMenuBadRow,
    testing::Values(
        BadRowCase{"AboveFifteen", "1\tPN_A\ta\n16\tPN_B\tb\n", 4, 1, "16", "a#33800"},
        BadRowCase{"FarAboveFifteen", "99999\tpopup\tdeep\n", 3, 1, "99999", ""},
        BadRowCase{"FallsToLevelWithoutPopup", "2\tPN_A\ta\n1\tPN_B\tb\n", 4, 1, "1", "a#33800"},
        BadRowCase{"FallsPastItsOnlyPopup", "1\tpopup\tA\n3\tpopup\tB\n4\tPN_C\tc\n2\tPN_D\td\n", 6,
                   1, "2", "[A: [B: c#33800]]"},
        BadRowCase{"ItemCutRightAfterItsKey", "1\tPN_A\n1\tPN_B\tb\n", 3, 3, "", "b#33800"},
        BadRowCase{"LevelAlone", "1\n", 3, 2, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Fifteen nested popups, P1 to P15; the level-15 item lands in the innermost one, and a level-1
// item then returns to the top menu.
TEST(ComponentMenu, DeepestLevelIsUsable) {
  std::string rows;
  for (int level = 1; level <= 15; ++level)
    rows += std::to_string(level) + "\tpopup\tP" + std::to_string(level) + "\n";
  rows += "15\tPN_DEEP\tdeep\n1\tPN_TOP\ttop\n";
  const Built built = Build(rows);
  const CComponentMenu* menu = &built.menu;
  // Entry 0 of each menu is the next popup, so fifteen steps reach P15's own entries.
  for (int level = 1; level <= 15; ++level) menu = menu->GetEntries().at(0).m_pSubMenu.get();
  EXPECT_EQ(Describe(*menu), "deep#33800");
  EXPECT_EQ(built.menu.GetEntries().back().m_text, "top");
}

// An empty sheet gives no title and no entries, and shows no box.
TEST(ComponentMenu, AnEmptySheetGivesAnEmptyMenu) {
  MessageCapture capture;
  CComponentMenu menu;
  ComponentMenuTable table;
  BuildComponentMenu(menu, table, *CSpreadSheet::FromText(""));
  EXPECT_EQ(menu.GetTitle(), "");
  EXPECT_TRUE(menu.GetEntries().empty());
  EXPECT_TRUE(capture.m_boxes.empty());
}

}  // namespace

/*
 * Tests how component data is loaded from a program folder: the menu files, the cam catalogue and
 * its notes sheet, through ComponentData::Load and the shared holder ComponentDataUser. The
 * fixture writes one small menu file per menu, a two-cam catalogue and a notes sheet into a
 * temporary folder, and each test edits, renames or removes some of those files before loading. A
 * file that cannot serve must not stop the load: it is named in one message box, caught by
 * MessageCapture, and the tests check both that text and what the index, tables and notes still
 * hold. The last two tests check that documents share one load, which is freed when the last
 * holder goes.
 */
#include "ComponentData.h"

#include "Misc/AppDirectory.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Missing parent folders are created first so a path under a fresh temporary folder can be
// written; binary mode writes the "\r\n" line ends exactly as given.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Thirteen tab-separated headings make up row 1, so "Lifter Type" is column 3 and "Int Dur 050" is
// column 13, the column numbers the refusal texts below name.
const std::string kCatalogueHeadings =
    "Part Number\tEngine Family\tLifter Type\tAutomotive Application\t"
    "Trucks & Off Road Application\tMarine Application\tOval Track Application\t"
    "Drag And Serious Street Application\tEFI Computer Control Application\t"
    "Carbureted Application\tForced Induction Application\t"
    "Nitrous Oxide Injection Application\tInt Dur 050\r\n";
// Row 1 holds the headings, rows 2 to 4 are empty and the cams sit on rows 5 and 6, which is why
// the index's last row is 6 and the refusals name rows 5 and 6. Row 5 marks columns 4 and 10
// (Automotive, Carbureted); row 6 marks columns 4 and 9 (Automotive, EFI Computer Control).
const std::string kCatalogue = kCatalogueHeadings +
                               "\r\n\r\n\r\n"
                               "35-1\tSB\tSolid Lifter\tx\t\t\t\t\t\tx\t\t\t200\r\n"
                               "08-2\tFord\tHydraulic Lifter\tx\t\t\t\t\tx\t\t\t\t210\r\n";

// A program folder with one small item in every menu, a two-cam catalogue
// and two notes.
class ComponentDataFolderTest : public testing::Test {
 protected:
  // Each menu file gets the title "Menu n", a heading row and one level-1 item whose key and first
  // value carry the menu number, so the menus can be told apart after loading. The notes sheet has
  // a heading row and two notes, three rows in all.
  void SetUp() override {
    m_folder = m_temp.Path();
    for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
      WriteFile(ComponentMenuPath(m_folder, nMenu),
                "Menu " + std::to_string(nMenu) + "\r\nLevel\tKey\tText\r\n1\tPN_ITEM_" +
                    std::to_string(nMenu) + "\tItem\t" + std::to_string(nMenu) + "\r\n");
    }
    WriteFile(CatalogPath(m_folder), kCatalogue);
    WriteFile(NotesPath(m_folder), "Index\tNote\r\n1\tFirst\r\n2\tLast\r\n");
  }
  TempFolder m_temp;
  fs::path m_folder;
};

// Loading the untouched fixture: every menu, both cams and the notes must come through.
TEST_F(ComponentDataFolderTest, LoadsMenusCatalogueAndNotes) {
  const auto data = ComponentData::Load(m_folder);
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    EXPECT_EQ(data->GetMenu(nMenu).GetTitle(), "Menu " + std::to_string(nMenu));
    // ASSERT rather than EXPECT, so GetItem(0) is never reached on an empty table.
    ASSERT_EQ(data->GetTable(nMenu).GetCount(), 1);
    EXPECT_EQ(data->GetTable(nMenu).GetItem(0).m_key, "PN_ITEM_" + std::to_string(nMenu));
    EXPECT_EQ(data->GetTable(nMenu).GetItem(0).m_values[0], std::to_string(nMenu));
  }
  const CatalogIndex& index = data->GetCatalogIndex();
  // The index is addressed by sheet row number, so the cams of rows 5 and 6 are at m_family[5] and
  // m_family[6]; the part numbers "35-1" and "08-2" give families 35 and 8.
  ASSERT_EQ(index.GetLastRow(), 6);
  EXPECT_EQ(index.m_family[5], 35);
  EXPECT_EQ(index.m_family[6], 8);  // the last row is a cam too
  EXPECT_EQ(index.m_appBits[6], kAppAutomotive | kAppEfi);
  EXPECT_EQ(index.m_lifter[6], kLifterHydraulic);
  std::string note;
  // ReadCell takes the sheet row and a heading: row 3 is the second note, because row 1 holds the
  // headings.
  EXPECT_TRUE(data->GetNotes().ReadCell(3, "Note", note));
  EXPECT_EQ(note, "Last");
}

// The catalogue and its notes are files a user may edit or remove too: what
// cannot serve is named, file (row and cell), and the rest goes on.
TEST_F(ComponentDataFolderTest, CatalogueEditsAreNamedAndWhatCanServeIsSearched) {
  // Replaces the first occurrence only; text is taken by value so kCatalogue stays as it is. A
  // `from` that is absent gives npos, which std::string::replace refuses with std::out_of_range.
  const auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Each case edits the copied catalogue or notes file, then gives a fragment the one box must
  // contain (matched with find, so it need not be the whole text), the cam rows still served, and
  // the row count of the notes sheet.
  const struct {
    const char* what;
    std::function<void(const fs::path& catalogue, const fs::path& notes)> edit;
    std::string text;         // of the one box; empty: no box
    std::vector<int> served;  // the cam rows the index keeps
    int nNotes;               // rows of the notes sheet
  } cases[] = {
      {"the catalogue as installed", [](auto&, auto&) {}, "", {5, 6}, 3},
      {"the catalogue removed",
       [](auto& c, auto&) { fs::remove(c); },
       "These files of the cam catalogue cannot be read:\nBrackwellData6.txt (missing)\n"
       "in the folder\n",
       {},
       3},
      {"a folder in its place",
       [](auto& c, auto&) {
         fs::remove(c);
         fs::create_directory(c);
       },
       "BrackwellData6.txt (cannot be read: Is a directory)\n",
       {},
       3},
      {"the catalogue emptied",
       [](auto& c, auto&) { WriteFile(c, ""); },
       "BrackwellData6.txt (empty)\n",
       {},
       3},
      {"the catalogue in UTF-16",
       [](auto& c, auto&) { WriteFile(c, "\xFF\xFE" + Utf16LeBytes(kCatalogue)); },
       "BrackwellData6.txt (not plain text (UTF-16?))\n",
       {},
       3},
      {"only the headings left",
       [](auto& c, auto&) { WriteFile(c, kCatalogueHeadings); },
       "BrackwellData6.txt (no cam row)\n",
       {},
       3},
      {"the lifter heading renamed",
       [&](auto& c, auto&) { WriteFile(c, replace(kCatalogue, "Lifter Type", "Lifter")); },
       "BrackwellData6.txt (row 1 has no column \"Lifter Type\")\n",
       {},
       3},
      {"two headings renamed",
       [&](auto& c, auto&) {
         WriteFile(c, replace(replace(kCatalogue, "Int Dur 050", "Int Dur .050"), "Marine", "Sea"));
       },
       "(row 1 has no column \"Marine Application\", \"Int Dur 050\")\n",
       {},
       3},
      {"a lifter text in lower case",
       [&](auto& c, auto&) {
         WriteFile(c, replace(kCatalogue, "Hydraulic Lifter", "hydraulic lifter"));
       },
       "These rows of the cam catalogue cannot be used:\nBrackwellData6.txt, row 6, column 3: "
       "\"hydraulic lifter\" (Lifter Type: not a lifter type of the catalogue)\n\n",
       {5},
       3},
      {"an empty part number",
       [&](auto& c, auto&) { WriteFile(c, replace(kCatalogue, "35-1\t", "\t")); },
       "\nBrackwellData6.txt, row 5, column 1: \"\" (Part Number: empty)\n",
       {6},
       3},
      {"a duration that is no number",
       [&](auto& c, auto&) { WriteFile(c, replace(kCatalogue, "\t210\r", "\tabc\r")); },
       "\nBrackwellData6.txt, row 6, column 13: \"abc\"",
       {5},
       3},
      {"the notes removed",
       [](auto&, auto& n) { fs::remove(n); },
       "These files of the cam catalogue cannot be read:\nNotes.txt (missing)\nin the folder\n",
       {5, 6},
       0},
      {"both removed",
       [](auto& c, auto& n) {
         fs::remove(c);
         fs::remove(n);
       },
       "read:\nBrackwellData6.txt (missing)\nNotes.txt (missing)\nin the folder\n",
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    // Each case edits its own copy of the fixture folder, so no edit reaches the next case or
    // m_folder.
    fs::copy(m_folder, temp.Path(), fs::copy_options::recursive);
    c.edit(CatalogPath(temp.Path()), NotesPath(temp.Path()));
    MessageCapture capture;
    std::unique_ptr<ComponentData> data;
    // An assertion raised inside Load becomes a test failure naming its source and line; the case
    // is skipped because data stayed null.
    try {
      data = ComponentData::Load(temp.Path());
    } catch (const AssertionFailed& failure) {
      ADD_FAILURE() << "assertion " << failure.m_source << " " << failure.m_nLine;
      continue;
    }
    if (c.text.empty()) {
      EXPECT_TRUE(capture.m_boxes.empty());
    } else {
      ASSERT_EQ(capture.m_boxes.size(), 1u);
      EXPECT_EQ(capture.Last().m_title, "Cam Catalogue Error");
      EXPECT_NE(capture.Last().m_text.find(c.text), std::string::npos) << capture.Last().m_text;
      // Boxes about unreadable files name the folder after "in the folder"; boxes about rows name
      // neither "files" nor the folder, so the two finds must agree.
      const std::string folder = "in the folder\n" + ComponentDataFolder(temp.Path()).string();
      EXPECT_EQ(capture.Last().m_text.find("files") != std::string::npos,
                capture.Last().m_text.find(folder) != std::string::npos)
          << "a file is named with its folder";
    }
    const CatalogIndex& index = data->GetCatalogIndex();
    std::vector<int> served;
    // A row whose family is -1 counts as not served; rows are scanned from kFirstCamRow through
    // the last row inclusive, so a removed catalogue gives an empty list.
    for (int nRow = kFirstCamRow; nRow <= index.GetLastRow(); ++nRow)
      if (index.m_family[static_cast<size_t>(nRow)] != -1) served.push_back(nRow);
    EXPECT_EQ(served, c.served);
    EXPECT_EQ(data->GetNotes().GetTotalRows(), c.nNotes);
    // The menus load whatever the catalogue is.
    EXPECT_EQ(data->GetTable(kMenuShortBlock).GetCount(), 1);
  }
}

// A menu file is the user's: one that is gone, unreadable or without items
// leaves its menu empty, and one box names every such file and their folder.
TEST_F(ComponentDataFolderTest, MenuFilesThatCannotServeAreNamedInOneBoxAndLeaveTheirMenusEmpty) {
  MessageCapture capture;
  // The menu file names are exact: a short-block file spelled the usual way is not found.
  const fs::path shortBlock = ComponentMenuPath(m_folder, kMenuShortBlock);
  // The expected name has a capital L, so the rename below makes the menu's own file missing.
  EXPECT_EQ(shortBlock.filename(), "ShortBLock.txt");
  fs::rename(shortBlock, shortBlock.parent_path() / "ShortBlock.txt");
  // Four menu files are spoiled in different ways: renamed, emptied, written as UTF-16 bytes with
  // NULs, and replaced by a folder.
  WriteFile(ComponentMenuPath(m_folder, kMenuWeight), "");
  WriteFile(ComponentMenuPath(m_folder, kMenuFuelType), std::string("T\0i\0t\0l\0e\0\n\0", 12));
  fs::remove(ComponentMenuPath(m_folder, kMenuAltitude));
  fs::create_directory(ComponentMenuPath(m_folder, kMenuAltitude));

  const auto data = ComponentData::Load(m_folder);
  for (const int nMenu : {kMenuShortBlock, kMenuWeight, kMenuFuelType, kMenuAltitude}) {
    EXPECT_EQ(data->GetTable(nMenu).GetCount(), 0) << nMenu;
    EXPECT_TRUE(data->GetMenu(nMenu).GetEntries().empty()) << nMenu;
  }
  EXPECT_EQ(data->GetTable(kMenuApplication).GetCount(), 1);
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  EXPECT_EQ(capture.Last().m_title, "Menu File Error");
  // The box lists the files in an order other than that of the edits above, so the loader sets the
  // order; every menu file shares one folder, taken from menu 0's path.
  EXPECT_EQ(capture.Last().m_text,
            "These component menu files cannot be read:\n"
            "FuelType.txt (not plain text (UTF-16?))\n"
            "ShortBLock.txt (missing)\n"
            "Weight.txt (no menu item)\n"
            "Altitude.txt (cannot be read: Is a directory)\n"
            "in the folder\n" +
                ComponentMenuPath(m_folder, 0).parent_path().string() +
                "\n\nTorvane goes on with their menus empty. Reinstalling Torvane\n"
                "restores its menu files.");
}

// The rows a document's check refuses are left out, the items after them
// take their command ids, and one box names each cell with its column's
// heading and the check's reason, as the catalogue's refusals do.
TEST_F(ComponentDataFolderTest, RowsTheCheckRefusesAreLeftOutAndNamedInOneBox) {
  // Weight file rows: 1 title, 2 headings, 3 to 5 the items, so the refused "abc" sits on row 4,
  // and its "Weight (lb)" heading is column 4.
  MessageCapture capture;
  WriteFile(ComponentMenuPath(m_folder, kMenuWeight),
            "Weight\nLevel\tKey\tText\tWeight (lb)\n1\tPN_A\tA\t1000\n1\tPN_B\tB\tabc\n1\tPN_C\tC\t2000\n");
  ComponentMenuCheck check;
  // The item check refuses only the Weight row whose first value is "abc"; the table check reports
  // the first item of the LifterType table.
  check.m_item = [](int nMenu, const ComponentMenuItem& item) -> std::optional<MenuCellProblem> {
    if (nMenu != kMenuWeight || item.m_values[0] != "abc") return std::nullopt;
    return MenuCellProblem{item.m_nRow, 4, item.m_values[0], "not a number of 500 to 10000"};
  };
  check.m_table = [](int nMenu, const ComponentMenuTable& table) -> std::optional<MenuCellProblem> {
    if (nMenu != kMenuLifterType) return std::nullopt;
    return MenuCellProblem{table.GetItem(0).m_nRow, 2, table.GetItem(0).m_key, "a note"};
  };
  // PN_B is left out, so PN_C, the second item kept, gets kFirstMenuCommandId + 1 instead of + 2.
  const auto data = ComponentData::Load(m_folder, &check);
  const ComponentMenuTable& weights = data->GetTable(kMenuWeight);
  ASSERT_EQ(weights.GetCount(), 2);
  EXPECT_EQ(weights.GetItem(1).m_key, "PN_C");
  EXPECT_EQ(weights.GetItem(1).m_nCommandId, kFirstMenuCommandId + 1);
  EXPECT_EQ(data->GetMenu(kMenuWeight).GetEntries().size(), 2u);
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  // "PN_ITEM_21" is the fixture's key for menu 21, so that menu is the LifterType one; its first
  // item is row 3, after the title and heading rows.
  EXPECT_EQ(capture.Last().m_text,
            "These rows of the component menu files cannot be used:\n"
            "LifterType.txt, row 3, column 2: \"PN_ITEM_21\" (Key: a note)\n"
            "Weight.txt, row 4, column 4: \"abc\" (Weight (lb): not a number of 500 to "
            "10000)\n\n"
            "Rows that cannot be used are left out of their menus. Correct\n"
            "them in the menu files, or reinstall Torvane to restore its menu files.");
}

// The first document loads from the app directory, so it is pointed at the fixture folder here and
// set back before the count and load are checked after both documents are gone.
TEST_F(ComponentDataFolderTest, DocumentsShareOneLoadFreedWithTheLast) {
  ASSERT_FALSE(IsComponentDataLoaded());
  const ComponentData* first = nullptr;
  const std::string programFolder = GetAppDirectory();
  SetAppDirectory(m_folder.string());
  {
    ComponentDataUser doc1;  // from the program folder
    first = &GetComponentData();
    {
      // Files changed while documents are open are not read again.
      WriteFile(ComponentMenuPath(m_folder, kMenuWeight), "Changed\n\n1\tPN_NEW\tNew\n");
      // doc2 is given m_folder, but the load doc1 made is reused, so the Weight title stays "Menu
      // 33" though the file now says "Changed".
      ComponentDataUser doc2(m_folder);
      EXPECT_EQ(ComponentDataUser::GetDocumentCount(), 2);
      EXPECT_EQ(&GetComponentData(), first);
    }
    EXPECT_TRUE(IsComponentDataLoaded());
    EXPECT_EQ(GetComponentData().GetMenu(kMenuWeight).GetTitle(), "Menu 33");
  }
  SetAppDirectory(programFolder);
  EXPECT_EQ(ComponentDataUser::GetDocumentCount(), 0);
  EXPECT_FALSE(IsComponentDataLoaded());

  // A document opened after the last was closed loads the files again.
  ComponentDataUser doc3(m_folder);
  EXPECT_EQ(GetComponentData().GetMenu(kMenuWeight).GetTitle(), "Changed");
  EXPECT_EQ(GetComponentData().GetTable(kMenuWeight).GetItem(0).m_key, "PN_NEW");
}

// The item check raises an assertion during the first load; the deferred document must then not be
// counted, and no data may be left to get.
TEST_F(ComponentDataFolderTest, AFailedFirstLoadLeavesNoDocumentCounted) {
  MessageCapture capture;
  ComponentMenuCheck check;
  check.m_item = [](int, const ComponentMenuItem&) -> std::optional<MenuCellProblem> {
    TORVANE_VERIFY(false, "ComponentDataTest");
    return std::nullopt;
  };
  // Deferred{} builds the holder without loading; Hold is what loads, here with the failing check.
  ComponentDataUser doc(ComponentDataUser::Deferred{});
  EXPECT_THROW(doc.Hold(m_folder, &check), AssertionFailed);
  EXPECT_EQ(ComponentDataUser::GetDocumentCount(), 0);
  EXPECT_THROW(GetComponentData(), AssertionFailed);
}

}  // namespace

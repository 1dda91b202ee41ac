#include "ComponentData.h"

#include "Misc/AppDirectory.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A program folder with one small item in every menu, a two-cam catalogue
// and two notes.
class ComponentDataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.Path();
    for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
      WriteFile(ComponentMenuPath(m_folder, nMenu),
                "Menu " + std::to_string(nMenu) + "\r\nLevel\tKey\tText\r\n1\tPN_ITEM_" +
                    std::to_string(nMenu) + "\tItem\t" + std::to_string(nMenu) + "\r\n");
    }
    WriteFile(CatalogPath(m_folder),
              "Part Number\tEngine Family\tLifter Type\tAutomotive Application\t"
              "Trucks & Off Road Application\tMarine Application\tOval Track Application\t"
              "Drag And Serious Street Application\tEFI Computer Control Application\t"
              "Carbureted Application\tForced Induction Application\t"
              "Nitrous Oxide Injection Application\r\n\r\n\r\n\r\n"
              "35-1\tSB\tSolid Lifter\tx\t\t\t\t\t\tx\t\t\r\n"
              "08-2\tFord\tHydraulic Lifter\tx\t\t\t\t\tx\t\t\t\r\n");
    WriteFile(NotesPath(m_folder), "Index\tNote\r\n1\tFirst\r\n2\tLast\r\n");
  }
  TempFolder m_temp;
  fs::path m_folder;
};

TEST_F(ComponentDataFolderTest, LoadsMenusCatalogueAndNotes) {
  const auto data = ComponentData::Load(m_folder);
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    EXPECT_EQ(data->GetMenu(nMenu).GetTitle(), "Menu " + std::to_string(nMenu));
    ASSERT_EQ(data->GetTable(nMenu).GetCount(), 1);
    EXPECT_EQ(data->GetTable(nMenu).GetItem(0).m_key, "PN_ITEM_" + std::to_string(nMenu));
    EXPECT_EQ(data->GetTable(nMenu).GetItem(0).m_values[0], std::to_string(nMenu));
  }
  const CatalogIndex& index = data->GetCatalogIndex();
  ASSERT_EQ(index.GetLastRow(), 6);
  EXPECT_EQ(index.m_family[5], 35);
  EXPECT_EQ(index.m_family[6], 8);  // the last row is a cam too
  EXPECT_EQ(index.m_appBits[6], kAppAutomotive | kAppEfi);
  EXPECT_EQ(index.m_lifter[6], kLifterHydraulic);
  std::string note;
  EXPECT_TRUE(data->GetNotes().ReadCell(3, "Note", note));
  EXPECT_EQ(note, "Last");
}

TEST_F(ComponentDataFolderTest, AMissingCatalogueOrNotesFileAsserts) {
  MessageCapture capture;
  for (const fs::path& path : {CatalogPath(m_folder), NotesPath(m_folder)}) {
    const fs::path aside = path.string() + ".aside";
    fs::rename(path, aside);
    EXPECT_THROW(ComponentData::Load(m_folder), AssertionFailed) << path;
    fs::rename(aside, path);
  }
  EXPECT_TRUE(capture.m_boxes.empty());
}

// A menu file is the user's: one that is gone, unreadable or without items
// leaves its menu empty, and one box names every such file and their folder.
TEST_F(ComponentDataFolderTest, MenuFilesThatCannotServeAreNamedInOneBoxAndLeaveTheirMenusEmpty) {
  MessageCapture capture;
  // The menu file names are exact: a short-block file spelled the usual way is not found.
  const fs::path shortBlock = ComponentMenuPath(m_folder, kMenuShortBlock);
  EXPECT_EQ(shortBlock.filename(), "ShortBLock.txt");
  fs::rename(shortBlock, shortBlock.parent_path() / "ShortBlock.txt");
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
// take their command ids, and one box names each cell.
TEST_F(ComponentDataFolderTest, RowsTheCheckRefusesAreLeftOutAndNamedInOneBox) {
  MessageCapture capture;
  WriteFile(ComponentMenuPath(m_folder, kMenuWeight),
            "Weight\nLevel\tKey\tText\tlb\n1\tPN_A\tA\t1000\n1\tPN_B\tB\tabc\n1\tPN_C\tC\t2000\n");
  ComponentMenuCheck check;
  check.m_item = [](int nMenu, const ComponentMenuItem& item) -> std::optional<MenuCellProblem> {
    if (nMenu != kMenuWeight || item.m_values[0] != "abc") return std::nullopt;
    return MenuCellProblem{item.m_nRow, 4, item.m_values[0], ""};
  };
  check.m_table = [](int nMenu, const ComponentMenuTable& table) -> std::optional<MenuCellProblem> {
    if (nMenu != kMenuLifterType) return std::nullopt;
    return MenuCellProblem{table.GetItem(0).m_nRow, 2, table.GetItem(0).m_key, "a note"};
  };
  const auto data = ComponentData::Load(m_folder, &check);
  const ComponentMenuTable& weights = data->GetTable(kMenuWeight);
  ASSERT_EQ(weights.GetCount(), 2);
  EXPECT_EQ(weights.GetItem(1).m_key, "PN_C");
  EXPECT_EQ(weights.GetItem(1).m_nCommandId, kFirstMenuCommandId + 1);
  EXPECT_EQ(data->GetMenu(kMenuWeight).GetEntries().size(), 2u);
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  EXPECT_EQ(capture.Last().m_text,
            "These rows of the component menu files cannot be used:\n"
            "LifterType.txt, row 3, column 2: \"PN_ITEM_21\" (a note)\n"
            "Weight.txt, row 4, column 4: \"abc\"\n\n"
            "Rows that cannot be used are left out of their menus. Correct\n"
            "them in the menu files, or reinstall Torvane to restore its menu files.");
}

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

TEST_F(ComponentDataFolderTest, AFailedFirstLoadLeavesNoDocumentCounted) {
  MessageCapture capture;
  fs::remove(NotesPath(m_folder));
  EXPECT_THROW(ComponentDataUser doc(m_folder), AssertionFailed);
  EXPECT_EQ(ComponentDataUser::GetDocumentCount(), 0);
  EXPECT_THROW(GetComponentData(), AssertionFailed);
}

}  // namespace

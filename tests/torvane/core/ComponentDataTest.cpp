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

TEST_F(ComponentDataFolderTest, MissingFilesAssert) {
  MessageCapture capture;
  for (const fs::path& path :
       {ComponentMenuPath(m_folder, kMenuShortBlock), CatalogPath(m_folder), NotesPath(m_folder)}) {
    const fs::path aside = path.string() + ".aside";
    fs::rename(path, aside);
    EXPECT_THROW(ComponentData::Load(m_folder), AssertionFailed) << path;
    fs::rename(aside, path);
  }
  // The menu file names are exact: a short-block file spelled the usual way is not found.
  const fs::path shortBlock = ComponentMenuPath(m_folder, kMenuShortBlock);
  EXPECT_EQ(shortBlock.filename(), "ShortBLock.txt");
  fs::rename(shortBlock, shortBlock.parent_path() / "ShortBlock.txt");
  EXPECT_THROW(ComponentData::Load(m_folder), AssertionFailed);
  EXPECT_TRUE(capture.m_boxes.empty());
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

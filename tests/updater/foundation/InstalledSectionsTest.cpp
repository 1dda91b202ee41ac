#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/InstalledSections.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

TEST(InstalledSections, WritesSectionsXmlByteForByte) {
  TempFolder folder;
  const std::string path = folder / "sections.xml";
  CInstalledSections sections;
  ASSERT_TRUE(sections.Save(path));
  EXPECT_EQ(ReadFileText(path), "<?xml version=\"1.0\"?><SECTIONS/>\r\n");

  sections.SetVersion("Main", "6.2.0.1");
  sections.SetVersion("catalogue", "2026.12");
  sections.SetVersion("R&D \"beta\"", "1");
  ASSERT_TRUE(sections.Save(path));
  EXPECT_EQ(ReadFileText(path),
            "<?xml version=\"1.0\"?><SECTIONS>\r\n"
            "<SECTION name=\"main\" version=\"6.2.0.1\"/>\r\n"
            "<SECTION name=\"catalogue\" version=\"2026.12\"/>\r\n"
            "<SECTION name=\"r&amp;d &quot;beta&quot;\" version=\"1\"/>\r\n"
            "</SECTIONS>\r\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  CInstalledSections loaded;
  loaded.Load(path);
  ASSERT_EQ(loaded.GetCount(), 3);
  EXPECT_EQ(loaded.GetSection(2).name, "r&d \"beta\"");
  EXPECT_EQ(loaded.GetVersion("CATALOGUE"), "2026.12");

  EXPECT_FALSE(sections.Save(folder / "missing/sections.xml"));
}

TEST(InstalledSections, FindsSectionsWhateverTheCase) {
  CInstalledSections sections;
  EXPECT_EQ(sections.GetVersion("main"), "0.0.0.0");
  sections.SetVersion("Main", "1.0");
  EXPECT_EQ(sections.GetVersion("MAIN"), "1.0");
  sections.SetVersion("mAIN", "1.1");
  ASSERT_EQ(sections.GetCount(), 1);
  EXPECT_EQ(sections.GetSection(0).name, "main");
  EXPECT_EQ(sections.GetSection(0).version, "1.1");
  EXPECT_EQ(sections.GetVersion("other"), "0.0.0.0");
}

TEST(InstalledSections, LoadsHandWrittenFilesWithNamesLowerCased) {
  TempFolder folder;
  CInstalledSections sections;
  sections.Load(folder / "missing.xml");
  EXPECT_EQ(sections.GetCount(), 0);
  std::filesystem::create_directories(folder.Path() / "unreadable.xml");
  sections.Load(folder / "unreadable.xml");  // a failing read adds nothing and throws nothing
  EXPECT_EQ(sections.GetCount(), 0);

  const std::string path = folder.Write(
      "sections.xml",
      "<?xml version=\"1.0\"?>\n<SECTIONS>\n  <SECTION name=\"Main\" version=\"2.0\"/>\n"
      "  <OTHER name=\"x\" version=\"9\"/>\n  <SECTION version=\"3.0\"/>\n"
      "  <SECTION name=\"Data\"></SECTION>\n</SECTIONS>\n");
  sections.Load(path);
  ASSERT_EQ(sections.GetCount(), 3);
  EXPECT_EQ(sections.GetVersion("main"), "2.0");
  EXPECT_EQ(sections.GetSection(1).name, "");
  EXPECT_EQ(sections.GetSection(1).version, "3.0");
  EXPECT_EQ(sections.GetSection(2).version, "");
  // The hand-written capitals do not lead to a second pair.
  sections.SetVersion("MAIN", "2.1");
  EXPECT_EQ(sections.GetCount(), 3);
  EXPECT_EQ(sections.GetVersion("Main"), "2.1");

  // Loading again appends; nothing is merged.
  sections.Load(path);
  EXPECT_EQ(sections.GetCount(), 6);

  CInstalledSections utf16;
  utf16.Load(folder.Write("utf16.xml",
                          "\xFF\xFE" + Utf16LeBytes("<SECTIONS><SECTION name=\"a\" version=\"1\"/>"
                                                    "</SECTIONS>")));
  EXPECT_EQ(utf16.GetVersion("a"), "1");

  CInstalledSections noRoot;
  noRoot.Load(folder.Write("other.xml", "<SECTION name=\"a\" version=\"1\"/>"));
  EXPECT_EQ(noRoot.GetCount(), 0);
}

TEST(InstalledSections, KeepsAtMostTheCapacity) {
  TempFolder folder;
  std::string text = "<SECTIONS>";
  for (size_t i = 0; i <= CInstalledSections::kMaxSections; ++i)
    text += "<SECTION name=\"s" + std::to_string(i) + "\" version=\"1\"/>";
  text += "</SECTIONS>";
  CInstalledSections sections;
  sections.Load(folder.Write("sections.xml", text));
  EXPECT_EQ(sections.GetCount(), 1024);
  sections.SetVersion("new", "1");
  EXPECT_EQ(sections.GetCount(), 1024);
  EXPECT_EQ(sections.GetVersion("new"), "0.0.0.0");
  sections.SetVersion("s1023", "2");
  EXPECT_EQ(sections.GetVersion("s1023"), "2");
}

TEST(InstalledSections, SavingNeitherFollowsAPlantedLinkNorWidensTheMode) {
  TempFolder folder;
  const std::string path = folder.Write("sections.xml", "<SECTIONS/>");
  std::filesystem::permissions(path, std::filesystem::perms(0600));
  // Someone who can write the folder plants the name a careless writer uses.
  const std::string victim = folder.Write("victim.txt", "keep me");
  std::filesystem::create_symlink(victim, path + ".tmp");
  CInstalledSections sections;
  sections.SetVersion("main", "2.0");
  ASSERT_TRUE(sections.Save(path));
  EXPECT_EQ(ReadFileText(victim), "keep me");
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
  CInstalledSections loaded;
  loaded.Load(path);
  EXPECT_EQ(loaded.GetVersion("main"), "2.0");
}

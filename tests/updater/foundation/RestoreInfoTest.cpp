#include "foundation/RestoreInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/TextEncoding.h"
#include "support/FileText.h"
#include "support/UpdaterStart.h"

namespace {

const std::string kGolden = std::string(TORVANE_FIXTURES_DIR) + "/updater/restoreinfo.xml";

// One line per action, whatever its kind.
std::string Describe(const CRestoreAction& action) {
  switch (action.GetKind()) {
    case CBackupAction::BACKUP_COPY: {
      const auto& a = static_cast<const CRestoreCopyAction&>(action);
      return "copy " + a.GetOld() + " -> " + a.GetNew();
    }
    case CBackupAction::BACKUP_DELETE:
      return "delete " + static_cast<const CRestoreDeleteAction&>(action).GetLocation();
    case CBackupAction::BACKUP_REGISTRY: {
      const auto& a = static_cast<const CRestoreRegistryAction&>(action);
      return "registry " + a.GetKey() + " = " + a.GetValue() + " (" + a.GetValueType() +
             (a.GetExisted() ? ")" : ", new)");
    }
    case CBackupAction::BACKUP_UNREGISTER:
      return "unregister " + static_cast<const CRestoreUnregisterAction&>(action).GetFile();
  }
  return {};
}

std::vector<std::string> Describe(const CRestoreInfo& info) {
  std::vector<std::string> lines{"version " + info.GetVersion()};
  for (int i = 0; i < info.GetSectionCount(); ++i)
    lines.push_back("section " + info.GetSection(i).name + " " + info.GetSection(i).version);
  for (int i = 0; i < info.GetActionCount(); ++i) lines.push_back(Describe(*info.GetAction(i)));
  return lines;
}

const std::vector<std::string> kGoldenContents = {
    "version 1.0",
    "section core 1.0",
    "section help & more 1.1",
    "copy /srv/rollback/opt/App/a \"b\".txt -> /opt/App/a \"b\".txt",
    "delete /opt/App/new & old/",
    "registry HKEY_CURRENT_USER\\Software\\App\\Path = C:\\<x>'s (string)",
    "registry HKEY_CURRENT_USER\\Software\\App\\Count =  (dword, new)",
    "registry HKEY_CURRENT_USER\\Software\\App\\Blob = 0a0bff (binary)",
    "unregister /opt/App/plugin.so",
};

class RestoreInformation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_start.Settings("[APPLICATION]\nNAME=App\nVERSION=1.0\n")); }
  UpdaterStart m_start;
};

TEST_F(RestoreInformation, IsWrittenAsTheGoldenFileAndReadsBack) {
  CBackupActionList list;
  ASSERT_TRUE(list.AddCopy("/srv/rollback/opt/App/a \"b\".txt", "/opt/App/a \"b\".txt"));
  ASSERT_TRUE(list.AddCopy("/srv/later/a.txt", "/opt/App/a \"b\".txt"));  // the first one wins
  ASSERT_TRUE(list.AddDelete("/opt/App/new & old/"));
  ASSERT_TRUE(list.AddDelete("/opt/App/new & old/"));
  ASSERT_TRUE(list.AddRegistry("HKEY_CURRENT_USER\\Software\\App\\Path", "C:\\<x>'s"));
  ASSERT_TRUE(
      list.AddRegistry("HKEY_CURRENT_USER\\Software\\App\\Count", "", kRegistryValueDword, false));
  ASSERT_TRUE(
      list.AddRegistry("HKEY_CURRENT_USER\\Software\\App\\Blob", "0a0bff", kRegistryValueBinary));
  ASSERT_TRUE(list.AddUnregister("/opt/App/plugin.so"));
  EXPECT_EQ(list.GetCount(), 6);
  EXPECT_EQ(list.GetAt(0)->GetFirst(), "/srv/rollback/opt/App/a \"b\".txt");

  CInstalledSections before;
  before.SetVersion("core", "1.0");
  before.SetVersion("Help & More", "1.1");
  CRestoreInfo info;
  info.Build(before, list);
  const std::string path = m_start.Folder() / "restoreinfo.xml";
  m_start.Folder().Write("restoreinfo.xml", "an older file, replaced whole");
  ASSERT_TRUE(info.Write(path));
  EXPECT_EQ(ReadFileText(path), ReadFileText(kGolden));

  CRestoreInfo read;
  ASSERT_TRUE(read.Read(kGolden));
  EXPECT_EQ(Describe(read), kGoldenContents);
}

TEST_F(RestoreInformation, ReadsUtf16AndOlderLinesButNoActionItDoesNotKnow) {
  const std::string golden = ReadFileText(kGolden);
  CRestoreInfo info;
  ASSERT_TRUE(
      info.Read(m_start.Folder().Write("utf16.xml", "\xFF\xFE" + platform::Utf8ToUtf16Le(golden))));
  EXPECT_EQ(Describe(info), kGoldenContents);

  // ACTIONS before SECTIONS, and a line of an older file without a value type.
  const std::string older =
      "<RESTOREINFO version=\"0.9\">\r\n  <ACTIONS>\r\n"
      "    <ACTION type=\"registry\" key=\"HKEY_USERS\\k\\v\" value=\"old\" />\r\n"
      "    <ACTION type=\"delete\" location=\"/a\" />\r\n  </ACTIONS>\r\n"
      "  <SECTIONS><SECTION name=\"core\" version=\"0.9\" /></SECTIONS>\r\n</RESTOREINFO>";
  ASSERT_TRUE(info.Read(m_start.Folder().Write("older.xml", older)));
  const std::vector<std::string> expected = {
      "version 0.9", "section core 0.9", "registry HKEY_USERS\\k\\v = old (string)", "delete /a"};
  EXPECT_EQ(Describe(info), expected);
  // An action this updater does not write, or one without its location, is
  // no part of a restore it could leave out: the file cannot be read.
  for (const std::string& action : {std::string("<ACTION type=\"move\" from=\"a\" />"),
                                    std::string("<ACTION type=\"delete\" />")}) {
    SCOPED_TRACE(action);
    std::string text = older;
    text.insert(text.find("  </ACTIONS>"), "    " + action + "\r\n");
    EXPECT_FALSE(info.Read(m_start.Folder().Write("older.xml", text)));
    EXPECT_EQ(info.GetActionCount() + info.GetSectionCount(), 0);
  }
}

TEST_F(RestoreInformation, NothingIsHeldWithoutTheFileOrItsRoot) {
  CRestoreInfo info;
  ASSERT_TRUE(info.Read(kGolden));
  EXPECT_FALSE(info.Read(m_start.Folder() / "missing.xml"));
  EXPECT_EQ(info.GetActionCount() + info.GetSectionCount(), 0);
  EXPECT_FALSE(info.Read(m_start.Folder().Write("other.xml", "<SECTIONS/>")));
  EXPECT_FALSE(info.Write(m_start.Folder() / "no/such/folder/restoreinfo.xml"));
}

TEST_F(RestoreInformation, AFileCutShortOrWithAnElementNotEndedCannotBeRead) {
  // Cut at every byte after the start tag, the file holds a prefix of its
  // actions: a restore of it would put back only part of the version.
  const std::string golden = ReadFileText(kGolden);
  const size_t startTag = golden.find('>') + 1;
  size_t readable = 0;
  CRestoreInfo info;
  for (size_t length = startTag; length < golden.size(); ++length) {
    if (info.Read(m_start.Folder().Write("cut.xml", golden.substr(0, length)))) ++readable;
    ASSERT_EQ(info.GetActionCount() + info.GetSectionCount(), 0) << "cut at " << length;
    ASSERT_EQ(info.GetVersion(), "") << "cut at " << length;
  }
  EXPECT_EQ(readable, 0u) << "of " << golden.size() - startTag << " cuts";
  ASSERT_TRUE(info.Read(kGolden));

  const struct {
    const char* what;
    const char* text;
  } unended[] = {
      {"an action without its end", "<RESTOREINFO version=\"1.0\"><ACTIONS><ACTION type=\"delete\" "
                                    "location=\"/a\"></ACTIONS></RESTOREINFO>"},
      {"a section without its end", "<RESTOREINFO version=\"1.0\"><SECTIONS><SECTION name=\"core\">"
                                    "</SECTIONS><ACTIONS /></RESTOREINFO>"},
      {"the actions without their end",
       "<RESTOREINFO version=\"1.0\"><ACTIONS><ACTION type=\"delete\" location=\"/a\" />"
       "</RESTOREINFO>"},
  };
  for (const auto& c : unended) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(info.ReadText(c.text));
    EXPECT_EQ(info.GetActionCount() + info.GetSectionCount(), 0);
  }
}

TEST_F(RestoreInformation, KeepsFileNamesAsTheirBytesAndIsForTheUserOnly) {
  // A UTF-8 name beside one in another encoding, and names with line breaks.
  const std::vector<std::pair<std::string, std::string>> copies = {
      {"/srv/rollback/caf\xC3\xA9.txt", "/opt/App/caf\xC3\xA9.txt"},
      {"/srv/rollback/\xE9t\xE9", "/opt/App/\xE9t\xE9"},
      {"/srv/rollback/a\nb", "/opt/App/a\r\nb\t"},
  };
  CBackupActionList list;
  for (const auto& [saved, path] : copies) ASSERT_TRUE(list.AddCopy(saved, path));
  CRestoreInfo info;
  info.Build(CInstalledSections(), list);
  const std::string path = m_start.Folder() / "restoreinfo.xml";
  ASSERT_TRUE(info.Write(path));
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(path).permissions());

  CRestoreInfo read;
  ASSERT_TRUE(read.Read(path));
  ASSERT_EQ(3, read.GetActionCount());
  for (int i = 0; i < 3; ++i) {
    const auto& copy = static_cast<const CRestoreCopyAction&>(*read.GetAction(i));
    EXPECT_EQ(copies[static_cast<size_t>(i)].first, copy.GetOld());
    EXPECT_EQ(copies[static_cast<size_t>(i)].second, copy.GetNew());
  }
}

TEST_F(RestoreInformation, AValueWithANulByteCannotCutTheFileShort) {
  // No file system path holds a NUL byte: such a value comes back as the
  // text it was written as, never as the shorter path before the NUL.
  CBackupActionList list;
  ASSERT_TRUE(list.AddDelete(std::string("/opt/App/n\0l", 12)));
  ASSERT_TRUE(list.AddCopy("/srv/rollback/a.txt", "/opt/App/a.txt"));
  ASSERT_TRUE(list.AddDelete("/opt/App/b.txt"));
  CRestoreInfo info;
  info.Build(CInstalledSections(), list);
  const std::string path = m_start.Folder() / "restoreinfo.xml";
  ASSERT_TRUE(info.Write(path));
  EXPECT_EQ(std::string::npos, ReadFileText(path).find('\0'));

  CRestoreInfo read;
  ASSERT_TRUE(read.Read(path));
  EXPECT_EQ((std::vector<std::string>{"version 1.0", "delete /opt/App/n&#0;l",
                                      "copy /srv/rollback/a.txt -> /opt/App/a.txt",
                                      "delete /opt/App/b.txt"}),
            Describe(read));
}

TEST_F(RestoreInformation, AnEmptyRunWritesEmptyBlocksAndEndsWithoutALineEnd) {
  CRestoreInfo info;
  info.Build(CInstalledSections(), CBackupActionList());
  EXPECT_EQ(info.Format(),
            "<RESTOREINFO version=\"1.0\">\r\n  <SECTIONS>\r\n  </SECTIONS>\r\n  <ACTIONS>\r\n"
            "  </ACTIONS>\r\n</RESTOREINFO>");
}

TEST(BackupActionList, KeepsEveryActionBeyondAThousand) {
  CBackupActionList list;
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(list.AddCopy("/rb/" + std::to_string(i), "/" + std::to_string(i)));
  EXPECT_EQ(list.GetCount(), 3000);
  EXPECT_EQ(list.GetAt(2999)->GetSecond(), "/2999");
  list.Free();
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace

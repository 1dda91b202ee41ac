// "restoreinfo.xml" and the backup journal with one byte changed: each
// reads either as a file that cannot be read, or as one that means as much
// as it did (the same actions of the same kinds, the same sections, no field
// emptied). A changed value (a path, a version) is beyond what a reader can
// tell without a checksum. Only a journal's last line without its line end
// may go: it stands for a change a crash cut off before it was made.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "foundation/BackupJournal.h"
#include "foundation/RestoreInfo.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace {

const std::string kGolden = std::string(TORVANE_FIXTURES_DIR) + "/updater/restoreinfo.xml";

// What the records mean apart from their values: each field shows only
// whether it holds anything.
std::string Filled(const std::string& value) {
  return value.empty() ? "-" : "+";
}

std::string Shape(const CBackupAction& action) {
  return std::to_string(action.GetKind()) + Filled(action.GetFirst()) + Filled(action.GetSecond()) +
         action.GetValueType() + (action.GetExisted() ? "e" : "n");
}

std::vector<std::string> Shape(const CRestoreInfo& info) {
  std::vector<std::string> shape{"version" + Filled(info.GetVersion())};
  for (int i = 0; i < info.GetSectionCount(); ++i)
    shape.push_back("section" + Filled(info.GetSection(i).name) +
                    Filled(info.GetSection(i).version));
  for (int i = 0; i < info.GetActionCount(); ++i)
    shape.push_back(Shape(ToBackupAction(*info.GetAction(i))));
  return shape;
}

std::vector<std::string> Shape(const SJournalContents& contents) {
  std::vector<std::string> shape;
  for (const CBackupAction& action : contents.actions) shape.push_back(Shape(action));
  for (const std::string& target : contents.copyTargets) shape.push_back("target" + Filled(target));
  if (const auto& done = contents.completion) {
    shape.push_back("completed" + Filled(done->versionBefore) + Filled(done->newVersion));
    for (const auto* sections : {&done->sectionsBefore, &done->sections}) {
      for (const CSectionVersion& section : *sections)
        shape.push_back("section" + Filled(section.name) + Filled(section.version));
      shape.push_back("|");
    }
  }
  return shape;
}

// The bytes each byte of a file is changed to: its neighbours in case and
// code, and the marks that steer a reader.
std::vector<char> Changes(char original) {
  std::vector<char> changes{static_cast<char>(original ^ 0x01), static_cast<char>(original ^ 0x20)};
  for (const char c : std::string("/<>= \"'&\r\n\txZ"))
    if (c != original) changes.push_back(c);
  return changes;
}

// A journal as an install writes it: actions of each kind, a copy target,
// and its completion last.
std::string WriteJournal(const std::string& path) {
  CBackupJournal journal;
  EXPECT_TRUE(journal.Open(path));
  EXPECT_TRUE(journal.Record(
      CBackupAction(CBackupAction::BACKUP_COPY, "/srv/rollback/opt/a b.txt", "/opt/App/a b.txt")));
  EXPECT_TRUE(journal.RecordCopyTarget("/opt/App/a b.txt"));
  EXPECT_TRUE(journal.Record(CBackupAction(CBackupAction::BACKUP_DELETE, "/opt/App/new & old/")));
  EXPECT_TRUE(journal.Record(CBackupAction(CBackupAction::BACKUP_REGISTRY,
                                           "HKEY_CURRENT_USER\\Software\\App\\Count", "",
                                           kRegistryValueDword, false)));
  EXPECT_TRUE(
      journal.Record(CBackupAction(CBackupAction::BACKUP_UNREGISTER, "/opt/App/plugin.so")));
  EXPECT_TRUE(journal.RecordCompletion({"1.0", "2.0", {{"core", "1.0"}}, {{"core", "2.0"}}}));
  journal.Close();
  return ReadFileText(path);
}

TEST(DamagedRecords, NamedChangesMakeTheFileOneThatCannotBeRead) {
  const std::string golden = ReadFileText(kGolden);
  const auto changed = [&golden](const std::string& from, const std::string& to) {
    std::string text = golden;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"the end of SECTIONS cut open", changed("</SECTIONS>", "</SECTIONS/")},
      {"the end of SECTIONS broken by a line feed", changed("</SECTIONS>", "</SECTIONS\n")},
      {"an element the reader does not know where ACTIONS stand",
       changed("<ACTIONS>", "<ACTIONZ>")},
      {"an element the reader does not know where an ACTION stands",
       changed("<ACTION type=\"delete\"", "<ACTIOX type=\"delete\"")},
      {"an action type the reader does not know", changed("type=\"delete\"", "type=\"delate\"")},
      {"an attribute the reader does not know", changed("location=", "locatiom=")},
      {"an attribute given twice", changed("new=", "old=")},
      {"a value type the reader does not know", changed("\"dword\"", "\"dwore\"")},
      {"text between the elements", changed("  <ACTIONS>", "x <ACTIONS>")},
      {"text after the end", golden + "x"},
      {"an element inside an action", changed("plugin.so\" />", "plugin.so\"><X/></ACTION>")},
  };
  CRestoreInfo info;
  ASSERT_TRUE(info.ReadText(golden));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(info.ReadText(row.text));
    EXPECT_EQ(info.GetActionCount() + info.GetSectionCount(), 0);
  }

  TempFolder folder;
  const std::string path = folder / "backupjournal.txt";
  const std::string journal = WriteJournal(path);
  const std::string lastLine = journal.substr(journal.rfind('\n', journal.size() - 2) + 1);
  // The completion of an install with rollback off, which keeps no
  // restore information.
  const std::string withoutRestore =
      journal.substr(0, journal.size() - lastLine.size()) +
      std::string(lastLine).replace(lastLine.find(">"), 1, " restoreinfo=\"false\">");
  const struct {
    const char* what;
    std::string text;
    bool readable;
    size_t actions;  // when readable
    bool restoreInfo = true;
  } lines[] = {
      {"as written", journal, true, 4},
      {"the completion of an install with rollback off", withoutRestore, true, 4, false},
      {"the completion with another restoreinfo",
       std::regex_replace(withoutRestore, std::regex("\"false\""), "\"true\""), false, 0},
      {"a last line without its line end is left out", journal + "    <ACTION type=\"del", true, 4},
      {"a complete line that does not parse", journal + "    <ACTION type=\"del\r\n", false, 0},
      {"a complete line of text", "junk\r\n" + journal, false, 0},
      {"an empty line", "\r\n" + journal, false, 0},
      {"the completion with a changed element",
       journal.substr(0, journal.size() - lastLine.size()) +
           std::string(lastLine).replace(lastLine.find("<AFTER"), 6, "<AFTEX"),
       false, 0},
  };
  for (const auto& row : lines) {
    SCOPED_TRACE(row.what);
    folder.Write("backupjournal.txt", row.text);
    std::string damage;
    const auto contents = CBackupJournal::Load(path, &damage);
    EXPECT_EQ(row.readable, contents.has_value()) << damage;
    EXPECT_EQ(row.readable, damage.empty()) << damage;
    if (contents) EXPECT_EQ(row.actions, contents->actions.size());
    if (contents) {
      ASSERT_TRUE(contents->completion);
      EXPECT_EQ(row.restoreInfo, contents->completion->restoreInfo);
    }
    if (!row.readable) EXPECT_NE(damage.find("it cannot be read: line "), std::string::npos);
  }
}

TEST(DamagedRecords, NoOneByteChangeOfARestoreInformationReadsAsLess) {
  const std::string golden = ReadFileText(kGolden);
  CRestoreInfo info;
  ASSERT_TRUE(info.ReadText(golden));
  const std::vector<std::string> shape = Shape(info);
  size_t tried = 0, unreadable = 0;
  for (size_t at = 0; at < golden.size(); ++at) {
    for (const char c : Changes(golden[at])) {
      std::string text = golden;
      text[at] = c;
      ++tried;
      if (!info.ReadText(text)) {
        ++unreadable;
        continue;
      }
      ASSERT_EQ(shape, Shape(info)) << "byte " << at << " changed to " << int(c) << ":\n" << text;
    }
  }
  EXPECT_GT(unreadable, tried / 2) << "of " << tried << " changes";
}

TEST(DamagedRecords, NoOneByteChangeOfAJournalReadsAsLessButItsLastLineEnd) {
  TempFolder folder;
  const std::string path = folder / "backupjournal.txt";
  const std::string journal = WriteJournal(path);
  const auto whole = CBackupJournal::Load(path);
  ASSERT_TRUE(whole && whole->completion);
  const std::vector<std::string> shape = Shape(*whole);
  // Without its line end the last line (the completion) is one a crash cut off.
  SJournalContents cut = *whole;
  cut.completion.reset();
  const std::vector<std::string> cutShape = Shape(cut);
  for (size_t at = 0; at < journal.size(); ++at) {
    for (const char c : Changes(journal[at])) {
      std::string text = journal;
      text[at] = c;
      folder.Write("backupjournal.txt", text);
      std::string damage;
      const auto contents = CBackupJournal::Load(path, &damage);
      if (!contents) {
        ASSERT_FALSE(damage.empty());
        continue;
      }
      const bool lastLineEnd = at == journal.size() - 1;
      ASSERT_EQ(lastLineEnd ? cutShape : shape, Shape(*contents))
          << "byte " << at << " changed to " << int(c) << ":\n"
          << text;
    }
  }
}

}  // namespace

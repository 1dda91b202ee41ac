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

// The restore information every reading test starts from. The tests search its text for fixed
// pieces such as "</SECTIONS>" or "location=", so the fixture must keep holding them.
const std::string kGolden = std::string(TORVANE_FIXTURES_DIR) + "/updater/restoreinfo.xml";

// What the records mean apart from their values: each field shows only
// whether it holds anything.
std::string Filled(const std::string& value) {
  // Files whose values differ but whose fields are filled alike give the same marks: "" gives "-",
  // and both "1.0" and "2.0" give "+".
  return value.empty() ? "-" : "+";
}

// The kind number, a fill mark for each of the two strings, the value type as it stands, then "e"
// or "n". A delete of "/opt/App/plugin.so" with no second string gives its kind number followed by
// "+-".
std::string Shape(const CBackupAction& action) {
  return std::to_string(action.GetKind()) + Filled(action.GetFirst()) + Filled(action.GetSecond()) +
         action.GetValueType() + (action.GetExisted() ? "e" : "n");
}

// Everything an action records.
std::string Whole(const CBackupAction& action) {
  // The "|" separators keep "ab" + "c" apart from "a" + "bc", which would join to the same text
  // without them.
  return std::to_string(action.GetKind()) + "|" + action.GetFirst() + "|" + action.GetSecond() +
         "|" + action.GetValueType() + "|" + (action.GetExisted() ? "e" : "n");
}

std::vector<std::string> Whole(const std::vector<CSectionVersion>& sections) {
  std::vector<std::string> whole;
  for (const CSectionVersion& section : sections)
    whole.push_back(section.name + "|" + section.version);
  return whole;
}

// The version comes first, then the sections and then the actions in file order, so a change that
// moves or drops an entry also changes the list. Actions go through ToBackupAction, so restore
// information and journal actions use the same Shape.
std::vector<std::string> Shape(const CRestoreInfo& info) {
  std::vector<std::string> shape{"version" + Filled(info.GetVersion())};
  for (int i = 0; i < info.GetSectionCount(); ++i)
    shape.push_back("section" + Filled(info.GetSection(i).name) +
                    Filled(info.GetSection(i).version));
  for (int i = 0; i < info.GetActionCount(); ++i)
    shape.push_back(Shape(ToBackupAction(*info.GetAction(i))));
  return shape;
}

// It holds the actions, then the copy targets, then, if there is a completion, its two version
// marks and both section lists. With no completion the list ends after the targets.
std::vector<std::string> Shape(const SJournalContents& contents) {
  std::vector<std::string> shape;
  for (const CBackupAction& action : contents.actions) shape.push_back(Shape(action));
  for (const std::string& target : contents.copyTargets) shape.push_back("target" + Filled(target));
  if (const auto& done = contents.completion) {
    shape.push_back("completed" + Filled(done->versionBefore) + Filled(done->newVersion));
    // Each list ends in "|", so a section moved from the list before to the list after does not
    // read as the same shape.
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
  // Flipping bit 0 gives the neighbouring code, and flipping 0x20 changes the case of a letter.
  // Then each of the 13 marks follows, except the original. A byte may be tried twice: for "<",
  // 0x3C ^ 0x01 is "=", which the list holds as well.
  std::vector<char> changes{static_cast<char>(original ^ 0x01), static_cast<char>(original ^ 0x20)};
  for (const char c : std::string("/<>= \"'&\r\n\txZ"))
    if (c != original) changes.push_back(c);
  return changes;
}

// A journal as an install writes it: actions of each kind, a copy target,
// and its completion last.
std::string WriteJournal(const std::string& path) {
  // The checks here are EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used
  // in functions that return void.
  CBackupJournal journal;
  EXPECT_TRUE(journal.Open(path));
  EXPECT_TRUE(journal.Record(
      CBackupAction(CBackupAction::BACKUP_COPY, "/srv/rollback/opt/a b.txt", "/opt/App/a b.txt")));
  // The copy target follows the copy of the same file.
  EXPECT_TRUE(journal.RecordCopyTarget("/opt/App/a b.txt"));
  EXPECT_TRUE(journal.Record(CBackupAction(CBackupAction::BACKUP_DELETE, "/opt/App/new & old/")));
  EXPECT_TRUE(journal.Record(CBackupAction(CBackupAction::BACKUP_REGISTRY,
                                           "HKEY_CURRENT_USER\\Software\\App\\Count", "",
                                           kRegistryValueDword, false)));
  EXPECT_TRUE(
      journal.Record(CBackupAction(CBackupAction::BACKUP_UNREGISTER, "/opt/App/plugin.so")));
  // The completion gives the versions before and after, then the sections before and after. Read
  // back, it has restoreInfo true, the form the row "as written" expects.
  EXPECT_TRUE(journal.RecordCompletion({"1.0", "2.0", {{"core", "1.0"}}, {{"core", "2.0"}}}));
  journal.Close();
  // The text is returned so that callers can change it byte by byte and find its last line.
  return ReadFileText(path);
}

TEST(DamagedRecords, NamedChangesMakeTheFileOneThatCannotBeRead) {
  const std::string golden = ReadFileText(kGolden);
  // Only the first occurrence is replaced. A missing piece fails at the EXPECT_NE and leaves the
  // text unchanged, so the row then also fails to be unreadable.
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
  // The reference is read first, so info holds actions and sections. Each failed read below must
  // then leave it empty, not half filled and not holding the earlier contents.
  ASSERT_TRUE(info.ReadText(golden));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(info.ReadText(row.text));
    EXPECT_EQ(info.GetActionCount() + info.GetSectionCount(), 0);
  }

  TempFolder folder;
  const std::string path = folder / "backupjournal.txt";
  const std::string journal = WriteJournal(path);
  // The search starts at size - 2, so the final "\n" is passed over. For "A\r\nB\r\n" rfind gives
  // 2 and the last line is "B\r\n", line end included.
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
    // Rows that leave this out expect the completion to read back with restore information.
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
    // Each row replaces the whole file at the same path.
    folder.Write("backupjournal.txt", row.text);
    std::string damage;
    const auto contents = CBackupJournal::Load(path, &damage);
    EXPECT_EQ(row.readable, contents.has_value()) << damage;
    // Being readable goes with having no message: a cut-off last line is dropped without any
    // report.
    EXPECT_EQ(row.readable, damage.empty()) << damage;
    if (contents) EXPECT_EQ(row.actions, contents->actions.size());
    if (contents) {
      // Every readable row ends in the completion; in the cut row the partial line comes after it,
      // so the completion is kept.
      ASSERT_TRUE(contents->completion);
      EXPECT_EQ(row.restoreInfo, contents->completion->restoreInfo);
    }
    // A failure must state its cause in this form, followed by the line that failed.
    if (!row.readable) EXPECT_NE(damage.find("it cannot be read: line "), std::string::npos);
  }
}

TEST(DamagedRecords, NoOneByteChangeOfARestoreInformationReadsAsLess) {
  const std::string golden = ReadFileText(kGolden);
  CRestoreInfo info;
  ASSERT_TRUE(info.ReadText(golden));
  const std::vector<std::string> shape = Shape(info);
  // The two counts guard against a reader that would accept everything.
  size_t tried = 0, unreadable = 0;
  for (size_t at = 0; at < golden.size(); ++at) {
    for (const char c : Changes(golden[at])) {
      std::string text = golden;
      // The byte is changed in place, so the file keeps its length and only one byte differs from
      // the reference.
      text[at] = c;
      ++tried;
      // A failed read counts as the allowed result; the same info is used again, since a failed
      // read leaves it empty.
      if (!info.ReadText(text)) {
        ++unreadable;
        continue;
      }
      // ASSERT stops at the first mismatch and prints its byte, its new value and the whole text.
      ASSERT_EQ(shape, Shape(info)) << "byte " << at << " changed to " << int(c) << ":\n" << text;
    }
  }
  // More than half of all tries must make the file unreadable: a 1000-byte file gives some 15000
  // tries, so over 7500 must fail.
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
        // A journal that fails to load must always say why.
        ASSERT_FALSE(damage.empty());
        continue;
      }
      // Only the final "\n" qualifies. No value in Changes('\n') is "\n" itself, so every change
      // there leaves the completion line without its end.
      const bool lastLineEnd = at == journal.size() - 1;
      ASSERT_EQ(lastLineEnd ? cutShape : shape, Shape(*contents))
          << "byte " << at << " changed to " << int(c) << ":\n"
          << text;
    }
  }
}

// A journal line or restore information in a form the writer never writes
// is damage, however the XML reader would take it: a NUL byte (a crash, a
// damaged block) set where a "/" was made the rollback delete the folder
// above the path it named.
TEST(DamagedRecords, FormsTheWriterNeverWritesMakeTheWholeFileOneThatCannotBeRead) {
  TempFolder folder;
  const std::string path = folder / "backupjournal.txt";
  CBackupJournal writer;
  ASSERT_TRUE(writer.Open(path));
  // The first action gives a path with "/" inside it, for the rows that put a NUL byte or a
  // character reference there.
  ASSERT_TRUE(writer.Record(CBackupAction(CBackupAction::BACKUP_DELETE, "APP/data/new.txt")));
  ASSERT_TRUE(writer.Record(CBackupAction(CBackupAction::BACKUP_DELETE, "/opt/App/new & old/")));
  ASSERT_TRUE(writer.Record(CBackupAction(CBackupAction::BACKUP_REGISTRY,
                                          "HKEY_CURRENT_USER\\Software\\App\\Count", "",
                                          kRegistryValueDword, false)));
  // The target is written as path="lvaa", which the rows about quotes search for.
  ASSERT_TRUE(writer.RecordCopyTarget("lvaa"));
  // The version before is empty, so the journal holds the version="" that the row for an attribute
  // without its value changes.
  ASSERT_TRUE(writer.RecordCompletion({"", "2.0", {{"core", "1.0"}}, {{"core", "2.0"}}}));
  writer.Close();
  const std::string journal = ReadFileText(path);
  const std::string golden = ReadFileText(kGolden);
  // The text is copied before replace, since it comes in as a const reference.
  const auto changed = [](const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : std::string(text).replace(at, from.size(), to);
  };
  // A one-byte string made by count, since a "\0" inside a literal would end the C string before
  // it.
  const std::string nul(1, '\0');
  const struct {
    const char* what;
    const char* from;
    std::string to;
    bool inRestoreInfo;  // the golden restore information has the same text
  } rows[] = {
      {"a NUL byte in a path", "data/new.txt", "data" + nul + "new.txt", false},
      {"a NUL byte in a restore information path", "new &amp; old/", "new" + nul + "&amp; old/",
       true},
      {"an entity without its \";\"", "&amp; old", "&amp old", true},
      {"an entity whose \";\" is a blank", "&amp; old", "&amp  old", true},
      {"an attribute without its value", "version=\"\"", "version", false},
      {"a restore information attribute without its value",
       "<SECTION name=\"core\" version=\"1.0\"", "<SECTION name=\"core\" version", true},
      {"a value with a letter before its quote", "path=\"lvaa\"", "path=u\"lvaa\"", false},
      {"a restore information value with a letter before its quote", "location=\"", "location=u\"",
       true},
      {"a value in single quotes", "location=\"/opt/App/new &amp; old/\"",
       "location='/opt/App/new &amp; old/'", true},
      {"a value without quotes", "location=\"APP/data/new.txt\"", "location=APP/data/new.txt",
       false},
      {"a character reference for a \"/\"", "data/new.txt", "data&#47;new.txt", false},
      {"a character reference the writer does not write", "new &amp; old/", "new &#38; old/", true},
      {"a \">\" not escaped", "type=\"delete\" location=\"/opt/App/new &amp; old/\"",
       "type=\"delete\" location=\"/opt/App/new > old/\"", true},
      {"\"existed\" as the writer never writes it", "existed=\"false\"", "existed=\"FALSE\"", true},
      {"a value type the writer leaves out", "key=\"HKEY_CURRENT_USER\\Software\\App\\Count\"",
       "valuetype=\"string\" key=\"HKEY_CURRENT_USER\\Software\\App\\Count\"", false},
      {"attributes in another order", "type=\"delete\" location=\"APP/data/new.txt\"",
       "location=\"APP/data/new.txt\" type=\"delete\"", false},
      {"two blanks between attributes", "type=\"delete\" location=\"APP",
       "type=\"delete\"  location=\"APP", false},
      {"a line feed without its carriage return", "new.txt\" />\r\n", "new.txt\" />\n", false},
      {"a blank before the line end", "new.txt\" />\r\n", "new.txt\" /> \r\n", false},
  };
  // The unchanged journal and restore information must both read, so each failure below comes from
  // its row's change alone.
  ASSERT_TRUE(CBackupJournal::Load(path));
  CRestoreInfo info;
  ASSERT_TRUE(info.ReadText(golden));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.inRestoreInfo) {
      const std::string text = changed(golden, row.from, row.to);
      folder.Write("restoreinfo.xml", text);
      // Read goes through the file, so a NUL byte must also survive file reading before it counts
      // as damage.
      EXPECT_FALSE(info.Read(folder / "restoreinfo.xml")) << text;
      EXPECT_EQ(info.GetActionCount() + info.GetSectionCount(), 0);
      // Restore information rows also apply to the journal only when their piece holds "&amp;" and
      // the journal has the same text. The others have no counterpart there.
      if (std::string(row.from).find("&amp;") == std::string::npos ||
          journal.find(row.from) == std::string::npos)
        continue;
    }
    // Every journal row, and the restore information rows that share their text, must make the
    // whole journal unreadable.
    folder.Write("backupjournal.txt", changed(journal, row.from, row.to));
    std::string damage;
    EXPECT_FALSE(CBackupJournal::Load(path, &damage));
    EXPECT_NE(damage.find("it cannot be read: line "), std::string::npos) << damage;
  }
}

// Every form the writer writes reads back as it was written: names with
// each character the writer escapes, and the bytes it writes as they are.
TEST(DamagedRecords, EveryValueTheWritersWriteReadsBackAsWritten) {
  // The names hold each character the writers escape, text that looks like escapes or markup,
  // UTF-8, bytes that are not UTF-8, control bytes, and the empty name.
  const std::string names[] = {
      "plain.txt",
      "a & b",
      "<tag> and \"quotes\" and 'apostrophes'",
      "line\nfeed, carriage\rreturn, tab\tstop",
      " leading and trailing blanks ",
      "C:\\back\\slash = sign / slash",
      "&amp; &#10; &lt; written as text",
      "]]> <!-- -->",
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
      "bytes not UTF-8: \x80\xfe\xff",
      "controls: \x01\x1b\x7f",
      "",
  };
  TempFolder folder;
  const std::string path = folder / "backupjournal.txt";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Each kind of action, and registry actions with each value type, carries the name in every
    // field that takes text.
    const std::vector<CBackupAction> actions{
        CBackupAction(CBackupAction::BACKUP_COPY, "/saved/" + name, name),
        CBackupAction(CBackupAction::BACKUP_DELETE, name),
        CBackupAction(CBackupAction::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\" + name, name),
        CBackupAction(CBackupAction::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\" + name, "",
                      kRegistryValueString, false),
        CBackupAction(CBackupAction::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\" + name, "0a0bff",
                      kRegistryValueBinary),
        CBackupAction(CBackupAction::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\" + name, "7",
                      kRegistryValueDword, false),
        CBackupAction(CBackupAction::BACKUP_UNREGISTER, name),
    };
    const SInstallCompletion completion{
        name, name, {{name, name}, {"core", ""}}, {{name, "2"}}, false};
    // Each name starts with no file at the path, so the journal holds only that name's records.
    std::filesystem::remove(path);
    CBackupJournal writer;
    ASSERT_TRUE(writer.Open(path));
    for (const CBackupAction& action : actions) ASSERT_TRUE(writer.Record(action));
    ASSERT_TRUE(writer.RecordCopyTarget(name));
    ASSERT_TRUE(writer.RecordCompletion(completion));
    // A rollback record between two completions is part of what the writer writes, and the journal
    // must still read back.
    ASSERT_TRUE(writer.RecordRollback());
    ASSERT_TRUE(writer.RecordCompletion(completion));
    writer.Close();
    std::string damage;
    const auto read = CBackupJournal::Load(path, &damage);
    ASSERT_TRUE(read) << damage;
    ASSERT_EQ(read->actions.size(), actions.size());
    for (size_t i = 0; i < actions.size(); ++i)
      EXPECT_EQ(Whole(read->actions[i]), Whole(actions[i])) << i;
    // Exactly one copy target, the one recorded, must come back.
    EXPECT_EQ(read->copyTargets, std::vector<std::string>{name});
    ASSERT_TRUE(read->completion);
    EXPECT_EQ(read->completion->versionBefore, name);
    EXPECT_EQ(read->completion->newVersion, name);
    EXPECT_EQ(Whole(read->completion->sectionsBefore), Whole(completion.sectionsBefore));
    EXPECT_EQ(Whole(read->completion->sections), Whole(completion.sections));
    EXPECT_FALSE(read->completion->restoreInfo);

    CRestoreInfo info;
    info.Build(name, {{name, name}}, actions);
    const std::string file = folder.Write("restoreinfo.xml", info.Format());
    CRestoreInfo back;
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.GetVersion(), name);
    ASSERT_EQ(back.GetSectionCount(), 1);
    // The braces make one-element lists, so the Whole overload for sections compares name and
    // version together.
    EXPECT_EQ(Whole({back.GetSection(0)}), Whole({{name, name}}));
    ASSERT_EQ(back.GetActionCount(), static_cast<int>(actions.size()));
    for (int i = 0; i < back.GetActionCount(); ++i)
      EXPECT_EQ(Whole(ToBackupAction(*back.GetAction(i))), Whole(actions[static_cast<size_t>(i)]))
          << i;
  }
}

}  // namespace

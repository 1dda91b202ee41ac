// Undoing an install: the replay of backup actions by the rollback task and
// the restore tool, the backup journal, and the recovery of an install that
// a crash cut off.
#include "engine/Rollback.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "KernelTestInbox.h"
#include "engine/RecoveryTrust.h"
#include "engine/Restore.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupJournal.h"
#include "foundation/InstalledSections.h"
#include "foundation/RegistryKey.h"
#include "foundation/RestoreInfo.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"
#include "support/FileText.h"
#include "support/SleeperProcess.h"
#include "support/UpdaterStart.h"

namespace {

using Kind = CBackupAction::Kind;

// What a replay worker posted, up to the end of its thread.
std::vector<SMessage> RunReplay(CReplay& worker,
                                const std::function<void(TestInbox&)>& meanwhile = {}) {
  // The owner message carries the inbox's reference in m_value and is posted before the start
  // control, so the worker has the inbox to post to from its first report on.
  TestInbox inbox;
  EXPECT_TRUE(worker.Start());
  SMessage owner = SMessage::Make(WM_SET_OWNER);
  owner.m_value = inbox.Ref();
  worker.Post(std::move(owner));
  worker.Post(WM_TASK_CONTROL, TASKCTL_START);
  if (meanwhile) meanwhile(inbox);
  // Join waits for the worker thread to end. After it, everything the worker posted is already
  // queued, so a zero timeout drains all of it without waiting.
  worker.Join();
  std::vector<SMessage> posted;
  while (auto message = inbox.Next(std::chrono::milliseconds(0))) posted.push_back(*message);
  return posted;
}

// Keeps only the message ids, in posted order. Total-progress messages are dropped unless asked
// for, so a test can compare just the reports.
std::vector<uint32_t> Ids(const std::vector<SMessage>& posted, bool withProgress = false) {
  std::vector<uint32_t> ids;
  for (const SMessage& message : posted)
    if (withProgress || message.m_id != WM_TOTAL_PROGRESS) ids.push_back(message.m_id);
  return ids;
}

// The reports without the progress.
std::vector<SMessage> Reports(const std::vector<SMessage>& posted) {
  // Keeps the whole messages, not just their ids, so a test can check each report's m_wParam error
  // code and m_text detail.
  std::vector<SMessage> reports;
  for (const SMessage& message : posted)
    if (message.m_id != WM_TOTAL_PROGRESS) reports.push_back(message);
  return reports;
}

class Replay : public ::testing::Test {
 protected:
  Replay() {
    // Every test starts with the application Demo at version 2.0, located at app/rolldemo under
    // the test root. The restore tests below compare versions against that 2.0 and treat
    // app/rolldemo as the running program.
    EXPECT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\nVERSION=2.0\r\nLOCATION=" +
                                 m_start.Root() + "app/rolldemo\r\n"));
  }
  // An absolute path under the test root. Write takes the same name relative to that root and
  // returns the absolute path it wrote, which some tests use as a journal path.
  std::string Path(const std::string& name) const { return m_start.Root() + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    return m_start.Folder().Write(name, text);
  }
  static std::string Value(const std::string& key, const std::string& name,
                           uint32_t* type = nullptr) {
    // Returns the raw stored bytes of a value under HKEY_CURRENT_USER, or "(none)" when the key or
    // the value is absent. The type is filled in only when the value was found.
    CRegistryKey registry;
    platform::CRegistryValue value;
    if (!registry.Open("HKEY_CURRENT_USER", key) || !registry.QueryValue(name, value))
      return "(none)";
    if (type) *type = value.type;
    return value.data;
  }

  UpdaterStart m_start;
};

}  // namespace

TEST_F(Replay, UndoesEveryKindFromTheLastRecordedBackToTheFirst) {
  // The install copied a new "a" into data/, then backed up data/ as a
  // whole (holding the new "a") before unpacking "b" into it, and made the
  // new folder "plugins" next to "plugins-old".
  Write("saved/data/a", "old a");
  // saved/data-tree is the whole-folder backup of data/, taken after the new "a" had been copied
  // in. It therefore holds "new a" alongside "keep".
  Write("saved/data-tree/a", "new a");
  Write("saved/data-tree/keep", "kept");
  Write("app/data/a", "new a");
  Write("app/data/b", "unpacked");
  Write("app/plugins/p.so", "plugin");
  Write("app/plugins-old/q.so", "stays");
  {
    CRegistryKey key;
    ASSERT_TRUE(key.Create("HKEY_CURRENT_USER", "Software\\Demo"));
    key.SetString("Name", "new name");
    key.SetString("Count", "changed");
    key.SetString("Blob", "changed");
    key.SetString("Added", "by the install");
  }
  // Replayed last to first: first the four registry values, then the removal of plugins, then of
  // b. Next the data-tree copy puts back "new a" and "keep", and last the single-file copy turns
  // "a" into "old a". Count's root is written in lower case and must still resolve. Added carries
  // existed=false and is deleted rather than written.
  const std::vector<CBackupAction> actions = {
      {Kind::BACKUP_COPY, Path("saved/data/a"), Path("app/data/a")},
      {Kind::BACKUP_COPY, Path("saved/data-tree"), Path("app/data")},
      {Kind::BACKUP_DELETE, Path("app/data/b")},
      {Kind::BACKUP_DELETE, Path("app/plugins")},
      {Kind::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\Software\\Demo\\Name", "old name"},
      {Kind::BACKUP_REGISTRY, "hkey_current_user\\Software\\Demo\\Count", "42",
       kRegistryValueDword},
      {Kind::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\Software\\Demo\\Blob", "00ff41",
       kRegistryValueBinary},
      {Kind::BACKUP_REGISTRY, "HKEY_CURRENT_USER\\Software\\Demo\\Added", "", kRegistryValueString,
       false},
  };
  // An empty journal path: this replay has no journal to remove.
  CRollback rollback(actions, "");
  const auto posted = RunReplay(rollback);
  // With progress filtered out, one successful replay posts only the done report.
  EXPECT_EQ((std::vector<uint32_t>{WM_TASK_DONE}), Ids(posted));
  EXPECT_EQ(TASK_ROLLBACK, posted.back().m_wParam);
  // The message just before the done report is the last progress one, at 100.
  EXPECT_EQ(100, posted[posted.size() - 2].m_wParam) << "100 % before the end";
  EXPECT_EQ("old a", ReadFileText(Path("app/data/a"))) << "the older state is put back last";
  EXPECT_EQ("kept", ReadFileText(Path("app/data/keep")));
  EXPECT_FALSE(std::filesystem::exists(Path("app/data/b")));
  EXPECT_FALSE(std::filesystem::exists(Path("app/plugins")));
  EXPECT_EQ("stays", ReadFileText(Path("app/plugins-old/q.so")));
  uint32_t type = 0;
  // The string value is stored with its terminating NUL, so nine bytes come back for "old name".
  EXPECT_EQ(std::string("old name\0", 9), Value("Software\\Demo", "Name", &type));
  EXPECT_EQ(CRegistryKey::kTypeString, type);
  // "42" recorded as a DWORD comes back as four little-endian bytes, 0x2a first.
  EXPECT_EQ(std::string("\x2a\0\0\0", 4), Value("Software\\Demo", "Count", &type));
  EXPECT_EQ(CRegistryKey::kTypeDword, type);
  // The hex text "00ff41" is turned into three raw bytes.
  EXPECT_EQ(std::string("\x00\xff\x41", 3), Value("Software\\Demo", "Blob", &type));
  EXPECT_EQ(CRegistryKey::kTypeBinary, type);
  EXPECT_EQ("(none)", Value("Software\\Demo", "Added")) << "a value that did not exist goes";

  // Starts below zero so the first percentage, even 0, passes the rising check.
  int last = -1;
  for (const SMessage& message : posted) {
    if (message.m_id != WM_TOTAL_PROGRESS) continue;
    EXPECT_GT(message.m_wParam, last) << "each percentage once, rising";
    last = static_cast<int>(message.m_wParam);
  }
}

TEST_F(Replay, GoesOnAfterAFailedActionAndReportsTheFirstBeforeItsEnd) {
  Write("saved/a", "old a");
  Write("app/a", "new a");
  Write("app/locked/file", "x");
  // The journal file's existence after a failed replay is what the loop checks.
  const std::string journal = Write("updater/journal", "");
  struct Case {
    const char* what;
    CBackupAction failing;
    int32_t error;
    std::string detail;
  };
  // Each case pairs an action that fails with the error code and detail it reports when replayed
  // alone. For a copy the detail is the target path. For a delete, registry value or
  // unregistration it is the path or value name as recorded, relative ones included.
  const Case cases[] = {
      {"a copy with a relative path",
       {Kind::BACKUP_COPY, "saved/a", Path("app/a")},
       UPDATE_ERROR_COPY_FILE,
       Path("app/a")},
      {"a copy whose target folder cannot be made",
       {Kind::BACKUP_COPY, Path("saved/a"), Path("app/a/below")},
       UPDATE_ERROR_COPY_FILE,
       Path("app/a/below")},
      {"a relative delete",
       {Kind::BACKUP_DELETE, "app/locked"},
       UPDATE_ERROR_DELETE_FILE,
       "app/locked"},
      {"a registry value under no root",
       {Kind::BACKUP_REGISTRY, "HKEY_NOWHERE\\Key\\Name", "v"},
       UPDATE_ERROR_WRITE_FILE,
       "HKEY_NOWHERE\\Key\\Name"},
      {"an unregistration of a missing library",
       {Kind::BACKUP_UNREGISTER, Path("app/no.so")},
       UPDATE_ERROR_WRITE_FILE,
       Path("app/no.so")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("app/a", "new a");
    // Refilled each round so the check that the journal stays after a failure means something.
    Write("updater/journal", "kept\n");
    // Replayed last to first: the good copy after the failure still runs,
    // and the failure replayed first is the one reported.
    CRollback rollback({{Kind::BACKUP_COPY, Path("saved/a"), Path("app/a")},
                        c.failing,
                        {Kind::BACKUP_DELETE, "relative/later"}},
                       journal);
    const auto posted = Reports(RunReplay(rollback));
    ASSERT_EQ((std::vector<uint32_t>{WM_TASK_ERROR, WM_TASK_DONE}), Ids(posted));
    EXPECT_EQ(UPDATE_ERROR_DELETE_FILE, posted.front().m_wParam);
    EXPECT_EQ("relative/later", posted.front().m_text);
    // GetFirstError keeps that first failure's code after the replay ends.
    EXPECT_EQ(UPDATE_ERROR_DELETE_FILE, rollback.GetFirstError());
    EXPECT_EQ("old a", ReadFileText(Path("app/a"))) << "the replay went on";
    EXPECT_TRUE(std::filesystem::exists(journal)) << "the journal stays for the next start";

    // The same failing action replayed on its own, to see its own error code and detail.
    CRollback alone({c.failing}, journal);
    const auto single = Reports(RunReplay(alone));
    ASSERT_EQ((std::vector<uint32_t>{WM_TASK_ERROR, WM_TASK_DONE}), Ids(single));
    EXPECT_EQ(c.error, single.front().m_wParam);
    EXPECT_EQ(c.detail, single.front().m_text);
  }
}

TEST_F(Replay, AnEmptyReplayEndsAtOnceAndASuccessfulOneRemovesTheJournal) {
  const std::string journal = Write("updater/journal", "");
  // No actions at all: a single progress message at 100 and then the done report. The journal is
  // removed because nothing failed.
  CRollback rollback({}, journal);
  const auto posted = RunReplay(rollback);
  EXPECT_EQ((std::vector<uint32_t>{WM_TOTAL_PROGRESS, WM_TASK_DONE}), Ids(posted, true));
  EXPECT_EQ(100, posted.front().m_wParam);
  EXPECT_FALSE(std::filesystem::exists(journal));

  // The process's list: its own journal goes.
  CBackupActionList list;
  ASSERT_TRUE(list.OpenJournal(Path("updater/list-journal")));
  // Deleting a path that was never made counts as success, so the replay posts no error and
  // removes the list's journal.
  ASSERT_TRUE(list.AddDelete(Path("app/never-made")));
  // Built from the list, the rollback takes the list's journal path, which it removes on success.
  CRollback fromList(list);
  EXPECT_EQ((std::vector<uint32_t>{WM_TASK_DONE}), Ids(RunReplay(fromList)));
  EXPECT_FALSE(std::filesystem::exists(Path("updater/list-journal")));
}

TEST_F(Replay, TheJournalHoldsEveryRecordSyncedAndLeavesOutALineCutOff) {
  const std::string path = Path("updater/rollback-journal");
  CBackupActionList list;
  ASSERT_TRUE(list.OpenJournal(path));
  EXPECT_EQ(path, list.GetJournalPath());
  // A path holding XML special characters and both quote kinds must come back unchanged from the
  // journal.
  ASSERT_TRUE(list.AddCopy("/saved/a \"<&>'", "/app/a"));
  // Recording succeeds, but only the first backup of /app/a is kept. Read therefore yields five
  // records: copy, delete, registry, unregister and the two-line copy.
  ASSERT_TRUE(list.AddCopy("/saved/other", "/app/a")) << "the first backup of a path stands";
  ASSERT_TRUE(list.AddDelete("/app/new"));
  ASSERT_TRUE(list.AddRegistry("HKEY_CURRENT_USER\\K\\V", "00ff", kRegistryValueBinary, false));
  ASSERT_TRUE(list.AddUnregister("/app/lib.so"));
  // Paths may hold line breaks and tabs: each stays one record.
  ASSERT_TRUE(list.AddCopy("/saved/two\nlines", "/app/two\r\nlines\t"));
  // A crash in the middle of the next line.
  {
    // Appends half a record straight to the file, as a crash mid-write would leave it. Read must
    // skip it and keep the five whole ones.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << "    <ACTION type=\"delete\" location=\"/app/ha";
  }
  const auto read = CBackupJournal::Read(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(5u, read->size());
  const CBackupAction& copy = (*read)[0];
  EXPECT_EQ(Kind::BACKUP_COPY, copy.GetKind());
  EXPECT_EQ("/saved/a \"<&>'", copy.GetFirst());
  EXPECT_EQ("/app/a", copy.GetSecond());
  EXPECT_EQ("/app/new", (*read)[1].GetFirst());
  EXPECT_EQ(kRegistryValueBinary, (*read)[2].GetValueType());
  EXPECT_FALSE((*read)[2].GetExisted());
  EXPECT_EQ(Kind::BACKUP_UNREGISTER, (*read)[3].GetKind());
  EXPECT_EQ("/saved/two\nlines", (*read)[4].GetFirst());
  EXPECT_EQ("/app/two\r\nlines\t", (*read)[4].GetSecond());

  list.Free();
  EXPECT_TRUE(std::filesystem::exists(path)) << "freeing the list keeps the journal";
  // Read of a file that does not exist yields nothing.
  EXPECT_FALSE(CBackupJournal::Read(Path("updater/none")));
  CBackupActionList again;
  ASSERT_TRUE(again.OpenJournal(path));
  // ClearJournal removes the journal file itself.
  EXPECT_TRUE(again.ClearJournal());
  EXPECT_FALSE(std::filesystem::exists(path));
  // OpenJournal fails when the journal's folder does not exist.
  EXPECT_FALSE(again.OpenJournal(Path("no/such/folder/journal")));
}

// A value that could not come back as it was recorded is refused before it
// is recorded: the change it stands for is then not made.
TEST_F(Replay, TheJournalRefusesAValueWithANulByteAndReadsBackTheOthersAsWritten) {
  const std::string path = Path("updater/nul-journal");
  CBackupActionList list;
  ASSERT_TRUE(list.OpenJournal(path));
  ASSERT_TRUE(list.AddDelete("/app/before"));
  // Eight bytes with a NUL in the middle.
  const std::string nul("/app/n\0l", 8);
  EXPECT_FALSE(list.AddDelete(nul));
  EXPECT_FALSE(list.AddCopy("/saved/a", nul));
  EXPECT_FALSE(list.AddRegistry("HKEY_CURRENT_USER\\K\\V", std::string("a\0b", 3)));
  // None of the three refused actions was added to the list: only "/app/before" counts.
  EXPECT_EQ(1, list.GetCount());
  ASSERT_TRUE(list.AddDelete("/app/after"));
  // A second writer opened on the same journal while the list still holds it. Its copy-target and
  // completion records are refused for the same NUL.
  CBackupJournal journal;
  ASSERT_TRUE(journal.Open(path));
  EXPECT_FALSE(journal.RecordCopyTarget(nul));
  EXPECT_FALSE(journal.RecordCompletion({"1.0", "2.0", {{nul, "1.0"}}, {}}));
  journal.Close();

  // Load returns the actions together with the copy targets and any completion record. Here only
  // the two delete actions were written.
  const auto read = CBackupJournal::Load(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(2u, read->actions.size());
  EXPECT_EQ("/app/before", read->actions[0].GetFirst());
  EXPECT_EQ("/app/after", read->actions[1].GetFirst());
  EXPECT_TRUE(read->copyTargets.empty());
  EXPECT_FALSE(read->completion);
  // The NUL was not written in escaped form either.
  EXPECT_EQ(std::string::npos, ReadFileText(path).find("&#0;"));
}

TEST_F(Replay, AnInstallCutOffByACrashIsRolledBackAtTheNextStart) {
  // Recovery looks for the journal under this fixed name in the rollback folder.
  const std::string journal = CPaths::GetInstance().GetRollbackFolder() + CBackupJournal::kFileName;
  // The saved copy lies in the rollback folder, where the backup puts it.
  const std::string saved = Write("updater/updater_temp_Demo/2.0/rollback/saved-a", "old a");
  Write("app/a", "half new");
  Write("app/added", "new");
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "a failed action" : "every action");
    std::filesystem::remove(journal);
    {
      // The list is destroyed without clearing its journal, as a crashed install would leave it.
      CBackupActionList list;
      ASSERT_TRUE(list.OpenJournal(journal));
      list.AddCopy(saved, Path("app/a"));
      list.AddDelete(Path("app/added"));
      // An unknown root makes this one action fail while the copy and the delete are still
      // replayed.
      if (fails) list.AddRegistry("NOSUCHROOT\\Software\\Demo\\value", "1");
    }
    // Recovery returns false when an action failed, and keeps the journal for the next start.
    EXPECT_EQ(!fails, RecoverInterruptedInstall());
    EXPECT_EQ("old a", ReadFileText(Path("app/a")));
    EXPECT_FALSE(std::filesystem::exists(Path("app/added")));
    EXPECT_EQ(fails, std::filesystem::exists(journal));
  }
  // With the journal removed by the successful round, recovery has nothing to do and returns true.
  EXPECT_TRUE(RecoverInterruptedInstall()) << "nothing to do without a journal";
  // The notes reach the log when it is next opened.
  CLog::GetInstance().EnableTimeStamps(true);
  CLog::GetInstance().EnableTimeStamps(false);
  const std::string log = ReadFileText(m_start.LogPath());
  EXPECT_NE(std::string::npos,
            log.find("An install was cut off: it is rolled back from " + journal));
  EXPECT_NE(std::string::npos,
            log.find("The interrupted install was rolled back with a failure, the journal stays"));
  // The trailing CRLF makes this match only the success note, not the failure note that begins
  // with the same words.
  EXPECT_NE(std::string::npos, log.find("The interrupted install was rolled back\r\n"));
}

namespace {

class RestoreTool : public Replay {
 protected:
  // A version folder of the updater's temp folders, with restore information
  // when given its text.
  void VersionFolder(const std::string& version, const std::string& restoreInfo = "") {
    // Layout of a version folder: updater/updater_temp_Demo/<version>/ with a rollback folder,
    // plus restoreinfo.xml only when text is given.
    const std::string folder = "updater/updater_temp_Demo/" + version + "/";
    Write(folder + "rollback/.keep", "");
    if (!restoreInfo.empty()) Write(folder + "restoreinfo.xml", restoreInfo);
  }
  std::string Info(const std::string& version, const std::string& actions) const {
    // Restore information naming one section, core at 1.0, followed by the given actions.
    return "<RESTOREINFO version=\"" + version +
           "\"><SECTIONS><SECTION name=\"core\" version=\"1.0\"/></SECTIONS><ACTIONS>" + actions +
           "</ACTIONS></RESTOREINFO>";
  }
  std::string SettingsVersion() const {
    platform::CIniFile ini;
    ini.Load(CPaths::GetInstance().GetUpdaterFolder() + "updatersettings.ini");
    // The VERSION now in the updater's settings file, or empty when it is missing.
    return ini.Find("APPLICATION", "VERSION").value_or("");
  }
  // Runs a restore to its report, answering the close question as told.
  SMessage Restore(CRestoreTool& tool, bool answer = true) {
    TestInbox dialog;
    EXPECT_TRUE(tool.StartRestore(dialog.Ref()));
    for (;;) {
      // A 30-second wait per message; on timeout the returned message has id 0, which no assertion
      // accepts.
      auto message = dialog.Next(std::chrono::seconds(30));
      if (!message) return SMessage::Make(0);
      if (message->m_id == WM_QUESTION) {
        // Each close question's text is kept for the test, and the answer is sent back at once.
        m_questions.push_back(message->m_text);
        tool.AnswerCloseQuestion(answer);
      }
      if (message->m_id == WM_TASK_DONE || message->m_id == WM_TASK_ERROR) {
        // OnRestoreDone is told whether the restore succeeded, and the tool must no longer be busy
        // afterwards.
        tool.OnRestoreDone(message->m_id == WM_TASK_DONE);
        EXPECT_FALSE(tool.IsBusy());
        return *message;
      }
    }
  }
  std::vector<std::string> m_questions;
};

}  // namespace

TEST_F(RestoreTool, ChoosesTheHighestVersionBelowTheCurrentOneThatCanBeRestored) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, bool>> folders;  // name, holds restore information
    std::string previous;
  };
  const Case cases[] = {
      {"none", {}, "0.0.0.0"},
      {"several",
       {{"1.0", true},
        {"1.10", true},
        {"1.9", true},
        {"1.95", false},
        {"2.0", true},
        {"3.0", true},
        {".1.99", true}},
       "1.10"},
      {"only the current and higher ones", {{"2.0", true}, {"2.0.1", true}}, "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("updater/updater_temp_Demo"));
    for (const auto& [name, info] : c.folders) VersionFolder(name, info ? Info(name, "") : "");
    CRestoreTool tool;
    EXPECT_EQ(c.previous, tool.FindPreviousVersion());
    EXPECT_EQ(c.previous != "0.0.0.0", tool.CanRestore());
    if (tool.CanRestore())
      EXPECT_EQ(Path("updater/updater_temp_Demo/" + c.previous + "/"), tool.GetRestoreFolder());
    EXPECT_NE(std::string::npos,
              tool.GetExplanation().find("Demo will be restored to version " + c.previous + "."));
  }
}

TEST_F(RestoreTool, BringsThePreviousVersionBackByteForByteAndThenWritesItsVersion) {
  std::string bytes;
  // 300000 bytes; because 7 and 256 share no factor, every byte value from 0 to 255 appears.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256);
  // Saved copies sit under rollback/ at the same absolute path they had, so the test root is
  // appended after "rollback".
  const std::string saved = "updater/updater_temp_Demo/1.0/rollback" + m_start.Root();
  Write(saved + "app/demo.bin", bytes);
  Write(saved + "app/lib/l.so", "old library");
  Write("app/demo.bin", "the new program");
  Write("app/lib/l.so", "new library");
  Write("app/lib/added.so", "added by 2.0");
  const std::string root = Path("updater/updater_temp_Demo/1.0/rollback") + m_start.Root();
  // Restoring 1.0 copies the saved lib folder back, deletes added.so and copies demo.bin back.
  VersionFolder(
      "1.0", Info("1.0", "<ACTION type=\"copy\" old=\"" + root + "app/lib\" new=\"" +
                             Path("app/lib") + "\"/><ACTION type=\"delete\" location=\"" +
                             Path("app/lib/added.so") + "\"/><ACTION type=\"copy\" old=\"" + root +
                             "app/demo.bin\" new=\"" + Path("app/demo.bin") + "\"/>"));
  // sections.xml says core is at 2.0, so the check after the restore proves it was rewritten from
  // the restore information.
  Write("updater/sections.xml", "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>");
  CRestoreTool tool;
  ASSERT_EQ("1.0", tool.FindPreviousVersion());
  const SMessage report = Restore(tool);
  ASSERT_EQ(WM_TASK_DONE, report.m_id);
  EXPECT_EQ(100, report.m_wParam);
  EXPECT_EQ(bytes, ReadFileText(Path("app/demo.bin")));
  EXPECT_EQ("old library", ReadFileText(Path("app/lib/l.so")));
  EXPECT_FALSE(std::filesystem::exists(Path("app/lib/added.so")));
  // The restored version is written into the settings.
  EXPECT_EQ("1.0", SettingsVersion());
  CInstalledSections sections;
  sections.Load(Path("updater/sections.xml"));
  EXPECT_EQ("1.0", sections.GetVersion("core"));
  EXPECT_TRUE(m_questions.empty()) << "nothing asked while the application is not running";
}

TEST_F(RestoreTool, WritesNothingAfterAFailureAndAsksBeforeClosingTheApplication) {
  Write("updater/sections.xml", "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>");
  Write("app/a", "new");
  const std::string saved = "updater/updater_temp_Demo/1.0/rollback" + m_start.Root() + "app/a";
  Write(saved, "old");
  struct Case {
    const char* what;
    bool running;
    bool answer;
    std::string actions;
    int32_t error;
    std::string a;
  };
  // One copy that works, bringing back "old".
  const std::string copy =
      "<ACTION type=\"copy\" old=\"" + Path(saved) + "\" new=\"" + Path("app/a") + "\"/>";
  // A copy below a regular file fails with COPY_FILE, yet "a" still ends up "old". A refusal to
  // close the running program ends with CLOSE_APP and changes nothing. An error of -1 marks the
  // case expected to succeed.
  const Case cases[] = {
      {"a failed action", false, true,
       copy + "<ACTION type=\"copy\" old=\"" + Path(saved) + "\" new=\"" +
           Path("app/a/under-a-file") + "\"/>",
       UPDATE_ERROR_COPY_FILE, "old"},
      {"the application running, the user says no", true, false, copy, UPDATE_ERROR_CLOSE_APP,
       "new"},
      {"the application running, closed", true, true, copy, -1, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("app/a", "new");
    m_questions.clear();
    VersionFolder("1.0", Info("1.0", c.actions));
    std::optional<SleeperProcess> application;
    // A process at the settings' LOCATION makes the tool see the application running, so it asks
    // once, with the application's name.
    if (c.running) application.emplace(Path("app/rolldemo"));
    CRestoreTool tool;
    ASSERT_EQ("1.0", tool.FindPreviousVersion());
    const SMessage report = Restore(tool, c.answer);
    if (c.error < 0) {
      EXPECT_EQ(WM_TASK_DONE, report.m_id);
      EXPECT_EQ("1.0", SettingsVersion());
    } else {
      ASSERT_EQ(WM_TASK_ERROR, report.m_id);
      EXPECT_EQ(c.error, report.m_wParam);
      // After any failure neither the settings version nor sections.xml changes.
      EXPECT_EQ("2.0", SettingsVersion()) << "nothing written after a failure";
      EXPECT_NE(std::string::npos, ReadFileText(Path("updater/sections.xml")).find("2.0"));
    }
    EXPECT_EQ(c.a, ReadFileText(Path("app/a")));
    EXPECT_EQ(c.running ? std::vector<std::string>{"Demo"} : std::vector<std::string>{},
              m_questions);
    // Puts the settings back to 2.0, since a successful round has written 1.0.
    Write("updater/updatersettings.ini",
          "[APPLICATION]\r\nNAME=Demo\r\nVERSION=2.0\r\nLOCATION=" + Path("app/rolldemo") + "\r\n");
  }
}

TEST_F(RestoreTool, AVersionSettingThatNamesAFileIsLeftAlone) {
  // This test program carries a version block ("9, 8, 7, 6").
  const std::string program = platform::GetProgramPath();
  // VERSION holds the test program's path instead of a version number.
  ASSERT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\nVERSION=" + program + "\r\n"));
  ASSERT_EQ("9, 8, 7, 6", CSettings::GetInstance().GetApplicationVersion());
  VersionFolder("1.0", Info("1.0", ""));
  CRestoreTool tool;
  ASSERT_EQ("1.0", tool.FindPreviousVersion());
  ASSERT_EQ(WM_TASK_DONE, Restore(tool).m_id);
  // The restore leaves such a setting as it was and does not write 1.0 over it.
  EXPECT_EQ(program, SettingsVersion());
  CInstalledSections sections;
  sections.Load(Path("updater/sections.xml"));
  EXPECT_EQ("1.0", sections.GetVersion("core")) << "the sections are written all the same";
}

// A restore whose saved copies are gone, or whose restore information was
// cut short, must not bring back half a version and write the old version
// over it: it changes nothing, and says which.
TEST_F(RestoreTool, WithoutItsBackupsOrWithItsInformationCutShortNothingIsRestored) {
  const std::string saved = Path("updater/updater_temp_Demo/1.0/rollback") + m_start.Root();
  // Restoring 1.0 would copy readme.txt back, delete added.txt and copy the lib folder back.
  const std::string actions = "<ACTION type=\"copy\" old=\"" + saved + "app/readme.txt\" new=\"" +
                              Path("app/readme.txt") + "\"/><ACTION type=\"delete\" location=\"" +
                              Path("app/added.txt") + "\"/><ACTION type=\"copy\" old=\"" + saved +
                              "app/lib\" new=\"" + Path("app/lib") + "\"/>";
  const std::string journal = Path("updater/updater_temp_Demo/1.0/restorejournal.txt");
  struct Case {
    const char* what;
    std::string info;
    bool saveLibrary;  // the folder's saved copy is there
    int32_t error;     // of the report, or of a start refused
    std::string logged;
  };
  const Case cases[] = {
      {"both saved copies missing", Info("1.0", actions), false, UPDATE_ERROR_FILE_NOT_FOUND,
       "RESTORE: ERROR: the backup " + saved + "app/readme.txt is missing"},
      {"one saved copy missing", Info("1.0", actions), true, UPDATE_ERROR_FILE_NOT_FOUND,
       "RESTORE: ERROR: the backup " + saved + "app/readme.txt is missing"},
      {"the restore information cut short", Info("1.0", actions).substr(0, 200), true,
       UPDATE_ERROR_FILE_CORRUPT,
       "RESTORE: ERROR: " + Path("updater/updater_temp_Demo/1.0/restoreinfo.xml") +
           " cannot be read: nothing restored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("updater/updater_temp_Demo"));
    Write("app/readme.txt", "2.0 readme");
    Write("app/added.txt", "added by 2.0");
    Write("app/lib/l.so", "2.0 library");
    // saved is absolute, and Write takes a path relative to the root, so the root is cut off.
    if (c.saveLibrary) Write(saved.substr(m_start.Root().size()) + "app/lib/l.so", "1.0 library");
    VersionFolder("1.0", c.info);
    CRestoreTool tool;
    ASSERT_EQ("1.0", tool.FindPreviousVersion());
    // Restore information that cannot be read makes StartRestore refuse at once and return the
    // error code through its out parameter, with no report posted.
    if (c.error == UPDATE_ERROR_FILE_CORRUPT) {
      TestInbox dialog;
      int error = -1;
      EXPECT_FALSE(tool.StartRestore(dialog.Ref(), &error));
      EXPECT_EQ(c.error, error);
    } else {
      const SMessage report = Restore(tool);
      ASSERT_EQ(WM_TASK_ERROR, report.m_id);
      EXPECT_EQ(c.error, report.m_wParam);
      // The report text lists each missing backup on its own line, readme.txt first. The lib
      // folder is named only when its saved copy is absent.
      EXPECT_EQ(report.m_text.find(saved + "app/readme.txt\n"), 0u) << report.m_text;
      EXPECT_EQ(report.m_text.find("app/lib") != std::string::npos, !c.saveLibrary)
          << report.m_text;
    }
    EXPECT_TRUE(m_start.Logged(c.logged));
    EXPECT_EQ("2.0 readme", ReadFileText(Path("app/readme.txt")));
    EXPECT_EQ("added by 2.0", ReadFileText(Path("app/added.txt")));
    EXPECT_EQ("2.0 library", ReadFileText(Path("app/lib/l.so")));
    EXPECT_EQ("2.0", SettingsVersion());
    // The restore journal is never created, so nothing is left for a later start to recover.
    EXPECT_FALSE(std::filesystem::exists(journal)) << "nothing was begun";
    EXPECT_TRUE(m_questions.empty()) << "nothing asked either";
  }
}

// The same at start-up, for a restore cut off: its journal stays, nothing is
// written, and the start leaves it alone with the way out, which, taken as
// printed, lets the next start go on.
TEST_F(RestoreTool, AnInterruptedRestoreWithoutItsBackupsOrItsWholeInformationKeepsItsJournal) {
  const std::string saved = Path("updater/updater_temp_Demo/1.0/rollback") + m_start.Root();
  const std::string info =
      Info("1.0", "<ACTION type=\"delete\" location=\"" + Path("app/added.txt") +
                      "\"/><ACTION type=\"copy\" old=\"" + saved + "app/readme.txt\" new=\"" +
                      Path("app/readme.txt") + "\"/>");
  const std::string journal = Path("updater/updater_temp_Demo/1.0/restorejournal.txt");
  const struct {
    const char* what;
    std::string info;
    bool saved;
  } cases[] = {
      {"the saved copy missing", info, false},
      {"the restore information cut short", info.substr(0, info.size() - 1), true},
      {"the restore information cut after its first action", info.substr(0, info.find("/>") + 2),
       true},
      {"the restore information missing", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("updater/updater_temp_Demo"));
    Write("app/readme.txt", "2.0 readme");
    Write("app/added.txt", "added by 2.0");
    if (c.saved) Write(saved.substr(m_start.Root().size()) + "app/readme.txt", "1.0 readme");
    VersionFolder("1.0", c.info);
    // A restore journal as a restore that had begun would leave it.
    Write("updater/updater_temp_Demo/1.0/restorejournal.txt", "<RESTORE version=\"1.0\" />\n");
    // Clears any refusals left from an earlier round.
    TakeRefusedJournals();
    // changed starts true, so reading false afterwards proves recovery wrote it.
    bool found = false, changed = true;
    // Recovery finds the journal, changes nothing and returns false, leaving the journal in place.
    EXPECT_FALSE(RecoverInterruptedRestores(&found, &changed));
    EXPECT_TRUE(found);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_EQ("2.0", SettingsVersion());
    EXPECT_EQ("2.0 readme", ReadFileText(Path("app/readme.txt")));
    EXPECT_EQ("added by 2.0", ReadFileText(Path("app/added.txt")));
    const std::vector<SRefusedJournal> refused = TakeRefusedJournals();
    // The way out renames the journal to the same name ending in ".left-alone", each path
    // shell-quoted. The refusal reason must end with this command.
    const std::string wayOut =
        "mv " + platform::ShellWord(journal) + " " + platform::ShellWord(journal + ".left-alone");
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(journal, refused.front().journal);
    EXPECT_TRUE(refused.front().reason.ends_with(": " + wayOut)) << refused.front().reason;
    // Running the printed command as it stands must succeed.
    ASSERT_EQ(0, std::system(wayOut.c_str()));
    // The renamed journal is not picked up, so the next recovery finds nothing and returns true.
    EXPECT_TRUE(RecoverInterruptedRestores(&found, &changed)) << "the next start goes on";
    EXPECT_FALSE(found);
    EXPECT_EQ("2.0 readme", ReadFileText(Path("app/readme.txt")));
  }
}

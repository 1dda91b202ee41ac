// The install task over its three parts, against real files, a real INI
// writer and the registry store, with the update description read from XML.
#include "engine/Install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sys/wait.h>

#include "KernelTestInbox.h"
#include "ZipWriter.h"
#include "engine/CopyFile.h"
#include "engine/PayloadCheck.h"
#include "foundation/BackupActions.h"
#include "foundation/EventActions.h"
#include "foundation/FileDigest.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RegistryKey.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/SleeperProcess.h"
#include "support/TempFolder.h"

namespace {

// Each test gets a fresh temporary folder whose canonical path is m_root. CPaths, CSettings,
// CBackupActionList and CFunctions are process-wide singletons, so SetUp and TearDown reset the
// parts of them that the tests change.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is resolved to its canonical form. That way the paths built by File() and the
    // prefix that Backups() strips are the same string, whatever symlinks lead to the temporary
    // folder.
    m_root = std::filesystem::canonical(m_folder.Path()).string();
    // The per-user config and data locations point inside the test folder, so nothing the install
    // keeps per user goes under the real home folder.
    m_env.Set("XDG_CONFIG_HOME", m_root + "/config");
    m_env.Set("XDG_DATA_HOME", m_root + "/data");
    // The application's name is this test's own: running programs are found
    // by name, and other tests start theirs at the same time.
    m_folder.Write("updater/updatersettings.ini",
                   "[APPLICATION]\nNAME=Demo\nVERSION=1.0\nLOCATION=" + m_root +
                       "/app/instdemo\n[UPDATER]\nRUNTIMEOUT=1\n");
    // The steps run in this order: the updater folder becomes the working folder, then the paths
    // singleton is initialised, then the settings are loaded and an empty command line parsed, and
    // only then are the updater folders created.
    m_env.ChangeFolder(m_root + "/updater");
    CPaths::GetInstance().Init();
    CSettings::GetInstance().Load(m_root + "/updater/updatersettings.ini");
    CSettings::GetInstance().ParseCommandLine("");
    ASSERT_TRUE(CPaths::GetInstance().InitUpdaterFolders());
    // The backup list is a singleton, so actions left by an earlier test would otherwise show up
    // in Backups().
    CBackupActionList::GetInstance().Free();
    // Every sleep that goes through CFunctions returns at once, so waits inside the install cost
    // no time. The close test swaps in a hook of its own, and TearDown removes the sleeper again.
    CFunctions::GetInstance().SetSleeper([](std::chrono::milliseconds) {});
  }
  void TearDown() override {
    CBackupActionList::GetInstance().Free();
    CFunctions::GetInstance().SetSleeper(nullptr);
  }

  // Writes a description for version 2.0 with self-update off. general goes inside GENERAL and
  // rest follows it, so a test supplies only what it is about.
  void Describe(const std::string& general, const std::string& rest) {
    const std::string path =
        m_folder.Write("description.xml",
                       "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>false</SELFUPDATE>" +
                           general + "</GENERAL>" + rest + "</UPDATEINFO>");
    // Each call replaces m_info, so the previous CUpdateInfo is destroyed. Any CInstall built from
    // it must already have been joined.
    m_info = std::make_unique<CUpdateInfo>(CFunctions::GetInstance(), CPaths::GetInstance(),
                                           CLog::GetInstance(), m_events);
    // An ASSERT in a void helper returns only from Describe, not from the test. A description that
    // fails to load then fails the test, but the caller still goes on to Run.
    ASSERT_TRUE(m_info->LoadUpdateFile(path));
    // Each FILE entry is marked to be updated before the install sees the description.
    for (int i = 0; i < m_info->GetFileCount(); ++i) m_info->GetFile(i)->SetToUpdate(true);
  }

  // Starts the install, reporting to the inbox.
  static bool Begin(CInstall& install, TestInbox& inbox) {
    // The owner is posted before the start control. Messages are handled in order, so everything
    // the install reports after starting reaches the inbox.
    if (!install.Start()) return false;
    SMessage setOwner = SMessage::Make(WM_SET_OWNER);
    setOwner.m_value = inbox.Ref();
    install.Post(std::move(setOwner));
    install.Post(WM_TASK_CONTROL, TASKCTL_START);
    return true;
  }

  // Runs the install to its end (done, or an error after which the process
  // would cancel it) answering questions from the table (yes when missing).
  std::vector<SMessage> Run(std::map<int, int32_t> answers = {}) {
    // Each Run builds its own inbox and CInstall from the singletons, using the current m_info. It
    // returns every message posted, in order, so tests can check both the sequence and the final
    // message.
    TestInbox inbox;
    CInstall::SContext context = CInstall::Singletons();
    context.info = m_info.get();
    // The Handover writer only records the path it was given and reports success, so these tests
    // never write a Handover file.
    context.writeHandover = [this](const std::string& path) {
      m_handoverPath = path;
      return true;
    };
    CInstall install(context);
    EXPECT_TRUE(Begin(install, inbox));
    std::vector<SMessage> posted;
    // If nothing arrives for 20 seconds, Next returns empty and the loop ends without a cancel;
    // the list then ends with whatever came last.
    while (auto message = inbox.Next(std::chrono::seconds(20))) {
      posted.push_back(*message);
      if (message->m_id == WM_QUESTION) {
        // wParam carries the question's id. For example, Run({{QUESTION_DELETE_FILE,
        // QUESTION_ANSWER_NO}}) answers no to delete questions and yes to any other question.
        const auto answer = answers.find(static_cast<int>(message->m_wParam));
        install.Post(WM_QUESTION_ANSWER, message->m_wParam,
                     answer == answers.end() ? QUESTION_ANSWER_YES : answer->second);
      } else if (message->m_id == WM_REGISTER_RESULT) {
        // Each WM_REGISTER_RESULT is acknowledged with WM_REGISTER_ACK.
        install.Post(WM_REGISTER_ACK);
      } else if (message->m_id == WM_TASK_DONE) {
        break;
      } else if (message->m_id == WM_TASK_ERROR) {
        // Anything still posted after the error shows in the list.
        while (auto late = inbox.Next(std::chrono::milliseconds(300))) posted.push_back(*late);
        // The cancel comes only after the late messages are drained. The drain stops after 300 ms
        // of silence.
        install.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
        break;
      }
    }
    // Join is reached on every path out of the loop, so the task is joined before install goes out
    // of scope.
    install.Join();
    return posted;
  }

  // Returns the first message with this id, or nullptr. The pointer stays valid only while posted
  // is alive and unchanged.
  static const SMessage* Find(const std::vector<SMessage>& posted, uint32_t id) {
    for (const SMessage& message : posted) {
      if (message.m_id == id) return &message;
    }
    return nullptr;
  }

  // Renders the backup list as one line per action: its kind, then its path relative to m_root.
  // For a copy backup the second path is shown, for the other kinds the first. For example, a copy
  // backup whose second path is m_root + "/app/stale.txt" reads "copy app/stale.txt".
  std::string Backups() const {
    // Indexed by GetKind(), so the order of these names must follow the numbering of the backup
    // kinds.
    static const char* kKinds[] = {"copy", "delete", "registry", "unregister"};
    std::string text;
    const CBackupActionList& list = CBackupActionList::GetInstance();
    for (int i = 0; i < list.GetCount(); ++i) {
      const CBackupAction& action = *list.GetAt(i);
      std::string path =
          action.GetKind() == CBackupAction::BACKUP_COPY ? action.GetSecond() : action.GetFirst();
      // The extra character removed is the slash after m_root.
      if (path.starts_with(m_root)) path = path.substr(m_root.size() + 1);
      text += std::string(kKinds[action.GetKind()]) + " " + path + "\n";
    }
    return text;
  }

  // File("app/a") gives m_root + "/app/a", the same absolute form the description and Backups()
  // use.
  std::string File(const std::string& name) const { return m_root + "/" + name; }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_root;
  // Built once per fixture from the same singletons, and handed to every CUpdateInfo that Describe
  // makes.
  CEventActionTable m_events{CPaths::GetInstance(), CFunctions::GetInstance()};
  std::unique_ptr<CUpdateInfo> m_info;
  std::string m_handoverPath;
};

// Wraps the children in an ACTION element of the given type. For example, Action("delete",
// "<LOCATION>x</LOCATION>") gives <ACTION type="delete"><LOCATION>x</LOCATION></ACTION>.
std::string Action(const std::string& type, const std::string& children) {
  return "<ACTION type=\"" + type + "\">" + children + "</ACTION>";
}

}  // namespace

TEST_F(Install, RunsEveryKindOfChangeAndBacksUpWhatRollbackNeeds) {
  // Both passes start from a new app folder and an empty backup list. The new folder is only
  // rewritten, so its files are the same in both.
  for (const bool rollback : {false, true}) {
    SCOPED_TRACE(rollback ? "rollback on" : "rollback off");
    std::filesystem::remove_all(File("app"));
    CBackupActionList::GetInstance().Free();
    m_folder.Write("new/app.bin", "new program");
    m_folder.Write("app/lib/old.so", "old library");
    m_folder.Write("app/stale.txt", "stale");
    m_folder.Write("app/data/keep", "kept");
    m_folder.Write("app/data/.settings", "the user's");
    m_folder.Write("app/locked", "locked");
    // The archive both adds files and replaces existing ones, including app/data/.settings. The
    // backup list below shows how an unpack over existing files is recorded.
    WriteZip(File("new/data.zip"),
             {{"added/one", "1"}, {"keep", "replaced"}, {".settings", "the archive's"}});
    const std::string script = m_folder.Write("new/setup.sh", "#!/bin/sh\necho ran > \"$1\"\n");
    ::chmod(script.c_str(), 0755);
    Describe(
        std::string("<ENABLEROLLBACK>") + (rollback ? "true" : "false") + "</ENABLEROLLBACK>",
        "<FILES><FILE name=\"All\" location=\"x\">" +
            Action("copy", "<OLDLOCATION>" + File("new/app.bin") + "</OLDLOCATION><NEWLOCATION>" +
                               File("app/bin/app") + "</NEWLOCATION><OVERWRITE>true</OVERWRITE>") +
            Action("copy", "<OLDLOCATION>" + File("new/app.bin") + "</OLDLOCATION><NEWLOCATION>" +
                               File("app/lib/old.so") +
                               "</NEWLOCATION><OVERWRITE>true</OVERWRITE>") +
            Action("delete", "<LOCATION>" + File("app/stale.txt") + "</LOCATION>") +
            Action("unzip", "<LOCATION>" + File("new/data.zip") + "</LOCATION><DESTINATION>" +
                                File("app/data") + "</DESTINATION>") +
            Action("setfileattr", "<LOCATION>" + File("app/locked") +
                                      "</LOCATION><ATTRIBUTES>readonly archive</ATTRIBUTES>") +
            Action("run", "<LOCATION>" + script + "</LOCATION><PARAMETERS>\"" + File("app/ran") +
                              "\"</PARAMETERS><WAIT>true</WAIT>") +
            "</FILE></FILES>"
            "<INI><ITEM><LOCATION>" +
            File("app/app.ini") +
            "</LOCATION><GROUP>Main</GROUP><KEY>Version</KEY><VALUE>2.0</VALUE></ITEM></INI>"
            "<REGISTRY><ITEM type=\"dword\"><KEY>HKEY_CURRENT_USER\\Software\\Demo\\Build</"
            "KEY><VALUE>42x</VALUE></ITEM></REGISTRY>");
    // With answers left empty, any question is answered yes.
    const auto posted = Run();
    ASSERT_FALSE(posted.empty());
    ASSERT_EQ(WM_TASK_DONE, posted.back().m_id) << posted.back().m_id;
    ASSERT_EQ(nullptr, Find(posted, WM_TASK_ERROR));
    EXPECT_EQ("new program", ReadFileText(File("app/bin/app")));
    EXPECT_EQ("new program", ReadFileText(File("app/lib/old.so")));
    EXPECT_FALSE(std::filesystem::exists(File("app/stale.txt")));
    EXPECT_EQ("1", ReadFileText(File("app/data/added/one")));
    EXPECT_EQ("replaced", ReadFileText(File("app/data/keep")));
    struct stat st {};
    ::stat(File("app/locked").c_str(), &st);
    // The readonly attribute must clear every write bit: owner, group and other.
    EXPECT_EQ(0u, st.st_mode & 0222);
    EXPECT_EQ("ran\n", ReadFileText(File("app/ran")));
    EXPECT_NE(std::string::npos, ReadFileText(File("app/app.ini")).find("Version=2.0"));
    CRegistryKey key;
    uint32_t build = 0;
    platform::CRegistryValue value;
    ASSERT_TRUE(key.Open("HKEY_CURRENT_USER", "Software\\Demo"));
    ASSERT_TRUE(key.QueryValue("Build", value));
    // The dword is read back as four bytes, lowest first. The text 42x must be stored as 42, so
    // the bytes are 2A 00 00 00.
    for (int i = 0; i < 4; ++i)
      build |= static_cast<uint32_t>(static_cast<uint8_t>(value.data[i])) << (8 * i);
    EXPECT_EQ(42u, build);
    // The value is deleted so the next pass and later tests find no Build value.
    key.DeleteValue("Build");

    // With rollback off, no backup is taken at all. With rollback on, the list follows the action
    // order. Targets that did not exist (app/bin, the archive's new added folder, app/app.ini) are
    // recorded as deletes. Existing ones (old.so, stale.txt, .settings), plus an entry for
    // app/data itself, are recorded as copies. The registry value comes last.
    EXPECT_EQ(rollback ? "delete app/bin\n"
                         "copy app/lib/old.so\n"
                         "copy app/stale.txt\n"
                         "copy app/data\n"
                         "delete app/data/added\n"
                         "copy app/data/.settings\n"
                         "delete app/app.ini\n"
                         "registry HKEY_CURRENT_USER\\Software\\Demo\\Build\n"
                       : "",
              Backups());
  }
}

// A program shipped by download and copy must start: a new file that is a
// program by its first bytes lands executable (less the umask), anything
// else and any existing target keep the mode they had; a downloaded script
// that a run action names runs as a program, not opened as a document.
TEST_F(Install, NewProgramsLandRunnableAndExistingTargetsKeepTheirMode) {
  // With umask 027, a program should land as 0777 & ~027 = 0750 and anything else as 0666 & ~027 =
  // 0640. The old umask is kept so it can be restored.
  const mode_t umask = ::umask(027);
  // The literal is split because "\x7fELF" would be read as one hex escape, \x7fEF. The explicit
  // length 7 keeps exactly the header bytes, and 32 zero bytes follow.
  const std::string elf = std::string(
                              "\x7f"
                              "ELF\x02\x01\x01",
                              7) +
                          std::string(32, '\0');
  const struct {
    const char* name;
    std::string bytes;
    // existing 0 means the target is new. Otherwise it is the mode an old target holds before the
    // copy, which the copy must keep.
    mode_t existing;  // 0: a new target
    mode_t expected;
  } rows[] = {
      {"elf", elf, 0, 0750},
      {"script", "#!/bin/sh\necho\n", 0, 0750},
      {"text", "#not a program\n", 0, 0640},
      {"short", "#", 0, 0640},
      {"oldelf", elf, 0600, 0600},
  };
  std::string actions;
  for (const auto& row : rows) {
    const std::string source = m_folder.Write(std::string("new/") + row.name, row.bytes);
    ::chmod(source.c_str(), 0644);
    if (row.existing != 0) {
      const std::string target = m_folder.Write(std::string("app/") + row.name, "old");
      ::chmod(target.c_str(), row.existing);
    }
    actions += Action("copy", "<OLDLOCATION>" + source + "</OLDLOCATION><NEWLOCATION>" +
                                  File(std::string("app/") + row.name) +
                                  "</NEWLOCATION><OVERWRITE>true</OVERWRITE>");
  }
  const std::string setupBytes = "#!/bin/sh\necho ran > \"$1\"\n";
  // Where the download task left it: the install puts it in place.
  const std::string setup = File("downloads/setup.sh");
  // The install is expected to take the staged file from this place in the updater's temp folder
  // and put it at the download's destination. It is staged 0644, so the run action has to make it
  // executable to start it.
  const std::filesystem::path staged =
      GetStagingPath(CPaths::GetInstance().GetUpdaterTempFolder(), setup);
  std::filesystem::create_directories(staged.parent_path());
  std::ofstream(staged, std::ios::binary) << setupBytes;
  ::chmod(staged.c_str(), 0644);
  Describe("", "<FILES><FILE name=\"Copies\" location=\"x\">" + actions +
                   "</FILE><FILE name=\"Setup\" location=\"x\">" +
                   Action("download", "<LOCATION>https://h/setup.sh</LOCATION><DESTINATION>" +
                                          setup + "</DESTINATION><SHA256>" + Sha256Hex(setupBytes) +
                                          "</SHA256>") +
                   Action("run", "<LOCATION>" + setup + "</LOCATION><PARAMETERS>\"" +
                                     File("app/ran") + "\"</PARAMETERS><WAIT>true</WAIT>") +
                   "</FILE></FILES>");
  const auto posted = Run();
  ::umask(umask);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(WM_TASK_DONE, posted.back().m_id);
  for (const auto& row : rows) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(File(std::string("app/") + row.name).c_str(), &st)) << row.name;
    // The mask keeps the permission and special bits and drops the file type.
    EXPECT_EQ(row.expected, st.st_mode & 07777) << row.name;
  }
  EXPECT_EQ("ran\n", ReadFileText(File("app/ran")));
}

TEST_F(Install, ADownloadChangedSinceItArrivedStopsTheInstallBeforeAnyChange) {
  // The changed pass stages "new programme", whose digest is not the one the description gives for
  // "new program".
  for (const bool intact : {true, false}) {
    SCOPED_TRACE(intact ? "intact" : "changed");
    std::filesystem::remove_all(File("app"));
    std::filesystem::remove_all(File("new"));
    m_folder.Write("app/keep.ini", "[Main]\nVersion=1.0\n");
    // Where the download task left it, checked: the install puts it in place.
    const std::filesystem::path staged =
        GetStagingPath(CPaths::GetInstance().GetUpdaterTempFolder(), File("new/app.bin"));
    std::filesystem::create_directories(staged.parent_path());
    std::ofstream(staged, std::ios::binary) << (intact ? "new program" : "new programme");
    Describe(
        "",
        "<FILES><FILE name=\"App\" location=\"x\">" +
            Action("download", "<LOCATION>https://h/app.bin</LOCATION><DESTINATION>" +
                                   File("new/app.bin") + "</DESTINATION><SHA256>" +
                                   Sha256Hex("new program") + "</SHA256>") +
            Action("copy", "<OLDLOCATION>" + File("new/app.bin") + "</OLDLOCATION><NEWLOCATION>" +
                               File("app/bin/app") + "</NEWLOCATION>") +
            "</FILE></FILES><INI><ITEM><LOCATION>" + File("app/keep.ini") +
            "</LOCATION><GROUP>Main</GROUP><KEY>Version</KEY><VALUE>2.0</VALUE></ITEM></INI>");
    const auto posted = Run();
    ASSERT_FALSE(posted.empty());
    // An intact download is put in place at its destination and also copied to the program's
    // target.
    if (intact) {
      EXPECT_EQ(WM_TASK_DONE, posted.back().m_id);
      EXPECT_EQ("new program", ReadFileText(File("app/bin/app")));
      EXPECT_EQ("new program", ReadFileText(File("new/app.bin")));
      continue;
    }
    const SMessage* error = Find(posted, WM_TASK_ERROR);
    ASSERT_NE(nullptr, error);
    // The error carries the corrupt-file code, the hash refusal as its reason and the file's name.
    // The later copy and the INI item are not applied, so the INI keeps version 1.0.
    EXPECT_EQ(UPDATE_ERROR_FILE_CORRUPT, error->m_wParam);
    EXPECT_EQ(REFUSAL_HASH, error->m_lParam) << "changed since it was checked";
    EXPECT_EQ("app.bin", error->m_text);
    EXPECT_FALSE(std::filesystem::exists(File("app/bin/app")));
    EXPECT_FALSE(std::filesystem::exists(File("new/app.bin")));
    EXPECT_EQ("[Main]\nVersion=1.0\n", ReadFileText(File("app/keep.ini")));
  }
}

TEST_F(Install, ProgressEndsWithAHundredTwiceAndThenDone) {
  m_folder.Write("new/a", std::string(2000000, 'a'));
  Describe("", "<FILES><FILE name=\"A\" location=\"x\">" +
                   Action("copy", "<OLDLOCATION>" + File("new/a") + "</OLDLOCATION><NEWLOCATION>" +
                                      File("app/a") + "</NEWLOCATION>") +
                   "</FILE></FILES><INI><ITEM><LOCATION>" + File("app/a.ini") +
                   "</LOCATION><GROUP>G</GROUP><KEY>K</KEY><VALUE>V</VALUE></ITEM></INI>");
  const auto posted = Run();
  // The last three messages must be file progress at 100, total progress at 100, then done for the
  // install task.
  ASSERT_GE(posted.size(), 3u);
  const size_t n = posted.size();
  EXPECT_EQ(WM_FILE_PROGRESS, posted[n - 3].m_id);
  EXPECT_EQ(100, posted[n - 3].m_wParam);
  EXPECT_EQ(WM_TOTAL_PROGRESS, posted[n - 2].m_id);
  EXPECT_EQ(100, posted[n - 2].m_wParam);
  EXPECT_EQ(WM_TASK_DONE, posted[n - 1].m_id);
  EXPECT_EQ(TASK_INSTALL, posted[n - 1].m_wParam);
  int64_t last = -1;
  // Only the total-progress messages before those last three are checked. Each must be above the
  // one before, and last starts at -1 so a first value of 0 passes.
  for (size_t i = 0; i + 3 < n; ++i) {
    if (posted[i].m_id != WM_TOTAL_PROGRESS) continue;
    EXPECT_GT(posted[i].m_wParam, last) << "the total only goes forward, posted on change";
    last = posted[i].m_wParam;
  }
  // At least one total above 0 must come before the final 100.
  EXPECT_GT(last, 0);
  const SMessage* item = Find(posted, WM_FILE_PROGRESS);
  ASSERT_NE(nullptr, item);
  // The item text is the FILE name followed by its action in brackets.
  EXPECT_EQ("A (copy)", item->m_text);
}

TEST_F(Install, AskedDeletesAndRegistrationsFollowTheAnswer) {
  for (const int32_t answer : {QUESTION_ANSWER_YES, QUESTION_ANSWER_NO}) {
    // The file is rewritten each pass, because the yes pass deletes it.
    m_folder.Write("app/ask.txt", "ask");
    Describe("<ENABLEROLLBACK>true</ENABLEROLLBACK>",
             "<FILES><FILE name=\"F\" location=\"x\">" +
                 Action("delete",
                        "<LOCATION>" + File("app/ask.txt") + "</LOCATION><ASKUSER>true</ASKUSER>") +
                 Action("register", "<LOCATION>" + File("app/missing.so") +
                                        "</LOCATION><ASKUSER>true</ASKUSER>") +
                 "</FILE></FILES>");
    CBackupActionList::GetInstance().Free();
    const auto posted = Run({{QUESTION_DELETE_FILE, answer}, {QUESTION_REGISTER_FILE, answer}});
    EXPECT_EQ(WM_TASK_DONE, posted.back().m_id);
    // ask.txt is gone after a yes and still there after a no.
    EXPECT_EQ(answer != QUESTION_ANSWER_YES, std::filesystem::exists(File("app/ask.txt")));
    // A yes to a library that cannot be registered gives one warning.
    const SMessage* warning = Find(posted, WM_REGISTER_RESULT);
    // A register question answered yes for a library that does not exist gives one warning naming
    // its path; a no gives none.
    EXPECT_EQ(answer == QUESTION_ANSWER_YES, warning != nullptr);
    if (warning) EXPECT_EQ(File("app/missing.so"), warning->m_text);
    // The backups were taken before the questions, whatever the answers.
    EXPECT_EQ("copy app/ask.txt\nunregister app/missing.so\n", Backups());
  }
}

TEST_F(Install, ARefusedOrFailedCloseInstallsNothing) {
  std::filesystem::create_directories(File("app"));
  m_folder.Write("new/a", "new");
  const std::string files =
      "<FILES><FILE name=\"A\" location=\"x\">" +
      Action("copy", "<OLDLOCATION>" + File("new/a") + "</OLDLOCATION><NEWLOCATION>" +
                         File("app/a") + "</NEWLOCATION>") +
      "</FILE></FILES>";
  {
    // The running program's name and folder match the settings' LOCATION, app/instdemo, so the
    // install finds it.
    SleeperProcess application(File("app/instdemo"));
    Describe("<CLOSEAPPLICATION>true</CLOSEAPPLICATION><ENABLEROLLBACK>true</ENABLEROLLBACK>",
             files);
    // Refusing to close gives a close error carrying the application's NAME from the settings.
    const auto posted = Run({{QUESTION_CLOSE_APPLICATION, QUESTION_ANSWER_NO}});
    ASSERT_NE(nullptr, Find(posted, WM_QUESTION));
    ASSERT_EQ(WM_TASK_ERROR, posted.back().m_id);
    EXPECT_EQ(UPDATE_ERROR_CLOSE_APP, posted.back().m_wParam);
    EXPECT_EQ("Demo", posted.back().m_text);
  }
  {
    // An application that is started again while it is being closed: it
    // still runs afterwards, so the close failed.
    SleeperProcess stubborn(File("app/instdemo"), true);
    // The first time the install sleeps, the hook starts a second instdemo in another folder.
    // After the close, an instdemo therefore still runs.
    std::unique_ptr<SleeperProcess> again;
    std::filesystem::create_directories(File("app/again"));
    CFunctions::GetInstance().SetSleeper([&](std::chrono::milliseconds) {
      if (!again) again = std::make_unique<SleeperProcess>(File("app/again/instdemo"));
    });
    // No Describe here: this Run reuses the description from the block above, with close and
    // rollback on.
    const auto posted = Run();
    // The plain sleeper is restored before any ASSERT. An early return would otherwise leave a
    // hook that refers to again after it is destroyed.
    CFunctions::GetInstance().SetSleeper([](std::chrono::milliseconds) {});
    ASSERT_NE(nullptr, again);
    ASSERT_EQ(WM_TASK_ERROR, posted.back().m_id);
    EXPECT_EQ(UPDATE_ERROR_CLOSE_APP, posted.back().m_wParam);
  }
  EXPECT_FALSE(std::filesystem::exists(File("app/a")));
  // Neither failed close took a backup or copied the file.
  EXPECT_EQ("", Backups());
  // Close mode "false" never looks for the application.
  SleeperProcess application(File("app/instdemo"));
  // Without CLOSEAPPLICATION the running instdemo is never looked for: no question is asked and
  // the install ends done.
  Describe("", files);
  const auto posted = Run();
  EXPECT_EQ(nullptr, Find(posted, WM_QUESTION));
  EXPECT_EQ(WM_TASK_DONE, posted.back().m_id);
}

TEST_F(Install, AnErrorStopsTheInstallWithTheItemAsItsDetail) {
  struct Case {
    const char* what;
    std::string general;
    std::string rest;
    int32_t error;
    std::string detail;
  };
  // app/folder holds a file, and the delete case expects deleting it to fail.
  m_folder.Write("app/folder/inside", "x");
  m_folder.Write("app/target", "old");
  m_folder.Write("new/big", std::string(50000, 'b'));
  // The slow program starts a child of its own: ending it must end both.
  const std::string childFile = m_folder / "new/child.pid";
  // The script starts a background sleep, writes that child's pid and waits for it. With
  // RUNTIMEOUT=1 from SetUp, the wait runs out.
  const std::string slowScript =
      m_folder.Write("new/slow.sh", "#!/bin/sh\nsleep 30 &\necho $! > '" + childFile + "'\nwait\n");
  ::chmod(slowScript.c_str(), 0755);
  // A key holding "=" cannot be written as one key=value line. The registry item after it is
  // checked at the end to show it was never written.
  const std::vector<Case> cases = {
      {"a key that a line cannot hold", "",
       "<INI><ITEM><LOCATION>" + File("app/settings.ini") +
           "</LOCATION><GROUP>G</GROUP><KEY>a=b</KEY><VALUE>v</VALUE></ITEM></INI>"
           "<REGISTRY><ITEM type=\"string\"><KEY>HKEY_CURRENT_USER\\Software\\Demo\\After</KEY>"
           "<VALUE>x</VALUE></ITEM></REGISTRY>",
       UPDATE_ERROR_WRITE_FILE, "settings.ini"},
      {"a delete that cannot delete", "",
       "<FILES><FILE name=\"D\" location=\"x\">" +
           Action("delete", "<LOCATION>" + File("app/folder") + "</LOCATION>") + "</FILE></FILES>",
       UPDATE_ERROR_DELETE_FILE, "D (delete)"},
      {"a run that does not end in time", "",
       "<FILES><FILE name=\"R\" location=\"x\">" +
           Action("run", "<LOCATION>" + slowScript + "</LOCATION><WAIT>true</WAIT>") +
           "</FILE></FILES>",
       UPDATE_ERROR_RUN_FILE, "R (execute)"},
      {"a backup that cannot be taken", "<ENABLEROLLBACK>true</ENABLEROLLBACK>",
       "<FILES><FILE name=\"C\" location=\"x\">" +
           Action("copy", "<OLDLOCATION>" + File("new/big") + "</OLDLOCATION><NEWLOCATION>" +
                              File("app/target") + "</NEWLOCATION><OVERWRITE>true</OVERWRITE>") +
           "</FILE></FILES>",
       UPDATE_ERROR_COPY_FILE, "C (backup)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBackupActionList::GetInstance().Free();
    Describe(c.general, c.rest);
    // Only the backup case arms the write fault, with 1. The others run with it off, and it is
    // turned off again right after each run.
    SetWriteFaultAfter(c.error == UPDATE_ERROR_COPY_FILE ? 1 : -1);
    const auto posted = Run();
    SetWriteFaultAfter(-1);
    const SMessage* error = Find(posted, WM_TASK_ERROR);
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(c.error, error->m_wParam);
    EXPECT_EQ(c.detail, error->m_text);
    EXPECT_EQ(nullptr, Find(posted, WM_TASK_DONE));
  }
  // The timed-out program's child went with it (gone, or a zombie that only
  // waits for its new parent to reap it).
  const std::string child = ReadFileText(childFile);
  ASSERT_FALSE(child.empty());
  const std::string state = ReadFileText("/proc/" + child.substr(0, child.find('\n')) + "/stat");
  // The state letter comes after the last ')', because the command name inside the brackets may
  // itself contain ')'. Empty text means the process is gone.
  const size_t close = state.rfind(')');
  EXPECT_TRUE(state.empty() || (close != std::string::npos && state.compare(close, 3, ") Z") == 0))
      << state;
  // The target keeps its old text, because the copy's backup failed before the copy.
  EXPECT_EQ("old", ReadFileText(File("app/target")));
  CRegistryKey key;
  std::string text;
  EXPECT_FALSE(key.Open("HKEY_CURRENT_USER", "Software\\Demo") && key.QueryString("After", text));
}

TEST_F(Install, ALibraryThatRegistersIsRegisteredOnceAndBackedUpForItsRollback) {
  const std::string library = File("app/register.so");
  std::filesystem::create_directories(File("app"));
  // The test expects this library, when registered, to write "registered" into the file that
  // REGISTER_TEST_MARK names.
  std::filesystem::copy_file(TEST_REGISTER_LIBRARY, library);
  const std::string mark = File("registered.txt");
  m_env.Set("REGISTER_TEST_MARK", mark);
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "asked, yes" : "not asked");
    // The mark is removed each pass. Finding exactly one "registered" line then shows that this
    // pass registered the library once.
    std::filesystem::remove(mark);
    CBackupActionList::GetInstance().Free();
    Describe(
        "<ENABLEROLLBACK>true</ENABLEROLLBACK>",
        "<FILES><FILE name=\"L\" location=\"x\">" +
            Action("register", "<LOCATION>" + library + "</LOCATION>" +
                                   (ask ? "<ASKUSER>true</ASKUSER>" : "<ASKUSER>false</ASKUSER>")) +
            "</FILE></FILES>");
    const auto posted = Run();
    EXPECT_EQ(WM_TASK_DONE, posted.back().m_id);
    const bool asked = std::any_of(posted.begin(), posted.end(), [](const SMessage& message) {
      return message.m_id == WM_QUESTION && message.m_wParam == QUESTION_REGISTER_FILE;
    });
    EXPECT_EQ(ask, asked);
    EXPECT_EQ(nullptr, Find(posted, WM_REGISTER_RESULT)) << "no warning after a registration";
    EXPECT_EQ("registered\n", ReadFileText(mark));
    // Registration with rollback on is recorded as an unregister backup of the library.
    EXPECT_EQ("unregister app/register.so\n", Backups());
  }
}

TEST_F(Install, ACancelWhileARunActionWaitsEndsTheProgramAndTheInstall) {
  // Far more time than the test may take: only the cancel can end the wait.
  m_folder.Write("updater/updatersettings.ini",
                 "[APPLICATION]\nNAME=Demo\nVERSION=1.0\nLOCATION=" + m_root +
                     "/app/instdemo\n[UPDATER]\nRUNTIMEOUT=3600\n");
  CSettings::GetInstance().Load(m_root + "/updater/updatersettings.ini");
  const std::string pids = m_folder / "new/pids";
  // The pids are written to a temporary name and then renamed. The rename makes the file appear
  // whole, so the loop below never reads half of it.
  const std::string script =
      m_folder.Write("new/long.sh", "#!/bin/sh\nsleep 3000 &\necho $$ $! > '" + pids +
                                        ".tmp'\nmv '" + pids + ".tmp' '" + pids + "'\nwait\n");
  ::chmod(script.c_str(), 0755);
  Describe("", "<FILES><FILE name=\"R\" location=\"x\">" +
                   Action("run", "<LOCATION>" + script + "</LOCATION><WAIT>true</WAIT>") +
                   "</FILE></FILES>");
  // The install is driven by hand rather than through Run, because Run would wait for a done or
  // error message that a cancel does not produce.
  TestInbox inbox;
  CInstall::SContext context = CInstall::Singletons();
  context.info = m_info.get();
  std::vector<SMessage> posted;
  {
    CInstall install(context);
    ASSERT_TRUE(Begin(install, inbox));
    // Messages are gathered until the pid file appears. An error before that means the program
    // never started.
    while (!std::filesystem::exists(pids)) {
      auto message = inbox.Next(std::chrono::milliseconds(10));
      if (!message) continue;
      posted.push_back(*message);
      ASSERT_NE(WM_TASK_ERROR, message->m_id) << "the program did not start";
    }
    // The cancel is sent while the run action waits. The CInstall is joined and destroyed at the
    // end of this block, and only then are the remaining messages drained.
    install.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
    install.Join();
  }
  while (auto message = inbox.Next(std::chrono::milliseconds(0))) posted.push_back(*message);
  EXPECT_EQ(nullptr, Find(posted, WM_TASK_DONE));
  // The program and what it started are gone (or zombies that only wait for
  // their new parent to reap them).
  // A signal is taken when its process next runs, so a loaded machine may
  // show the state a moment late.
  const auto ended = [](const std::string& state) {
    const size_t close = state.rfind(')');
    return state.empty() || (close != std::string::npos && state.compare(close, 3, ") Z") == 0);
  };
  std::istringstream numbers(ReadFileText(pids));
  for (std::string pid; numbers >> pid;) {
    std::string state = ReadFileText("/proc/" + pid + "/stat");
    // Each process gets up to 1000 × 10 ms, which is 10 seconds, to reach an ended state.
    for (int i = 0; i < 1000 && !ended(state); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      state = ReadFileText("/proc/" + pid + "/stat");
    }
    EXPECT_TRUE(ended(state)) << state;
  }
}

TEST_F(Install, AnIniFileIsBackedUpOnceForAllItsItems) {
  m_folder.Write("app/app.ini", "; kept comment\r\n[Main]\r\nOld=1\r\n");
  Describe("<ENABLEROLLBACK>true</ENABLEROLLBACK>",
           "<INI><ITEM><LOCATION>" + File("app/app.ini") +
               "</LOCATION><GROUP>Main</GROUP><KEY>A</KEY><VALUE>1</VALUE></ITEM><ITEM><LOCATION>" +
               File("app/app.ini") +
               "</LOCATION><GROUP>Main</GROUP><KEY>B</KEY><VALUE>2</VALUE></ITEM></INI>");
  // Two items on the same file must share one backup.
  const auto posted = Run();
  EXPECT_EQ(WM_TASK_DONE, posted.back().m_id);
  EXPECT_EQ("copy app/app.ini\n", Backups());
  // For a copy backup, the first path is the saved copy. It must hold the file exactly as it was,
  // CRLF and comment included.
  EXPECT_EQ("; kept comment\r\n[Main]\r\nOld=1\r\n",
            ReadFileText(CBackupActionList::GetInstance().GetAt(0)->GetFirst()));
  // The new keys are appended under [Main] in item order, with the file's own CRLF line ends.
  EXPECT_EQ("; kept comment\r\n[Main]\r\nOld=1\r\nA=1\r\nB=2\r\n",
            ReadFileText(File("app/app.ini")));
}

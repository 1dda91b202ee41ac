// Journals that another account planted, or that reach outside the
// installation, are left alone by the start-up's recovery: a root run of the
// real program changes no file outside the installation, names each journal
// it refused on stderr and in the log, and keeps the journal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/BackupJournal.h"
#include "foundation/RestoreInfo.h"
#include "platform/Shell.h"
#include "support/FileText.h"
#include "support/OrdinaryUser.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TreeState.h"
#include "support/WayOutOwner.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TempFolder holding the configuration and data homes, a copy of the built
// updater in bin, the updater folder with its settings, the application in app and root's files in
// outside; every row of a test resets this tree before it plants a journal and runs the copy.
class PlantedJournals : public ::testing::Test {
 protected:
  // The XDG homes point into the test's folder, so the program started from it finds its
  // configuration and data there.
  PlantedJournals() {
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    // The updater as installed: its own copy, so that a staged program
    // beside it could replace only that copy.
    fs::create_directories(m_folder / "bin");
    // The updater is run from this copy, so a staged bin/updater.new sits beside the copy and the
    // later inode and size check sees whether the copy was replaced.
    fs::copy_file(TORVANE_BIN_DIR "/updater", m_program);
  }
  // The installation as it was, and root's files outside it.
  void Reset() {
    // Reset rewrites the installation; the settings' LOCATION makes app/demo the application, so
    // app is the folder that a journal's paths are judged against.
    m_folder.Write("app/demo", "the application");
    m_folder.Write("updater/updatersettings.ini",
                   "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=" +
                       (m_folder / "app/demo") + "\r\n");
    // What belongs to root outside the installation.
    m_folder.Write("outside/victim.txt", "root's bytes");
    m_folder.Write("outside/keep/inner.txt", "root's folder");
    // A file named like a copy temporary of victim.txt, placed outside; the TreeState comparison
    // after the run shows whether recovery touched it.
    m_folder.Write("outside/victim.txt.tmpAB12", "root's other bytes");
  }

  // For example, Temp("0.5/restoreinfo.xml") gives m_updater +
  // "/updater_temp_Demo/0.5/restoreinfo.xml", Demo being the NAME in the settings.
  std::string Temp(const std::string& relative) const {
    return m_updater + "/updater_temp_Demo/" + relative;
  }
  // What a planted journal asks for: another account's bytes onto root's
  // file, and root's folder deleted.
  std::vector<CBackupAction> Attack(const std::string& version) const {
    // The saved bytes are put where a rollback save of victim.txt lies: below the version's
    // rollback folder at the file's absolute path with its root dropped, e.g. for a test folder
    // /tmp/x at .../rollback/tmp/x/outside/victim.txt.
    const std::string saved =
        m_folder.Write("updater/updater_temp_Demo/" + version + "/rollback/" +
                           m_folder.Path().relative_path().string() + "/outside/victim.txt",
                       "another account's bytes");
    // Both targets lie outside app: victim.txt is to be overwritten and keep, with inner.txt in
    // it, removed. Rows that change no owner or mode therefore expect only "outside the
    // application folder".
    return {CBackupAction(CBackupAction::BACKUP_COPY, saved, m_folder / "outside/victim.txt"),
            CBackupAction(CBackupAction::BACKUP_DELETE, m_folder / "outside/keep")};
  }
  // Restore information for version 0.5 holding Attack's actions, plus the restore journal naming
  // that version; the journal's path is returned because that is the path the program must name.
  std::string PlantRestore() const {
    CRestoreInfo info;
    info.Build("0.5", {}, Attack("0.5"));
    EXPECT_TRUE(info.Write(Temp("0.5/restoreinfo.xml")));
    return m_folder.Write("updater/updater_temp_Demo/0.5/restorejournal.txt",
                          "<RESTORE version=\"0.5\" />\n");
  }
  // A rollback journal of version 1.0 recording Attack's two actions; its path is the one the
  // program must name.
  std::string PlantRollback() const {
    const std::vector<CBackupAction> actions = Attack("1.0");
    CBackupJournal journal;
    EXPECT_TRUE(journal.Open(Temp("1.0/rollback/backupjournal.txt")));
    for (const CBackupAction& action : actions) EXPECT_TRUE(journal.Record(action));
    return Temp("1.0/rollback/backupjournal.txt");
  }
  // A copy-targets journal naming only outside/victim.txt, beside which Reset put
  // victim.txt.tmpAB12.
  std::string PlantCopyTargets() const {
    fs::create_directories(Temp("1.0/rollback"));
    CBackupJournal journal;
    EXPECT_TRUE(journal.Open(Temp("1.0/rollback/copytargets.txt")));
    EXPECT_TRUE(journal.RecordCopyTarget(m_folder / "outside/victim.txt"));
    return Temp("1.0/rollback/copytargets.txt");
  }
  // An executable staged program beside the updater copy, written by name, so the rows can change
  // its owner or mode or that of its folder.
  std::string PlantHandover() const {
    const std::string staged = m_program + ".new";
    m_folder.Write("bin/updater.new", "another account's program");
    ::chmod(staged.c_str(), 0755);
    return staged;
  }

  // Declared first: members are initialized in declaration order, so m_updater and m_program can
  // be built from m_folder, and m_env is destroyed before the folder it points into.
  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_updater = m_folder / "updater";
  std::string m_program = m_folder / "bin/updater";
};

// Each row plants one journal or staging, or settings that are refused, and runs the copy with
// -checkforupdates as root; rows that need a second account are skipped and listed when there is
// no such account.
TEST_F(PlantedJournals, AreLeftAloneAndNamedWithNothingOutsideTheInstallationChanged) {
  std::string why;
  // When no ordinary account is found, why holds the reason, which is reported in the skip at the
  // end.
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  // lchown changes the owner of the path itself and follows no link. An ASSERT here returns only
  // from the lambda, which is why the loop checks HasFatalFailure after planting.
  const auto giveAway = [&](const std::string& path) {
    ASSERT_TRUE(nobody);
    ASSERT_EQ(0, ::lchown(path.c_str(), nobody->uid, nobody->gid));
  };
  // Mode 0777 gives group and others write access, which the program refuses in a journal's folder
  // or a staged program.
  const auto openUp = [](const std::string& path) { ASSERT_EQ(0, ::chmod(path.c_str(), 0777)); };
  struct Row {
    const char* what;
    bool otherAccount;  // needs a second account
    // Plants the journal and returns it; empty when the settings are refused.
    std::function<std::string()> plant;
    const char* reason;  // on stderr and in the log
    // What mends it, at the end of the journal's line; for a path outside
    // the installation, which no change of owner or mode mends, setting the
    // journal aside, which the row then does as printed.
    std::string wayOut;
  };
  // The ways out name each path as a word of the shell.
  const auto chown = [](const std::string& path) {
    // ShellWord keeps a path that holds a blank as one word, so the printed command can be run as
    // it stands.
    return "the way out: " + WayOutOwner() + ", no write for group or others: chown root " +
           platform::ShellWord(path);
  };
  const auto chmod = [](const std::string& path) {
    return "the way out: " + WayOutOwner() + ", no write for group or others: chmod go-w " +
           platform::ShellWord(path);
  };
  // The journal is renamed with .left-alone added, which is what the setAside rows do later to
  // show that the next start then goes on.
  const auto setAside = [](const std::string& journal) {
    return "the way out, once what it names is put right by hand: mv " +
           platform::ShellWord(journal) + " " + platform::ShellWord(journal + ".left-alone");
  };
  const Row rows[] = {
      {"settings of another account beside a restore journal", true,
       [&] {
         PlantRestore();
         // Settings owned by another account are refused before any journal is read, so the row
         // returns an empty journal path.
         giveAway(m_updater + "/updatersettings.ini");
         return std::string();
       },
       "is owned by another user"},
      {"an updater folder writable by others with a restore journal", false,
       [&] {
         PlantRestore();
         ::chmod(m_updater.c_str(), 01777);
         return std::string();
       },
       "is writable by group or others"},
      {"a restore journal of another account", true,
       [&] {
         const std::string journal = PlantRestore();
         giveAway(journal);
         return journal;
       },
       "is owned by another user", chown(Temp("0.5/restorejournal.txt"))},
      {"restore information of another account", true,
       [&] {
         const std::string journal = PlantRestore();
         giveAway(Temp("0.5/restoreinfo.xml"));
         return journal;
       },
       "is owned by another user", chown(Temp("0.5/restoreinfo.xml"))},
      {"a restore journal in a folder writable by others", false,
       [&] {
         const std::string journal = PlantRestore();
         openUp(Temp("0.5"));
         return journal;
       },
       "is writable by group or others", chmod(Temp("0.5"))},
      {"a restore journal with paths outside the application", false,
       [&] { return PlantRestore(); }, "which lies outside the application folder",
       setAside(Temp("0.5/restorejournal.txt"))},
      {"a rollback journal of another account", true,
       [&] {
         const std::string journal = PlantRollback();
         giveAway(journal);
         return journal;
       },
       "is owned by another user", chown(Temp("1.0/rollback/backupjournal.txt"))},
      {"a rollback journal in a folder writable by others", false,
       [&] {
         const std::string journal = PlantRollback();
         openUp(Temp("1.0/rollback"));
         return journal;
       },
       "is writable by group or others", chmod(Temp("1.0/rollback"))},
      {"a rollback journal with paths outside the application", false,
       [&] { return PlantRollback(); }, "which lies outside the application folder",
       setAside(Temp("1.0/rollback/backupjournal.txt"))},
      {"copy temporaries of another account", true,
       [&] {
         const std::string journal = PlantCopyTargets();
         giveAway(journal);
         return journal;
       },
       "is owned by another user", chown(Temp("1.0/rollback/copytargets.txt"))},
      {"copy temporaries in a folder writable by others", false,
       [&] {
         const std::string journal = PlantCopyTargets();
         openUp(Temp("1.0"));
         return journal;
       },
       "is writable by group or others", chmod(Temp("1.0"))},
      {"copy temporaries outside the application", false, [&] { return PlantCopyTargets(); },
       "which lies outside the application folder", setAside(Temp("1.0/rollback/copytargets.txt"))},
      {"a Handover staging of another account", true,
       [&] {
         const std::string staged = PlantHandover();
         giveAway(staged);
         return staged;
       },
       "is owned by another user", chown(m_program + ".new")},
      {"a Handover staging writable by others", false,
       [&] {
         const std::string staged = PlantHandover();
         openUp(staged);
         return staged;
       },
       "is writable by group or others", chmod(m_program + ".new")},
      {"a program folder writable by others with a Handover staging", false,
       [&] {
         // The staging itself is left as written; only its folder is made writable by others,
         // which refuses the settings as well.
         PlantHandover();
         openUp(m_folder / "bin");
         return std::string();
       },
       "is writable by group or others"},
  };
  const std::string log = m_updater + "/Updater log for Demo.txt";
  std::string notTried;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Without a second account these rows cannot plant anything; their names are collected and the
    // remaining rows still run.
    if (row.otherAccount && !nobody) {
      notTried += std::string(notTried.empty() ? "" : ", ") + row.what;
      continue;
    }
    // Every row starts from the same tree: the temp folder, the log, outside and any staging are
    // removed before Reset rewrites what it owns.
    fs::remove_all(m_updater + "/updater_temp_Demo");
    fs::remove(log);
    fs::remove_all(m_folder / "outside");
    fs::remove(m_program + ".new");
    Reset();
    // Kept to show afterwards that no version was written into the settings.
    const std::string settings = ReadFileText(m_updater + "/updatersettings.ini");
    // The inode and size taken before the run; a replacement of the program by rename would give
    // it a new inode.
    struct stat program {};
    ASSERT_EQ(0, ::stat(m_program.c_str(), &program));
    const std::string journal = row.plant();
    // A failed ASSERT in giveAway or openUp only left the lambda, so the test stops here rather
    // than running a row that was planted wrongly.
    if (HasFatalFailure()) return;
    // Taken after planting, so any difference afterwards comes from the run alone.
    const std::string outside = TreeState(m_folder / "outside");

    const SProgramResult run = RunBuiltProgram(m_program, m_updater, {"-checkforupdates"});
    // Exit code 255 is expected for every row.
    EXPECT_EQ(255, run.exitCode) << run.errors;
    EXPECT_EQ(outside, TreeState(m_folder / "outside")) << run.errors;
    struct stat after {};
    EXPECT_TRUE(::stat(m_program.c_str(), &after) == 0 && after.st_ino == program.st_ino &&
                after.st_size == program.st_size)
        << "the updater is not replaced";
    EXPECT_NE(std::string::npos, run.errors.find(row.reason)) << run.errors;
    if (journal.empty()) {
      EXPECT_NE(std::string::npos, run.errors.find("Settings refused")) << run.errors;
      // With the settings refused, not even a log is created in the updater folder.
      EXPECT_FALSE(fs::exists(log)) << "nothing is written into a refused folder";
    } else {
      // Said once on stderr, in the line that says what it stops.
      const std::string named = "journal " + journal + " is left alone: ";
      EXPECT_NE(std::string::npos, run.errors.find(named)) << run.errors;
      // The first and the last match fall at the same place only when the text appears exactly
      // once.
      EXPECT_EQ(run.errors.find(named), run.errors.rfind(named)) << run.errors;
      const size_t at = run.errors.find(named);
      std::string line =
          at == std::string::npos ? "" : run.errors.substr(at, run.errors.find('\n', at) - at);
      // 18 is the length of ": nothing was done", so what is left ends with the way out when one
      // is printed.
      if (line.ends_with(": nothing was done")) line.resize(line.size() - 18);
      if (row.wayOut.empty()) {
        EXPECT_EQ(std::string::npos, line.find("the way out")) << line;
      } else {
        // The way out follows the reason after "; ", at the very end of the line.
        EXPECT_TRUE(line.ends_with("; " + row.wayOut)) << line << "\nwanted: " << row.wayOut;
      }
      // The log holds the same text with "The " in front.
      EXPECT_NE(std::string::npos, ReadFileText(log).find("The " + named)) << ReadFileText(log);
      EXPECT_TRUE(fs::exists(journal)) << "the journal stays";
      EXPECT_EQ(settings, ReadFileText(m_updater + "/updatersettings.ini"))
          << "no version is written";
      // Only setAside ways out start this way; they are followed as printed to show that the next
      // start goes on.
      if (row.wayOut.starts_with("the way out, once")) {
        // Run as printed, it lets the next start go on, changing nothing
        // outside either.
        fs::rename(journal, journal + ".left-alone");
        const SProgramResult next = RunBuiltProgram(m_program, m_updater, {"-checkforupdates"});
        // The renamed journal is no longer taken up, so nothing is left alone on the second start.
        EXPECT_EQ(std::string::npos, next.errors.find("left alone")) << next.errors;
        EXPECT_EQ(outside, TreeState(m_folder / "outside")) << next.errors;
        EXPECT_TRUE(fs::exists(journal + ".left-alone")) << "it stays for whoever looks into it";
      }
    }
    ::chmod(m_updater.c_str(), 0755);
    ::chmod((m_folder / "bin").c_str(), 0755);
    ::chown((m_updater + "/updatersettings.ini").c_str(), ::geteuid(), ::getegid());
  }
  // Skipping only after the loop lets every row that can run be checked first.
  if (!notTried.empty()) GTEST_SKIP() << "not tried (" << why << "): " << notTried;
}

// A path that climbs out of a link ("lo/.." with lo leading outside) or
// names a link's own folder ("lo/.") is judged by where it really leads:
// none of the three readers takes up a file that names one, whatever it
// asks for. A folder copied back is written below what its target leads
// to, so a copy into a link that leads outside (lo, lo/, or chain/ through
// a second link) is left alone as well.
TEST_F(PlantedJournals, PathsThatLeadOutOfTheInstallationAreLeftAloneByEveryReader) {
  // The application folder that Reset fills; each row removes and rebuilds it together with its
  // links.
  const std::string app = m_folder / "app";
  // lo leads to outside/sub, lroot to /, and chain to chain2, a relative link inside app, which in
  // turn leads to outside/sub, so chain reaches outside only through a second link.
  const auto links = [&] {
    fs::create_directories(m_folder / "outside/sub");
    m_folder.Write("outside/sub/inner.txt", "root's file in the linked folder");
    fs::create_symlink(m_folder / "outside/sub", app + "/lo");
    fs::create_symlink("/", app + "/lroot");
    fs::create_symlink("chain2", app + "/chain");
    fs::create_symlink(m_folder / "outside/sub", app + "/chain2");
  };
  // A saved folder (with another account's file in it) of the version.
  const auto savedFolder = [&](const std::string& version) -> std::string {
    const std::string folder = "updater/updater_temp_Demo/" + version + "/rollback/" +
                               m_folder.Path().relative_path().string() + "/app/lo";
    m_folder.Write(folder + "/planted.txt", "another account's bytes");
    return m_folder / folder;
  };
  // Canonical, so the expected text names the folder with every link in the test's own path
  // resolved, as the real target is reported.
  const std::string sub = fs::canonical(m_folder.Path()).string() + "/outside/sub";
  const auto intoLink = [&](const std::string& target) {
    return "it copies a folder back into " + target + ", which leads to " + sub +
           ", outside the application folder and the updater's folders";
  };
  // The reason given for a path that holds a "." or ".." part, whatever the action.
  const auto dotPart = [](const std::string& path) {
    return "it names " + path + ", which has a \".\" or \"..\" part";
  };
  const auto saved = [&](const std::string& version) {
    return m_folder.Write("updater/updater_temp_Demo/" + version + "/rollback/" +
                              m_folder.Path().relative_path().string() + "/app/victim.txt",
                          "another account's bytes");
  };
  const auto rollback = [&](const std::vector<CBackupAction>& actions) {
    fs::create_directories(Temp("1.0/rollback"));
    CBackupJournal journal;
    EXPECT_TRUE(journal.Open(Temp("1.0/rollback/backupjournal.txt")));
    for (const CBackupAction& action : actions) EXPECT_TRUE(journal.Record(action));
    return Temp("1.0/rollback/backupjournal.txt");
  };
  const auto restore = [&](const std::vector<CBackupAction>& actions) {
    fs::create_directories(Temp("0.5"));
    CRestoreInfo info;
    info.Build("0.5", {}, actions);
    EXPECT_TRUE(info.Write(Temp("0.5/restoreinfo.xml")));
    return m_folder.Write("updater/updater_temp_Demo/0.5/restorejournal.txt",
                          "<RESTORE version=\"0.5\" />\n");
  };
  const auto copyTargets = [&](const std::string& target) {
    fs::create_directories(Temp("1.0/rollback"));
    CBackupJournal journal;
    EXPECT_TRUE(journal.Open(Temp("1.0/rollback/copytargets.txt")));
    EXPECT_TRUE(journal.RecordCopyTarget(target));
    return Temp("1.0/rollback/copytargets.txt");
  };
  // Read as text this is app/victim.txt, but lo leads to outside/sub and its ".." is outside, so
  // it really names outside/victim.txt.
  const std::string climb = app + "/lo/../victim.txt";
  // One copy back of the version's saved folder onto target, with no other action.
  const auto folderInto = [&](const std::string& version, const std::string& target) {
    return std::vector<CBackupAction>{
        CBackupAction(CBackupAction::BACKUP_COPY, savedFolder(version), target)};
  };
  struct Row {
    const char* what;
    std::function<std::string()> plant;  // returns the journal
    std::string reason;                  // why it is left alone
  };
  const Row rows[] = {
      {"a rollback journal copying back through lo/..",
       [&] { return rollback({CBackupAction(CBackupAction::BACKUP_COPY, saved("1.0"), climb)}); },
       dotPart(climb)},
      {"a rollback journal deleting through lo/..",
       [&] { return rollback({CBackupAction(CBackupAction::BACKUP_DELETE, climb)}); },
       dotPart(climb)},
      {"a rollback journal deleting lo/.",
       [&] { return rollback({CBackupAction(CBackupAction::BACKUP_DELETE, app + "/lo/.")}); },
       dotPart(app + "/lo/.")},
      {"restore information copying back through lo/..",
       [&] { return restore({CBackupAction(CBackupAction::BACKUP_COPY, saved("0.5"), climb)}); },
       dotPart(climb)},
      {"restore information deleting lo/.",
       [&] { return restore({CBackupAction(CBackupAction::BACKUP_DELETE, app + "/lo/.")}); },
       dotPart(app + "/lo/.")},
      {"a copy journal naming lo/..", [&] { return copyTargets(climb); }, dotPart(climb)},
      {"a copy journal naming lroot/., a link to /", [&] { return copyTargets(app + "/lroot/."); },
       dotPart(app + "/lroot/.")},
      {"a rollback journal copying a folder back into lo",
       [&] { return rollback(folderInto("1.0", app + "/lo")); }, intoLink(app + "/lo")},
      {"a rollback journal copying a folder back into lo/",
       [&] { return rollback(folderInto("1.0", app + "/lo/")); }, intoLink(app + "/lo/")},
      {"a rollback journal copying a folder back into chain, a link to a link",
       [&] { return rollback(folderInto("1.0", app + "/chain")); }, intoLink(app + "/chain")},
      {"restore information copying a folder back into lo",
       [&] { return restore(folderInto("0.5", app + "/lo")); }, intoLink(app + "/lo")},
      {"restore information copying a folder back into lo/",
       [&] { return restore(folderInto("0.5", app + "/lo/")); }, intoLink(app + "/lo/")},
      {"restore information copying a folder back into chain/",
       [&] { return restore(folderInto("0.5", app + "/chain/")); }, intoLink(app + "/chain/")},
  };
  const std::string log = m_updater + "/Updater log for Demo.txt";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(m_updater + "/updater_temp_Demo");
    fs::remove(log);
    fs::remove_all(m_folder / "outside");
    // remove_all removes the links themselves and not what they lead to, so outside/sub is removed
    // only by the remove_all of outside above.
    fs::remove_all(app);
    Reset();
    links();
    // A copy cut off would have left this beside the file.
    m_folder.Write("outside/.victim.txt.tmpAB12CD", "root's temporary-looking file");
    const std::string journal = row.plant();
    const std::string outside = TreeState(m_folder / "outside");

    const SProgramResult run = RunBuiltProgram(m_program, m_updater, {"-checkforupdates"});
    EXPECT_EQ(255, run.exitCode) << run.errors;
    EXPECT_EQ(outside, TreeState(m_folder / "outside")) << run.errors;
    // The whole reason must follow the journal's name, so a refusal for another reason does not
    // satisfy the row.
    const std::string named = "journal " + journal + " is left alone: " + row.reason;
    EXPECT_NE(std::string::npos, run.errors.find(named)) << run.errors;
    EXPECT_NE(std::string::npos, ReadFileText(log).find("The " + named)) << ReadFileText(log);
    EXPECT_TRUE(fs::exists(journal)) << "the journal stays";
  }
}

// What was sound stays so: a folder copied back into a link that leads to
// another folder of the application is put back there.
TEST_F(PlantedJournals, AFolderCopiedBackIntoALinkInsideTheApplicationIsPutBack) {
  // Here the link lin leads to app/real, a folder of the application itself, so the copy back is
  // expected to go through.
  Reset();
  fs::create_directories(m_folder / "app/real");
  fs::create_symlink(m_folder / "app/real", m_folder / "app/lin");
  // The saved folder at the rollback layout of app/lin, with kept.txt in it.
  const std::string folder = "updater/updater_temp_Demo/1.0/rollback/" +
                             m_folder.Path().relative_path().string() + "/app/lin";
  m_folder.Write(folder + "/kept.txt", "the saved bytes");
  CBackupJournal journal;
  ASSERT_TRUE(journal.Open(Temp("1.0/rollback/backupjournal.txt")));
  ASSERT_TRUE(journal.Record(
      CBackupAction(CBackupAction::BACKUP_COPY, m_folder / folder, m_folder / "app/lin")));
  // Closed before the run, so the program reads the whole journal.
  journal.Close();

  const SProgramResult run = RunBuiltProgram(m_program, m_updater, {"-checkforupdates"});
  EXPECT_EQ(std::string::npos, run.errors.find("left alone")) << run.errors;
  // The saved bytes arrive in real, the folder that lin leads to.
  EXPECT_EQ("the saved bytes", ReadFileText(m_folder / "app/real/kept.txt")) << run.errors;
  // A journal that was carried out is removed by the start-up.
  EXPECT_FALSE(fs::exists(Temp("1.0/rollback/backupjournal.txt"))) << "the journal is taken up";
}

// A journal line in a form the writer never writes is damage, however the
// XML reader would take it: the start-up leaves the journal alone, names
// it, and changes nothing. A NUL byte set where the "/" before new.txt was
// made the rollback delete the whole data folder, the user's file with it.
TEST_F(PlantedJournals, ALineInAFormTheWriterNeverWritesIsLeftAloneAndChangesNothing) {
  // Holds keep.txt and new.txt, and lvaa.tmpAB12 beside the copy target lvaa, so a damaged line
  // that deleted or cleaned anything in it would change the app snapshot.
  const std::string data = m_folder / "app/data";
  // The writer records and closes a sound journal; each row then edits its text, so only the edit
  // makes it damaged.
  const auto journalOf = [&](const std::function<void(CBackupJournal&)>& record, const char* name) {
    fs::create_directories(Temp("1.0/rollback"));
    CBackupJournal journal;
    EXPECT_TRUE(journal.Open(Temp(std::string("1.0/rollback/") + name)));
    record(journal);
    journal.Close();
    return Temp(std::string("1.0/rollback/") + name);
  };
  // The second name holds "&" so that its written form holds an entity, the text that two of the
  // rows change.
  const auto deletesNew = [&](CBackupJournal& journal) {
    EXPECT_TRUE(journal.Record(CBackupAction(CBackupAction::BACKUP_DELETE, data + "/new.txt")));
    EXPECT_TRUE(journal.Record(CBackupAction(CBackupAction::BACKUP_DELETE, data + "/a&b.txt")));
  };
  // The deletes followed by a completion record; the "version" row needs version="" in the written
  // text, which the ASSERT_NE in the loop checks.
  const auto completed = [&](CBackupJournal& journal) {
    deletesNew(journal);
    EXPECT_TRUE(journal.RecordCompletion({"", "2.0", {}, {}, false}));
  };
  const auto copyTarget = [&](CBackupJournal& journal) {
    // Names data/lvaa, beside which lvaa.tmpAB12 lies, to be left alone.
    EXPECT_TRUE(journal.RecordCopyTarget(data + "/lvaa"));
  };
  // Each row replaces the first occurrence of from in the written journal with to.
  const struct {
    const char* what;
    std::function<void(CBackupJournal&)> record;
    const char* name;
    std::string from;
    std::string to;
  } rows[] = {
      {"a NUL byte for the \"/\" before new.txt", deletesNew, CBackupJournal::kFileName, "/new.txt",
       std::string(1, '\0') + "new.txt"},
      {"an entity without its \";\"", deletesNew, CBackupJournal::kFileName, "a&amp;b", "a&ampb"},
      {"an entity whose \";\" is a blank", deletesNew, CBackupJournal::kFileName, "a&amp;b",
       "a&amp b"},
      {"\"version\" without its =\"\"", completed, CBackupJournal::kFileName, "version=\"\"",
       "version"},
      {"path=u\"...\"", copyTarget, CBackupJournal::kCopyTargetsFileName, "path=\"", "path=u\""},
  };
  const std::string log = m_updater + "/Updater log for Demo.txt";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(m_updater + "/updater_temp_Demo");
    fs::remove(log);
    fs::remove_all(data);
    Reset();
    // The user's file, which must still be there after the run.
    m_folder.Write("app/data/keep.txt", "the user's file");
    m_folder.Write("app/data/new.txt", "the install's file");
    m_folder.Write("app/data/lvaa.tmpAB12", "the user's other file");
    const std::string journal = journalOf(row.record, row.name);
    std::string text = ReadFileText(journal);
    // If the writer's text does not hold from, the row cannot make its damage and the test fails
    // here.
    const size_t at = text.find(row.from);
    ASSERT_NE(at, std::string::npos);
    // The edited text is written back under the journal's own path, given relative to the test
    // folder.
    m_folder.Write(fs::relative(journal, m_folder.Path()).string(),
                   text.replace(at, row.from.size(), row.to));
    // A snapshot of the whole application after planting; the run must leave it exactly so.
    const std::string before = TreeState(m_folder / "app");

    const SProgramResult run = RunBuiltProgram(m_program, m_updater, {"-checkforupdates"});
    EXPECT_EQ(255, run.exitCode) << run.errors;
    EXPECT_EQ(before, TreeState(m_folder / "app")) << run.errors;
    // The line number that follows "line " is not checked, only that the journal is named as
    // unreadable.
    const std::string named = "journal " + journal + " is left alone: it cannot be read: line ";
    EXPECT_NE(std::string::npos, run.errors.find(named)) << run.errors;
    EXPECT_NE(std::string::npos, ReadFileText(log).find("The " + named)) << ReadFileText(log);
    EXPECT_TRUE(fs::exists(journal)) << "the journal stays";
  }
}

}  // namespace

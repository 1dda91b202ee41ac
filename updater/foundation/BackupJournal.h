// The journal of an install's backups: one line per backup action, appended
// and synced as the action is recorded, so before the change it covers is
// made. An install cut off by a crash leaves it in the rollback folder, and
// the next start rolls the install back from it. A finished run and a
// completed rollback remove it.
//
// The lines are the action lines of "restoreinfo.xml" (line breaks in paths
// written as character references, so one action is one line); a last line
// without its line end (cut off by the crash) stands for a change never made
// and is left out when the journal is read.
//
// When the install has completed, one more line records what finishing it
// takes (a COMPLETED line); a crash after it leaves an install that the next
// start finishes instead of rolling it back. A rollback begun after that
// adds a ROLLBACK line, and the install counts as not completed again.
//
// The same kind of file, under kCopyTargetsFileName and with COPYTARGET
// lines only, names the targets of the install's copies, also when rollback
// is off: a copy cut off leaves its temporary file beside its target, which
// the next start removes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/BackupActions.h"
#include "foundation/InstalledSections.h"

// What finishing a completed install needs once its run is gone.
struct SInstallCompletion {
  std::string versionBefore;  // the application version setting the run began with
  std::string newVersion;     // the version the description installed
  std::vector<CSectionVersion> sectionsBefore;  // as the run read them at its start
  std::vector<CSectionVersion> sections;        // as the run leaves them
  // Whether the finish writes the restore information: rollback was on, so
  // the journal's actions are the install's backups.
  bool restoreInfo = true;
};

struct SJournalContents {
  std::vector<CBackupAction> actions;
  // Set when the install completed and no rollback began afterwards.
  std::optional<SInstallCompletion> completion;
  // The targets of COPYTARGET lines.
  std::vector<std::string> copyTargets;
};

class CBackupJournal {
 public:
  static constexpr const char* kFileName = "backupjournal.txt";
  static constexpr const char* kCopyTargetsFileName = "copytargets.txt";

  CBackupJournal() = default;
  ~CBackupJournal() { Close(); }
  CBackupJournal(const CBackupJournal&) = delete;
  CBackupJournal& operator=(const CBackupJournal&) = delete;

  // Opens the journal for appending (lines already in it stay), creating it
  // with mode 0600 and syncing its folder; false when it cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetPath() const { return m_path; }
  // Appends the action's line and syncs it to disk; false, with the journal
  // as it was, when that fails. A value with a NUL byte is refused (false):
  // it could not be read back as it was. The same for the other records.
  bool Record(const CBackupAction& action);
  // The install has completed; false when that could not be recorded (a
  // crash then rolls it back).
  bool RecordCompletion(const SInstallCompletion& completion);
  // A rollback begins: a completion recorded before no longer stands.
  bool RecordRollback();
  // A copy is about to write beside target.
  bool RecordCopyTarget(const std::string& target);
  void Close();

  // Removes the journal and syncs its folder; true when none is left.
  static bool Clear(const std::string& path);
  // The actions recorded, in their order; none when there is no journal,
  // or when it cannot be read (*damage then says why).
  static std::optional<std::vector<CBackupAction>> Read(const std::string& path,
                                                        std::string* damage = nullptr);
  // The actions and the completion; none when there is no journal, or when
  // it cannot be read: a complete line (one with its line end) that is not
  // byte for byte a line the writer writes makes the whole journal
  // unreadable, and *damage says so ("it cannot be read: line N is
  // damaged"). Only a last line without its line end is left out.
  static std::optional<SJournalContents> Load(const std::string& path,
                                              std::string* damage = nullptr);

 private:
  bool AppendLine(const std::string& line);

  int m_fd = -1;
  std::string m_path;
};

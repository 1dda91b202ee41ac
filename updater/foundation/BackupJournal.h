// The journal of an install's backups: one line per backup action, appended
// and synced as the action is recorded, so before the change it covers is
// made. An install cut off by a crash leaves it in the rollback folder, and
// the next start rolls the install back from it. A finished run and a
// completed rollback remove it.
//
// The lines are the action lines of "restoreinfo.xml"; a last line without
// its line end (cut off by the crash) stands for a change never made and is
// left out when the journal is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/BackupActions.h"

class CBackupJournal {
 public:
  static constexpr const char* kFileName = "backupjournal.txt";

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
  // as it was, when that fails.
  bool Record(const CBackupAction& action);
  void Close();

  // Removes the journal and syncs its folder; true when none is left.
  static bool Clear(const std::string& path);
  // The actions recorded, in their order; none when there is no journal.
  static std::optional<std::vector<CBackupAction>> Read(const std::string& path);

 private:
  int m_fd = -1;
  std::string m_path;
};

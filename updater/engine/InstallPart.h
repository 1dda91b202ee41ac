// What the three install parts (file actions, INI items, registry items)
// share: the progress record they post to CInstall, their weight total,
// and the backup worker they start before each change when rollback is on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/BackUp.h"
#include "engine/Thread.h"

class CBackupActionList;

// The record that a part posts with WM_INSTALL_PROGRESS (in m_value); each
// message carries its own copy, so its item text is the one of that report.
struct SInstallProgress {
  std::string itemText;
  int32_t part = 0;
  int64_t itemDone = 0;
  int64_t itemTotal = 0;
  int64_t partUnitsDone = 0;
};

class CInstallPart : public CThread {
 public:
  // Backups go on the list given (the process's).
  CInstallPart(std::string name, int32_t part, CBackupActionList& backups);

  // The units all items of the part are worth, fixed when it starts; read
  // by CInstall from its own thread.
  int64_t GetWeightTotal() const { return m_weightTotal.load(); }

 protected:
  void ReportProgress() const;
  // Starts the backup of one item, owned by this part; false when the
  // worker could not be started.
  bool StartBackup(CBackUp::EKind kind, const std::string& path);

  CBackupActionList& m_backups;
  SInstallProgress m_progress;
  std::atomic<int64_t> m_weightTotal{0};
};

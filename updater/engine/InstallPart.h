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

// A part whose items are one unit each (INI and registry values): walks
// them in order, backing each up first when rollback is on, one message
// per item. A failed backup stops the part with its error; so does an item
// that cannot be written, when WriteItem says so.
class CInstallItemsPart : public CInstallPart {
 public:
  // The weight is the number of items, known before the part starts.
  CInstallItemsPart(std::string name, int32_t part, CBackupActionList& backups, int itemCount,
                    bool rollback);

 protected:
  void OnMessage(const SMessage& message) override;
  // What the backup of item index saves.
  virtual CBackUp::EKind GetBackupKind() const = 0;
  virtual std::string GetBackupPath(int index) const = 0;
  // Writes item index, reporting its progress; false when it failed and
  // the part must stop (the error is then posted).
  virtual bool WriteItem(int index) = 0;

 private:
  void NextItem();
  void Write();

  const int m_itemCount;
  const bool m_rollback;
  int m_index = -1;
};

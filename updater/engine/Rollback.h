// Undoing an install by replaying its backup actions: CReplay is the worker
// shared by the rollback of a failed or cancelled run (CRollback, the task
// thread of TASK_ROLLBACK) and the restore tool (CRestore, Restore.h).
//
// The actions are replayed from the last one recorded to the first, so that
// where two backups cover one path the older state, recorded first, is put
// back last; one at a time, going on after one that failed. A copy runs as a
// CCopyFile or CCopyFolder worker of its own, the other kinds at once. What
// counts as failed: a copy worker's error or a copy whose paths are not
// absolute (UPDATE_ERROR_COPY_FILE), a location still there after its delete
// (UPDATE_ERROR_DELETE_FILE), a registry value or an unregistration that
// could not be carried out (UPDATE_ERROR_WRITE_FILE). The first failure is
// kept with its path for the report at the end.
//
// Messages: WM_TASK_CONTROL (TASKCTL_START begins, TASKCTL_FINISH and
// TASKCTL_CANCEL end the worker); to its owner WM_TOTAL_PROGRESS(percent)
// whenever the percentage changes, then the end's reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Thread.h"
#include "foundation/BackupActions.h"

class CReplay : public CThread {
 public:
  CReplay(std::string name, std::vector<CBackupAction> actions);

  // The first action that failed: its UpdateError (-1 while none did) and
  // the path it concerns.
  int GetFirstError() const { return m_firstError; }
  const std::string& GetFirstErrorPath() const { return m_firstErrorPath; }

  // Runs the whole replay on its thread and waits for its end, for a caller
  // without a message loop (the recovery at start-up). False when the thread
  // cannot start.
  bool RunToEnd();

 protected:
  void OnMessage(const SMessage& message) override;
  // TASKCTL_START: the replay begins (CRestore first closes the application).
  virtual void OnStart() { BeginReplay(); }
  // Past the last action: the worker's reports; it ends afterwards.
  virtual void OnReplayEnd() = 0;
  // Messages the worker does not handle itself.
  virtual void OnOtherMessage(const SMessage&) {}

  // Replays the actions, unless a folder they write into could be changed
  // by another account (TargetFolders.h): then nothing is replayed, that
  // folder is the first failure (UPDATE_ERROR_WRITE_FILE) and the replay
  // ends.
  void BeginReplay();
  // What the replay is, for its messages: "The rollback", "The restore".
  virtual std::string Describe() const { return "The rollback"; }
  // Replaces the actions before the replay begins (their weight is taken anew).
  void SetActions(std::vector<CBackupAction> actions);
  int GetActionCount() const { return static_cast<int>(m_actions.size()); }
  // In the order they are replayed (the last one recorded first).
  const std::vector<CBackupAction>& GetActions() const { return m_actions; }

 private:
  void NextItem();
  void ReplayItem(const CBackupAction& action);
  void ReplayCopy(const CBackupAction& action);
  bool ReplayDelete(const std::string& location);
  bool ReplayRegistry(const CBackupAction& action);
  bool ReplayUnregister(const std::string& file);
  void Fail(int error, const std::string& path);
  void PostPercent();

  std::vector<CBackupAction> m_actions;  // in the order they are replayed
  int m_index = -1;
  int64_t m_totalWeight = 0;
  int64_t m_unitsDone = 0;
  int m_lastPercent = -1;
  int64_t m_copyProgress = 0;
  uint64_t m_worker = 0;
  bool m_running = false;
  int m_firstError = -1;
  std::string m_firstErrorPath;
};

// The task thread of TASK_ROLLBACK: replays the process's backup list. At
// its end it reports the first failed action (WM_TASK_ERROR with its path),
// when one failed, then WM_TOTAL_PROGRESS(100) and
// WM_TASK_DONE(TASK_ROLLBACK). A replay without a failed action removes the
// backup journal; after a failure it stays, so that the next start tries
// again.
class CRollback : public CReplay {
 public:
  // The process's list, read when the thread starts (the install has ended
  // by then); its journal is the one removed.
  explicit CRollback(CBackupActionList& backups);
  // Actions read back from a journal, which is removed after a replay
  // without a failed action.
  CRollback(std::vector<CBackupAction> actions, std::string journalPath);

 protected:
  bool InitInstance() override;
  int ExitInstance() override;
  void OnReplayEnd() override;

 private:
  CBackupActionList* m_backups = nullptr;
  std::string m_journalPath;
};

// At start-up, before any tool or check: a run that was cut off left its
// backup journal in a rollback folder of the application's temp folders. An
// install that had not completed is rolled back now, on this thread; one
// that had completed gets the finish its run missed (version, sections,
// restore information). Either way the temporary files of the cut-off
// copies go, and what happened is noted for the log (CLog::WriteWhenOpen).
// True when there was nothing to do or nothing failed; *recovery tells
// what there was.
struct SRecovery {
  bool found = false;     // a journal was taken up
  bool finished = false;  // an install was finished: the settings file changed
  // Why an install's finish could not be made (its first error, as logged);
  // empty when none failed or the log alone says why.
  std::string failure;
};
// (A restore that was cut off is completed here too: RecoverInterruptedRestores.)
bool RecoverInterruptedInstall(SRecovery* recovery = nullptr);

// Removes the temporary files that cut-off copies of these actions' paths
// left (beside each path, and inside a copied folder where its saved copy
// has no such file), logging each for the next log.
void RemoveTemporaryFilesOf(const std::vector<CBackupAction>& actions);

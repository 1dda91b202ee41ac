// The first install part: walks the FILE records to be updated and runs
// their file actions in order (copy, delete, run, unzip, set attributes,
// register, and the move of a checked download from its staging path to a
// destination outside the updater temp folder), each change backed up first
// when rollback is on. A backup that
// fails fails its action: nothing is changed that could not be rolled back.
// After an error the part starts nothing more; CInstall and the update
// process decide what follows.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "engine/InstallPart.h"
#include "engine/UnzipFile.h"
#include "platform/Shell.h"

class CUpdateInfo;
class CUpdateFileItem;
class CFileAction;
class CFileDownloadAction;
class CBackupJournal;

class CInstallFiles : public CInstallPart {
 public:
  CInstallFiles(const CUpdateInfo& info, CBackupActionList& backups);
  ~CInstallFiles() override;

  // The units a record is worth: 0 when it is not to be updated, else its
  // actions' weights and, with rollback, their backups'.
  static int64_t GetFileWeight(const CUpdateFileItem& file, bool rollback);
  static int64_t GetBackupWeight(const CFileAction& action);

  // How long a waiting run action may take (the settings' RUNTIMEOUT).
  void SetRunTimeout(std::chrono::milliseconds timeout) { m_runTimeout = timeout; }

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void StartFile();
  void NextFile();
  void NextAction();
  // The file or folder an action of the kinds that change one changes; empty
  // for the others.
  std::string ChangedPath(const CFileAction& action) const;
  void ExecuteAction(bool backedUp);
  void BackupAction(int kind, const std::string& path);
  void CopyAction();
  void PlaceDownload(const CFileDownloadAction& download);
  // newProgramsRunnable as for CopyOneFile: the copy action's, not a
  // download's placing.
  void StartCopy(const std::string& source, const std::string& target, bool skipWhenExists,
                 int64_t weight, bool newProgramsRunnable = false);
  // Journals the target of a copy about to start, so that the next start
  // removes its temporary file when the run is cut off (rollback or not).
  void RecordCopyTarget(const std::string& target);
  void DeleteAction(bool answeredYes);
  void RunAction();
  void PollRunningProgram();
  void UnzipAction();
  void UnzipNextEntry();
  void SetAttributesAction();
  void RegisterAction();
  void OnQuestionAnswer(const SMessage& message);
  void OnUnitsDone(int64_t units);
  void CompleteItem();
  void Fail(int error);
  // The file part is done once the folders its copies wrote into are synced
  // (each once): the new names then outlive a power loss before the install
  // counts as done. False (failed) when one cannot be synced.
  bool SyncCopiedFolders();
  void FinishPart();
  std::string ItemText(int number) const;
  const CFileAction* Current() const;
  // True when the current record downloads into path.
  bool IsDownloadedHere(const std::string& path) const;

  const CUpdateInfo& m_info;
  int m_fileIndex = -1;
  int m_actionIndex = -1;
  bool m_stopped = false;
  std::unique_ptr<CUnzipFile> m_unzip;
  std::string m_unzipDestination;
  std::chrono::milliseconds m_runTimeout{1800 * 1000};
  // The program a waiting run action started, until it ends.
  std::unique_ptr<platform::CShellProcess> m_running;
  std::chrono::steady_clock::time_point m_runDeadline;
  std::unique_ptr<CBackupJournal> m_copyTargets;
  // The folders of the copies made, not synced yet.
  std::set<std::string> m_unsyncedFolders;
};

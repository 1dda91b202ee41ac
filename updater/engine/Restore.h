// The restore tool's engine: bringing back the version before the last
// update from the "restoreinfo.xml" that update left in its updater temp
// folder. The restore dialog (a window of the ui) drives it:
//
//   CRestoreTool tool;                        // on the program's singletons
//   tool.FindPreviousVersion();               // once, before the dialog shows
//   if (!tool.CanRestore()) -> the dialog ends at once (cancelled)
//   tool.GetExplanation()                     // the dialog's text
//   tool.StartRestore(dialogRef);             // on the Restore button
//   ... the dialog's mailbox hears from the worker:
//       WM_TOTAL_PROGRESS(percent)
//       WM_QUESTION(QUESTION_CLOSE_APPLICATION, application name) when the
//         application runs: answer with tool.AnswerCloseQuestion(yes)
//       then exactly one report: WM_TASK_DONE(100) when every action was
//         replayed, or WM_TASK_ERROR(UpdateError, detail) when saved copies
//         that the restore needs are missing (UPDATE_ERROR_FILE_NOT_FOUND,
//         their paths one a line, nothing restored), the application could
//         not be closed (UPDATE_ERROR_CLOSE_APP, nothing restored) or an
//         action failed (its error and path; the replay went on to its end)
//   tool.OnRestoreDone(succeeded);            // with that report
//
// The dialog stays busy from StartRestore to the report.
//
// A restore is journaled: before its first change the worker writes
// "restorejournal.txt" into the folder of the version it restores to, and
// only a restore whose every action and whose version and sections were
// written removes it. A restore cut off (or one that failed) leaves it, and
// the next start of any kind completes the restore from it
// (RecoverInterruptedRestores).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Rollback.h"
#include "foundation/InstalledSections.h"

// The saved copies that copy actions put back and that are not there (a
// rollback folder removed by hand, say), in the order of the actions. A
// restore without them would put back nothing and still report success.
std::vector<std::string> FindMissingBackups(const std::vector<CBackupAction>& actions);

class CRestore : public CReplay {
 public:
  // journalPath: written before the first action is replayed; a restore
  // whose journal cannot be written changes nothing and reports
  // WM_TASK_ERROR(UPDATE_ERROR_WRITE_FILE, journal path). actions are taken
  // where they lead, recorded as the restore information beside the journal
  // names them (the same when empty): before anything is asked or changed,
  // both are judged as the start-up judges the restore information it
  // completes, and a path outside is reported as
  // WM_TASK_ERROR(UPDATE_ERROR_FILE_CORRUPT, that file, why and the way out).
  CRestore(std::vector<CBackupAction> actions, std::string applicationLocation,
           std::string applicationName, std::string journalPath = {},
           std::vector<CBackupAction> recorded = {});

 protected:
  void OnStart() override;
  void OnOtherMessage(const SMessage& message) override;
  void OnReplayEnd() override;
  std::string Describe() const override { return "The restore"; }

 private:
  void CloseFailed();
  void BeginJournaledReplay();

  const std::vector<CBackupAction> m_recorded;
  const std::string m_applicationLocation;
  const std::string m_applicationFolder;  // where the application's programs run from
  const std::string m_applicationName;
  const std::string m_journalPath;
  bool m_asking = false;
};

class CRestoreTool {
 public:
  static constexpr const char* kRestoreInfoFileName = "restoreinfo.xml";
  static constexpr const char* kJournalFileName = "restorejournal.txt";

  CRestoreTool() = default;
  ~CRestoreTool();
  CRestoreTool(const CRestoreTool&) = delete;
  CRestoreTool& operator=(const CRestoreTool&) = delete;

  // Among the version folders of "updater_temp_" + the application name
  // that hold "restoreinfo.xml", the highest version below the current one;
  // "0.0.0.0" when there is none. Remembered for what follows.
  std::string FindPreviousVersion();
  const std::string& GetPreviousVersion() const { return m_previousVersion; }
  // That version's folder, with a trailing "/"; empty before the search or
  // when there is no previous version.
  const std::string& GetRestoreFolder() const { return m_restoreFolder; }
  // True when the restore folder holds "restoreinfo.xml".
  bool CanRestore() const;
  // The dialog's explanation, with the application name and the version.
  std::string GetExplanation() const;

  // Reads the restore information and starts the worker, which reports to
  // dialog. False when it could not be started (nothing was changed), with
  // *error UPDATE_ERROR_FILE_CORRUPT when the restore information cannot be
  // read (logged) or is not taken up, UPDATE_ERROR_UNKNOWN when the worker
  // could not start. It is taken up as the start-up's recovery takes it up
  // (RecoveryTrust.h): a file that another account may change is not read
  // (*reason says why with the way out, as stderr and the log do); each
  // path is taken where its writes landed (an earlier release recorded some
  // as the settings wrote them), and the worker judges them (CRestore).
  bool StartRestore(const CThreadRef& dialog, int* error = nullptr, std::string* reason = nullptr);
  // The answer to the worker's question whether the running application
  // may be closed.
  void AnswerCloseQuestion(bool yes);
  bool IsBusy() const;
  // After the worker's report: with a restore that succeeded, writes the
  // previous version into the settings file (unless the version setting
  // names an existing file) and the sections as they were before that
  // update into "sections.xml", and removes the restore's journal. Then the
  // worker is joined. False when a write failed (logged with its reason,
  // the path in *failedPath): the journal stays, so the next start completes
  // the restore. A restore that did not succeed writes nothing and keeps its
  // journal too.
  bool OnRestoreDone(bool succeeded, std::string* failedPath = nullptr);

 private:
  std::string m_previousVersion;
  std::string m_restoreFolder;
  std::vector<CSectionVersion> m_sections;
  std::unique_ptr<CRestore> m_worker;
};

// At start-up, beside RecoverInterruptedInstall: a restore that was cut off
// (or failed) left its journal in the folder of the version it restores to.
// Its restore information is replayed once more (each action puts back one
// thing as it was, so a replay after part of one ends the same), then the
// version and the sections are written and the journal removed; the
// temporary files its copies left go. What happened is noted for the log.
// True when there was nothing to do or nothing failed; *found tells whether
// a journal was taken up, *settingsChanged whether the settings file was
// written.
// *failure: why the version or sections of one could not be written (its
// first error, as logged), when that kept it from being completed.
bool RecoverInterruptedRestores(bool* found = nullptr, bool* settingsChanged = nullptr,
                                std::string* failure = nullptr);

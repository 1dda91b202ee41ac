// The thread that drives one update run. It starts the task threads one
// after the other in the order of the forward path, completes the content
// steps, runs the event actions the update description attaches to each
// step, logs and passes errors, questions and progress between the tasks
// and the window of the run mode, owns that window, and at its end makes an
// installed run permanent.
//
// Its loop is a kernel thread: on a std::thread of its own for the hidden
// run (and tests), or driven by a pump on the Qt main thread in the
// windowed modes, where the window lives on the same loop. While it waits
// for a task thread's end it handles nothing else; what comes meanwhile
// waits in its queue, in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/NetworkManager.h"
#include "engine/RunModeWindow.h"
#include "engine/TaskProtocol.h"
#include "engine/Thread.h"
#include "foundation/InstalledSections.h"

class CBackupAction;
class CBackupActionList;
class CEventAction;
class CEventActionTable;
class CFunctions;
class CLog;
class CPaths;
class CSettings;
class CUpdateInfo;
class IUpdaterPresenter;
struct SInstallCompletion;

// The steps that make a completed install permanent and need nothing of its
// run but what the journal records: the new version into the settings file
// (when it is higher than the setting, and the setting names no file),
// "sections.xml" and, with restoreInfo, "restoreinfo.xml" in tempFolder.
// Each step is logged through log; running them twice changes nothing more.
// False when a write failed: every step was still tried, and each failure
// is logged with its reason.
bool MakeInstallPermanent(const SInstallCompletion& completion,
                          const std::vector<CBackupAction>& actions, bool restoreInfo,
                          const std::string& tempFolder,
                          const std::function<void(const std::string&)>& log);

// How an update run ended: the program's exit code, the same in every run
// mode.
enum UpdateRunResult : int {
  RUN_RESULT_OK = 0,           // updated, or nothing new to install
  RUN_RESULT_FAILED = 3,       // an error ended it; nothing was undone (or not all of it)
  RUN_RESULT_ROLLED_BACK = 4,  // an error ended it and the install was undone
  RUN_RESULT_CANCELLED = 5,    // the user (or the session's end) cancelled it
};

// How a run that did not end 0 ended, in words: what went wrong (the log
// line that says why, a refusal's reason, the signal, a cancel) and whether
// anything of the installation was changed ("nothing was changed", "the
// install was rolled back: every change it made was undone", ...).
struct SRunEnd {
  std::string cause;
  std::string changes;
};

// Makes the thread of a task: TASK_CHECKVERSION, TASK_DOWNLOAD,
// TASK_INSTALL or TASK_ROLLBACK.
class ITaskFactory {
 public:
  virtual ~ITaskFactory() = default;
  // Null when the task's thread cannot be made.
  virtual std::unique_ptr<CThread> CreateTask(int32_t task) = 0;
};

// The shared objects a process works with; the defaults are the program's
// singletons.
struct SUpdateProcessContext {
  CSettings* settings = nullptr;
  CPaths* paths = nullptr;
  CLog* log = nullptr;
  CFunctions* functions = nullptr;
  CUpdateInfo* info = nullptr;
  CEventActionTable* events = nullptr;
  CInstalledSections* sections = nullptr;
  CBackupActionList* backups = nullptr;

  static SUpdateProcessContext Singletons();
};

// What later parts and the ui plug in; null members take the defaults.
struct SUpdateProcessServices {
  IRunModeFactory* windows = nullptr;      // default: the built-in modes
  ITaskFactory* tasks = nullptr;           // default: no task threads
  INetworkManager* network = nullptr;      // default: no transfers (the program: CInternet)
  IUpdaterPresenter* presenter = nullptr;  // default: the stderr presenter
  // Makes an installed run permanent in place of FinishUpdate (tests).
  std::function<void(CUpdateProcess&)> finishUpdate;
  // One round of the wait for a task thread's end.
  std::chrono::milliseconds waitRound{1000};
};

class CUpdateProcess : public CThread {
 public:
  static constexpr int kWaitRounds = 59;

  explicit CUpdateProcess(SUpdateProcessContext context = SUpdateProcessContext::Singletons(),
                          SUpdateProcessServices services = {});
  ~CUpdateProcess() override;

  // Posts to the window, stamped for it; dropped while there is none.
  void PostToWindow(SMessage message);
  // Holds the process's messages for a while, as a sleep on its loop
  // would, without blocking the loop.
  void PauseFor(std::chrono::milliseconds pause);

  // bySettings: the mode the settings or the command line chose, which the
  // command line can change for the next run.
  void SetMode(const std::string& mode, bool bySettings = false);
  void RunEventActions(int event);
  void StartTask(int32_t task);
  bool ApplySectionSelection();
  // Makes an installed run permanent: the shortcuts, the new version in the
  // settings file, "sections.xml", the restore information (rollback on)
  // and the restart that the description's close mode asks for. The backup
  // journal is removed before the version is written.
  void FinishUpdate();
  // Writes one shortcut: a desktop entry at linkFile (".lnk" becomes
  // ".desktop") that starts targetFile with the parameters. False when it
  // cannot be written.
  static bool CreateShortcut(const std::string& targetFile, const std::string& parameters,
                             const std::string& linkFile, const std::string& description,
                             int32_t showCommand, const std::string& workingFolder,
                             const std::string& iconFile, int32_t iconIndex);

  int32_t GetCurrentTask() const { return m_currentTask; }
  const std::string& GetCurrentMode() const { return m_currentMode; }
  bool IsFinished() const { return m_finished; }
  bool IsInstallDone() const { return m_installDone; }
  bool IsCancelled() const { return m_cancelled; }
  // Once the thread has ended: how the run ended (UpdateRunResult).
  int GetRunResult() const { return m_runResult; }
  // Once the thread has ended, for a run that did not end 0: in words, what
  // went wrong and whether anything of the installation was changed; empty
  // for a run that ended 0.
  const SRunEnd& GetRunEnd() const { return m_runEnd; }
  bool HasWindow() const { return m_window != nullptr; }
  // The installed sections as they were loaded, before the selection.
  const CInstalledSections& GetSectionsAtStart() const { return m_sectionsAtStart; }
  const SUpdateProcessContext& GetContext() const { return m_context; }
  // Where the restart entry of close mode "restartsystemapp" goes.
  std::string GetRestartEntryPath() const;

  // The task that follows one on the forward path (0, 1, 2, 3, 5, 6, 7, 8, 9).
  static int32_t GetNextTask(int32_t task);

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;
  void OnException(const std::string& what) override;

 private:
  void OnThreadMessage(const SMessage& message);
  void OnTaskComplete(const SMessage& message);
  void CompleteTask(int32_t task, int64_t lParam);
  void OnTaskError(const SMessage& message);
  void OnShowAbout();
  void HandleCancel();
  // SIGTERM, SIGINT or SIGHUP: the run ends as a cancel at this point
  // does, and a completed install is finished.
  void OnEndRequest(const SMessage& message);
  // The journal learns that the install completed.
  void RecordInstallCompletion();
  int ComputeRunResult() const;
  SRunEnd DescribeRunEnd() const;
  void StartTaskThread(int32_t task);
  void StartRollback();
  // Ends a task thread still known, then continues.
  void EndTaskThread(std::function<void()> then);
  void ShowStep(int32_t step);
  void DestroyWindow();
  // The system restart of FinishUpdate: the information for the windowed
  // modes, then the settings' restart command (none: only logged).
  void RestartSystem();
  // The autostart entry that starts the application once at the next
  // log-in and removes itself.
  void WriteRestartEntry(const std::string& location);
  void PostToSelf(uint32_t id, int64_t wParam = 0, int64_t lParam = 0);
  void PostToTask(const SMessage& message);
  bool RunAction(const CEventAction& action);
  void Log(const std::string& text);

  SUpdateProcessContext m_context;
  SUpdateProcessServices m_services;
  std::unique_ptr<IRunModeFactory> m_builtInWindows;
  std::unique_ptr<IUpdaterPresenter> m_stderrPresenter;
  IRunModeFactory* m_windows;
  IUpdaterPresenter* m_presenter;

  uint64_t m_currentTaskThread = 0;
  int32_t m_currentTask = TASK_INIT;
  std::unique_ptr<IRunModeWindow> m_window;
  uint64_t m_windowId = 0;
  uint64_t m_nextWindowId = 1;
  std::string m_currentMode;
  bool m_finished = false;
  bool m_installDone = false;
  bool m_windowChangesAllowed = true;
  bool m_cancelled = false;
  bool m_rollbackStarted = false;
  // The run failed before its install began: nothing is rolled back, and
  // only the window's last step shows the failure.
  bool m_nothingToRollBack = false;
  bool m_rollbackDone = false;  // its end has been handled; the window waits
  bool m_installStarted = false;
  bool m_failed = false;          // an error other than "no new version"
  bool m_rollbackFailed = false;  // an action of the rollback could not be undone
  bool m_finishFailed = false;    // a write of the finish failed: its journal stays
  std::string m_finishFailure;    // the first of its writes that failed, as logged
  bool m_endRequested = false;
  int m_runResult = RUN_RESULT_OK;
  SRunEnd m_runEnd;
  // What ended the run: the first failure's cause in words, or the signal.
  std::string m_failureCause;
  int64_t m_endSignal = 0;
  // The log's line number when the current task thread started: its lines
  // after it tell why it failed.
  uint64_t m_taskLogStart = 0;
  CInstalledSections m_sectionsAtStart;
};

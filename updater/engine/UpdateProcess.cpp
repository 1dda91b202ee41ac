/*
 * Drives one update run on its own thread. Tasks follow one another by number: each is either a
 * step shown by the window or work done on a single child task thread, and messages from tasks,
 * the window, signals and the user move the run along. Flags set as the run goes (install started
 * or done, cancelled, failed, rollback begun, done or failed) record how far it got. ExitInstance
 * finishes an installed update and joins every child, then turns those flags into the run's result
 * and its description before it frees the shared description, events and backups. Collaborators
 * come in through the context and the services, and fallbacks are built for a window factory or
 * presenter that is not given.
 */
#include "engine/UpdateProcess.h"

#include <filesystem>
#include <vector>

#include "engine/ModeHidden.h"
#include "engine/TargetFolders.h"
#include "engine/UpdaterPresenter.h"
#include "foundation/BackupActions.h"
#include "foundation/BackupJournal.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "foundation/UpdateInfo.h"
#include "platform/Shell.h"

namespace {

// A message that does nothing: the end of a pause.
constexpr uint32_t WM_NULL = 0;

}  // namespace

// Fills every pointer of the context with the process-wide instance, for callers that inject none
// of their own.
SUpdateProcessContext SUpdateProcessContext::Singletons() {
  SUpdateProcessContext context;
  context.settings = &CSettings::GetInstance();
  context.paths = &CPaths::GetInstance();
  context.log = &CLog::GetInstance();
  context.functions = &CFunctions::GetInstance();
  context.info = &CUpdateInfo::GetInstance();
  context.events = &CEventActionTable::GetInstance();
  context.sections = &CInstalledSections::GetInstance();
  context.backups = &CBackupActionList::GetInstance();
  return context;
}

// m_windows and m_presenter are the pointers the rest of the code uses. Each points at the
// injected service or at the owned fallback, and the fallback is made only when no service is
// given.
CUpdateProcess::CUpdateProcess(SUpdateProcessContext context, SUpdateProcessServices services)
    : CThread("CUpdateProcess"), m_context(context), m_services(std::move(services)) {
  if (!m_services.windows) m_builtInWindows = std::make_unique<CBuiltInRunModes>();
  m_windows = m_services.windows ? m_services.windows : m_builtInWindows.get();
  if (!m_services.presenter) m_stderrPresenter = std::make_unique<CStderrPresenter>();
  m_presenter = m_services.presenter ? m_services.presenter : m_stderrPresenter.get();
}

CUpdateProcess::~CUpdateProcess() {
  // The run's thread uses the members, so it is joined before any of them is destroyed.
  Join();
}

// TASK_LICENSE goes straight to TASK_SELECTUPDATE and every other task to the next number.
// StartTask(-1) and TASKCTL_SKIP_TASK both rely on it.
int32_t CUpdateProcess::GetNextTask(int32_t task) {
  switch (task) {
    case TASK_LICENSE:
      return TASK_SELECTUPDATE;
    default:
      return task + 1;
  }
}

void CUpdateProcess::Log(const std::string& text) {
  m_context.log->WriteOwn(text);
}

void CUpdateProcess::PostToSelf(uint32_t id, int64_t wParam, int64_t lParam) {
  Post(id, wParam, lParam);
}

// Stamps the current window's id on the message, so OnMessage hands it over only if that same
// window still exists. Without a window the message is dropped.
void CUpdateProcess::PostToWindow(SMessage message) {
  if (!m_window) return;
  message.m_window = m_windowId;
  Post(std::move(message));
}

// The pause is a delayed message that OnMessage passes over, because no case matches WM_NULL.
void CUpdateProcess::PauseFor(std::chrono::milliseconds pause) {
  Post(SMessage::Make(WM_NULL), pause);
}

// Reaches only the current task thread. With no current thread, or one that has ended, the message
// is dropped.
void CUpdateProcess::PostToTask(const SMessage& message) {
  if (CThread* task = FindChild(m_currentTaskThread)) task->Post(message);
}

void CUpdateProcess::ShowStep(int32_t step) {
  if (m_window) m_window->OnShowStep(step);
}

// Resets every run flag on the new thread before any message is handled. Posting TASK_INIT's
// completion to itself starts the run through OnTaskComplete, which sets the mode from the
// settings.
bool CUpdateProcess::InitInstance() {
  m_currentTaskThread = 0;
  m_currentTask = TASK_INIT;
  m_finished = m_installDone = m_cancelled = m_rollbackStarted = false;
  m_installStarted = m_failed = m_rollbackFailed = m_endRequested = false;
  m_finishFailed = m_nothingToRollBack = m_rollbackDone = false;
  m_finishFailure.clear();
  m_runResult = RUN_RESULT_OK;
  m_windowChangesAllowed = true;

  m_context.sections->Load(m_context.paths->GetUpdaterFolder() + "sections.xml");
  // Taken before any task runs, because ApplySectionSelection later writes new versions into the
  // live sections. RecordInstallCompletion stores this copy as the sections before the install.
  m_sectionsAtStart = *m_context.sections;

  if (INetworkManager* network = m_services.network) {
    const CSettings& settings = *m_context.settings;
    network->SetProxyCredentials(settings.GetProxyUserName(), settings.GetProxyPassword());
    network->SetHttpCredentials(settings.GetHttpUserName(), settings.GetHttpPassword());
    network->SetFtpCredentials(settings.GetFtpUserName(), settings.GetFtpPassword());
    network->SetTimeout(settings.GetServerTimeout());
    network->SetOwner(GetRef());
  }
  PostToSelf(WM_TASK_DONE, TASK_INIT);
  return true;
}

void CUpdateProcess::OnMessage(const SMessage& message) {
  // A message stamped with a window id is meant for the window. Every other message is dispatched
  // on its id.
  if (message.m_window != 0) {
    // A post to a window that has been replaced or destroyed is dropped.
    if (m_window && message.m_window == m_windowId) m_window->OnWindowMessage(message);
    return;
  }
  switch (message.m_id) {
    case WM_TASK_CONTROL:
      OnThreadMessage(message);
      break;
    case WM_TASK_DONE:
      OnTaskComplete(message);
      break;
    case WM_TASK_ERROR:
      OnTaskError(message);
      break;
    case WM_SHOW_ABOUT:
      OnShowAbout();
      break;
    case WM_END_REQUEST:
      OnEndRequest(message);
      break;
    case WM_REFRESH_STATUS:
    case WM_FILE_PROGRESS:
    case WM_TOTAL_PROGRESS:
      PostToWindow(message);
      break;
    case WM_REGISTER_RESULT:
      // wParam 0 means the file was not registered. The message is logged as a warning and still
      // goes on to the window.
      if (message.m_wParam == 0)
        Log(FormatText("WARNING: file %s not registered", {message.m_text}));
      PostToWindow(message);
      break;
    case WM_REGISTER_ACK:
      PostToTask(message);
      break;
    case WM_QUESTION:
      Log(FormatText("QUESTION_ID: %d", {message.m_wParam}));
      PostToWindow(message);
      break;
    case WM_QUESTION_ANSWER:
      Log(FormatText("QUESTIONANSWER_ID: question: %d -> answer: %d",
                     {message.m_wParam, message.m_lParam}));
      PostToTask(message);
      break;
    default:
      break;
  }
}

void CUpdateProcess::OnThreadMessage(const SMessage& message) {
  Log(FormatText("CUpdateProcess::OnThreadMessage -> wParam = %d; lParam = %d",
                 {message.m_wParam, message.m_lParam}));
  // wParam holds the control code. TASKCTL_START_TASK only moves forward: a request for the
  // current task or an earlier one is ignored.
  switch (message.m_wParam) {
    case TASKCTL_NEXT_TASK:
      Log("CUpdateProcess::OnThreadMessage -> start next task");
      if (!m_cancelled) StartTask(-1);
      break;
    case TASKCTL_SKIP_TASK:
      Log("CUpdateProcess::OnThreadMessage -> skip next task");
      // Only advances the current task without starting anything. If the current task is 3, task 4
      // is skipped, and the next TASKCTL_NEXT_TASK starts 5.
      m_currentTask = GetNextTask(m_currentTask);
      break;
    case TASKCTL_FINISH:
      Log("CUpdateProcess::OnThreadMessage -> finish update process");
      // m_finished makes StartRollback skip the rollback thread and lets ExitInstance run the
      // ONCLOSE events.
      m_finished = true;
      PostQuit();
      break;
    case TASKCTL_CANCEL:
      Log("CUpdateProcess::OnThreadMessage -> cancel update process");
      HandleCancel();
      break;
    case TASKCTL_START_TASK:
      Log("CUpdateProcess::OnThreadMessage -> start specific task");
      if (m_currentTask < message.m_lParam) StartTask(static_cast<int32_t>(message.m_lParam));
      break;
    default:
      break;
  }
}

// A cancel first stops the network transfers, then ends the current task thread. Only after that
// thread ends does it quit or roll back, so the rollback never runs beside the thread it undoes.
void CUpdateProcess::HandleCancel() {
  if (m_rollbackStarted) {
    // A rollback runs once and to its end.
    Log("the rollback has begun: the cancel is ignored");
    return;
  }
  m_cancelled = true;
  // A task waiting on a server would hold the cancel up until its time-out.
  if (m_services.network) m_services.network->CancelTransfers();
  EndTaskThread([this] {
    // Relies on the task numbering: tasks before the install change nothing, so the run simply
    // quits. From the install on, StartTask lets TASK_ROLLBACK past the cancelled check.
    if (m_currentTask < TASK_INSTALL) {
      PostQuit();
    } else {
      StartTask(TASK_ROLLBACK);
    }
  });
}

void CUpdateProcess::OnEndRequest(const SMessage& message) {
  Log(FormatText("signal %d: the run ends", {message.m_wParam}));
  m_endRequested = true;
  // Only the first signal is kept, so that one is the signal DescribeRunEnd names.
  if (m_endSignal == 0) m_endSignal = message.m_wParam;
  // After the rollback only the window's Finish is left: the signal is it.
  if (m_installDone || m_finished || m_rollbackDone) {
    // As the windows do once the install is done: the run is finished.
    Log("CUpdateProcess::OnThreadMessage -> finish update process");
    // This case includes the run after a rollback: m_currentTask is then TASK_ROLLBACK, so
    // ExitInstance runs no ONCLOSE events for it.
    m_finished = true;
    PostQuit();
    return;
  }
  Log("CUpdateProcess::OnThreadMessage -> cancel update process");
  HandleCancel();
}

// Runs when the install task completes. The backups' own journal is used when there is one. With
// no journal and rollback disabled, one is opened only to hold the completion. With rollback
// enabled but no journal, nothing is recorded.
void CUpdateProcess::RecordInstallCompletion() {
  CBackupJournal* journal = m_context.backups->GetJournal();
  const bool rollback = m_context.info->IsRollbackEnabled();
  if (!journal && !rollback) {
    // Without backups there is nothing to roll back, but the finish is
    // still owed when it is cut off or cannot write the version: the
    // journal holds only that, for the next start.
    const std::string path = m_context.paths->GetRollbackFolder() + CBackupJournal::kFileName;
    if (m_context.backups->OpenJournal(path)) {
      journal = m_context.backups->GetJournal();
    } else {
      Log("cannot open the journal " + path +
          ": a finish that is cut off or fails is not taken up by the next start");
    }
  }
  if (!journal) return;
  SInstallCompletion completion;
  completion.versionBefore = m_context.settings->GetApplicationVersion();
  completion.newVersion = m_context.info->GetVersion();
  for (int i = 0; i < m_sectionsAtStart.GetCount(); ++i)
    completion.sectionsBefore.push_back(m_sectionsAtStart.GetSection(i));
  for (int i = 0; i < m_context.sections->GetCount(); ++i)
    completion.sections.push_back(m_context.sections->GetSection(i));
  // Tells the completion whether rollback is enabled for this install.
  completion.restoreInfo = rollback;
  if (!journal->RecordCompletion(completion))
    Log("cannot record the completed install in " + journal->GetPath() +
        ": a crash before the end of the run rolls it back");
}

int CUpdateProcess::ComputeRunResult() const {
  // The checks run in order, and the first that matches decides. For example, a finished install
  // whose finish failed is RUN_RESULT_FAILED even after a cancel. A signal before the install
  // began is a cancel even when a task had failed.
  if (m_installDone) return m_finishFailed ? RUN_RESULT_FAILED : RUN_RESULT_OK;
  // A signal before the install began ends the run as a cancel, also one
  // heard while the window still shows an error that nobody has closed.
  if (m_endRequested && !m_installStarted) return RUN_RESULT_CANCELLED;
  if (m_failed) {
    // Rolled back only when the install began, the rollback began and did not fail, and rollback
    // is enabled. Any other failure is RUN_RESULT_FAILED.
    const bool undone = m_installStarted && m_rollbackStarted && !m_rollbackFailed &&
                        m_context.info->IsRollbackEnabled();
    return undone ? RUN_RESULT_ROLLED_BACK : RUN_RESULT_FAILED;
  }
  if (!m_cancelled) return RUN_RESULT_OK;
  // A cancel (or a signal) during the install undoes nothing with rollback
  // disabled: what the install changed stays, so the run failed.
  if (m_installStarted && (!m_context.info->IsRollbackEnabled() || m_rollbackFailed))
    return RUN_RESULT_FAILED;
  return RUN_RESULT_CANCELLED;
}

SRunEnd CUpdateProcess::DescribeRunEnd() const {
  // Returns an empty description for a run that succeeded. Otherwise it returns the cause and what
  // became of the changes.
  if (m_runResult == RUN_RESULT_OK) return {};
  std::string cause = m_failureCause;
  // A signal replaces the cause unless the run failed with a known cause. Example: with signal 15
  // and cause "x", a failed run keeps "x", and a run that did not fail gets "signal 15 ended it".
  if (m_endSignal != 0 && (cause.empty() || !m_failed)) {
    cause = FormatText("signal %d ended it", {m_endSignal});
  } else if (cause.empty()) {
    cause = m_cancelled ? "cancelled by the user" : "the run ended without an answer";
  }
  if (m_installDone) {
    // Only a finish that could not be written ends an installed run non-zero;
    // its first failed write says why and, where it knows one, the way out.
    return {m_finishFailure.empty() ? "its finish could not be written (the log names it)"
                                    : m_finishFailure,
            "the install is done, and the next start finishes it before any other run"};
  }
  if (!m_installStarted) return {cause, "nothing was changed"};
  // An install that started can be CANCELLED only when rollback is enabled and did not fail, as
  // ComputeRunResult shows. Both results therefore mean the rollback undid it.
  if (m_runResult == RUN_RESULT_ROLLED_BACK || m_runResult == RUN_RESULT_CANCELLED)
    return {cause, "the install was rolled back: every change it made was undone"};
  if (m_rollbackFailed) {
    return {cause,
            "the rollback could not undo every change (the log names each one it could not; the "
            "next start tries again)"};
  }
  if (!m_context.info->IsRollbackEnabled()) {
    return {cause,
            "rollback is disabled, so what the install changed stays (the log names each file it "
            "changed)"};
  }
  return {cause, "the install was not rolled back, so what it changed stays (the log names it)"};
}

// With no live task thread, then runs at once. Otherwise the thread is told to cancel and then is
// waited for; the bool passed to the callback is ignored. The id is cleared and then runs only
// once the wait reports.
void CUpdateProcess::EndTaskThread(std::function<void()> then) {
  CThread* task = FindChild(m_currentTaskThread);
  if (!task) {
    m_currentTaskThread = 0;
    then();
    return;
  }
  // The thread ends with its workers; nothing else runs until it has.
  task->Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
  WaitForChildEnd(m_currentTaskThread, 0, m_services.waitRound, {},
                  [this, then = std::move(then)](bool) {
                    m_currentTaskThread = 0;
                    then();
                  });
}

void CUpdateProcess::StartTask(int32_t task) {
  // -1 asks for the task after the current one. After a cancel only the rollback may start, and it
  // starts once.
  if (task == -1) task = GetNextTask(m_currentTask);
  if (m_cancelled && task != TASK_ROLLBACK) return;
  if (task == TASK_ROLLBACK && m_rollbackStarted) {
    Log("the rollback has begun already: not started again");
    return;
  }
  // Set before the switch, so even an install refused by the folder check becomes the current
  // task.
  m_currentTask = task;
  const CUpdateInfo& info = *m_context.info;
  const std::string name(GetTaskName(task));
  switch (task) {
    case TASK_CHECKVERSION:
      Log("starting task: " + name);
      ShowStep(task);
      StartTaskThread(task);
      break;
    case TASK_HTMLMESSAGE:
    case TASK_LICENSE:
    case TASK_SELECTUPDATE: {
      Log("starting task: " + name);
      // A step with nothing to show is completed at once, by posting its own completion. It gets
      // no window step and no before-events.
      const bool content = task == TASK_HTMLMESSAGE ? !info.GetHtmlMessageUrl().empty()
                           : task == TASK_LICENSE   ? !info.GetLicense().empty()
                                                    : info.GetSectionCount() > 0;
      if (content) {
        RunEventActions(task == TASK_HTMLMESSAGE ? BEFOREHTMLMESSAGE
                        : task == TASK_LICENSE   ? BEFORELICENSE
                                                 : BEFORESELECTUPDATE);
        ShowStep(task);
      } else {
        PostToSelf(WM_TASK_DONE, task);
      }
      break;
    }
    case TASK_DOWNLOAD:
    case TASK_INSTALL:
      if (task == TASK_INSTALL) {
        // Refused before anything runs or changes, so the run fails with
        // nothing installed; the install checks once more itself.
        if (const SChangeableFolder found =
                FindChangeableTargetFolder(GetInstallTargetFolders(info));
            !found.reason.empty()) {
          // The error is posted before m_installStarted is set. A run that fails here therefore
          // reports that nothing was changed, and its cancel quits without a rollback.
          const std::string text = ReportChangeableFolder("The install", found, false);
          Post(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE, found.folder, text));
          break;
        }
        // Set before the thread starts, so any cancel or failure from here on counts as having
        // changed things and leads to a rollback.
        m_installStarted = true;
      }
      Log("starting task: " + name);
      RunEventActions(task == TASK_DOWNLOAD ? BEFOREDOWNLOAD : BEFOREINSTALL);
      ShowStep(task);
      StartTaskThread(task);
      break;
    case TASK_ROLLBACK:
      m_rollbackStarted = true;
      // Cleared so that ExitInstance never finishes an update that is being rolled back.
      m_installDone = false;
      if (!m_installStarted) {
        // Before the install nothing was changed: no rollback task runs
        // (nor its events); the step is only the run's end, which the
        // windows show as a failure that changed nothing.
        m_nothingToRollBack = true;
        Log("ROLLBACK: nothing was changed, so there is nothing to roll back");
        // The thread of an earlier task, such as the download, may still be running, so it is
        // ended before the run's end is shown.
        EndTaskThread([this] {
          ShowStep(TASK_ROLLBACK);
          PostToSelf(WM_TOTAL_PROGRESS, 100);
          PostToSelf(WM_TASK_DONE, TASK_ROLLBACK);
        });
        break;
      }
      Log("starting task: " + name);
      // A crash from here on rolls back, also an install that had completed.
      if (CBackupJournal* journal = m_context.backups->GetJournal();
          journal && !journal->RecordRollback())
        Log("cannot record the rollback in " + journal->GetPath());
      // Never beside a live install: it ends, with its parts and workers,
      // before anything is undone.
      EndTaskThread([this] { StartRollback(); });
      break;
    default:
      break;
  }
}

// Runs only after the install thread has been joined. When rollback is disabled, or the run
// already finished, the step completes at once with full progress. CompleteTask(TASK_ROLLBACK)
// then marks the rollback done.
void CUpdateProcess::StartRollback() {
  RunEventActions(BEFOREROLLBACK);
  ShowStep(TASK_ROLLBACK);
  if (m_context.info->IsRollbackEnabled() && !m_finished) {
    StartTaskThread(TASK_ROLLBACK);
  } else {
    if (!m_finished && m_installStarted)
      Log("ROLLBACK: disabled, so what the install changed (the \"INSTALL: changed\" lines "
          "above) stays as it is");
    PostToSelf(WM_TOTAL_PROGRESS, 100);
    PostToSelf(WM_TASK_DONE, TASK_ROLLBACK);
  }
}

void CUpdateProcess::StartTaskThread(int32_t task) {
  // Without a task factory the failure is reported as not built. Either way a thread that cannot
  // be made or started fails the run, keeping only the first cause, and quits.
  std::unique_ptr<CThread> thread = m_services.tasks ? m_services.tasks->CreateTask(task) : nullptr;
  if (!thread && !m_services.tasks) {
    ReportNotBuilt(std::string("the task thread of ") + std::string(GetTaskName(task)));
  }
  CThread* started = thread ? StartChild(std::move(thread)) : nullptr;
  if (!started) {
    Log("cannot create the thread of " + std::string(GetTaskName(task)) + ": the run ends");
    m_failed = true;
    if (m_failureCause.empty())
      m_failureCause = "the thread of " + std::string(GetTaskName(task)) + " cannot be created";
    PostQuit();
    return;
  }
  // The owner is posted before TASKCTL_START, so the task knows where to report before it starts.
  SMessage owner = SMessage::Make(WM_SET_OWNER);
  owner.m_value = GetRef();
  // Marks the log line from which OnTaskError reads what this task logged.
  m_taskLogStart = m_context.log->GetLineNumber();
  started->Post(std::move(owner));
  started->Post(WM_TASK_CONTROL, TASKCTL_START);
  m_currentTaskThread = started->GetId();
}

void CUpdateProcess::OnTaskComplete(const SMessage& message) {
  const auto task = static_cast<int32_t>(message.m_wParam);
  // A task thread that is no longer the current one (an install ended for a
  // rollback) completes nothing.
  const uint64_t sender = message.m_sender;
  // Sender 0, or this thread's own id, is a completion posted here, such as a step with nothing to
  // show. A completion from any other thread that is not the current one is ignored as stale.
  if (sender != 0 && sender != GetId() && sender != m_currentTaskThread) {
    Log("ignoring the completion of an ended task: " + std::string(GetTaskName(task)));
    return;
  }
  // After a cancel only the rollback's completion counts.
  if (m_cancelled && task != TASK_ROLLBACK) return;
  const int64_t lParam = message.m_lParam;
  if (!m_currentTaskThread) {
    CompleteTask(task, lParam);
    return;
  }
  const uint64_t thread = m_currentTaskThread;
  // Waits up to kWaitRounds rounds for the finishing thread, logging each round. CompleteTask runs
  // only once the thread has ended.
  WaitForChildEnd(
      thread, kWaitRounds, m_services.waitRound,
      [this](int) { Log("CUpdateProcess::OnTaskComplete - Waiting..."); },
      [this, thread, task, lParam](bool ended) {
        if (ended) {
          m_currentTaskThread = 0;
          CompleteTask(task, lParam);
          return;
        }
        // Still running after every round: it is told to quit and joined
        // before the next task owns the transfers.
        Log("task thread still running: told to quit");
        if (CThread* child = FindChild(thread)) child->Post(WM_QUIT);
        WaitForChildEnd(thread, 0, m_services.waitRound, {}, [this, task, lParam](bool) {
          m_currentTaskThread = 0;
          CompleteTask(task, lParam);
        });
      });
}

// Only the three window steps start the next task here. After the other tasks, what follows comes
// from the window, which receives the completion posted below, or from event actions.
void CUpdateProcess::CompleteTask(int32_t task, int64_t lParam) {
  const std::string ready = "task ready: " + std::string(GetTaskName(task));
  switch (task) {
    case TASK_INIT:
      Log(ready);
      // TASK_INIT's completion is where the first window is made, from the run mode in the
      // settings.
      SetMode(m_context.settings->GetRunMode(), true);
      break;
    case TASK_CHECKVERSION:
      Log(ready);
      RunEventActions(ONNEWVERSION);
      break;
    case TASK_HTMLMESSAGE:
    case TASK_LICENSE:
    case TASK_SELECTUPDATE:
      // Applied before the after-events and the next task, so the download sees which files to
      // update.
      if (task == TASK_SELECTUPDATE) ApplySectionSelection();
      Log(ready);
      RunEventActions(task == TASK_HTMLMESSAGE ? AFTERHTMLMESSAGE
                      : task == TASK_LICENSE   ? AFTERLICENSE
                                               : AFTERSELECTUPDATE);
      if (!m_cancelled) StartTask(-1);
      break;
    case TASK_DOWNLOAD:
      Log(ready);
      RunEventActions(AFTERDOWNLOAD);
      break;
    case TASK_INSTALL:
      Log(ready);
      // Set before the completion is recorded and the events run. A CLOSE event then finishes the
      // run instead of cancelling it, and ExitInstance finishes the update.
      m_installDone = true;
      RecordInstallCompletion();
      RunEventActions(AFTERINSTALL);
      break;
    case TASK_ROLLBACK:
      m_installDone = false;
      m_rollbackDone = true;
      if (!m_nothingToRollBack) {
        Log(ready);
        RunEventActions(AFTERROLLBACK);
      }
      // Without a window nobody finishes the run, and after a signal nobody
      // waits for one: it ends here.
      if (!m_window || m_endRequested) PostQuit();
      break;
    default:
      break;
  }
  SMessage done = SMessage::Make(WM_TASK_DONE, task, lParam);
  PostToWindow(std::move(done));
}

void CUpdateProcess::OnTaskError(const SMessage& message) {
  const auto error = static_cast<int32_t>(message.m_wParam);
  // A refused file that is whole has its reason and its source in the
  // task's line already; "corrupt" would be a second, wrong reason.
  const bool refused = IsFileRefusal(error, message.m_lParam);
  // What the task logged up to its error says why, more than the code does.
  const std::vector<std::string> taskLines = m_context.log->GetRecentLines(m_taskLogStart);
  const auto text = FormatErrorLogText(error, message.m_text);
  if (text && !refused) Log(*text);
  // "No new version" is not a failure. It only runs the ONNONEWVERSION events.
  if (error != UPDATE_ERROR_NO_NEW_VERSION) {
    // What a cancelled task reports as it ends is the cancel's doing; what
    // the rollback reports is a change it could not undo.
    const bool fromRollback = m_currentTask == TASK_ROLLBACK && m_currentTaskThread != 0 &&
                              message.m_sender == m_currentTaskThread;
    // Only an error from the running rollback thread marks the rollback as failed. Errors reported
    // while a cancel ends a task do not fail the run.
    if (fromRollback) m_rollbackFailed = true;
    if (fromRollback || !m_cancelled) m_failed = true;
    // The first cause is kept. It is taken from the message's second text, else from the failure
    // line the task logged, else from the formatted error text, else from the bare error code.
    if (m_failureCause.empty() && (fromRollback || !m_cancelled)) {
      if (!message.m_text2.empty()) {
        m_failureCause = message.m_text2;
      } else if (std::optional<std::string> line = FindFailureLine(taskLines)) {
        m_failureCause = std::move(*line);
      } else {
        m_failureCause = text ? *text : FormatText("error %d", {static_cast<int64_t>(error)});
      }
    }
  }
  if (error == UPDATE_ERROR_NO_NEW_VERSION) RunEventActions(ONNONEWVERSION);
  if (!m_window) {
    // Nobody decides what follows: the run ends.
    PostQuit();
    return;
  }
  PostToWindow(message);
}

void CUpdateProcess::OnShowAbout() {
  // The id is copied so that Resume reaches the same thread that was suspended. Before resuming,
  // the thread is looked up again.
  const uint64_t taskId = m_currentTaskThread;
  // The gate stops the task between two of its messages, never while it
  // holds the log or the language.
  if (CThread* task = FindChild(taskId)) task->Suspend();
  Log("ABOUT: user wants to see about dialog");
  m_presenter->ShowAboutBox();
  Log("ABOUT: user closed about dialog");
  // Looked up again: a run that ended behind the box (a signal) has joined
  // and freed its task.
  if (CThread* task = FindChild(taskId)) task->Resume();
}

void CUpdateProcess::OnException(const std::string& what) {
  Log("EXCEPTION in CUpdateProcess: " + what);
  // Goes through the message queue, so an exception takes the same path as any task error.
  PostToSelf(WM_TASK_ERROR, UPDATE_ERROR_UNKNOWN);
}

// When sections are checked separately, nothing changes. Otherwise it collects the selected
// section names, at most kMaxSections of them.
bool CUpdateProcess::ApplySectionSelection() {
  CUpdateInfo& info = *m_context.info;
  if (info.IsCheckSeparately()) return true;
  Log("CHECKING FOR SELECTED SECTIONS BY USER");
  std::vector<std::string> selected;
  for (int i = 0; i < info.GetSectionCount() && selected.size() < CUpdateInfo::kMaxSections; ++i) {
    const CUpdateSection* section = info.GetSection(i);
    if (!section->IsSelected()) continue;
    selected.push_back(section->GetName());
    Log("  * " + section->GetName());
  }
  const auto isSelected = [&](const std::string& name) {
    for (const std::string& s : selected) {
      if (s == name) return true;
    }
    return false;
  };
  for (int i = 0; i < info.GetFileCount(); ++i) {
    CUpdateFileItem* file = info.GetFile(i);
    // A file with no section, or with a selected section, is marked to update, and every other
    // file is not.
    file->SetToUpdate(file->GetSection().empty() || isSelected(file->GetSection()));
  }
  Log("NEW VERSIONS FOR SELECTED SECTIONS");
  // Writes each selected section's new version into the installed sections, which
  // RecordInstallCompletion later stores as the sections after the install. It always returns
  // true.
  for (const std::string& name : selected) {
    for (int i = 0; i < info.GetSectionCount(); ++i) {
      const CUpdateSection* section = info.GetSection(i);
      if (section->GetName() != name) continue;
      m_context.sections->SetVersion(name, section->GetVersion());
      Log("  * " + name + " -> " + section->GetVersion());
    }
  }
  return true;
}

void CUpdateProcess::DestroyWindow() {
  m_window.reset();
  m_windowId = 0;
}

// Mode changes are refused after a CLOSE event. The old window is destroyed before the new one is
// made, and the factory gets the current task.
void CUpdateProcess::SetMode(const std::string& mode, bool bySettings) {
  if (!m_windowChangesAllowed) {
    Log("CHANGING OF USER INTERFACE NOT ALLOWED");
    return;
  }
  Log("START CHANGING USER INTERFACE");
  Log("  destroy existing user interface");
  DestroyWindow();
  if (mode == "full") {
    Log("  create new user interface: FULL MODE");
  } else if (mode == "silent" || mode == "verysilent") {
    Log("  create new user interface: SILENT MODE");
  } else if (mode == "hidden") {
    Log("  create new user interface: HIDDEN MODE");
  }
  std::unique_ptr<IRunModeWindow> window =
      m_windows->CreateRunModeWindow(mode, *this, m_currentTask);
  m_currentMode = mode;
  Log("END CHANGING USER INTERFACE");
  // With no window for the mode, the run is marked failed and cancelled through its own queue. The
  // cause names the mode, and when the mode came from the settings and is not "hidden", it adds
  // the command that runs the updater without a window.
  if (!window) {
    // Nothing would move the run on: it ends as a cancel does, rolling
    // back from the install on.
    Log("no user interface for run mode \"" + mode + "\": the run is cancelled");
    if (m_failureCause.empty()) {
      // Nobody cancelled: the mode has no window here. A cron line, say,
      // needs the mode that shows none.
      m_failureCause = m_windows->DescribeMissingWindow(mode);
      if (bySettings && mode != "hidden") {
        m_failureCause += "; the way out: run it without a window: cd " +
                          platform::ShellWord(m_context.paths->GetUpdaterFolder()) + " && " +
                          platform::ShellWord(m_context.paths->GetProgramPath()) + " -mode hidden";
      }
    }
    m_failed = true;
    PostToSelf(WM_TASK_CONTROL, TASKCTL_CANCEL);
    return;
  }
  m_window = std::move(window);
  // Each window gets a new id, so messages stamped for a replaced window are dropped in OnMessage.
  m_windowId = m_nextWindowId++;
  m_window->OnCreate();
}

// Runs the event's actions in list order and stops at the first action that returns false.
void CUpdateProcess::RunEventActions(int event) {
  const CEventActionList& list = m_context.events->GetEvent(event);
  for (int i = 0; i < list.GetCount(); ++i) {
    if (!RunAction(*list.GetAt(i))) return;
  }
}

bool CUpdateProcess::RunAction(const CEventAction& action) {
  switch (action.GetKind()) {
    case EventActionKind::Close:
      Log("handle eventaction CLOSE");
      // Switches to hidden before changes are forbidden, because the other order would refuse the
      // hidden mode. It then finishes the run if it was installed or finished, and cancels it
      // otherwise.
      SetMode("hidden");
      m_windowChangesAllowed = false;
      PostToSelf(WM_TASK_CONTROL, (m_installDone || m_finished) ? TASKCTL_FINISH : TASKCTL_CANCEL);
      return true;
    case EventActionKind::Run: {
      const auto& run = static_cast<const CRunAction&>(action);
      const std::string& location = run.GetLocation();
      const bool url = m_context.functions->IsUrl(location);
      std::error_code ec;
      // A file location that does not exist stops the rest of the list. A URL is not checked.
      if (!url && !std::filesystem::exists(location, ec)) return false;
      Log("handle eventaction RUN (" + location + ")");
      const std::string folder = url ? std::string() : GetTextBeforeLast(location, "/");
      platform::SShellRequest request{location, run.GetParameters(),
                                      folder == location ? "" : folder};
      request.letGo = !run.GetWaitForAnswer();
      auto process = platform::ShellExecute(request);
      // The action waits only when asked to. A non-zero exit is logged, and the list still goes
      // on.
      if (process && run.GetWaitForAnswer()) {
        const int answer = process->Wait();
        if (answer != 0)
          Log("ERROR: " + location + " refused (exit status " + std::to_string(answer) + ")");
      }
      return true;
    }
    case EventActionKind::SetMode:
      Log("handle eventaction SETMODE");
      SetMode(static_cast<const CSetModeAction&>(action).GetMode());
      return true;
    case EventActionKind::SkipNextTask:
      Log("handle eventaction SKIPNEXTTASK");
      PostToSelf(WM_TASK_CONTROL, TASKCTL_SKIP_TASK);
      return true;
    case EventActionKind::StartNextTask:
      Log("handle eventaction STARTNEXTTASK");
      PostToSelf(WM_TASK_CONTROL, TASKCTL_NEXT_TASK);
      return true;
    case EventActionKind::CloseApplication: {
      const auto& close = static_cast<const CCloseApplicationAction&>(action);
      Log("handle eventaction CLOSEAPPLICATION");
      CFunctions& functions = *m_context.functions;
      const std::string appFolder = m_context.paths->GetApplicationFolder();
      // An application that is not running needs nothing done.
      if (!functions.IsProcessRunning(close.GetFileName(), appFolder)) return true;
      bool yes = true;
      if (close.GetAskUser()) {
        const std::string& title = close.GetTitle();
        // Without a window nobody can say yes.
        yes = m_window && m_window->AskCloseApplication(
                              LoadLanguageString(10092), LoadLanguageString(10094),
                              FormatLanguageString(
                                  10093, {title, m_context.settings->GetApplicationName(), title}),
                              LoadLanguageString(10003), LoadLanguageString(10004));
      }
      // Success needs the close call to succeed and the process to be gone afterwards. Otherwise
      // an error is posted and the rest of the list stops.
      if (yes)
        yes = functions.CloseProcess(close.GetFileName(), appFolder) &&
              !functions.IsProcessRunning(close.GetFileName(), appFolder);
      if (!yes) {
        Post(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_CLOSE_APP, close.GetTitle()));
        return false;
      }
      return true;
    }
    case EventActionKind::ShowNotifier: {
      const auto& notifier = static_cast<const CShowNotifierAction&>(action);
      Log("handle eventaction SHOWNOTIFIER");
      // Works only in "silent" mode ("verysilent" does not match). In any other mode it returns
      // false, which stops the rest of the event's list.
      if (m_currentMode != "silent") return false;
      PostToWindow(
          SMessage::WithText(WM_SHOW_NOTIFIER, 0, notifier.GetTitle(), notifier.GetDescription()));
      return true;
    }
  }
  return true;
}

int CUpdateProcess::ExitInstance() {
  // The window is destroyed first. An installed update is then finished, by the injected finisher
  // if there is one.
  DestroyWindow();
  if (m_installDone) {
    if (m_services.finishUpdate) {
      m_services.finishUpdate(*this);
    } else {
      FinishUpdate();
    }
  }
  // Every thread ends before the description, the events and the backups
  // it may still read are freed.
  QuitAndJoinChildren();
  m_currentTaskThread = 0;
  // The ONCLOSE events run only for a run that finished other than by a rollback. Any window they
  // make is destroyed again.
  if (m_finished && m_currentTask != TASK_ROLLBACK) {
    RunEventActions(ONCLOSE);
    DestroyWindow();
  }
  // The result and description are worked out before the update description is cleared, because
  // both read whether rollback is enabled.
  m_runResult = ComputeRunResult();
  m_runEnd = DescribeRunEnd();
  m_context.events->Free();
  m_context.info->Clear();
  if (m_services.network) m_services.network->StopAllTransfers();
  m_context.backups->Free();
  return CThread::ExitInstance();
}

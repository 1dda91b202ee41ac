/*
 * Runs the check-only update pass on a thread of its own and turns its result into an exit code.
 * InitInstance loads the installed sections, gives the network manager the settings' credentials
 * and timeout, and posts the completion of TASK_INIT to itself. That starts a chain of messages:
 * OnTaskComplete, then CompleteTask, then a TASKCTL_START_TASK for TASK_CHECKVERSION, then
 * StartCheck, which starts a CCheckVersion child. The child's WM_TASK_DONE or WM_TASK_ERROR
 * reaches End, which posts the quit. ExitInstance then cancels transfers, joins the child and
 * frees the shared objects.
 */
#include "engine/CheckForUpdatesProcess.h"

#include <memory>

#include "engine/CheckVersion.h"
#include "engine/Internet.h"
#include "foundation/BackupActions.h"
#include "foundation/EventActions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"

CCheckForUpdatesProcess::CCheckForUpdatesProcess(STaskContext context,
                                                 std::chrono::milliseconds waitRound)
    : CThread("CCheckForUpdatesProcess"), m_context(context), m_waitRound(waitRound) {}

CCheckForUpdatesProcess::~CCheckForUpdatesProcess() {
  // The thread has to be joined before its members and context are destroyed, since the thread may
  // still be using them.
  Join();
}

int CCheckForUpdatesProcess::Run(STaskContext context) {
  CCheckForUpdatesProcess process(context);
  // The process lives on this stack frame, so Run returns only after the thread has finished; if
  // the thread cannot start, the result is kExitError.
  if (!process.Start()) return kExitError;
  process.Join();
  return process.GetExitCode();
}

bool CCheckForUpdatesProcess::InitInstance() {
  m_taskThread = 0;
  m_currentTask = TASK_INIT;
  m_context.sections->Load(m_context.paths->GetUpdaterFolder() + "sections.xml");
  const CSettings& settings = *m_context.settings;
  CInternet& internet = *m_context.internet;
  internet.SetProxyCredentials(settings.GetProxyUserName(), settings.GetProxyPassword());
  internet.SetHttpCredentials(settings.GetHttpUserName(), settings.GetHttpPassword());
  internet.SetFtpCredentials(settings.GetFtpUserName(), settings.GetFtpPassword());
  internet.SetTimeout(settings.GetServerTimeout());
  internet.SetOwnerThread(GetRef());
  // The exit code stays kExitError until End replaces it, so an exit that never reaches End
  // reports an error.
  SetExitCode(kExitError);
  // This is the first step of the chain; the check itself starts from the message loop.
  Post(WM_TASK_DONE, TASK_INIT);
  return true;
}

void CCheckForUpdatesProcess::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_TASK_DONE:
      OnTaskComplete(message);
      break;
    case WM_TASK_CONTROL:
      OnThreadMessage(message);
      break;
    case WM_TASK_ERROR:
      // Only the "no new version" error becomes exit code 2; any other error code gives -1.
      End(message.m_wParam == UPDATE_ERROR_NO_NEW_VERSION ? kExitNoNewVersion : kExitError);
      break;
    case WM_QUESTION_ANSWER:
      // Answers are passed to the check thread only while it is running; after that they are
      // dropped.
      if (CThread* task = FindChild(m_taskThread)) task->Post(message);
      break;
    case WM_END_REQUEST:
      // A log-out or a service stop: the check ends without an answer, at
      // once, a transfer under way too.
      m_endSignal = static_cast<int>(message.m_wParam);
      m_context.internet->CancelTransfers();
      End(kExitError);
      break;
  }
}

void CCheckForUpdatesProcess::OnTaskComplete(const SMessage& message) {
  const auto task = static_cast<int32_t>(message.m_wParam);
  if (!m_taskThread) {
    CompleteTask(task);
    return;
  }
  const uint64_t thread = m_taskThread;
  // Waits for the finished check thread in kWaitRounds rounds of m_waitRound (by default 59 rounds
  // of one second). The task is then completed whatever the wait reports, because the callback
  // ignores its flag.
  WaitForChildEnd(thread, kWaitRounds, m_waitRound, nullptr, [this, task](bool) {
    m_taskThread = 0;
    CompleteTask(task);
  });
}

void CCheckForUpdatesProcess::CompleteTask(int32_t task) {
  if (task == TASK_INIT) {
    Post(WM_TASK_CONTROL, TASKCTL_START_TASK, TASK_CHECKVERSION);
  } else if (task == TASK_CHECKVERSION) {
    End(kExitNewVersion);
  }
}

void CCheckForUpdatesProcess::OnThreadMessage(const SMessage& message) {
  switch (message.m_wParam) {
    case TASKCTL_NEXT_TASK: {
      const int32_t old = m_currentTask;
      // NEXT_TASK always advances the counter, but only a step out of TASK_INIT starts the check.
      m_currentTask = old + 1;
      if (old == TASK_INIT) StartCheck();
      break;
    }
    case TASKCTL_START_TASK:
      // Task numbers above 1 are ignored. A value of -1 means the task after the current one.
      if (message.m_lParam > 1) break;
      m_currentTask =
          message.m_lParam == -1 ? m_currentTask + 1 : static_cast<int32_t>(message.m_lParam);
      if (m_currentTask == TASK_CHECKVERSION) StartCheck();
      break;
  }
}

void CCheckForUpdatesProcess::StartCheck() {
  CThread* task = StartChild(std::make_unique<CCheckVersion>(m_context));
  if (!task) {
    End(kExitError);
    return;
  }
  // The child gets this thread's reference as its owner before TASKCTL_START, so it has somewhere
  // to report.
  SMessage owner = SMessage::Make(WM_SET_OWNER);
  owner.m_value = GetRef();
  task->Post(std::move(owner));
  task->Post(WM_TASK_CONTROL, TASKCTL_START);
  // The id is kept so OnTaskComplete waits for this thread and WM_QUESTION_ANSWER can reach it.
  m_taskThread = task->GetId();
}

void CCheckForUpdatesProcess::End(int exitCode) {
  // An answer that comes after the signal is not taken.
  if (m_endSignal != 0) exitCode = kExitError;
  SetExitCode(exitCode);
  PostQuit(exitCode);
}

void CCheckForUpdatesProcess::OnException(const std::string& what) {
  CThread::OnException(what);
  // An exception inside the thread always ends with exit code -1.
  SetExitCode(kExitError);
}

int CCheckForUpdatesProcess::ExitInstance() {
  // The check thread ends before anything it may still read is freed; a
  // request it waits on ends at once.
  m_context.internet->CancelTransfers();
  QuitAndJoinChildren();
  m_taskThread = 0;
  // The loaded description is cleared only after the check thread has been joined, because that
  // thread reads it.
  m_context.info->Clear();
  m_context.internet->StopAll();
  // What a cut-off fetch left is no answer to keep.
  if (m_endSignal != 0) CCheckVersion::RemoveFetchedFiles(m_context.paths->GetUpdaterTempFolder());
  m_context.backups->Free();
  m_context.events->Free();
  return CThread::ExitInstance();
}

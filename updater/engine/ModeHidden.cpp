/*
 * Drives the update process with no user: each notification from the process becomes at once the
 * reply a window would send, posted back to the process. m_step follows the shown step and
 * m_finished is set when a finish is posted; the owner reads both through the getters.
 */
#include "engine/ModeHidden.h"

#include "engine/TaskProtocol.h"
#include "engine/UpdateProcess.h"
#include "engine/UpdaterPresenter.h"

CModeHidden::CModeHidden(CUpdateProcess& process, int32_t initialStep, SHiddenPauses pauses)
    : m_process(process), m_step(initialStep), m_pauses(pauses) {}

void CModeHidden::OnCreate() {
  m_finished = false;
  // The first step goes through the process's window queue, like any later step.
  m_process.PostToWindow(SMessage::Make(WM_SHOW_STEP, m_step));
}

void CModeHidden::OnShowStep(int32_t step) {
  m_step = step;
  // These steps get WM_TASK_DONE at once; OnTaskDone then only pauses the process for them instead
  // of posting a next task.
  if (step == TASK_HTMLMESSAGE || step == TASK_LICENSE || step == TASK_SELECTUPDATE) {
    m_process.Post(WM_TASK_DONE, step);
  }
}

void CModeHidden::OnWindowMessage(const SMessage& message) {
  // Progress and status have nothing to show here.
  DispatchProcessMessage(message);
}

void CModeHidden::OnQuestion(int32_t question, const SMessage&) {
  m_process.Post(WM_QUESTION_ANSWER, question, QUESTION_ANSWER_YES);
}

void CModeHidden::OnRegisterResult(int64_t, const std::string&) {
  m_process.Post(WM_REGISTER_ACK);
}

void CModeHidden::OnTaskDone(int32_t task) {
  // A pause of the process's loop, then the answer behind it.
  const auto pause = m_pauses.afterTask;
  // Example with the default pauses: after a download NEXT_TASK is due in 250 + 1000 = 1250 ms;
  // after install or rollback FINISH is due in 250 ms.
  switch (task) {
    case TASK_HTMLMESSAGE:
    case TASK_LICENSE:
    case TASK_SELECTUPDATE:
      m_process.PauseFor(pause);
      break;
    case TASK_DOWNLOAD:
      m_process.Post(SMessage::Make(WM_TASK_CONTROL, TASKCTL_NEXT_TASK),
                     pause + m_pauses.afterDownload);
      break;
    case TASK_INSTALL:
    case TASK_ROLLBACK:
      m_finished = true;
      m_process.Post(SMessage::Make(WM_TASK_CONTROL, TASKCTL_FINISH), pause);
      break;
    default:
      m_process.Post(SMessage::Make(WM_TASK_CONTROL, TASKCTL_NEXT_TASK), pause);
      break;
  }
}

void CModeHidden::OnTaskError(int32_t error, const std::string&, int64_t, const std::string&) {
  // Every other error starts the rollback task.
  if (error == UPDATE_ERROR_NO_NEW_VERSION) {
    m_finished = true;
    m_process.Post(WM_TASK_CONTROL, TASKCTL_FINISH);
  } else {
    m_process.Post(WM_TASK_CONTROL, TASKCTL_START_TASK, TASK_ROLLBACK);
  }
}

std::unique_ptr<IRunModeWindow> CBuiltInRunModes::CreateRunModeWindow(const std::string& mode,
                                                                      CUpdateProcess& process,
                                                                      int32_t currentTask) {
  if (mode == "hidden") return std::make_unique<CModeHidden>(process, currentTask, m_pauses);
  return nullptr;
}

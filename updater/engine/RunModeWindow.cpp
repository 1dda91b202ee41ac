/*
 * Turns each message the update process posts into the matching CRunModeMessages call. The step,
 * task, error or question number comes from m_wParam, and the texts and number come from m_text,
 * m_text2 and m_lParam.
 */
#include "engine/RunModeWindow.h"

#include "engine/TaskProtocol.h"

bool CRunModeMessages::DispatchProcessMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_SHOW_STEP:
      OnShowStep(static_cast<int32_t>(message.m_wParam));
      return true;
    case WM_TASK_DONE:
      OnTaskDone(static_cast<int32_t>(message.m_wParam));
      return true;
    case WM_TASK_ERROR:
      OnTaskError(static_cast<int32_t>(message.m_wParam), message.m_text, message.m_lParam,
                  message.m_text2);
      return true;
    case WM_QUESTION:
      OnQuestion(static_cast<int32_t>(message.m_wParam), message);
      return true;
    case WM_REGISTER_RESULT:
      OnRegisterResult(message.m_wParam, message.m_text);
      return true;
    case WM_FILE_PROGRESS:
    case WM_TOTAL_PROGRESS:
      // File and total progress share one call, and the message id alone tells them apart.
      OnProgress(message.m_id == WM_TOTAL_PROGRESS, static_cast<int>(message.m_wParam),
                 message.m_text);
      return true;
    case WM_REFRESH_STATUS:
      OnRefreshStatus();
      return true;
    case WM_SHOW_NOTIFIER:
      OnShowNotifier(message.m_text, message.m_text2);
      return true;
    // Ids the window posts to itself land here, so the mode handles them itself after the false
    // return.
    default:
      return false;
  }
}

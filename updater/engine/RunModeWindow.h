// The window of a run mode as the update process sees it. The process owns
// it and runs it on its own loop: a send is a direct call, a post goes
// through the process's mailbox addressed to this window and is dropped once
// the window is gone. The hidden mode implements it without Qt; the wizard
// and the silent modes implement it in the ui.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Message.h"

class CUpdateProcess;

class IRunModeWindow {
 public:
  virtual ~IRunModeWindow() = default;
  // Right after the process has taken the window (its set-up).
  virtual void OnCreate() = 0;
  // WM_SHOW_STEP, sent: handled before the process goes on.
  virtual void OnShowStep(int32_t step) = 0;
  // Every message posted to the window: WM_TASK_DONE, WM_TASK_ERROR,
  // progress, WM_QUESTION, WM_REGISTER_RESULT, WM_SHOW_NOTIFIER and what the
  // window posts to itself.
  virtual void OnWindowMessage(const SMessage& message) = 0;
  // The question of a "closeapplication" event action; true for yes.
  virtual bool AskCloseApplication(const std::string& caption, const std::string& title,
                                   const std::string& explanation, const std::string& yes,
                                   const std::string& no) = 0;
};

// Makes the window of a run mode.
class IRunModeFactory {
 public:
  virtual ~IRunModeFactory() = default;
  // The window for a mode text ("full", "silent", "verysilent", "hidden"),
  // for the process and its current task; null for a text that names no
  // mode, or a mode this build has no window for.
  virtual std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                              CUpdateProcess& process,
                                                              int32_t currentTask) = 0;
};

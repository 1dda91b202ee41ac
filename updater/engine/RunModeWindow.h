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

// What the update process posts to the window of a run mode, read the same
// way for every mode: each message goes to a call of its own with its
// values taken out, and the mode decides only what to do with them. A mode
// hands what reaches its window to DispatchProcessMessage and overrides the
// calls; those for progress, the status and the notifier do nothing unless
// the mode shows them.
class CRunModeMessages {
 public:
  virtual ~CRunModeMessages() = default;

 protected:
  // False for a message that does not come from the process (one the
  // window posted to itself): it is the mode's own to handle.
  bool DispatchProcessMessage(const SMessage& message);

  virtual void OnShowStep(int32_t step) = 0;
  virtual void OnTaskDone(int32_t task) = 0;
  // The error code with its detail text and the number that goes with it;
  // reason: a refusal's own text, the one stderr gives, or none.
  virtual void OnTaskError(int32_t error, const std::string& detail, int64_t number,
                           const std::string& reason) = 0;
  // The message also carries the question's text and, for a file action,
  // its record.
  virtual void OnQuestion(int32_t question, const SMessage& message) = 0;
  // `registered` is 0 when the file could not be registered.
  virtual void OnRegisterResult(int64_t registered, const std::string& file) = 0;
  // The file's progress with the item's text, or the total progress.
  virtual void OnProgress(bool /*total*/, int /*percent*/, const std::string& /*item*/) {}
  virtual void OnRefreshStatus() {}
  virtual void OnShowNotifier(const std::string& /*title*/, const std::string& /*description*/) {}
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
  // Why CreateRunModeWindow gave no window for the mode, in words.
  virtual std::string DescribeMissingWindow(const std::string& mode) const {
    return "the run mode \"" + mode + "\" names no window (full, silent, verysilent or hidden)";
  }
};

// The run mode without any window: it answers every message of the update
// process at once, so the run goes on by itself. Steps are confirmed,
// questions answered yes, registration warnings acknowledged; an error rolls
// the run back (no new version finishes it); the run finishes after the
// install or the rollback. Its pauses are delayed posts to the process, so
// they hold the process's messages without blocking its loop.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/RunModeWindow.h"

struct SHiddenPauses {
  std::chrono::milliseconds afterTask{250};
  std::chrono::milliseconds afterDownload{1000};  // on top of afterTask
};

class CModeHidden : public IRunModeWindow, private CRunModeMessages {
 public:
  CModeHidden(CUpdateProcess& process, int32_t initialStep, SHiddenPauses pauses = {});

  void OnCreate() override;
  void OnShowStep(int32_t step) override;
  void OnWindowMessage(const SMessage& message) override;
  bool AskCloseApplication(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) override {
    return true;
  }

  int32_t GetCurrentStep() const { return m_step; }
  bool IsFinished() const { return m_finished; }

 private:
  void OnTaskDone(int32_t task) override;
  void OnTaskError(int32_t error, const std::string& detail, int64_t number,
                   const std::string& reason) override;
  void OnQuestion(int32_t question, const SMessage& message) override;
  void OnRegisterResult(int64_t registered, const std::string& file) override;

  CUpdateProcess& m_process;
  int32_t m_step;
  SHiddenPauses m_pauses;
  bool m_finished = false;
};

// The windows this engine has of its own: the hidden mode. The other modes
// live in the ui; without it no window is made for them.
class CBuiltInRunModes : public IRunModeFactory {
 public:
  explicit CBuiltInRunModes(SHiddenPauses pauses = {}) : m_pauses(pauses) {}
  std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                      CUpdateProcess& process,
                                                      int32_t currentTask) override;

 private:
  SHiddenPauses m_pauses;
};

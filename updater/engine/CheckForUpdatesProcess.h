// The thread of the check-only run ("-checkforupdates"): it prepares the
// installed sections and the network manager as the update process does,
// runs the version check as its only task and ends with the answer as its
// exit code: 1 a new version, 2 none, -1 any error. It shows nothing, runs
// no event actions, writes no log and changes nothing on disk but the
// check's own files in the updater temp folder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/TaskContext.h"
#include "engine/TaskProtocol.h"
#include "engine/Thread.h"

class CCheckForUpdatesProcess : public CThread {
 public:
  static constexpr int kWaitRounds = 59;
  static constexpr int kExitNewVersion = 1;
  static constexpr int kExitNoNewVersion = 2;
  static constexpr int kExitError = -1;

  explicit CCheckForUpdatesProcess(STaskContext context = STaskContext::Singletons(),
                                   std::chrono::milliseconds waitRound = std::chrono::seconds(1));
  ~CCheckForUpdatesProcess() override;

  int32_t GetCurrentTask() const { return m_currentTask; }
  // The signal that ended the check (WM_END_REQUEST) before it had an
  // answer, or 0; such a check ends with kExitError and leaves nothing of
  // its fetch in the temp folder.
  int GetEndSignal() const { return m_endSignal.load(); }

  // The whole check-only run on a thread of its own; its exit code.
  static int Run(STaskContext context = STaskContext::Singletons());

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;
  void OnException(const std::string& what) override;

 private:
  void OnTaskComplete(const SMessage& message);
  void CompleteTask(int32_t task);
  void OnThreadMessage(const SMessage& message);
  void StartCheck();
  void End(int exitCode);

  STaskContext m_context;
  std::chrono::milliseconds m_waitRound;
  uint64_t m_taskThread = 0;
  int32_t m_currentTask = TASK_INIT;
  std::atomic<int> m_endSignal{0};
};

// Updater's threads: each one a mailbox and a loop that handles one message
// at a time, on a std::thread of its own or driven by a pump (the Qt main
// loop drives the update process in the windowed modes).
//
// A thread reports to the owner that WM_SET_OWNER gave it; before that, and
// after the owner has ended, its reports are dropped. A thread starts its
// workers as children and owns them: when it ends it tells every child
// still running to quit and joins it, and only then posts WM_THREAD_ENDED
// to its creator. So "ended" always means a thread and all its workers.
//
// Waiting for a child's end (in rounds, or without a limit) is a state of
// the loop, not a blocking call: while it lasts the loop handles no other
// message (they wait in the queue, in order) and a pump's window goes on
// painting. A pause gate, closed by another thread, holds the loop between
// two messages, never inside one, so a paused thread holds no lock.
//
// An exception that leaves a handler is caught at the loop: it is logged,
// reported to the owner as UPDATE_ERROR_UNKNOWN and the thread ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Mailbox.h"

// Where to post to a thread; empty refers to nobody. Posting through a
// reference never waits and never fails loudly: a closed mailbox drops.
class CThreadRef {
 public:
  CThreadRef() = default;
  CThreadRef(std::shared_ptr<CMailbox> mailbox, uint64_t id)
      : m_mailbox(std::move(mailbox)), m_id(id) {}

  bool IsSet() const { return m_mailbox != nullptr; }
  uint64_t GetId() const { return m_id; }
  // False when nobody is referred to or the thread has ended.
  bool Post(SMessage message,
            CMailbox::Clock::duration delay = CMailbox::Clock::duration::zero()) const;
  bool Post(uint32_t id, int64_t wParam = 0, int64_t lParam = 0) const {
    return Post(SMessage::Make(id, wParam, lParam));
  }
  bool HasEnded() const { return m_mailbox && m_mailbox->IsClosed(); }

 private:
  std::shared_ptr<CMailbox> m_mailbox;
  uint64_t m_id = 0;
};

// Holds a thread's loop between two messages while closed.
class CPauseGate {
 public:
  void Close();
  void Open();
  bool IsClosed() const;
  // Returns at once while open; otherwise when opened.
  void Pass();

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_closed = false;
};

class CThread {
 public:
  using Clock = CMailbox::Clock;

  explicit CThread(std::string name);
  virtual ~CThread();  // joins a thread of its own
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  const std::string& GetName() const { return m_name; }
  uint64_t GetId() const { return m_id; }
  CThreadRef GetRef() const { return CThreadRef(m_mailbox, m_id); }
  // The calling thread's kernel id (0 outside the kernel's loops).
  static uint64_t GetCurrentId();

  bool Post(SMessage message, Clock::duration delay = Clock::duration::zero()) {
    return GetRef().Post(std::move(message), delay);
  }
  bool Post(uint32_t id, int64_t wParam = 0, int64_t lParam = 0) {
    return GetRef().Post(id, wParam, lParam);
  }

  // Runs the loop on a std::thread of its own; the creator hears
  // WM_THREAD_ENDED. False when the thread cannot be created.
  bool Start(const CThreadRef& creator = {});
  // Waits for the thread of its own to end.
  void Join();
  bool HasEnded() const { return m_ended.load(); }

  // The loop on the calling thread, blocking until the thread has ended.
  int RunLoop(const CThreadRef& creator = {});
  // For a pump: Begin once, then DispatchPending whenever the mailbox wakes
  // or GetNextDueTime passes, until it returns false (the thread has ended).
  bool Begin(const CThreadRef& creator = {});
  bool DispatchPending();
  std::optional<Clock::time_point> GetNextDueTime() const;
  void SetWakeHandler(std::function<void()> handler) {
    m_mailbox->SetWakeHandler(std::move(handler));
  }

  int GetExitCode() const { return m_exitCode.load(); }

  // The pause gate; another thread closes and opens it.
  void Suspend() { m_gate.Close(); }
  void Resume() { m_gate.Open(); }

 protected:
  virtual bool InitInstance() { return true; }
  virtual void OnMessage(const SMessage& message) = 0;
  // Runs once when the loop ends, after every child has been joined; its
  // result is the exit code.
  virtual int ExitInstance() { return m_exitCode.load(); }
  // An exception left a handler: log it, report UPDATE_ERROR_UNKNOWN to the
  // owner and end.
  virtual void OnException(const std::string& what);

  // Ends the loop once the messages before it are handled.
  void PostQuit(int exitCode = 0) { Post(WM_QUIT_MESSAGE, exitCode); }
  void SetExitCode(int exitCode) { m_exitCode = exitCode; }

  const CThreadRef& GetOwner() const { return m_owner; }
  // Dropped (false) while no owner is set, or when the owner has ended.
  bool PostToOwner(SMessage message) const { return m_owner.Post(std::move(message)); }
  bool PostToOwner(uint32_t id, int64_t wParam = 0, int64_t lParam = 0) const {
    return m_owner.Post(id, wParam, lParam);
  }

  // Starts a child on a thread of its own and keeps it; null when it cannot
  // be started.
  CThread* StartChild(std::unique_ptr<CThread> child);
  // A child that has not been joined yet, or null.
  CThread* FindChild(uint64_t id) const;
  // Waits for a child's end: onRound runs at the start of every round (the
  // first at once); after maxRounds rounds (0: no limit) without an end,
  // then(false); as soon as it has ended, the child is joined and freed and
  // then(true). A child that is already gone counts as ended at once.
  void WaitForChildEnd(uint64_t id, int maxRounds, Clock::duration round,
                       std::function<void(int round)> onRound, std::function<void(bool)> then);
  bool IsWaiting() const { return m_wait.has_value(); }
  // Tells every child to quit and joins them all.
  void QuitAndJoinChildren();

 private:
  static constexpr uint32_t WM_QUIT_MESSAGE = 0x0012;
  enum class EStep { Handled, Idle };

  struct SWait {
    uint64_t child = 0;
    int maxRounds = 0;
    Clock::duration round{};
    int rounds = 0;
    Clock::time_point deadline;
    std::function<void(int)> onRound;
    std::function<void(bool)> then;
  };

  EStep Step();
  void Dispatch(SMessage message);
  void FinishWait(bool ended);
  void ReapChild(uint64_t id);
  void Guarded(const std::function<void()>& work);
  void End();

  const std::string m_name;
  const uint64_t m_id;
  const std::shared_ptr<CMailbox> m_mailbox;
  CThreadRef m_creator;
  CThreadRef m_owner;
  std::thread m_thread;
  CPauseGate m_gate;
  std::vector<std::unique_ptr<CThread>> m_children;
  std::optional<SWait> m_wait;
  bool m_begun = false;
  bool m_quit = false;
  std::atomic<bool> m_ended{false};
  std::atomic<int> m_exitCode{0};
};

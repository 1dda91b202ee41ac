// What the network manager and its three transfer threads share: the stop
// event, the owner that hears the transfers, and the number and state of
// the one transfer that may run at a time.
//
// Every message a transfer posts carries its transfer number (in m_value,
// as uint64_t); a message of a transfer that a newer one has replaced is
// dropped here, so an owner never hears a stale transfer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/Thread.h"

// Signalled to stop the running transfer, which polls it after each block.
// It starts signalled; each download resets it.
class CStopEvent {
 public:
  explicit CStopEvent(bool set = true) : m_set(set) {}
  void Set() { m_set = true; }
  void Reset() { m_set = false; }
  bool IsSet() const { return m_set.load(); }

 private:
  std::atomic<bool> m_set;
};

class CTransferControl {
 public:
  void SetOwner(const CThreadRef& owner);
  CThreadRef GetOwner() const;

  CStopEvent& GetStopEvent() { return m_stop; }
  // Set when the run is cancelled: every request under way ends at once,
  // on whatever thread (a size query or an open on a task's thread too),
  // and none starts until it is reset for the next run.
  CStopEvent& GetCancelEvent() { return m_cancel; }

  // Blocks while a transfer runs.
  void WaitIdle();
  // Marks a transfer as running and gives it the next number.
  uint64_t BeginTransfer();
  // The transfer has ended, whatever its outcome.
  void EndTransfer(uint64_t number);
  bool IsRunning() const;
  uint64_t GetCurrentNumber() const;

  // Posts to the owner, tagged with the transfer's number; dropped (false)
  // without an owner, after the owner has ended, or when the transfer is no
  // longer the current one.
  bool Post(uint64_t number, SMessage message) const;

  // The number a transfer message carries; 0 for any other message.
  static uint64_t GetNumber(const SMessage& message);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_idle;
  CThreadRef m_owner;
  uint64_t m_number = 0;
  bool m_running = false;
  CStopEvent m_stop;
  CStopEvent m_cancel{false};
};

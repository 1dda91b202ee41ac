// The queue of one thread. Any thread posts; only the owning thread (or the
// pump that drives it) takes. Messages leave in the order they came; a
// delayed post becomes due after its delay and holds every message behind
// it until then, which is how a thread pauses without sleeping. Once
// closed, the queue is emptied and every later post is refused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "engine/Message.h"

class CMailbox {
 public:
  using Clock = std::chrono::steady_clock;

  // False (and the message is dropped) when the mailbox is closed.
  bool Post(SMessage message, Clock::duration delay = Clock::duration::zero());
  void Close();
  bool IsClosed() const;

  // The front message when it is due at `now`.
  std::optional<SMessage> TakeDue(Clock::time_point now);
  // The first message that matches, wherever it stands and whatever holds
  // it; the order of the others is kept.
  std::optional<SMessage> TakeFirst(const std::function<bool(const SMessage&)>& match);
  // When the front message becomes due; none for an empty queue.
  std::optional<Clock::time_point> GetFrontDueTime() const;
  bool IsEmpty() const;

  // Counts the posts, so a waiter sees whether something came since it
  // last looked.
  uint64_t GetPostCount() const;
  // Blocks until a post after `seenPosts`, a close, or the deadline.
  void WaitForPost(uint64_t seenPosts, std::optional<Clock::time_point> deadline) const;

  // Called after every accepted post, on the posting thread; a pump that
  // drains the mailbox on another loop wakes that loop with it. Set it
  // before any thread posts.
  void SetWakeHandler(std::function<void()> handler);

 private:
  struct SEntry {
    SMessage message;
    Clock::time_point due;
  };

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_posted;
  std::deque<SEntry> m_queue;
  uint64_t m_posts = 0;
  bool m_closed = false;
  std::function<void()> m_wake;
};

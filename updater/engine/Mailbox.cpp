/*
 * Keeps one mutex-guarded deque of messages, each stamped with its due time. Post appends, counts
 * and signals; the taker pulls the front only once it is due; and the post counter with the
 * condition variable lets a waiter sleep until something new arrives.
 */
#include "engine/Mailbox.h"

#include <algorithm>

bool CMailbox::Post(SMessage message, Clock::duration delay) {
  // The wake handler is copied under the lock and called after it is released, so a handler that
  // uses the mailbox does not deadlock on m_mutex.
  std::function<void()> wake;
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_queue.push_back(
        {std::move(message), Clock::now() + std::max(delay, Clock::duration::zero())});
    ++m_posts;
    wake = m_wake;
  }
  m_posted.notify_all();
  if (wake) wake();
  return true;
}

void CMailbox::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_queue.clear();
  }
  m_posted.notify_all();
}

bool CMailbox::IsClosed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

std::optional<SMessage> CMailbox::TakeDue(Clock::time_point now) {
  std::lock_guard lock(m_mutex);
  // Only the front is tested, so a message behind it that is already due keeps waiting.
  if (m_queue.empty() || m_queue.front().due > now) return std::nullopt;
  SMessage message = std::move(m_queue.front().message);
  m_queue.pop_front();
  return message;
}

std::optional<SMessage> CMailbox::TakeFirst(const std::function<bool(const SMessage&)>& match) {
  std::lock_guard lock(m_mutex);
  const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                               [&](const SEntry& entry) { return match(entry.message); });
  if (it == m_queue.end()) return std::nullopt;
  SMessage message = std::move(it->message);
  m_queue.erase(it);
  return message;
}

std::optional<CMailbox::Clock::time_point> CMailbox::GetFrontDueTime() const {
  std::lock_guard lock(m_mutex);
  if (m_queue.empty()) return std::nullopt;
  return m_queue.front().due;
}

bool CMailbox::IsEmpty() const {
  std::lock_guard lock(m_mutex);
  return m_queue.empty();
}

uint64_t CMailbox::GetPostCount() const {
  std::lock_guard lock(m_mutex);
  return m_posts;
}

void CMailbox::WaitForPost(uint64_t seenPosts, std::optional<Clock::time_point> deadline) const {
  std::unique_lock lock(m_mutex);
  // Comparing counts rather than the queue means a post that was already taken by another call
  // still wakes the waiter.
  const auto changed = [&] { return m_closed || m_posts != seenPosts; };
  if (deadline) {
    m_posted.wait_until(lock, *deadline, changed);
  } else {
    m_posted.wait(lock, changed);
  }
}

void CMailbox::SetWakeHandler(std::function<void()> handler) {
  std::lock_guard lock(m_mutex);
  m_wake = std::move(handler);
}

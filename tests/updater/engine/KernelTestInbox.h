// The test's own mailbox: threads under test post to it like to any owner,
// and the test takes what arrived, waiting a bounded time for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Thread.h"

class TestInbox {
 public:
  CThreadRef Ref() const { return CThreadRef(m_box, 0); }
  CMailbox& Box() { return *m_box; }

  // The next message whatever its number; none when nothing came in time.
  std::optional<SMessage> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = CMailbox::Clock::now() + timeout;
    for (;;) {
      const uint64_t seen = m_box->GetPostCount();
      if (auto message = m_box->TakeDue(CMailbox::Clock::now())) return message;
      if (CMailbox::Clock::now() >= deadline) return std::nullopt;
      m_box->WaitForPost(seen,
                         std::min(deadline, CMailbox::Clock::now() + std::chrono::milliseconds(5)));
    }
  }
  // The next message with this number, skipping others.
  std::optional<SMessage> NextOf(uint32_t id,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = CMailbox::Clock::now() + timeout;
    while (CMailbox::Clock::now() < deadline) {
      auto message = Next(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CMailbox::Clock::now()));
      if (message && message->m_id == id) return message;
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<CMailbox> m_box = std::make_shared<CMailbox>();
};

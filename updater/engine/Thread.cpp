/*
 * Implements the kernel's threads: a loop that takes one due message at a time from the mailbox.
 * Quit, owner, child-ended messages and round-based child waits are handled in the kernel; every
 * other message goes to OnMessage under an exception guard. A thread runs either on a std::thread
 * of its own through Start and RunLoop, or under a pump that calls Begin once and then
 * DispatchPending. End is the one shutdown path: children are quit and joined, ExitInstance runs,
 * the mailbox closes and the creator hears WM_THREAD_ENDED. A thread-local id records which kernel
 * thread is running, so that posts carry their sender.
 */
#include "engine/Thread.h"

#include <algorithm>
#include <system_error>

#include "engine/TaskProtocol.h"
#include "foundation/Log.h"

namespace {

// Ids start at 1, so 0 is left to mean "outside any kernel loop" for t_currentId and for the
// sender of a post made from outside.
std::atomic<uint64_t> g_nextId{1};
thread_local uint64_t t_currentId = 0;

// Marks the calling thread as running a kernel loop for the scope.
class CurrentThreadScope {
 public:
  explicit CurrentThreadScope(uint64_t id) : m_previous(t_currentId) { t_currentId = id; }
  ~CurrentThreadScope() { t_currentId = m_previous; }
  CurrentThreadScope(const CurrentThreadScope&) = delete;
  CurrentThreadScope& operator=(const CurrentThreadScope&) = delete;

 private:
  uint64_t m_previous;
};

}  // namespace

bool CThreadRef::Post(SMessage message, CMailbox::Clock::duration delay) const {
  if (!m_mailbox) return false;
  // The sender is the posting thread's kernel id, not the receiver's; Step matches a child's
  // WM_THREAD_ENDED by it.
  message.m_sender = CThread::GetCurrentId();
  return m_mailbox->Post(std::move(message), delay);
}

void CPauseGate::Close() {
  std::lock_guard lock(m_mutex);
  m_closed = true;
}

void CPauseGate::Open() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = false;
  }
  // Notified after the lock is released, so woken Pass calls do not wake only to block on the
  // mutex.
  m_opened.notify_all();
}

bool CPauseGate::IsClosed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

void CPauseGate::Pass() {
  std::unique_lock lock(m_mutex);
  // The predicate re-checks after each wake-up, so a spurious wake, or an Open followed at once by
  // a Close, keeps the loop held.
  m_opened.wait(lock, [&] { return !m_closed; });
}

CThread::CThread(std::string name)
    : m_name(std::move(name)), m_id(g_nextId++), m_mailbox(std::make_shared<CMailbox>()) {}

CThread::~CThread() {
  if (m_thread.joinable()) {
    // A thread still running is told to quit; a destructor never leaves one behind.
    Resume();
    Post(WM_QUIT_MESSAGE);
    m_thread.join();
  }
}

uint64_t CThread::GetCurrentId() {
  return t_currentId;
}

bool CThread::Start(const CThreadRef& creator) {
  try {
    // The creator is captured by value, since the caller's reference may be gone before the new
    // thread runs.
    m_thread = std::thread([this, creator] {
      try {
        RunLoop(creator);
      } catch (...) {
        // Only the kernel itself can throw here (out of memory); end the
        // thread rather than the process.
        m_mailbox->Close();
        m_ended = true;
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CThread::Join() {
  // Joining from the thread itself would throw, so a thread that joins itself skips the join.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

int CThread::RunLoop(const CThreadRef& creator) {
  CurrentThreadScope current(m_id);
  // When InitInstance fails, Begin has already run End, so only the exit code is left to return.
  if (!Begin(creator)) return GetExitCode();
  for (;;) {
    // The post count is read before Step, so a message posted while Step runs makes WaitForPost
    // return at once instead of sleeping past it.
    const uint64_t seen = m_mailbox->GetPostCount();
    if (Step() == EStep::Handled) continue;
    // A quit does not end the loop while a child wait runs; the wait must finish first.
    if (m_quit && !m_wait) break;
    m_mailbox->WaitForPost(seen, GetNextDueTime());
  }
  End();
  return GetExitCode();
}

bool CThread::Begin(const CThreadRef& creator) {
  CurrentThreadScope current(m_id);
  m_creator = creator;
  m_begun = true;
  bool started = false;
  // A throw from InitInstance is logged and reported by Guarded, and counts as not started, since
  // started stays false.
  Guarded([&] { started = InitInstance(); });
  if (!started) {
    End();
    return false;
  }
  return true;
}

// Handles every message due now and returns; the pump calls again when the wake handler fires or
// GetNextDueTime passes.
bool CThread::DispatchPending() {
  if (m_ended) return false;
  CurrentThreadScope current(m_id);
  while (Step() == EStep::Handled) {
  }
  if (m_quit && !m_wait) {
    End();
    return false;
  }
  return true;
}

std::optional<CThread::Clock::time_point> CThread::GetNextDueTime() const {
  // A running wait wakes at its round's deadline; after a quit nothing is due (no time means wait
  // without a timeout); otherwise the front message's due time.
  if (m_wait) return m_wait->deadline;
  if (m_quit) return std::nullopt;
  return m_mailbox->GetFrontDueTime();
}

CThread::EStep CThread::Step() {
  const Clock::time_point now = Clock::now();
  if (m_wait) {
    const uint64_t child = m_wait->child;
    // A child already reaped counts as ended. Otherwise its WM_THREAD_ENDED is taken out of the
    // queue ahead of other messages, which keep their order.
    bool ended = FindChild(child) == nullptr;
    if (!ended) {
      ended = m_mailbox
                  ->TakeFirst([child](const SMessage& message) {
                    return message.m_id == WM_THREAD_ENDED && message.m_sender == child;
                  })
                  .has_value();
    }
    if (ended) {
      ReapChild(child);
      FinishWait(true);
      return EStep::Handled;
    }
    // Idle until the round's deadline; only then is a new round counted.
    if (now < m_wait->deadline) return EStep::Idle;
    // Example with maxRounds 3: round 1 starts in WaitForChildEnd, rounds 2 and 3 start here at
    // the next two deadlines, and at the third deadline rounds is 3, so then(false) runs. With
    // maxRounds 0, rounds go on without end.
    if (m_wait->maxRounds > 0 && m_wait->rounds >= m_wait->maxRounds) {
      FinishWait(false);
      return EStep::Handled;
    }
    const int round = ++m_wait->rounds;
    m_wait->deadline = now + m_wait->round;
    if (m_wait->onRound) {
      // The callback is copied first, because it may start a new wait or finish this one, which
      // would destroy m_wait's function while it runs.
      const auto onRound = m_wait->onRound;
      Guarded([&] { onRound(round); });
    }
    return EStep::Handled;
  }
  // After a quit, the queue is left as it is; only a running wait is still served.
  if (m_quit) return EStep::Idle;
  // The gate is passed before a message is taken, so a paused thread holds no message.
  m_gate.Pass();
  std::optional<SMessage> message = m_mailbox->TakeDue(now);
  if (!message) return EStep::Idle;
  Dispatch(std::move(*message));
  return EStep::Handled;
}

void CThread::Dispatch(SMessage message) {
  switch (message.m_id) {
    case WM_QUIT_MESSAGE:
      m_quit = true;
      // The quit's wParam becomes the exit code; ExitInstance may replace it in End.
      m_exitCode = static_cast<int>(message.m_wParam);
      return;
    case WM_SET_OWNER:
      // A WM_SET_OWNER without a CThreadRef value leaves the owner as it was.
      if (const auto* owner = std::any_cast<CThreadRef>(&message.m_value)) m_owner = *owner;
      return;
    case WM_THREAD_ENDED:
      ReapChild(message.m_sender);
      return;
    default:
      Guarded([&] { OnMessage(message); });
  }
}

void CThread::OnException(const std::string& what) {
  CLog::GetInstance().WriteOwn("EXCEPTION in " + m_name + ": " + MaskOutside(what));
  PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_UNKNOWN);
  m_quit = true;
  m_exitCode = -1;
}

void CThread::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    try {
      OnException(error.what());
    } catch (...) {
      // If reporting the exception throws as well, the thread still ends, without the log line or
      // report.
      m_quit = true;
    }
  } catch (...) {
    try {
      OnException("unknown exception");
    } catch (...) {
      m_quit = true;
    }
  }
}

CThread* CThread::StartChild(std::unique_ptr<CThread> child) {
  if (!child) return nullptr;
  CThread* started = child.get();
  // The child is kept only once its thread runs; one that cannot start is destroyed here with the
  // unique_ptr.
  if (!started->Start(GetRef())) return nullptr;
  m_children.push_back(std::move(child));
  return started;
}

CThread* CThread::FindChild(uint64_t id) const {
  for (const auto& child : m_children) {
    if (child->GetId() == id) return child.get();
  }
  return nullptr;
}

void CThread::ReapChild(uint64_t id) {
  const auto it = std::find_if(m_children.begin(), m_children.end(),
                               [id](const auto& child) { return child->GetId() == id; });
  if (it == m_children.end()) return;
  std::unique_ptr<CThread> child = std::move(*it);
  // Erased before the join, so FindChild no longer finds it while it is joined.
  m_children.erase(it);
  child->Join();
}

void CThread::WaitForChildEnd(uint64_t id, int maxRounds, Clock::duration round,
                              std::function<void(int)> onRound, std::function<void(bool)> then) {
  // A paused child is resumed, so that it can reach the end it is waited for.
  if (CThread* child = FindChild(id)) child->Resume();
  m_wait =
      SWait{id, maxRounds, round, 1, Clock::now() + round, std::move(onRound), std::move(then)};
  if (m_wait->onRound) {
    const auto first = m_wait->onRound;
    Guarded([&] { first(1); });
  }
}

void CThread::FinishWait(bool ended) {
  // then is moved out and m_wait is reset before it runs, so then may start another wait.
  const std::function<void(bool)> then = std::move(m_wait->then);
  m_wait.reset();
  if (then) Guarded([&] { then(ended); });
}

void CThread::QuitAndJoinChildren() {
  // Every child is told to quit first and joined afterwards, so they end side by side rather than
  // one after another.
  for (const auto& child : m_children) {
    child->Resume();
    child->Post(WM_QUIT_MESSAGE);
  }
  for (const auto& child : m_children) child->Join();
  m_children.clear();
}

void CThread::End() {
  if (m_ended) return;
  CurrentThreadScope current(m_id);
  // Workers end before their owner's own clean-up, which may free what
  // they use.
  QuitAndJoinChildren();
  int exitCode = GetExitCode();
  Guarded([&] { exitCode = ExitInstance(); });
  m_exitCode = exitCode;
  // Runs again after ExitInstance, for any child started during clean-up.
  QuitAndJoinChildren();
  m_wait.reset();
  // Closing the mailbox makes HasEnded true for every reference and drops later posts.
  m_mailbox->Close();
  m_ended = true;
  // Posted last, so the creator hears of the end only once the children are joined and the mailbox
  // is closed.
  m_creator.Post(WM_THREAD_ENDED, exitCode);
}

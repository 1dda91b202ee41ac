/*
 * Forwards SIGTERM, SIGINT and SIGHUP through a self-pipe to a watcher thread, which calls the
 * callback outside signal context. g_writeEnd both claims the single live owner and tells the
 * handler where to write. The destructor restores the saved handlers, clears the slot, writes a
 * zero byte to stop the watcher, then joins it and closes the pipe.
 */
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

// -1 means no object owns the handlers, and the handler then drops signals.
std::atomic<int> g_writeEnd{-1};

void OnSignal(int signal) {
  // write can change errno, so it is restored for the interrupted code.
  const int saved = errno;
  const int fd = g_writeEnd.load();
  const unsigned char number = static_cast<unsigned char>(signal);
  if (fd >= 0) {
    const ssize_t written = ::write(fd, &number, 1);
    (void)written;  // a full pipe already holds a request to end
  }
  errno = saved;
}

}  // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)) {
  // If the pipe fails, m_active stays false and no handler is installed.
  if (::pipe2(m_pipe, O_CLOEXEC) != 0) return;
  int expected = -1;
  // Claims the slot only while it is -1; a second object closes its pipe and stays inactive.
  if (!g_writeEnd.compare_exchange_strong(expected, m_pipe[1])) {
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
    return;
  }
  m_active = true;
  m_thread = std::thread([this] { Watch(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &m_previous[i]);
}

CTerminationSignals::~CTerminationSignals() {
  if (!m_active) return;
  // Handlers are restored before the slot is cleared, so a late signal never writes into a pipe
  // that is being closed.
  for (size_t i = 0; i < 3; ++i) ::sigaction(kSignals[i], &m_previous[i], nullptr);
  g_writeEnd.store(-1);
  // Zero is no signal: the watcher ends.
  const unsigned char stop = 0;
  while (::write(m_pipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  m_thread.join();
  ::close(m_pipe[0]);
  ::close(m_pipe[1]);
}

void CTerminationSignals::Watch() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t n = ::read(m_pipe[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of file, a read error or the zero stop byte ends the watcher.
    if (n <= 0 || number == 0) return;
    if (m_onSignal) m_onSignal(number);
  }
}

}  // namespace platform

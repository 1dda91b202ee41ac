// SIGTERM, SIGINT and SIGHUP (a log-out, a service stop, Ctrl+C) caught for
// as long as the object lives: each signal is handed to a callback on a
// thread of the object's own, where it may post or lock as it likes (the
// handler itself only writes the signal's number into a pipe). When the
// object goes, the signals are handled as they were before.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace platform {

class CTerminationSignals {
 public:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

  // onSignal gets the signal's number. A second object while one lives
  // catches nothing.
  explicit CTerminationSignals(std::function<void(int)> onSignal);
  ~CTerminationSignals();
  CTerminationSignals(const CTerminationSignals&) = delete;
  CTerminationSignals& operator=(const CTerminationSignals&) = delete;

  bool IsActive() const { return m_active; }

 private:
  void Watch();

  std::function<void(int)> m_onSignal;
  int m_pipe[2] = {-1, -1};
  struct sigaction m_previous[3]{};
  bool m_active = false;
  std::thread m_thread;
};

}  // namespace platform

// Running processes, read from /proc, and ending them with signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SProcessEntry {
  pid_t pid = 0;
  // Base name of the executable: the target of /proc/<pid>/exe without a
  // trailing " (deleted)", or argv[0]'s base name when the link cannot be read.
  std::string name;
  // When the process started, in clock ticks after boot. A pid alone may
  // name a later process once this one has ended; with the start time it
  // names this one only.
  unsigned long long startTime = 0;
};

// Every live process with a name, zombies and nameless kernel threads left
// out; none when /proc cannot be listed.
std::optional<std::vector<SProcessEntry>> ListProcesses();

// The executable base name of one process; empty when it has none or is gone.
std::string GetProcessName(pid_t pid);
// The full path of a process's executable as the kernel resolved it, without
// a trailing " (deleted)"; empty when it cannot be read (gone, or another
// user's process).
std::string GetProcessExecutable(pid_t pid);

// The entry of the process that has the pid now; none when there is none
// (or it has ended and is a zombie).
std::optional<SProcessEntry> GetProcessEntry(pid_t pid);

// True when the process is gone or is a zombie (it has ended; only its
// parent's wait is missing).
bool IsProcessEnded(pid_t pid);

// Sleeps for the given time; tests replace it so that waits take no time.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void RealSleep(std::chrono::milliseconds duration);

// Polls until the process has ended or the timeout has passed (measured as
// the sum of the sleeps, so an injected sleeper controls it); true when ended.
bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds timeout, const Sleeper& sleep);

enum class EEndResult {
  Ended,         // ended after SIGTERM or SIGKILL
  NotPermitted,  // the process belongs to someone else: no signal was taken
  StillRunning,  // survived SIGKILL for the whole timeout
};

// One listed process, held so that a later process that gets its pid is
// never taken for it. Where the kernel has them, the process is held by a
// pidfd: signals go through it and the wait polls it. Elsewhere the program
// and start time are compared before each signal. Either way, a process
// that is no longer the listed program counts as ended.
class CProcessHandle {
 public:
  enum class ETracking {
    Auto,           // a pidfd when the kernel has them
    StartTimeOnly,  // no pidfd: the start time compared before each signal
  };

  CProcessHandle() = default;
  CProcessHandle(const CProcessHandle&) = delete;
  CProcessHandle& operator=(const CProcessHandle&) = delete;
  ~CProcessHandle();

  // False when the listed process has ended or its pid now names another
  // program or a later process.
  bool Open(const SProcessEntry& entry, ETracking tracking = ETracking::Auto);
  bool IsOpen() const { return m_entry.pid > 0; }
  bool HasPidfd() const { return m_pidfd >= 0; }

  // True when the listed process is gone, a zombie or no longer the listed
  // program, or when nothing is open.
  bool IsEnded() const;
  // Sends the signal to the listed process only: 0, ESRCH when it has ended,
  // or the errno of the refusal (EPERM for someone else's process).
  int Signal(int signal) const;
  // As WaitForProcessEnd, for the listed process.
  bool WaitForEnd(std::chrono::milliseconds timeout, const Sleeper& sleep) const;

 private:
  bool IsStillListed() const;
  SProcessEntry m_entry;
  int m_pidfd = -1;
};

// Ends a listed process: SIGTERM, up to termGrace for it to end, then SIGKILL
// and the rest of totalTimeout. A process that already ended or whose pid was
// taken by another process gets no signal and counts as Ended.
EEndResult EndProcess(const CProcessHandle& process, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep);
EEndResult EndProcess(const SProcessEntry& process, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep);
// Ends the process that has the pid now.
EEndResult EndProcess(pid_t pid, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep);

}  // namespace platform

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
};

// Every live process with a name, zombies and nameless kernel threads left
// out; none when /proc cannot be listed.
std::optional<std::vector<SProcessEntry>> ListProcesses();

// The executable base name of one process; empty when it has none or is gone.
std::string GetProcessName(pid_t pid);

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

// Ends a process: SIGTERM, up to termGrace for it to end, then SIGKILL and
// the rest of totalTimeout.
EEndResult EndProcess(pid_t pid, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep);

}  // namespace platform

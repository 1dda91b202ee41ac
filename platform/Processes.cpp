/*
 * Reads processes from /proc: the state and start time from each stat file, and a name from the
 * exe link or from argv[0]. An entry pairs the pid with that name and start time, so a later
 * process that reuses the pid is not taken for it. CProcessHandle holds an entry, plus a pidfd
 * where possible, and checks the process is still the same before any signal. EndProcess sends
 * SIGTERM, waits, then sends SIGKILL. Every wait counts the time as the sum of its sleep steps.
 */
#include "platform/Processes.h"

#include "platform/FileRead.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Plain reads: a process that ends while its /proc entry is read makes the
// read fail, which means "gone", never an exception.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

struct SProcStat {
  char state = 0;
  unsigned long long startTime = 0;
};

// The state letter and start time of /proc/<pid>/stat; none when the process
// is gone. The command name in parentheses may itself hold blanks and ")",
// so the fields are counted after the last ")".
std::optional<SProcStat> ReadProcStat(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  // A space follows ")", then the state letter: in "12 (a b) S 1 ...", ")" is at index 7 and the
  // state at index 9.
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  SProcStat result;
  result.state = stat[close + 2];
  // Fields after the name: state is the first, starttime the twentieth.
  const char* p = stat.c_str() + close + 2;
  // Skipping 19 blanks from the state letter leaves p at the twentieth field.
  for (int field = 0; field < 19; ++field) {
    p = std::strchr(p, ' ');
    if (p == nullptr) return std::nullopt;
    ++p;
  }
  char* end = nullptr;
  result.startTime = std::strtoull(p, &end, 10);
  // If no digits were read, the start time is unknown and the entry counts as gone.
  if (end == p) return std::nullopt;
  return result;
}

bool IsEndedState(char state) {
  // 0 means stat could not be read, so the process is gone; 'Z' is a zombie and 'X' is dead.
  return state == 0 || state == 'Z' || state == 'X';
}

char ProcessState(pid_t pid) {
  const auto stat = ReadProcStat(pid);
  return stat ? stat->state : 0;
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Without the syscall the result is ENOSYS, and Open then falls back to comparing start times.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// True when the pidfd's process has ended (it reads as ready then).
bool PidfdEnded(int pidfd, int waitMs) {
  pollfd entry{pidfd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&entry, 1, waitMs);
  } while (n < 0 && errno == EINTR);
  // A zero wait on a live process returns 0, so false; any error other than EINTR also gives
  // false.
  return n > 0;
}

}  // namespace

std::string GetProcessExecutable(pid_t pid) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string path(target, static_cast<size_t>(length));
  // The kernel marks a replaced or removed executable this way.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.erase(path.size() - kDeleted.size());
  return path;
}

std::string GetProcessName(pid_t pid) {
  const std::string path = GetProcessExecutable(pid);
  if (!path.empty()) return BaseName(path);
  // Processes of other users hide their link; argv[0] is still readable.
  const std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  // cmdline holds arguments separated by NULs, and c_str stops at the first one, so only argv[0]
  // is kept. Kernel threads have neither source, so their name is empty.
  return BaseName(std::string(cmdline.c_str()));
}

std::optional<SProcessEntry> GetProcessEntry(pid_t pid) {
  const auto stat = ReadProcStat(pid);
  if (!stat || IsEndedState(stat->state)) return std::nullopt;
  std::string name = GetProcessName(pid);
  if (name.empty()) return std::nullopt;
  return SProcessEntry{pid, std::move(name), stat->startTime};
}

std::optional<std::vector<SProcessEntry>> ListProcesses() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  std::vector<SProcessEntry> processes;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Entries that are not wholly numeric, such as "self", are skipped.
    if (pid <= 0 || end == entry->d_name || *end != '\0') continue;
    if (auto process = GetProcessEntry(static_cast<pid_t>(pid))) {
      processes.push_back(std::move(*process));
    }
  }
  ::closedir(dir);
  return processes;
}

bool IsProcessEnded(pid_t pid) {
  return IsEndedState(ProcessState(pid));
}

void RealSleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds timeout, const Sleeper& sleep) {
  constexpr std::chrono::milliseconds kPoll{20};
  std::chrono::milliseconds waited{0};
  while (!IsProcessEnded(pid)) {
    // The state is checked before the timeout, so a timeout of zero still returns true for an
    // already ended process.
    if (waited >= timeout) return false;
    // A timeout of 50 ms gives steps of 20, 20 and 10.
    const auto step = std::min(kPoll, timeout - waited);
    if (sleep)
      sleep(step);
    else
      RealSleep(step);
    waited += step;
  }
  return true;
}

CProcessHandle::~CProcessHandle() {
  if (m_pidfd >= 0) ::close(m_pidfd);
}

bool CProcessHandle::Open(const SProcessEntry& entry, ETracking tracking) {
  // Reopening releases the earlier pidfd and entry first, so a failed Open leaves the handle
  // closed.
  if (m_pidfd >= 0) ::close(m_pidfd);
  m_pidfd = -1;
  m_entry = {};
  if (entry.pid <= 0) return false;
  const int pidfd = tracking == ETracking::Auto ? OpenPidfd(entry.pid) : -1;
  // ESRCH means the pid is already gone. Other failures keep pidfd at -1 and rely on start-time
  // checks.
  if (tracking == ETracking::Auto && pidfd < 0 && errno == ESRCH) return false;
  m_entry = entry;
  m_pidfd = pidfd;
  // Checked after the pidfd is open: when the pid still shows the listed
  // program and start time, the pidfd holds that very process.
  if (!IsStillListed()) {
    if (m_pidfd >= 0) ::close(m_pidfd);
    m_pidfd = -1;
    m_entry = {};
    return false;
  }
  return true;
}

bool CProcessHandle::IsStillListed() const {
  const auto now = GetProcessEntry(m_entry.pid);
  return now && now->startTime == m_entry.startTime && now->name == m_entry.name;
}

bool CProcessHandle::IsEnded() const {
  if (!IsOpen()) return true;
  // The pidfd reads as ready once its process has ended; a zero wait only looks.
  if (m_pidfd >= 0 && PidfdEnded(m_pidfd, 0)) return true;
  return !IsStillListed();
}

int CProcessHandle::Signal(int signal) const {
  // An ended or replaced process gets no signal, only ESRCH.
  if (IsEnded()) return ESRCH;
  int result;
#ifdef SYS_pidfd_send_signal
  if (m_pidfd >= 0) {
    // Through the pidfd, the signal reaches only the held process, even if its pid has been
    // reused.
    result = static_cast<int>(::syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0));
    return result == 0 ? 0 : errno;
  }
#endif
  result = ::kill(m_entry.pid, signal);
  return result == 0 ? 0 : errno;
}

bool CProcessHandle::WaitForEnd(std::chrono::milliseconds timeout, const Sleeper& sleep) const {
  constexpr std::chrono::milliseconds kPoll{20};
  std::chrono::milliseconds waited{0};
  while (!IsEnded()) {
    if (waited >= timeout) return false;
    const auto step = std::min(kPoll, timeout - waited);
    if (sleep) {
      sleep(step);
    } else if (m_pidfd >= 0) {
      // The poll returns as soon as the process ends, but waited still grows by the full step; the
      // loop then rechecks IsEnded.
      PidfdEnded(m_pidfd, static_cast<int>(step.count()));  // wakes as soon as it ends
    } else {
      RealSleep(step);
    }
    waited += step;
  }
  return true;
}

EEndResult EndProcess(const CProcessHandle& process, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep) {
  const int term = process.Signal(SIGTERM);
  if (term == ESRCH) return EEndResult::Ended;
  if (term != 0) return EEndResult::NotPermitted;
  // Clipping keeps the SIGKILL wait from going negative. With a 5 s grace and 3 s in total, it
  // waits 3 s after SIGTERM and 0 after SIGKILL.
  termGrace = std::min(termGrace, totalTimeout);
  if (process.WaitForEnd(termGrace, sleep)) return EEndResult::Ended;
  if (process.Signal(SIGKILL) == ESRCH) return EEndResult::Ended;
  return process.WaitForEnd(totalTimeout - termGrace, sleep) ? EEndResult::Ended
                                                             : EEndResult::StillRunning;
}

EEndResult EndProcess(const SProcessEntry& process, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep) {
  CProcessHandle handle;
  // Open fails for a process that is gone or whose pid was reused, and that counts as Ended with
  // no signal.
  if (!handle.Open(process)) return EEndResult::Ended;
  return EndProcess(handle, termGrace, totalTimeout, sleep);
}

EEndResult EndProcess(pid_t pid, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep) {
  const auto process = GetProcessEntry(pid);
  if (!process) return EEndResult::Ended;
  return EndProcess(*process, termGrace, totalTimeout, sleep);
}

}  // namespace platform

#include "platform/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace platform {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone. The
// command name in parentheses may itself hold blanks and ")", so the state
// is found after the last ")".
char ProcessState(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

}  // namespace

std::string GetProcessName(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  char target[4096];
  const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, static_cast<size_t>(length));
    // The kernel marks a replaced or removed executable this way.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.erase(path.size() - kDeleted.size());
    return BaseName(path);
  }
  // Processes of other users hide their link; argv[0] is still readable.
  const std::string cmdline = ReadFile(base + "/cmdline");
  return BaseName(std::string(cmdline.c_str()));
}

std::optional<std::vector<SProcessEntry>> ListProcesses() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  std::vector<SProcessEntry> processes;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || end == entry->d_name || *end != '\0') continue;
    const char state = ProcessState(static_cast<pid_t>(pid));
    if (state == 0 || state == 'Z' || state == 'X') continue;
    std::string name = GetProcessName(static_cast<pid_t>(pid));
    if (name.empty()) continue;
    processes.push_back({static_cast<pid_t>(pid), std::move(name)});
  }
  ::closedir(dir);
  return processes;
}

bool IsProcessEnded(pid_t pid) {
  const char state = ProcessState(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

void RealSleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool WaitForProcessEnd(pid_t pid, std::chrono::milliseconds timeout, const Sleeper& sleep) {
  constexpr std::chrono::milliseconds kPoll{20};
  std::chrono::milliseconds waited{0};
  while (!IsProcessEnded(pid)) {
    if (waited >= timeout) return false;
    const auto step = std::min(kPoll, timeout - waited);
    if (sleep)
      sleep(step);
    else
      RealSleep(step);
    waited += step;
  }
  return true;
}

EEndResult EndProcess(pid_t pid, std::chrono::milliseconds termGrace,
                      std::chrono::milliseconds totalTimeout, const Sleeper& sleep) {
  if (IsProcessEnded(pid)) return EEndResult::Ended;
  if (::kill(pid, SIGTERM) != 0) {
    if (errno == ESRCH) return EEndResult::Ended;
    return EEndResult::NotPermitted;
  }
  termGrace = std::min(termGrace, totalTimeout);
  if (WaitForProcessEnd(pid, termGrace, sleep)) return EEndResult::Ended;
  if (::kill(pid, SIGKILL) != 0 && errno == ESRCH) return EEndResult::Ended;
  return WaitForProcessEnd(pid, totalTimeout - termGrace, sleep) ? EEndResult::Ended
                                                                 : EEndResult::StillRunning;
}

}  // namespace platform

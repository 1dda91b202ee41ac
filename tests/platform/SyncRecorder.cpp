/*
 * Replaces fsync for the whole test binary. While recording, each call resolves its descriptor to
 * a path through /proc/self/fd, records it and may fail it with EIO. Every call that does not fail
 * goes on to the kernel. All state is global under one mutex, so constructing or destroying any
 * recorder resets it for every recorder.
 */
#include "SyncRecorder.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

namespace {

std::mutex g_mutex;
bool g_recording = false;
std::vector<std::string> g_synced;
std::string g_failPrefix;

std::string PathOf(int fd) {
  std::error_code error;
  // A descriptor that cannot be resolved gives an empty path, not an exception.
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

}  // namespace

// Calls from the code under test bind to this definition rather than the C
// library's.
extern "C" int fsync(int fd) {
  {
    std::lock_guard lock(g_mutex);
    if (g_recording) {
      const std::string path = PathOf(fd);
      g_synced.push_back(path);
      if (!g_failPrefix.empty() && path.starts_with(g_failPrefix)) {
        errno = EIO;
        return -1;
      }
    }
  }
  // The raw system call is used because calling fsync would re-enter this function.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

SyncRecorder::SyncRecorder() {
  std::lock_guard lock(g_mutex);
  g_recording = true;
  g_synced.clear();
  g_failPrefix.clear();
}

SyncRecorder::~SyncRecorder() {
  std::lock_guard lock(g_mutex);
  g_recording = false;
  g_synced.clear();
  g_failPrefix.clear();
}

std::vector<std::string> SyncRecorder::Synced() const {
  std::lock_guard lock(g_mutex);
  return g_synced;
}

void SyncRecorder::FailPathsStartingWith(const std::string& prefix) {
  std::lock_guard lock(g_mutex);
  // Made canonical to compare with resolved /proc paths. The match is by characters, so /a/b also
  // fails /a/bc.
  g_failPrefix = std::filesystem::weakly_canonical(prefix).string();
}

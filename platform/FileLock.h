// An exclusive lock that processes take on a lock file beside a shared file
// (flock(2)), held while they read, change and replace that file so that no
// writer's change is lost to another's. A lock counts only while its file
// still stands at its path, so a holder may remove the lock file
// (UnlockAndRemove): whoever waited on the removed file opens the path anew.
// The file follows the rule of every lock file (platform/LockFile.h): one
// that is not this account's own is replaced, and only another run of this
// account holding it makes the taker wait, for a bounded time.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

class CFileLock {
 public:
  // How long a taker waits while another process of this account holds
  // the lock (a writer holds it for one read and one write of a small file).
  static constexpr std::chrono::milliseconds kWaitLimit{5000};

  CFileLock() = default;
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;
  ~CFileLock() { Unlock(); }

  // Makes or replaces the lock file when needed (never through a symbolic
  // link) and waits, at most limit, until the lock is ours: exclusive for a
  // writer, or shared with other readers. A wait ends early after
  // StopLockWaits. False when the lock is not taken; GetError says why
  // (ETIMEDOUT: held all that time, EINTR: the wait was stopped), and for
  // a lock held elsewhere or refused GetFailure in words, with the way out
  // (empty when the errno says it all).
  bool Lock(const std::filesystem::path& lockFile, bool bShared = false,
            std::chrono::milliseconds limit = kWaitLimit);
  void Unlock();
  // Removes the lock file, then releases the lock.
  void UnlockAndRemove();
  bool IsLocked() const { return m_fd >= 0; }
  std::error_code GetError() const { return m_error; }
  const std::string& GetFailure() const { return m_failure; }

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
  std::error_code m_error;
  std::string m_failure;
};

}  // namespace platform

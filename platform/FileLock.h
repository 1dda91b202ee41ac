// An exclusive lock that processes take on a lock file beside a shared file
// (flock(2)), held while they read, change and replace that file so that no
// writer's change is lost to another's. A lock counts only while its file
// still stands at its path, so a holder may remove the lock file
// (UnlockAndRemove): whoever waited on the removed file opens the path anew.
#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

class CFileLock {
 public:
  CFileLock() = default;
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;
  ~CFileLock() { Unlock(); }

  // Creates the lock file when needed (never through a symbolic link) and
  // waits until the lock is ours: exclusive for a writer, or shared with
  // other readers. False when the file cannot be opened or locked; GetError
  // says why.
  bool Lock(const std::filesystem::path& lockFile, bool bShared = false);
  void Unlock();
  // Removes the lock file, then releases the lock.
  void UnlockAndRemove();
  bool IsLocked() const { return m_fd >= 0; }
  std::error_code GetError() const { return m_error; }

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
  std::error_code m_error;
};

}  // namespace platform

#include "platform/FileLock.h"

#include <unistd.h>

#include <cerrno>

#include "platform/LockFile.h"

namespace platform {

bool CFileLock::Lock(const std::filesystem::path& lockFile, bool bShared,
                     std::chrono::milliseconds limit) {
  Unlock();
  m_error.clear();
  m_failure.clear();
  const SLockFile attempt = WaitForLockFile(lockFile.string(), bShared, limit);
  if (attempt.result != SLockFile::EResult::Acquired) {
    int number = attempt.error;
    if (number == 0) number = attempt.result == SLockFile::EResult::Refused ? EPERM : EAGAIN;
    m_error = std::error_code(number, std::generic_category());
    // A lock that could not be opened or made says it all with its errno.
    if (attempt.result == SLockFile::EResult::HeldElsewhere ||
        attempt.result == SLockFile::EResult::Refused)
      m_failure = DescribeLockFailure(lockFile.string(), attempt, limit);
    return false;
  }
  m_fd = attempt.fd;
  m_path = lockFile;
  return true;
}

void CFileLock::UnlockAndRemove() {
  if (m_fd < 0) return;
  ::unlink(m_path.c_str());
  Unlock();
}

void CFileLock::Unlock() {
  if (m_fd < 0) return;
  ::close(m_fd);  // closing the last descriptor releases the lock
  m_fd = -1;
}

}  // namespace platform

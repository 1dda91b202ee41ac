#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool CFileLock::Lock(const std::filesystem::path& lockFile, bool bShared) {
  Unlock();
  m_error.clear();
  for (;;) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      m_error = std::error_code(errno, std::generic_category());
      return false;
    }
    while (::flock(fd, bShared ? LOCK_SH : LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      m_error = std::error_code(errno, std::generic_category());
      ::close(fd);
      return false;
    }
    // The holder before may have removed the file while this one waited.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(lockFile.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      m_fd = fd;
      m_path = lockFile;
      return true;
    }
    ::close(fd);
  }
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

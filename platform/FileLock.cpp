#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool CFileLock::Lock(const std::filesystem::path& lockFile, bool bShared) {
  Unlock();
  m_error.clear();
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
  m_fd = fd;
  return true;
}

void CFileLock::Unlock() {
  if (m_fd < 0) return;
  ::close(m_fd);  // closing the last descriptor releases the lock
  m_fd = -1;
}

}  // namespace platform

#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

CInstanceLock::EResult CInstanceLock::Acquire(const std::string& path,
                                              std::optional<CInstanceLock>& lock, int* error) {
  lock.reset();
  if (error) *error = 0;
  const auto fail = [error](int number) {
    if (error) *error = number;
    return EResult::Failed;
  };
  if (path.empty()) return fail(EINVAL);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // flock needs no write access: an account that may only read the file
  // made by another one still takes part.
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // No file, and none may be made here: the refusal is the reason.
    if (fd < 0 && errno == ENOENT) return fail(EACCES);
  }
  if (fd < 0) return fail(errno);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int number = errno;
    ::close(fd);
    if (number == EWOULDBLOCK) return EResult::HeldElsewhere;
    return fail(number);
  }
  lock.emplace(CInstanceLock(fd));
  return EResult::Acquired;
}

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform

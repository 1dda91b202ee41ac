#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/FileTrust.h"

namespace platform {

namespace {

// The process id the holder wrote; 0 when there is none to read.
int ReadHolder(int fd) {
  char text[24] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  int pid = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (pid > 100000000) return 0;
    pid = pid * 10 + (text[i] - '0');
  }
  return pid;
}

void WriteHolder(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  // Only a note for whoever finds the lock held: a failure changes nothing.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
  }
}

}  // namespace

CInstanceLock::EResult CInstanceLock::Acquire(const std::string& path,
                                              std::optional<CInstanceLock>& lock, int* error,
                                              int* holder, std::string* refusal) {
  lock.reset();
  if (error) *error = 0;
  if (holder) *holder = 0;
  if (refusal) refusal->clear();
  const auto fail = [error](int number, EResult result) {
    if (error) *error = number;
    return result;
  };
  if (path.empty()) return fail(EINVAL, EResult::Failed);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int number = errno;
    // Whoever may not write here cannot change what the lock guards.
    if (number == EACCES || number == EPERM || number == EROFS)
      return fail(number, EResult::ReadOnly);
    return fail(number, EResult::Failed);
  }
  // flock needs only a descriptor: whoever could open the file could hold
  // it, so a lock another account may open or write is none of ours.
  if (std::string reason = FindChangeableByOthers(fd, path); !reason.empty()) {
    ::close(fd);
    if (refusal) *refusal = std::move(reason);
    return EResult::Refused;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int number = errno;
    if (number == EWOULDBLOCK && holder) *holder = ReadHolder(fd);
    ::close(fd);
    if (number == EWOULDBLOCK) return EResult::HeldElsewhere;
    return fail(number, EResult::Failed);
  }
  // A lock made before it was made for its owner alone: only the holder
  // may read it from now on.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600) {
    [[maybe_unused]] const int changed = ::fchmod(fd, 0600);
  }
  WriteHolder(fd);
  lock.emplace(CInstanceLock(fd));
  return EResult::Acquired;
}

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform

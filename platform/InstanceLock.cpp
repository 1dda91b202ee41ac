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

namespace {

// 0, or the errno of a flock that failed.
int TryLock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Whether the file open at fd is the one that stands at path now.
bool StandsAt(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A lock this account made for itself alone: no other account can have
// opened it, whenever that was, so no other account can hold it.
bool IsOwnLock(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600 && st.st_uid == ::geteuid();
}

bool IsReadOnlyError(int number) {
  return number == EACCES || number == EPERM || number == EROFS;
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
  // Each round either ends or finds that another run changed what stands
  // at path meanwhile, which happens once per run that starts: a few
  // rounds are enough, the limit only keeps a broken file system from
  // holding the run for ever.
  for (int round = 0; round < 64; ++round) {
    struct stat judged {};
    bool missing = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      const int number = errno;
      // Whoever may not write here cannot change what the lock guards.
      if (IsReadOnlyError(number)) return fail(number, EResult::ReadOnly);
      if (number != ENOENT) return fail(number, EResult::Failed);
      missing = true;
    } else {
      // flock needs only a descriptor: whoever could open the file could
      // hold it, so a lock another account may write, or one of another
      // account, is none of ours.
      if (std::string reason = FindChangeableByOthers(fd, path); !reason.empty()) {
        ::close(fd);
        if (refusal) *refusal = std::move(reason);
        return EResult::Refused;
      }
      if (::fstat(fd, &judged) != 0) {
        const int number = errno;
        ::close(fd);
        return fail(number, EResult::Failed);
      }
      if (IsOwnLock(judged)) {
        const int number = TryLock(fd);
        if (number == EWOULDBLOCK) {
          if (holder) *holder = ReadHolder(fd);
          ::close(fd);
          return EResult::HeldElsewhere;
        }
        if (number != 0) {
          ::close(fd);
          return fail(number, EResult::Failed);
        }
        if (StandsAt(fd, path)) {
          WriteHolder(fd);
          lock.emplace(CInstanceLock(fd));
          return EResult::Acquired;
        }
        ::close(fd);  // replaced meanwhile: the new one counts
        continue;
      }
      // Readable by others once (an earlier version made it so): another
      // account may keep it open and hold it whenever it likes, whatever
      // its mode is now.
      ::close(fd);
    }

    // A new lock, made beside the path and renamed over it. Only the holder
    // of the file beside it changes what stands at path, so two runs that
    // start at once cannot both put theirs there.
    const std::string fresh = path + ".new";
    const int made = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (made < 0) {
      const int number = errno;
      return fail(number, IsReadOnlyError(number) ? EResult::ReadOnly : EResult::Failed);
    }
    struct stat st {};
    if (::fstat(made, &st) != 0 || !IsOwnLock(st)) {
      // Not one this account made for itself (this code never makes it
      // wider than 0600): it goes, and the next round makes its own.
      if (std::string reason = FindChangeableByOthers(made, fresh); !reason.empty()) {
        ::close(made);
        if (refusal) *refusal = std::move(reason);
        return EResult::Refused;
      }
      if (StandsAt(made, fresh)) ::unlink(fresh.c_str());
      ::close(made);
      continue;
    }
    const int number = TryLock(made);
    if (number == EWOULDBLOCK) {
      // Another run is putting its new lock in place: it is the holder.
      if (holder) *holder = ReadHolder(made);
      ::close(made);
      return EResult::HeldElsewhere;
    }
    if (number != 0) {
      ::close(made);
      return fail(number, EResult::Failed);
    }
    WriteHolder(made);
    if (!StandsAt(made, fresh)) {
      // Its maker renamed it over the lock meanwhile.
      ::close(made);
      continue;
    }
    struct stat now {};
    const bool gone = ::lstat(path.c_str(), &now) != 0 && errno == ENOENT;
    const bool unchanged =
        missing ? gone : !gone && now.st_dev == judged.st_dev && now.st_ino == judged.st_ino;
    if (!unchanged) {
      // Another run put a lock there since it was judged: that one counts.
      ::unlink(fresh.c_str());
      ::close(made);
      continue;
    }
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
      const int renameError = errno;
      ::unlink(fresh.c_str());
      ::close(made);
      return fail(renameError, IsReadOnlyError(renameError) ? EResult::ReadOnly : EResult::Failed);
    }
    lock.emplace(CInstanceLock(made));
    return EResult::Acquired;
  }
  return fail(EAGAIN, EResult::Failed);
}

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform

#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A lock this account made for itself alone: no other account can open
// it. One an earlier version made readable by others and changed to 0600
// when it took it looks the same, though an account that opened it before
// may still hold it: TryOwnLock tells that apart.
bool IsOwnLock(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600 && st.st_uid == ::geteuid();
}

// The processes that hold a flock on the file open at fd, as the system
// lists them; none when that list cannot be read.
std::optional<std::vector<pid_t>> FindFlockHolders(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::ifstream locks("/proc/locks");
  if (!locks) return std::nullopt;
  std::vector<pid_t> holders;
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:131 0 EOF": the device's
    // numbers in hex, the inode's in decimal. A process waiting for the
    // lock has "->" in place of the kind, so it is passed over.
    char kind[16] = {};
    char type[16] = {};
    char access[16] = {};
    int pid = 0;
    unsigned int devMajor = 0;
    unsigned int devMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), "%*d: %15s %15s %15s %d %x:%x:%llu", kind, type, access, &pid,
                    &devMajor, &devMinor, &inode) != 7 ||
        std::strcmp(kind, "FLOCK") != 0)
      continue;
    if (devMajor == major(st.st_dev) && devMinor == minor(st.st_dev) && inode == st.st_ino)
      holders.push_back(pid);
  }
  if (locks.bad()) return std::nullopt;
  return holders;
}

enum class EAccount { Ours, Other, Unknown };

// Whether the process runs as this account or root (by any of its user
// ids), as another account, or cannot be told (it has ended, or it lies
// outside what this process sees).
EAccount AccountOf(pid_t pid) {
  if (pid <= 0) return EAccount::Unknown;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    unsigned long id = 0;
    int count = 0;
    while (ids >> id) {
      ++count;
      if (id == 0 || id == ::geteuid()) return EAccount::Ours;
    }
    return count == 4 ? EAccount::Other : EAccount::Unknown;
  }
  return EAccount::Unknown;
}

// TryLock for a lock that looks like this account's own. When it is held
// and every holder is a process of another account (which opened it while
// an earlier version left it readable), *byOther is set: the lock is none
// of ours. A holder of this account or root, or one that cannot be told,
// keeps it held; when the holders cannot be found, or one has ended while
// they were looked at, the lock is tried once more.
int TryOwnLock(int fd, bool* byOther) {
  *byOther = false;
  const int number = TryLock(fd);
  if (number != EWOULDBLOCK) return number;
  const std::optional<std::vector<pid_t>> holders = FindFlockHolders(fd);
  if (!holders) return number;
  bool ended = holders->empty();
  for (const pid_t pid : *holders) {
    const EAccount account = AccountOf(pid);
    if (account == EAccount::Ours) return number;
    if (account == EAccount::Unknown) ended = true;
  }
  if (ended) return TryLock(fd);
  *byOther = true;
  return number;
}

// Whether another run holds the new lock beside path, so is putting it in
// place of the one there (*holder: its process id, when it wrote it).
bool IsBeingReplaced(const std::string& path, int* holder) {
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = TryLock(fd) == EWOULDBLOCK;
  if (held && holder) *holder = ReadHolder(fd);
  ::close(fd);
  return held;
}

// A descriptor closed when it goes out of scope, unless it was let go.
class CDescriptor {
 public:
  ~CDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  void Keep(int fd) { m_fd = fd; }
  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd = -1;
};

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
    // A lock that looks like this account's own but is held by another
    // account, kept open so that it can be looked at again.
    CDescriptor taken;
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
      bool byOther = false;
      if (IsOwnLock(judged)) {
        const int number = TryOwnLock(fd, &byOther);
        if (!byOther) {
          if (number == EWOULDBLOCK) {
            if (holder) *holder = ReadHolder(fd);
            ::close(fd);
            return EResult::HeldElsewhere;
          }
          if (number != 0) {
            ::close(fd);
            return fail(number, EResult::Failed);
          }
          // A run replacing it (it found another account holding it) may
          // put its new lock in place at any moment: that run holds the lock.
          if (IsBeingReplaced(path, holder)) {
            ::close(fd);
            return EResult::HeldElsewhere;
          }
          if (StandsAt(fd, path)) {
            WriteHolder(fd);
            lock.emplace(CInstanceLock(fd));
            return EResult::Acquired;
          }
          ::close(fd);  // replaced meanwhile: the new one counts
          continue;
        }
      }
      // Readable by others once (an earlier version made it so): another
      // account may keep it open and hold it whenever it likes, whatever
      // its mode is now.
      if (byOther) {
        taken.Keep(fd);
      } else {
        ::close(fd);
      }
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
    if (taken.Get() >= 0) {
      // Looked at again now that no other run may replace it: the other
      // account may have let go of it since, and a run of this account may
      // have taken it (it lets go when it finds this new lock held).
      bool byOther = false;
      const int number = TryOwnLock(taken.Get(), &byOther);
      if (number == 0 || !byOther) {
        ::unlink(fresh.c_str());
        ::close(made);
        if (number == 0) {
          if (!StandsAt(taken.Get(), path)) continue;
          WriteHolder(taken.Get());
          lock.emplace(CInstanceLock(taken.Release()));
          return EResult::Acquired;
        }
        if (number != EWOULDBLOCK) return fail(number, EResult::Failed);
        if (holder) *holder = ReadHolder(taken.Get());
        return EResult::HeldElsewhere;
      }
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

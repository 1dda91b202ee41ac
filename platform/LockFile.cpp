#include "platform/LockFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileTrust.h"

namespace platform {

namespace {

using EResult = SLockFile::EResult;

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

// 0, or the errno of a flock that failed.
int TryLock(int fd, int kind) {
  int result;
  do {
    result = ::flock(fd, kind | LOCK_NB);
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
// may still hold it: its holders tell that apart.
bool IsOwnLock(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600 && st.st_uid == ::geteuid();
}

// The real user id of a process; none when it has ended.
std::optional<uid_t> RealUserOf(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long id = std::strtoul(line.c_str() + 4, &end, 10);
    if (end == line.c_str() + 4) return std::nullopt;
    return static_cast<uid_t>(id);
  }
  return std::nullopt;
}

// Whether a line as /proc/locks lists the locks ("1: FLOCK  ADVISORY  WRITE
// 4242 fd:01:131 0 EOF"; a waiter has "->" before its kind) is a flock held
// on the file st describes; *pid is then the process that took it. Only the
// inode is compared: the device listed is the file system's, which on some
// (btrfs, overlayfs) is not the one stat gives. A file of another file
// system with the same inode number counts too, which can only keep a run
// out, never let one in beside another.
bool IsFlockOn(const char* line, const struct stat& st, int* pid) {
  char kind[16] = {};
  unsigned long long inode = 0;
  return std::sscanf(line, "%*d: %15s %*15s %*15s %d %*x:%*x:%llu", kind, pid, &inode) == 3 &&
         std::strcmp(kind, "FLOCK") == 0 && inode == st.st_ino;
}

struct SHolders {
  // ThisAccount also for a process of this account that took the lock and
  // cannot be looked into; Unknown: the processes cannot be read at all.
  enum class EKind { None, ThisAccount, OthersOnly, Unknown };
  EKind kind = EKind::Unknown;
  int pid = 0;  // ThisAccount: one of them
};

enum class EHolds { Yes, No, Unreadable };

// Whether a process holds, through one of its descriptors (skip, of this
// process, left out), a flock on the file st describes. Only what the
// system tells of each descriptor is read (the locks its open file holds):
// the files themselves are not looked at, so a file of a slow or stalled
// file system another account keeps open stalls nothing here.
EHolds ProcessHolds(const std::string& pid, const struct stat& st, int skip) {
  const std::string folder = "/proc/" + pid + "/fdinfo";
  DIR* descriptors = ::opendir(folder.c_str());
  if (!descriptors) return errno == EACCES ? EHolds::Unreadable : EHolds::No;
  const bool own = pid == std::to_string(::getpid());
  EHolds holds = EHolds::No;
  while (holds == EHolds::No) {
    const dirent* descriptor = ::readdir(descriptors);
    if (!descriptor) break;
    const std::string number = descriptor->d_name;
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    if (own && number == std::to_string(skip)) continue;
    std::ifstream info(folder + "/" + number);
    std::string line;
    while (std::getline(info, line)) {
      int taker = 0;
      if (line.rfind("lock:", 0) == 0 && IsFlockOn(line.c_str() + 5, st, &taker)) {
        holds = EHolds::Yes;
        break;
      }
    }
  }
  ::closedir(descriptors);
  return holds;
}

// The processes that took a flock on the file st describes, as the system
// lists them: the taker's id, which may since have ended, or have handed
// the lock on to a process it started, or be the id of another process now.
std::vector<std::string> ListedTakers(const struct stat& st) {
  std::vector<std::string> takers;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    int pid = 0;
    if (IsFlockOn(line.c_str(), st, &pid)) takers.push_back(std::to_string(pid));
  }
  return takers;
}

// The processes that hold a flock on the file open at fd (this process's
// descriptor fd left out), found by their descriptors: the system lists
// with each descriptor the locks its open file holds, also in a process it
// was handed to, so a holder is seen under its own id whoever took the
// lock. Their real user id tells whose they are. The takers the system
// lists are looked at first (the usual holder), every process after them.
SHolders FindHolders(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  const uid_t self = ::geteuid();
  // A taker of this account that may not be looked into (it runs a setuid
  // program now) may be one of its runs still holding the lock.
  for (const std::string& pid : ListedTakers(st)) {
    if (RealUserOf(pid) == self && ProcessHolds(pid, st, fd) != EHolds::No)
      return {SHolders::EKind::ThisAccount, std::stoi(pid)};
  }
  DIR* processes = ::opendir("/proc");
  if (!processes) return {};
  bool others = false;
  while (const dirent* entry = ::readdir(processes)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // One that may not be looked into (another account's, or one the
    // system keeps from everyone) and took no lock of this file is passed.
    if (ProcessHolds(pid, st, fd) != EHolds::Yes) continue;
    const std::optional<uid_t> user = RealUserOf(pid);
    if (!user) continue;  // it has ended
    if (*user == self) {
      ::closedir(processes);
      return {SHolders::EKind::ThisAccount, std::stoi(pid)};
    }
    others = true;
  }
  ::closedir(processes);
  return {others ? SHolders::EKind::OthersOnly : SHolders::EKind::None, 0};
}

// Whether a process of this account holds the lock at fd (or who holds it
// cannot be told); *pid is then one of them, when known.
bool HeldByThisAccount(int fd, int* pid) {
  const SHolders holders = FindHolders(fd);
  *pid = holders.pid;
  return holders.kind == SHolders::EKind::ThisAccount || holders.kind == SHolders::EKind::Unknown;
}

// TryLock for a lock that looks like this account's own. When it is held
// by processes of other accounts alone (which opened it while an earlier
// version left it readable), *byOther is set: the lock is none of ours. A
// holder of this account, or holders that cannot be told, keep it held.
int TryOwnLock(int fd, int kind, bool* byOther, int* holding) {
  *byOther = false;
  int number = TryLock(fd, kind);
  if (number != EWOULDBLOCK) return number;
  if (HeldByThisAccount(fd, holding)) return number;
  // Its holder may have let go while they were looked at.
  number = TryLock(fd, kind);
  *byOther = number == EWOULDBLOCK;
  return number;
}

// Whether another run holds the new lock beside path, so is putting it in
// place of the one there (*holder: its process id, when it wrote it).
bool IsBeingReplaced(const std::string& path, int* holder, int* holding) {
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = TryLock(fd, LOCK_EX) == EWOULDBLOCK && HeldByThisAccount(fd, holding);
  if (held) *holder = ReadHolder(fd);
  ::close(fd);
  return held;
}

// A descriptor closed when it goes out of scope, unless it was let go.
class CDescriptor {
 public:
  CDescriptor() = default;
  CDescriptor(const CDescriptor&) = delete;
  CDescriptor& operator=(const CDescriptor&) = delete;
  ~CDescriptor() { Close(); }
  void Keep(int fd) {
    Close();
    m_fd = fd;
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd = -1;
};

bool IsReadOnlyError(int number) {
  return number == EACCES || number == EPERM || number == EROFS;
}

// The reason another account could hold or write the file open at fd, with
// the way out; empty when there is none.
std::string FindRefusal(int fd, const std::string& path) {
  const SChangeable found = JudgeChangeable(fd, path);
  if (found.reason.empty()) return {};
  const std::string wayOut = DescribeWayOut({found});
  return wayOut.empty() ? found.reason : found.reason + "; " + wayOut;
}

// Opens the file at path for a lock: for writing, or, when this account
// may not write it but owns it (a umask or a hand took its write), for
// reading, so that it can be judged and replaced. -1 with errno set.
int OpenExisting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0 || errno != EACCES) return fd;
  const int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  if (readOnly >= 0 && ::fstat(readOnly, &st) == 0 && st.st_uid == ::geteuid()) return readOnly;
  if (readOnly >= 0) ::close(readOnly);
  errno = EACCES;
  return -1;
}

// A new lock beside path ("PATH.new"), made 0600 whatever the umask and
// held; only its holder puts it in place of the lock. -1 with *result set
// when it cannot be had (another run of this account holds it: it is
// putting its lock there), or when the round must start again (-2).
int MakeFresh(const std::string& fresh, int* error, EResult* result, SLockFile& out) {
  int made = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (made >= 0) {
    // Held before anyone else may find it, then given its mode whatever
    // the umask took from it.
    const int number = TryLock(made, LOCK_EX);
    if (number == EWOULDBLOCK) {
      ::close(made);
      return -2;
    }
    if (number != 0 || ::fchmod(made, 0600) != 0) {
      *error = number != 0 ? number : errno;
      *result = EResult::Failed;
      ::unlink(fresh.c_str());
      ::close(made);
      return -1;
    }
    return made;
  }
  if (errno != EEXIST) {
    *error = errno;
    *result = IsReadOnlyError(*error) ? EResult::ReadOnly : EResult::Failed;
    return -1;
  }
  made = ::open(fresh.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (made < 0) {
    const int number = errno;
    if (number == ELOOP || number == ENOENT) {
      if (number == ELOOP) ::unlink(fresh.c_str());  // a link in its place goes
      return -2;
    }
    *error = number;
    *result = IsReadOnlyError(number) ? EResult::ReadOnly : EResult::Failed;
    return -1;
  }
  struct stat st {};
  if (::fstat(made, &st) != 0 || !IsOwnLock(st)) {
    // Not one this account made for itself: it goes, and the next round
    // makes its own.
    if (std::string reason = FindRefusal(made, fresh); !reason.empty()) {
      ::close(made);
      out.refusal = std::move(reason);
      *result = EResult::Refused;
      return -1;
    }
    if (StandsAt(made, fresh)) ::unlink(fresh.c_str());
    ::close(made);
    return -2;
  }
  const int number = TryLock(made, LOCK_EX);
  if (number == EWOULDBLOCK) {
    if (HeldByThisAccount(made, &out.holding)) {
      // Another run is putting its new lock in place: it is the holder.
      out.holder = ReadHolder(made);
      ::close(made);
      *result = EResult::HeldElsewhere;
      return -1;
    }
    // Left by a run that ended, held by another account that opened it
    // before: it goes.
    if (StandsAt(made, fresh)) ::unlink(fresh.c_str());
    ::close(made);
    return -2;
  }
  if (number != 0) {
    ::close(made);
    *error = number;
    *result = EResult::Failed;
    return -1;
  }
  return made;
}

std::mutex g_waitLock;
std::condition_variable g_waitEnded;
std::atomic<bool> g_waitsStopped{false};

}  // namespace

SLockFile TakeLockFile(const std::string& path, bool shared) {
  SLockFile out;
  const int kind = shared ? LOCK_SH : LOCK_EX;
  const auto fail = [&out](int number, EResult result) {
    out.result = result;
    out.error = number;
    return out;
  };
  const auto held = [&out](int fd) {
    out.holder = ReadHolder(fd);
    out.result = EResult::HeldElsewhere;
    return out;
  };
  const auto acquired = [&out, shared](int fd) {
    if (!shared) WriteHolder(fd);
    out.fd = fd;
    out.result = EResult::Acquired;
    return out;
  };
  if (path.empty()) return fail(EINVAL, EResult::Failed);
  // Each round either ends or finds that another run changed what stands
  // at path meanwhile, which happens once per run that starts: a few
  // rounds are enough, the limit only keeps a broken file system from
  // holding the run for ever.
  for (int round = 0; round < 64; ++round) {
    out.holding = 0;
    struct stat judged {};
    bool missing = false;
    // A lock that is to be replaced, kept open so that it can be looked at
    // again once no other run may replace it; held when it was free.
    CDescriptor taken;
    bool takenOwn = false;  // it looks like this account's own
    const int fd = OpenExisting(path);
    if (fd < 0) {
      const int number = errno;
      if (number == ELOOP && ::lstat(path.c_str(), &judged) == 0 && S_ISLNK(judged.st_mode)) {
        // A link in its place: the lock is the file at path, which the
        // new one replaces; where the link leads is left alone.
      } else if (IsReadOnlyError(number)) {
        // Whoever may not write here cannot change what the lock guards.
        return fail(number, EResult::ReadOnly);
      } else if (number != ENOENT) {
        return fail(number, EResult::Failed);
      } else {
        missing = true;
      }
    } else {
      CDescriptor opened;
      opened.Keep(fd);
      // A lock another account may write, or one of another account, is
      // none of ours, and nothing of it is changed.
      if (std::string reason = FindRefusal(fd, path); !reason.empty()) {
        out.refusal = std::move(reason);
        return fail(0, EResult::Refused);
      }
      if (::fstat(fd, &judged) != 0) return fail(errno, EResult::Failed);
      if (IsOwnLock(judged)) {
        bool byOther = false;
        const int number = TryOwnLock(fd, kind, &byOther, &out.holding);
        if (!byOther) {
          if (number == EWOULDBLOCK) return held(fd);
          if (number != 0) return fail(number, EResult::Failed);
          // A run replacing it (it found another account holding it) may
          // put its new lock in place at any moment: that run holds the lock.
          if (IsBeingReplaced(path, &out.holder, &out.holding)) {
            out.result = EResult::HeldElsewhere;
            return out;
          }
          if (StandsAt(fd, path)) return acquired(opened.Release());
          continue;  // replaced meanwhile: the new one counts
        }
        takenOwn = true;
      } else {
        // Not this account's own (an earlier version made it readable by
        // others, or a umask took from its mode): its holders are read
        // before it is replaced. A run of this account holding it (one of
        // an earlier version) keeps it; held here, no other run of this
        // account takes it while it is replaced.
        const int number = TryLock(fd, LOCK_EX);
        if (number == EWOULDBLOCK && HeldByThisAccount(fd, &out.holding)) return held(fd);
        if (number != 0 && number != EWOULDBLOCK) return fail(number, EResult::Failed);
      }
      taken.Keep(opened.Release());
    }

    // A new lock, made beside the path and renamed over it. Only the holder
    // of the file beside it changes what stands at path, so two runs that
    // start at once cannot both put theirs there.
    const std::string fresh = path + ".new";
    EResult result = EResult::Failed;
    int error = 0;
    const int made = MakeFresh(fresh, &error, &result, out);
    if (made == -2) continue;
    if (made < 0) return fail(error, result);
    CDescriptor mine;
    mine.Keep(made);
    WriteHolder(made);
    if (!StandsAt(made, fresh)) continue;  // its maker renamed it over the lock meanwhile
    const auto giveUpFresh = [&] {
      ::unlink(fresh.c_str());
      mine.Close();
    };
    if (taken.Get() >= 0) {
      // Looked at again now that no other run may replace it: the other
      // account may have let go of it since, and a run of this account may
      // have taken it (it lets go when it finds this new lock held).
      if (takenOwn) {
        bool byOther = false;
        const int number = TryOwnLock(taken.Get(), kind, &byOther, &out.holding);
        if (number == 0 || !byOther) {
          giveUpFresh();
          if (number == 0) {
            if (!StandsAt(taken.Get(), path)) continue;
            return acquired(taken.Release());
          }
          if (number != EWOULDBLOCK) return fail(number, EResult::Failed);
          return held(taken.Get());
        }
      } else {
        const int number = TryLock(taken.Get(), LOCK_EX);
        if (number == EWOULDBLOCK && HeldByThisAccount(taken.Get(), &out.holding)) {
          giveUpFresh();
          return held(taken.Get());
        }
        if (number != 0 && number != EWOULDBLOCK) {
          giveUpFresh();
          return fail(number, EResult::Failed);
        }
      }
    }
    struct stat now {};
    const bool gone = ::lstat(path.c_str(), &now) != 0 && errno == ENOENT;
    const bool unchanged =
        missing ? gone : !gone && now.st_dev == judged.st_dev && now.st_ino == judged.st_ino;
    if (!unchanged) {
      // Another run put a lock there since it was judged: that one counts.
      giveUpFresh();
      continue;
    }
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
      const int renameError = errno;
      giveUpFresh();
      return fail(renameError, IsReadOnlyError(renameError) ? EResult::ReadOnly : EResult::Failed);
    }
    // A reader shares it from now on; should another run take it in the
    // moment between, the round starts again.
    if (shared && TryLock(made, LOCK_SH) != 0) continue;
    return acquired(mine.Release());
  }
  return fail(EAGAIN, EResult::Failed);
}

SLockFile WaitForLockFile(const std::string& path, bool shared, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::microseconds pause(200);
  CDescriptor watching;  // the waiter shows with the lock among its files
  for (;;) {
    SLockFile attempt = TakeLockFile(path, shared);
    if (attempt.result != EResult::HeldElsewhere) return attempt;
    if (watching.Get() < 0)
      watching.Keep(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    std::unique_lock<std::mutex> guard(g_waitLock);
    if (g_waitsStopped) {
      attempt.error = EINTR;
      return attempt;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      attempt.error = ETIMEDOUT;
      return attempt;
    }
    g_waitEnded.wait_until(guard, std::min(deadline, now + pause),
                           [] { return g_waitsStopped.load(); });
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(50));
  }
}

std::string DescribeLockFailure(const std::string& path, const SLockFile& attempt,
                                std::chrono::milliseconds limit) {
  switch (attempt.result) {
    case EResult::Acquired:
      return {};
    case EResult::Refused:
      return "the lock " + attempt.refusal;
    case EResult::HeldElsewhere: {
      const int pid = attempt.holding > 0 ? attempt.holding : attempt.holder;
      std::string name;
      if (pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
      }
      const std::string who =
          pid > 0 ? "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")")
                  : "a process";
      const std::string wayOut = pid > 0 ? "the way out: end it (kill " + std::to_string(pid) +
                                               ") or wait until it ends, and run again"
                                         : "the way out: end the process that holds it (fuser -v " +
                                               path + " names it), and run again";
      if (attempt.error == EINTR)
        return "a signal ended the wait for the lock " + path + ", held by " + who +
               " of this account";
      const auto waited = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                    : std::to_string(limit.count()) + " ms";
      return "the lock " + path + " is held by " + who + " of this account" +
             (attempt.error == ETIMEDOUT ? ": waited " + waited : "") + "; " + wayOut;
    }
    case EResult::ReadOnly:
    case EResult::Failed:
      break;
  }
  return "cannot take the lock " + path + ": " + std::strerror(attempt.error);
}

void StopLockWaits() {
  {
    const std::lock_guard<std::mutex> guard(g_waitLock);
    g_waitsStopped = true;
  }
  g_waitEnded.notify_all();
}

void AllowLockWaits() {
  const std::lock_guard<std::mutex> guard(g_waitLock);
  g_waitsStopped = false;
}

}  // namespace platform

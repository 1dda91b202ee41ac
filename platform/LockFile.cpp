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
  const int fd = ::open(("/proc/" + pid + "/status").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The line comes within the first few hundred bytes.
  char text[2048];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nUid:");
  if (!line) return std::nullopt;
  char* end = nullptr;
  const unsigned long id = std::strtoul(line + 5, &end, 10);
  if (end == line + 5) return std::nullopt;
  return static_cast<uid_t>(id);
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
  // cannot be looked into; Unknown: the processes cannot be read at all, or
  // not within the search's time, or a signal ended the search.
  enum class EKind { None, ThisAccount, OthersOnly, Unknown };
  EKind kind = EKind::Unknown;
  int pid = 0;  // ThisAccount: one of them
  int cut = 0;  // Unknown: ETIMEDOUT or EINTR when the search was cut short
};

enum class EHolds { Yes, No, Unreadable, Cut };

std::mutex g_waitLock;
std::condition_variable g_waitEnded;
std::atomic<bool> g_waitsStopped{false};

// How long one take of a lock may spend looking for its holders: this
// account's processes may hold more descriptors than can be read in time.
std::atomic<std::chrono::milliseconds::rep> g_holderSearchLimit{2000};

std::chrono::milliseconds HolderSearchLimit() {
  return std::chrono::milliseconds(g_holderSearchLimit.load());
}

// One take's look for the holders of a lock: however many processes and
// descriptors there are, it ends by its deadline, and at once after
// StopLockWaits. The holders of a file are read once: a second look finds
// the same answer while the system lists the same takers.
class CHolderSearch {
 public:
  SHolders Find(int fd);

 private:
  // 0 while the search may go on; ETIMEDOUT, EINTR once it must end.
  int Cut() {
    if (g_waitsStopped) return EINTR;
    if (std::chrono::steady_clock::now() >= m_deadline) return ETIMEDOUT;
    return 0;
  }
  std::optional<std::vector<std::string>> ListedTakers(const struct stat& st);
  EHolds ProcessHolds(const std::string& pid, const struct stat& st, int skip);

  std::chrono::steady_clock::time_point m_deadline =
      std::chrono::steady_clock::now() + HolderSearchLimit();
  struct SFound {
    dev_t device;
    ino_t inode;
    std::vector<std::string> takers;
    SHolders holders;
  };
  std::vector<SFound> m_found;
};

// The processes that took a flock on the file st describes, as the system
// lists them, each once: the taker's id, which may since have ended, or
// have handed the lock on to a process it started, or be the id of another
// process now. None when the list cannot be read, or not in time.
std::optional<std::vector<std::string>> CHolderSearch::ListedTakers(const struct stat& st) {
  const int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (locks < 0) return std::nullopt;
  // Read in large parts: the system walks its list of locks from the start
  // for every read.
  std::vector<char> text(256 * 1024);
  std::string line;
  std::vector<std::string> takers;
  bool whole = true;
  for (;;) {
    if (Cut() != 0) {
      whole = false;
      break;
    }
    const ssize_t n = ::read(locks, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (text[i] != '\n') {
        line += text[i];
        continue;
      }
      int pid = 0;
      if (IsFlockOn(line.c_str(), st, &pid)) {
        std::string taker = std::to_string(pid);
        if (std::find(takers.begin(), takers.end(), taker) == takers.end())
          takers.push_back(std::move(taker));
      }
      line.clear();
    }
  }
  ::close(locks);
  if (!whole) return std::nullopt;
  return takers;
}

// Whether a process holds, through one of its descriptors (skip, of this
// process, left out), a flock on the file st describes. Only what the
// system tells of each descriptor is read (the locks its open file holds):
// the files themselves are not looked at, so a file of a slow or stalled
// file system another account keeps open stalls nothing here.
EHolds CHolderSearch::ProcessHolds(const std::string& pid, const struct stat& st, int skip) {
  const std::string folder = "/proc/" + pid + "/fdinfo";
  const int descriptors = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptors < 0) return errno == EACCES ? EHolds::Unreadable : EHolds::No;
  DIR* listing = ::fdopendir(descriptors);
  if (!listing) {
    ::close(descriptors);
    return EHolds::No;
  }
  const bool own = pid == std::to_string(::getpid());
  const std::string skipped = std::to_string(skip);
  EHolds holds = EHolds::No;
  char text[4096];
  for (unsigned count = 0; holds == EHolds::No; ++count) {
    if (count % 64 == 0 && Cut() != 0) {
      holds = EHolds::Cut;
      break;
    }
    const dirent* descriptor = ::readdir(listing);
    if (!descriptor) break;
    const char* number = descriptor->d_name;
    if (!*number || std::strspn(number, "0123456789") != std::strlen(number)) continue;
    if (own && skipped == number) continue;
    const int info = ::openat(descriptors, number, O_RDONLY | O_CLOEXEC);
    if (info < 0) continue;  // closed meanwhile
    const ssize_t n = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (n <= 0) continue;
    text[n] = '\0';
    // "lock:" lines follow the descriptor's position, flags and mount.
    for (const char* line = std::strstr(text, "\nlock:"); line && holds == EHolds::No;
         line = std::strstr(line + 1, "\nlock:")) {
      int taker = 0;
      if (IsFlockOn(line + 6, st, &taker)) holds = EHolds::Yes;
    }
  }
  ::closedir(listing);
  return holds;
}

// The processes that hold a flock on the file open at fd (this process's
// descriptor fd left out), found by their descriptors: the system lists
// with each descriptor the locks its open file holds, also in a process it
// was handed to, so a holder is seen under its own id whoever took the
// lock. Their real user id tells whose they are, and only a process of
// this account keeps a run out: the descriptors of other accounts'
// processes are not read, so that no account can make the search long by
// opening many. The takers the system lists are looked at first (the usual
// holder: one of this account keeps the lock held), every process of this
// account after them.
SHolders CHolderSearch::Find(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  const auto cut = [this] { return SHolders{SHolders::EKind::Unknown, 0, Cut()}; };
  std::optional<std::vector<std::string>> takers = ListedTakers(st);
  if (!takers) return cut();
  for (const SFound& found : m_found) {
    if (found.device == st.st_dev && found.inode == st.st_ino && found.takers == *takers)
      return found.holders;
  }
  const SHolders holders = [&]() -> SHolders {
    const uid_t self = ::geteuid();
    // A taker of this account keeps the lock held, also one that may not
    // be looked into (it runs a setuid program now) and one whose
    // descriptors no longer show it: it may have let go a moment ago and
    // take it again at once (as writers taking turns do), or have handed
    // it to a process it started. Only this process is looked into, past
    // the descriptor being judged.
    const std::string own = std::to_string(::getpid());
    for (const std::string& pid : *takers) {
      if (RealUserOf(pid) != self) continue;
      if (pid != own) return {SHolders::EKind::ThisAccount, std::stoi(pid)};
      const EHolds holds = ProcessHolds(pid, st, fd);
      if (holds == EHolds::Cut) return cut();
      if (holds != EHolds::No) return {SHolders::EKind::ThisAccount, std::stoi(pid)};
    }
    DIR* processes = ::opendir("/proc");
    if (!processes) return {};
    SHolders found{takers->empty() ? SHolders::EKind::None : SHolders::EKind::OthersOnly, 0};
    for (unsigned count = 0;; ++count) {
      if (count % 64 == 0 && Cut() != 0) {
        found = cut();
        break;
      }
      const dirent* entry = ::readdir(processes);
      if (!entry) break;
      const std::string pid = entry->d_name;
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      // Ended, or another account's: its descriptors do not count.
      if (RealUserOf(pid) != self) continue;
      // One that may not be looked into (one the system keeps from
      // everyone) and took no lock of this file is passed.
      const EHolds holds = ProcessHolds(pid, st, fd);
      if (holds == EHolds::Cut) {
        found = cut();
        break;
      }
      if (holds == EHolds::Yes) {
        found = {SHolders::EKind::ThisAccount, std::stoi(pid)};
        break;
      }
    }
    ::closedir(processes);
    return found;
  }();
  // A search cut short is no answer to keep.
  if (holders.kind != SHolders::EKind::Unknown || holders.cut == 0)
    m_found.push_back({st.st_dev, st.st_ino, std::move(*takers), holders});
  return holders;
}

// Whether a process of this account holds the lock at fd (or who holds it
// cannot be told); out.holding is then one of them, when known, and
// out.unreadHolders says why the search ended before it could tell.
bool HeldByThisAccount(CHolderSearch& search, int fd, SLockFile& out) {
  const SHolders holders = search.Find(fd);
  out.holding = holders.pid;
  out.unreadHolders = holders.cut;
  return holders.kind == SHolders::EKind::ThisAccount || holders.kind == SHolders::EKind::Unknown;
}

// TryLock for a lock that looks like this account's own. When it is held
// by processes of other accounts alone (which opened it while an earlier
// version left it readable), *byOther is set: the lock is none of ours. A
// holder of this account, or holders that cannot be told, keep it held.
int TryOwnLock(CHolderSearch& search, int fd, int kind, bool* byOther, SLockFile& out) {
  *byOther = false;
  int number = TryLock(fd, kind);
  if (number != EWOULDBLOCK) return number;
  if (HeldByThisAccount(search, fd, out)) return number;
  // Its holder may have let go while they were looked at.
  number = TryLock(fd, kind);
  *byOther = number == EWOULDBLOCK;
  return number;
}

// Whether another run holds the new lock beside path, so is putting it in
// place of the one there (*holder: its process id, when it wrote it).
bool IsBeingReplaced(CHolderSearch& search, const std::string& path, SLockFile& out) {
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = TryLock(fd, LOCK_EX) == EWOULDBLOCK && HeldByThisAccount(search, fd, out);
  if (held) out.holder = ReadHolder(fd);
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

// The reason the file open at fd is none of this account's, so that
// nothing of it may be changed, with the way out; empty when there is none.
// One this account owns is its own whatever its mode (an earlier version
// made its locks as the umask left them, for group and others to write
// too): it is replaced once its holders are read.
std::string FindRefusal(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (st.st_uid == ::geteuid()) return {};
    if (st.st_uid != 0) {
      // Another account's, whatever its mode: once this account's, it is
      // replaced.
      const SChangeable owned{
          path, path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")",
          SChangeable::EKind::OtherOwner};
      return owned.reason + "; " + DescribeWayOut({owned});
    }
  }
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
int MakeFresh(CHolderSearch& search, const std::string& fresh, int* error, EResult* result,
              SLockFile& out) {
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
    if (HeldByThisAccount(search, made, out)) {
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

// "5 s", "200 ms".
std::string DescribeTime(std::chrono::milliseconds time) {
  return time.count() % 1000 == 0 ? std::to_string(time.count() / 1000) + " s"
                                  : std::to_string(time.count()) + " ms";
}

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
  CHolderSearch search;
  // Each round either ends or finds that another run changed what stands
  // at path meanwhile, which happens once per run that starts: a few
  // rounds are enough, the limit only keeps a broken file system from
  // holding the run for ever.
  for (int round = 0; round < 64; ++round) {
    out.holding = 0;
    out.unreadHolders = 0;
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
      // A lock of another account (or of root, writable by others, for a
      // run of another account) is none of ours, and nothing of it is
      // changed.
      if (std::string reason = FindRefusal(fd, path); !reason.empty()) {
        out.refusal = std::move(reason);
        return fail(0, EResult::Refused);
      }
      if (::fstat(fd, &judged) != 0) return fail(errno, EResult::Failed);
      if (IsOwnLock(judged)) {
        bool byOther = false;
        const int number = TryOwnLock(search, fd, kind, &byOther, out);
        if (!byOther) {
          if (number == EWOULDBLOCK) return held(fd);
          if (number != 0) return fail(number, EResult::Failed);
          // A run replacing it (it found another account holding it) may
          // put its new lock in place at any moment: that run holds the lock.
          if (IsBeingReplaced(search, path, out)) {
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
        if (number == EWOULDBLOCK && HeldByThisAccount(search, fd, out)) return held(fd);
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
    const int made = MakeFresh(search, fresh, &error, &result, out);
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
        const int number = TryOwnLock(search, taken.Get(), kind, &byOther, out);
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
        if (number == EWOULDBLOCK && HeldByThisAccount(search, taken.Get(), out)) {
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
  SLockFile known;       // the holder an earlier try found
  for (;;) {
    SLockFile attempt = TakeLockFile(path, shared);
    if (attempt.result != EResult::HeldElsewhere) return attempt;
    if (attempt.holding == 0 && attempt.unreadHolders != 0 && known.holding != 0) {
      // This try's look was cut short: the holder is the one found before.
      attempt.holding = known.holding;
      attempt.holder = known.holder;
      attempt.unreadHolders = 0;
    }
    known = attempt;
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
      const std::string after = attempt.error == ETIMEDOUT ? ": waited " + DescribeTime(limit) : "";
      if (attempt.holding == 0 && attempt.unreadHolders != 0) {
        // Who holds it was not told: its holders were not all read.
        if (attempt.error == EINTR || attempt.unreadHolders == EINTR)
          return "a signal ended the look for the holders of the lock " + path;
        return "the lock " + path + " is held, and its holders were not all read in " +
               DescribeTime(HolderSearchLimit()) + after +
               "; the way out: end the process of this account that holds it (fuser -v " + path +
               " names it), and run again";
      }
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
      return "the lock " + path + " is held by " + who + " of this account" + after + "; " + wayOut;
    }
    case EResult::ReadOnly:
    case EResult::Failed:
      break;
  }
  return "cannot take the lock " + path + ": " + std::strerror(attempt.error);
}

std::chrono::milliseconds SetHolderSearchLimit(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(g_holderSearchLimit.exchange(limit.count()));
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

#include "platform/LockFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
std::optional<uid_t> RealUserOf(int pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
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

// Whether a "lock:" line of a descriptor's fdinfo ("1: FLOCK  ADVISORY
// WRITE 4242 fd:01:131 0 EOF") is a flock on the file st describes. Only the
// inode is compared: the device listed is the file system's, which on some
// (btrfs, overlayfs) is not the one stat gives; the descriptor itself was
// found to be on that file.
bool IsFlockOn(const char* line, const struct stat& st) {
  char kind[16] = {};
  int taker = 0;
  unsigned long long inode = 0;
  return std::sscanf(line, "%*d: %15s %*15s %*15s %d %*x:%*x:%llu", kind, &taker, &inode) == 3 &&
         std::strcmp(kind, "FLOCK") == 0 && inode == st.st_ino;
}

struct SHolders {
  // ThisAccount: a process of this account whose own descriptors show the
  // lock; OthersOnly: the lock is held, and no process of this account that
  // may be a run holds it; Unknown: who holds it cannot be told (see cut).
  enum class EKind { ThisAccount, OthersOnly, Unknown };
  EKind kind = EKind::Unknown;
  int pid = 0;  // ThisAccount: one of them; Unknown for EACCES: the process not read
  // Unknown: EINTR (a signal ended the look), E2BIG (this account's
  // processes hold more descriptors than a look reads), EACCES (the process
  // of this account whose id the lock holds may not be looked into), or why
  // /proc cannot be read.
  int cut = 0;
};

enum class EHolds { Yes, No, Unreadable, Cut, Bound };

std::mutex g_waitLock;
std::condition_variable g_waitEnded;
std::atomic<bool> g_waitsStopped{false};

// How many descriptors of this account's processes one look for a lock's
// holders reads at most: however many there are, the look ends, and the
// answer is the same however busy the machine is.
std::atomic<size_t> g_holderSearchBound{1u << 20};

// One look for the holders of a lock. It asks the system nothing whose cost
// grows with what other accounts hold (the machine's list of locks, other
// accounts' descriptors): only this account's processes can keep a run
// out, and each of them is looked into through its own descriptors, which
// show the locks their open files hold. A process is named as a holder only
// once one of its own descriptors shows the lock, so an id that another
// process has taken since names nobody. The work is bounded by the number
// of descriptors read, never by the clock, and a signal (StopLockWaits) ends
// it at once.
class CHolderSearch {
 public:
  SHolders Find(int fd);

 private:
  EHolds ProcessHolds(int pid, const struct stat& st, int skip);

  size_t m_read = 0;  // descriptors read by this look
  int m_error = 0;    // why the last process could not be read
};

// Whether a process holds, through one of its descriptors (skip, of this
// process, left out), a flock on the file st describes. Each descriptor is
// judged by the file it is open on, as the system keeps it (not asking a
// slow or stalled file system anything), and only one on that file has its
// locks read, checked to be on the same file still.
EHolds CHolderSearch::ProcessHolds(int pid, const struct stat& st, int skip) {
  const std::string process = "/proc/" + std::to_string(pid);
  // One that ends meanwhile holds nothing.
  const auto unread = [this](int error) {
    m_error = error;
    return error == ENOENT || error == ESRCH ? EHolds::No : EHolds::Unreadable;
  };
  const int descriptors =
      ::open((process + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptors < 0) return unread(errno);
  DIR* listing = ::fdopendir(descriptors);
  if (!listing) {
    const int error = errno;
    ::close(descriptors);
    return unread(error);
  }
  const bool own = pid == ::getpid();
  EHolds holds = EHolds::No;
  char text[4096];
  while (holds == EHolds::No) {
    const dirent* descriptor = ::readdir(listing);
    if (!descriptor) break;
    const char* number = descriptor->d_name;
    if (!*number || std::strspn(number, "0123456789") != std::strlen(number)) continue;
    if (own && std::atoi(number) == skip) continue;
    if (++m_read > g_holderSearchBound.load()) {
      holds = EHolds::Bound;
      break;
    }
    if (m_read % 64 == 0 && g_waitsStopped) {
      holds = EHolds::Cut;
      break;
    }
    struct statx file {};
    if (::statx(descriptors, number, AT_STATX_DONT_SYNC, STATX_INO, &file) != 0) continue;
    if (file.stx_ino != st.st_ino || makedev(file.stx_dev_major, file.stx_dev_minor) != st.st_dev)
      continue;
    const int info =
        ::open((process + "/fdinfo/" + number).c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) continue;  // closed meanwhile
    const ssize_t n = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (n <= 0) continue;
    text[n] = '\0';
    // Still on that file: the number may be another file's by now.
    const char* inode = std::strstr(text, "\nino:");
    if (!inode || std::strtoull(inode + 5, nullptr, 10) != st.st_ino) continue;
    // "lock:" lines follow the descriptor's position, flags, mount and inode.
    for (const char* line = std::strstr(text, "\nlock:"); line && holds == EHolds::No;
         line = std::strstr(line + 1, "\nlock:")) {
      if (IsFlockOn(line + 6, st)) holds = EHolds::Yes;
    }
  }
  ::closedir(listing);
  return holds;
}

// The holders of a flock on the file open at fd (this process's descriptor
// fd left out), which the caller found held. The process whose id the
// holder wrote into it is looked into first (the usual holder: another
// run), then this process, then every other process of this account (a
// holder may have handed the lock to a process it started, or an earlier
// version's run wrote no id), each once: one walk through /proc lists each
// process once, so the work grows with the processes, never with their
// square. Another account's process costs one read of its status, whatever
// it holds.
//
// A process of this account that the system keeps from it (it made itself
// undumpable, as agents and password prompts do, or runs a setuid or setgid
// program) is taken for what it shows: a run hides nothing from its own
// account, so such a process is none, and a lock that only such processes
// and other accounts' may hold is held by none of this account's runs (else
// any account that opened an earlier version's lock would keep out every
// run of an account that has an agent). Only where the lock holds its id
// (as a run writes it when it takes the lock), which no other account could
// have written there, may it be a run that cannot be looked into (one whose
// program this account may not read): then who holds the lock cannot be
// told, and the way out is to end that process.
SHolders CHolderSearch::Find(int fd) {
  m_read = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {SHolders::EKind::Unknown, 0, errno};
  const uid_t self = ::geteuid();
  const int own = ::getpid();
  const int written = ReadHolder(fd);
  const bool writtenByThisAccount = st.st_uid == self && (st.st_mode & 022) == 0;
  SHolders hidden{SHolders::EKind::OthersOnly, 0, 0};
  // The answer for one process; none while the look goes on.
  const auto judge = [&](int pid) -> std::optional<SHolders> {
    if (g_waitsStopped) return SHolders{SHolders::EKind::Unknown, 0, EINTR};
    // Ended, or another account's: its descriptors do not count.
    if (pid != own && RealUserOf(pid) != self) return std::nullopt;
    switch (ProcessHolds(pid, st, fd)) {
      case EHolds::Yes:
        return SHolders{SHolders::EKind::ThisAccount, pid, 0};
      case EHolds::Cut:
        return SHolders{SHolders::EKind::Unknown, 0, EINTR};
      case EHolds::Bound:
        return SHolders{SHolders::EKind::Unknown, 0, E2BIG};
      case EHolds::Unreadable:
        // Unless another is found holding it.
        if (pid == written && writtenByThisAccount)
          hidden = {SHolders::EKind::Unknown, pid, m_error};
        return std::nullopt;
      case EHolds::No:
        break;
    }
    return std::nullopt;
  };
  if (written > 0) {
    if (auto found = judge(written)) return *found;
  }
  if (written != own) {
    if (auto found = judge(own)) return *found;
  }
  DIR* processes = ::opendir("/proc");
  if (!processes) return {SHolders::EKind::Unknown, 0, errno};
  std::optional<SHolders> found;
  while (!found) {
    const dirent* entry = ::readdir(processes);
    if (!entry) break;
    const char* name = entry->d_name;
    if (!*name || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    // The two looked into first are not looked into again.
    const int pid = std::atoi(name);
    if (pid > 0 && pid != written && pid != own) found = judge(pid);
  }
  ::closedir(processes);
  if (found) return *found;
  return hidden;
}

// Whether a process of this account holds the lock at fd (or who holds it
// cannot be told); out.holder is then the one found, and out.unreadHolders
// says why its holders could not be told.
bool HeldByThisAccount(CHolderSearch& search, int fd, SLockFile& out) {
  const SHolders holders = search.Find(fd);
  out.holder = holders.kind == SHolders::EKind::ThisAccount ? holders.pid : 0;
  out.unreadHolders = holders.kind == SHolders::EKind::Unknown ? holders.cut : 0;
  out.unreadProcess = holders.kind == SHolders::EKind::Unknown ? holders.pid : 0;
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
// place of the one there (out.holder: that run, found holding it).
bool IsBeingReplaced(CHolderSearch& search, const std::string& path, SLockFile& out) {
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = TryLock(fd, LOCK_EX) == EWOULDBLOCK && HeldByThisAccount(search, fd, out);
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
  const auto held = [&out] {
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
    out.holder = 0;
    out.unreadHolders = 0;
    out.unreadProcess = 0;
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
          if (number == EWOULDBLOCK) return held();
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
        if (number == EWOULDBLOCK && HeldByThisAccount(search, fd, out)) return held();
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
          return held();
        }
      } else {
        const int number = TryLock(taken.Get(), LOCK_EX);
        if (number == EWOULDBLOCK && HeldByThisAccount(search, taken.Get(), out)) {
          giveUpFresh();
          return held();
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
  int found = 0;         // the holder an earlier try of this wait found
  for (;;) {
    SLockFile attempt = TakeLockFile(path, shared);
    if (attempt.result != EResult::HeldElsewhere) return attempt;
    if (attempt.holder > 0) found = attempt.holder;
    if (attempt.holder <= 0 && attempt.unreadHolders == EINTR && found > 0) {
      // A signal cut this try's look short: the wait it ends was for the
      // holder found before.
      attempt.holder = found;
      attempt.unreadHolders = 0;
    }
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

namespace {

// "4242 (updater)", "4242" when it has no name (any more).
std::string NameProcess(int pid) {
  std::string name;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, name);
  return std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

std::string DescribeLockFailure(const std::string& path, const SLockFile& attempt,
                                std::chrono::milliseconds limit) {
  switch (attempt.result) {
    case EResult::Acquired:
      return {};
    case EResult::Refused:
      return "the lock " + attempt.refusal;
    case EResult::HeldElsewhere: {
      const std::string after = attempt.error == ETIMEDOUT ? ": waited " + DescribeTime(limit) : "";
      if (attempt.holder <= 0) {
        // Who holds it was not told, and no process is named.
        if (attempt.error == EINTR || attempt.unreadHolders == EINTR)
          return "a signal ended the look for the holders of the lock " + path;
        std::string why;
        std::string wayOut = "wait until the process that holds it ends (fuser -v " + path +
                             " names the processes that have it open)";
        if (attempt.unreadHolders == E2BIG) {
          why = "this account's processes hold more than " +
                std::to_string(g_holderSearchBound.load()) +
                " descriptors, more than one look reads";
        } else if (attempt.unreadProcess > 0) {
          // The one process that may be a run, which the account may end.
          why = "process " + NameProcess(attempt.unreadProcess) +
                " of this account, whose id the lock holds, may hold it, but its descriptors "
                "cannot be read (" +
                std::strerror(attempt.unreadHolders) + ")";
          wayOut =
              "end it (kill " + std::to_string(attempt.unreadProcess) + ") or wait until it ends";
        } else {
          why = std::string("/proc cannot be read (") +
                std::strerror(attempt.unreadHolders != 0 ? attempt.unreadHolders : EIO) + ")";
        }
        return "the lock " + path + " is held, and who holds it cannot be told: " + why + after +
               "; the way out: " + wayOut + ", and run again";
      }
      const std::string who = "process " + NameProcess(attempt.holder);
      if (attempt.error == EINTR)
        return "a signal ended the wait for the lock " + path + ", held by " + who +
               " of this account";
      return "the lock " + path + " is held by " + who + " of this account" + after +
             "; the way out: end it (kill " + std::to_string(attempt.holder) +
             ") or wait until it ends, and run again";
    }
    case EResult::ReadOnly:
    case EResult::Failed:
      break;
  }
  return "cannot take the lock " + path + ": " + std::strerror(attempt.error);
}

size_t SetHolderSearchBound(size_t descriptors) {
  return g_holderSearchBound.exchange(descriptors);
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

// The lock one run of an installation holds, and every other lock file a
// run takes: one this account made for itself alone is taken or found held;
// any other of this account's (an earlier version's, readable or writable by
// others as the umask left it, which they may hold through a read-only
// descriptor, even once made 0600; a link; one a umask left short) is
// replaced by a new one once its holders are read, unless a process of this
// account holds it; one of another account is refused; the look for its
// holders ends whatever the descriptors and at a signal; and runs that start
// at once over it never hold the lock both.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLock.h"
#include "platform/LockFile.h"
#include "support/DescriptorFlood.h"
#include "support/FileText.h"
#include "support/HiddenProcess.h"
#include "support/LockFlood.h"
#include "support/LockHolder.h"
#include "support/OrdinaryUser.h"
#include "support/ProcessFlood.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using platform::CInstanceLock;
using EResult = CInstanceLock::EResult;

// Holds the file at path with flock through a descriptor opened read-only,
// as any account that may read it can.
int HoldReadOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A process that holds the file at path with flock through a descriptor
// opened read-only, as the user when one is given, until it is ended; -1
// when it could not take it.
pid_t StartHolder(const std::string& path, const SOrdinaryUser* user) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const auto step = [&] {
    ::close(ready[0]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
    const char held = 'h';
    if (::write(ready[1], &held, 1) != 1) return 2;
    ::pause();
    return 0;
  };
  pid_t pid = -1;
  if (user) {
    pid = StartAsUser(*user, step);
  } else if ((pid = ::fork()) == 0) {
    ::_exit(step());
  }
  ::close(ready[1]);
  char held = 0;
  const bool holds = pid > 0 && ::read(ready[0], &held, 1) == 1;
  ::close(ready[0]);
  if (pid > 0 && !holds) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void EndHolder(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

ino_t InodeAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every lock file a run takes follows one rule, whichever takes it: the
// instance lock (which does not wait) and the lock of a settings or
// registry file (which waits, here briefly: a held lock stays held).
struct STaker {
  const char* what;
  std::function<EResult(const std::string&, int* holder, std::string* refusal)> take;
  std::function<void()> release;
};

TEST(InstanceLock, TakesItsOwnLockAndReplacesAnyOtherBeforeTakingIt) {
  // A held lock names the process found holding it, whatever id its file
  // holds: this one, or the one the row started.
  constexpr int kThisProcess = -1;
  constexpr int kStarted = -2;
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  ::chmod(folder.Path().c_str(), 0755);  // another account may find the lock
  pid_t process = -1;                    // a process holding the lock, ended after the row
  std::optional<LockHolder> holder;      // the same, for a row that needs another account
  std::string skipped;                   // why a row could not be set up
  struct Row {
    const char* what;
    std::function<int()> prepare;  // a descriptor to close afterwards, or -1
    EResult result;
    bool replaced;  // another file stands at the path afterwards
    int holder;     // who a held lock is found held by: kThisProcess, kStarted
    mode_t umask = 022;
  };
  const auto earlier = [&](mode_t mode) {
    folder.Write("updater_Demo.lock", "12345\n");
    ::chmod(path.c_str(), mode);
  };
  const auto holdAs = [&](LockHolder::EAs as) {
    holder.emplace(path, as, nobody ? &*nobody : nullptr, &skipped);
    if (holder->Holds()) skipped.clear();
  };
  // A lock of another account, of the mode.
  const auto othersLock = [&](mode_t mode) {
    return [&, mode] {
      earlier(mode);
      if (!nobody) skipped = why;
      if (nobody && ::chown(path.c_str(), nobody->uid, nobody->gid) != 0) skipped = "chown";
      ::chmod(path.c_str(), mode);
      return -1;
    };
  };
  // An earlier lock, with a new lock of the mode left beside it.
  const auto staleNew = [&](mode_t mode) {
    return [&, mode] {
      earlier(0644);
      folder.Write("updater_Demo.lock.new", "");
      ::chmod((path + ".new").c_str(), mode);
      return -1;
    };
  };
  // An earlier lock of the mode, held by another account as told (none:
  // free).
  const auto earlierHeld = [&](mode_t mode, std::optional<LockHolder::EAs> as) {
    return [&, mode, as] {
      earlier(mode);
      if (as) holdAs(*as);
      return -1;
    };
  };
  const Row rows[] = {
      {"no lock yet", [] { return -1; }, EResult::Acquired, true, 0},
      {"its own lock, free",
       [&] {
         folder.Write("updater_Demo.lock", "12345\n");
         ::chmod(path.c_str(), 0600);
         return -1;
       },
       EResult::Acquired, false, 0},
      {"its own lock, held",
       [&] {
         folder.Write("updater_Demo.lock", "12345\n");
         ::chmod(path.c_str(), 0600);
         const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
         ::flock(fd, LOCK_EX);
         return fd;
       },
       EResult::HeldElsewhere, false, kThisProcess},
      {"its own lock, held by another process of this account",
       [&] {
         folder.Write("updater_Demo.lock", "12345\n");
         ::chmod(path.c_str(), 0600);
         process = StartHolder(path, nullptr);
         return -1;
       },
       EResult::HeldElsewhere, false, kStarted},
      {"an earlier lock made 0600 while another account held it",
       [&] {
         earlier(0644);
         holdAs(LockHolder::EAs::OtherAccount);
         // As the earlier version did when it took the lock.
         ::chmod(path.c_str(), 0600);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"an earlier lock made 0600 while another account held it, which then became root by a "
       "setuid program",
       [&] {
         earlier(0644);
         holdAs(LockHolder::EAs::OtherAccountBecomeRoot);
         ::chmod(path.c_str(), 0600);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"an earlier lock readable by others, free",
       [&] {
         earlier(0644);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"an earlier lock held read-only by another account",
       [&] {
         earlier(0644);
         holdAs(LockHolder::EAs::OtherAccount);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"an earlier lock held by another account that became root by a setuid program",
       [&] {
         earlier(0644);
         holdAs(LockHolder::EAs::OtherAccountBecomeRoot);
         return -1;
       },
       EResult::Acquired, true, 0},
      // A run of an earlier version, of this account, holds its lock.
      {"an earlier lock held read-only by this account",
       [&] {
         earlier(0644);
         return HoldReadOnly(path);
       },
       EResult::HeldElsewhere, false, kThisProcess},
      {"an earlier lock held by another process of this account",
       [&] {
         earlier(0644);
         process = StartHolder(path, nullptr);
         return -1;
       },
       EResult::HeldElsewhere, false, kStarted},
      {"an earlier lock of another mode, held by this account through a descriptor opened before",
       [&] {
         earlier(0644);
         const int fd = HoldReadOnly(path);
         ::chmod(path.c_str(), 0400);
         return fd;
       },
       EResult::HeldElsewhere, false, kThisProcess},
      {"an earlier lock of another mode, held by another account through a descriptor opened "
       "before",
       [&] {
         earlier(0644);
         holdAs(LockHolder::EAs::OtherAccount);
         ::chmod(path.c_str(), 0400);
         return -1;
       },
       EResult::Acquired, true, 0},
      // An earlier version made its locks as the umask left them: its own
      // all the same, whoever may write them.
      {"an earlier lock writable by others (umask 000)", earlierHeld(0666, std::nullopt),
       EResult::Acquired, true, 0},
      {"an earlier lock writable by group (umask 002)", earlierHeld(0664, std::nullopt),
       EResult::Acquired, true, 0},
      {"an earlier lock writable by group, held read-only by another account",
       earlierHeld(0664, LockHolder::EAs::OtherAccount), EResult::Acquired, true, 0},
      {"an earlier lock writable by others, held by another account that became root by a "
       "setuid program",
       earlierHeld(0666, LockHolder::EAs::OtherAccountBecomeRoot), EResult::Acquired, true, 0},
      {"an earlier lock writable by group, held by another process of this account",
       [&] {
         earlier(0664);
         process = StartHolder(path, nullptr);
         return -1;
       },
       EResult::HeldElsewhere, false, kStarted},
      {"an earlier lock writable by others, held read-only by this account",
       [&] {
         earlier(0666);
         return HoldReadOnly(path);
       },
       EResult::HeldElsewhere, false, kThisProcess},
      {"a lock of another account", othersLock(0644), EResult::Refused, false, 0},
      {"a lock of another account, writable by group", othersLock(0664), EResult::Refused, false,
       0},
      {"a stale new lock writable by others beside an earlier one", staleNew(0666),
       EResult::Acquired, true, 0},
      {"a stale new lock beside an earlier one", staleNew(0600), EResult::Acquired, true, 0},
      {"a stale new lock beside an earlier one, held by another account",
       [&] {
         earlier(0644);
         const std::string fresh = path + ".new";
         folder.Write("updater_Demo.lock.new", "");
         ::chmod(fresh.c_str(), 0644);
         holder.emplace(fresh, LockHolder::EAs::OtherAccount, nobody ? &*nobody : nullptr,
                        &skipped);
         if (holder->Holds()) skipped.clear();
         ::chmod(fresh.c_str(), 0600);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"a link in its place",
       [&] {
         folder.Write("elsewhere", "12345\n");
         std::filesystem::create_symlink(folder / "elsewhere", path);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"its own lock that a umask left without write",
       [&] {
         earlier(0400);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"no lock yet, under umask 0200", [] { return -1; }, EResult::Acquired, true, 0, 0200},
      {"no lock yet, under umask 0400", [] { return -1; }, EResult::Acquired, true, 0, 0400},
      {"an earlier lock, under umask 0200",
       [&] {
         earlier(0644);
         return -1;
       },
       EResult::Acquired, true, 0, 0200},
  };
  std::optional<CInstanceLock> lock;
  platform::CFileLock fileLock;
  constexpr auto kBrief = std::chrono::milliseconds(200);
  const STaker takers[] = {
      {"the instance lock",
       [&](const std::string& at, int* held, std::string* refusal) {
         return CInstanceLock::Acquire(at, lock, nullptr, held, refusal);
       },
       [&] { lock.reset(); }},
      {"a settings file's lock",
       [&](const std::string& at, int*, std::string* refusal) {
         if (fileLock.Lock(at, false, kBrief)) return EResult::Acquired;
         *refusal = fileLock.GetFailure();
         const int error = fileLock.GetError().value();
         return error == ETIMEDOUT ? EResult::HeldElsewhere
                : error == EPERM   ? EResult::Refused
                                   : EResult::Failed;
       },
       [&] { fileLock.Unlock(); }},
  };
  for (const STaker& taker : takers) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(taker.what) + ": " + row.what);
      std::filesystem::remove(path);
      std::filesystem::remove(path + ".new");
      std::filesystem::remove(folder / "elsewhere");
      skipped.clear();
      const int other = row.prepare();
      if (!skipped.empty()) {
        if (other >= 0) ::close(other);
        holder.reset();
        why = skipped;
        continue;
      }
      const ino_t before = InodeAt(path);
      const std::string text = ReadFileText(path);
      int held = -1;
      std::string refusal;
      const mode_t old = ::umask(row.umask);
      const EResult result = taker.take(path, &held, &refusal);
      ::umask(old);
      EXPECT_EQ(row.result, result) << refusal;
      if (&taker == &takers[0]) {
        EXPECT_EQ(row.result == EResult::Acquired, lock.has_value());
        EXPECT_EQ(row.holder == kThisProcess ? ::getpid()
                  : row.holder == kStarted   ? process
                                             : 0,
                  held);
      }
      EXPECT_EQ(row.replaced, InodeAt(path) != before);
      if (row.result == EResult::Acquired) {
        EXPECT_EQ(0600u, ModeAt(path));
        EXPECT_EQ(std::to_string(::getpid()) + "\n", ReadFileText(path));
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        if (std::filesystem::exists(folder / "elsewhere"))
          EXPECT_EQ("12345\n", ReadFileText(folder / "elsewhere")) << "where a link led";
        // A second taker finds it held by this process.
        std::optional<CInstanceLock> second;
        held = 0;
        EXPECT_EQ(EResult::HeldElsewhere, CInstanceLock::Acquire(path, second, nullptr, &held));
        EXPECT_EQ(::getpid(), held);
      } else {
        EXPECT_EQ(text, ReadFileText(path)) << "the lock is as it was";
      }
      if (row.result == EResult::Refused)
        EXPECT_NE(std::string::npos, refusal.find("; the way out: ")) << refusal;
      if (row.result == EResult::HeldElsewhere && &taker != &takers[0])
        EXPECT_NE(std::string::npos, refusal.find(path + " is held by process ")) << refusal;
      EXPECT_FALSE(std::filesystem::exists(path + ".new"));
      taker.release();
      if (other >= 0) ::close(other);
      EndHolder(process);
      process = -1;
      holder.reset();
    }
  }
  if (!why.empty() && !nobody) GTEST_SKIP() << "a row needs another account: " << why;
  if (!why.empty()) GTEST_SKIP() << "a row could not be set up: " << why;
}

// What a take as the account found: its result and its words.
struct STaken {
  EResult result = EResult::Failed;
  std::string said;
};

// Runs take in a child as the account (this process's own when none is
// given), as a run of that account would.
STaken TakeAs(const SOrdinaryUser* account, const std::function<STaken()>& take) {
  int told[2];
  if (::pipe(told) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(told[0]);
    if (account && !BecomeUser(*account)) ::_exit(126);
    const STaken taken = take();
    const int result = static_cast<int>(taken.result);
    const bool written = ::write(told[1], &result, sizeof result) == sizeof result &&
                         ::write(told[1], taken.said.data(), taken.said.size()) ==
                             static_cast<ssize_t>(taken.said.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(told[1]);
  STaken taken;
  int result = -1;
  if (pid > 0 && ::read(told[0], &result, sizeof result) == sizeof result) {
    taken.result = static_cast<EResult>(result);
    char text[4096];
    for (ssize_t n; (n = ::read(told[0], text, sizeof text)) > 0;) taken.said.append(text, n);
  }
  ::close(told[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return taken;
}

// An earlier release left a lock readable by others, another account opened
// it and holds it, and the account has a process of its own it may not look
// into (an agent, a password prompt): the hold of the other account never
// keeps the account's take out, whatever lock it is (the instance lock, a
// settings file's, the registry store's, read or changed; also where the
// other account wrote the hidden process's id into a lock it may write, or
// holds the new lock beside it): the lock is replaced by one of the
// account's own. Only a hidden process whose id the lock holds, which no
// other account could have written there, may be a run of the account: the
// lock counts as held, and the way out names that process to end; ended as
// said, the next take has the lock.
TEST(InstanceLock, AnotherAccountsHoldNeverKeepsATakeOutBesideProcessesItsAccountCannotLookInto) {
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  std::string why;
  const std::optional<SOrdinaryUser> account = FindOrdinaryAccount(&why);
  if (!account) GTEST_SKIP() << "an ordinary account takes the lock: " << why;
  const SOrdinaryUser* as = SwitchToAccount(account);
  std::string noOther;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&noOther);
  ::chmod(folder.Path().c_str(), 0755);  // another account may find the lock
  if (as) GiveTreeTo(folder.Path(), *as);
  const HiddenProcess agent(as, "ssh-agent", "", &why);
  if (!agent.Started()) GTEST_SKIP() << why;
  const auto give = [&](const std::string& file) {
    if (as) ::chown(file.c_str(), as->uid, as->gid);
  };
  const auto earlier = [&](mode_t mode, const std::string& text) {
    folder.Write("updater_Demo.lock", text);
    ::chmod(path.c_str(), mode);
    give(path);
  };
  std::optional<LockHolder> other;      // another account's hold
  std::optional<HiddenProcess> keeper;  // a hidden process of the account that holds the lock
  std::string skipped;
  const auto holdAsOther = [&](const std::string& file) {
    if (!nobody) {
      skipped = noOther;
      return;
    }
    other.emplace(file, LockHolder::EAs::OtherAccount, &*nobody, &skipped);
    if (other->Holds()) skipped.clear();
  };
  const auto keep = [&] {
    keeper.emplace(as, "keeper", path, &skipped);
    if (keeper->Started()) skipped.clear();
    // As the run that took it wrote it.
    if (keeper->Started()) earlier(ModeAt(path), std::to_string(keeper->Pid()) + "\n");
  };
  struct Row {
    const char* what;
    std::function<void()> prepare;
    bool held;  // the hidden keeper may hold it
  };
  const Row rows[] = {
      {"an earlier lock readable by others, held read-only by another account",
       [&] {
         earlier(0644, "12345\n");
         holdAsOther(path);
       },
       false},
      {"an earlier lock writable by others, held by another account that wrote the hidden "
       "process's id in it",
       [&] {
         earlier(0666, std::to_string(agent.Pid()) + "\n");
         holdAsOther(path);
       },
       false},
      {"an earlier lock made 0600 while another account held it",
       [&] {
         earlier(0644, "12345\n");
         holdAsOther(path);
         ::chmod(path.c_str(), 0600);
       },
       false},
      {"a new lock beside an earlier one, held by another account",
       [&] {
         earlier(0644, "12345\n");
         const std::string fresh = folder.Write("updater_Demo.lock.new", "");
         ::chmod(fresh.c_str(), 0644);
         give(fresh);
         holdAsOther(fresh);
         ::chmod(fresh.c_str(), 0600);
       },
       false},
      {"its own lock, held by a hidden process of the account whose id it holds",
       [&] {
         earlier(0600, "");
         keep();
       },
       true},
      {"an earlier lock readable by others, held by a hidden process of the account whose id it "
       "holds",
       [&] {
         earlier(0644, "");
         keep();
       },
       true},
  };
  constexpr auto kBrief = std::chrono::milliseconds(200);
  const auto fileLock = [&](bool shared) {
    return [&, shared] {
      platform::CFileLock lock;
      if (lock.Lock(path, shared, kBrief)) return STaken{EResult::Acquired, ""};
      const int error = lock.GetError().value();
      return STaken{error == ETIMEDOUT ? EResult::HeldElsewhere : EResult::Failed,
                    lock.GetFailure()};
    };
  };
  const struct {
    const char* what;
    std::function<STaken()> take;
    std::string waited;  // what the words say of the wait
  } takers[] = {
      {"the instance lock",
       [&] {
         std::optional<CInstanceLock> lock;
         std::string refusal;
         const EResult result = CInstanceLock::Acquire(path, lock, nullptr, nullptr, &refusal);
         return STaken{result, refusal};
       },
       ""},
      {"a settings file's lock", fileLock(false), ": waited 200 ms"},
      {"the registry store's lock, read", fileLock(true), ": waited 200 ms"},
  };
  std::set<std::string> skips;
  for (const auto& taker : takers) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(taker.what) + ": " + row.what);
      std::filesystem::remove(path);
      std::filesystem::remove(path + ".new");
      skipped.clear();
      row.prepare();
      if (!skipped.empty()) {
        skips.insert(skipped);
      } else {
        const ino_t before = InodeAt(path);
        const STaken taken = TakeAs(as, taker.take);
        if (!row.held) {
          EXPECT_EQ(EResult::Acquired, taken.result) << taken.said;
          EXPECT_NE(before, InodeAt(path)) << "replaced by one of the account's own";
          EXPECT_EQ(0600u, ModeAt(path));
        } else {
          const std::string id = std::to_string(keeper->Pid());
          EXPECT_EQ(EResult::HeldElsewhere, taken.result);
          EXPECT_EQ("the lock " + path + " is held, and who holds it cannot be told: process " +
                        id +
                        " (keeper) of this account, whose id the lock holds, may hold it, "
                        "but its descriptors cannot be read (Permission denied)" +
                        taker.waited + "; the way out: end it (kill " + id +
                        ") or wait until it ends, and run again",
                    taken.said);
          EXPECT_EQ(before, InodeAt(path)) << "the lock is left as it was";
          // The way out, as the account.
          const pid_t ended = keeper->Pid();
          EXPECT_EQ(0, RunAsUser(*account,
                                 [ended] { return ::kill(ended, SIGTERM) == 0 ? 0 : 1; }));
          keeper->End();
          EXPECT_EQ(EResult::Acquired, TakeAs(as, taker.take).result);
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
      }
      other.reset();
      keeper.reset();
    }
  }
  if (!skips.empty()) {
    std::string all;
    for (const std::string& skip : skips) all += (all.empty() ? "" : "; ") + skip;
    GTEST_SKIP() << "some rows could not be set up: " << all;
  }
}

// Runs that start at the same moment over an earlier lock (or none, or one
// made 0600 while another account held it): in each round exactly one of
// them holds the lock, however their steps interleave, and the others find
// it held. When that account lets go of it just as they start, no two of
// them hold it either.
TEST(InstanceLock, RunsStartingAtOnceOverAnEarlierLockNeverBothHoldIt) {
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  ::chmod(folder.Path().c_str(), 0755);
  constexpr int kRuns = 6;
  constexpr int kRounds = 80;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".new");
    const int kind = round % 4;  // earlier, none, held by another account, let go at the start
    if (kind >= 2 && !nobody) continue;
    if (kind != 1) {
      folder.Write("updater_Demo.lock", "1\n");
      ::chmod(path.c_str(), 0644);
    }
    pid_t other = -1;
    if (kind >= 2) {
      other = StartHolder(path, &*nobody);
      ASSERT_GT(other, 0) << "nobody holds the lock";
      ::chmod(path.c_str(), 0600);
    }
    int start[2], results[2], end[2];
    ASSERT_EQ(0, ::pipe(start));
    ASSERT_EQ(0, ::pipe(results));
    ASSERT_EQ(0, ::pipe(end));
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(start[1]);
        ::close(results[0]);
        ::close(end[1]);
        char go = 0;
        [[maybe_unused]] const ssize_t started = ::read(start[0], &go, 1);  // all at once
        std::optional<CInstanceLock> lock;
        const EResult result = CInstanceLock::Acquire(path, lock);
        const char said = result == EResult::Acquired        ? 'A'
                          : result == EResult::HeldElsewhere ? 'H'
                                                             : 'F';
        if (::write(results[1], &said, 1) != 1) ::_exit(2);
        // The holder keeps the lock until every run has tried.
        if (lock) {
          [[maybe_unused]] const ssize_t ended = ::read(end[0], &go, 1);
        }
        ::_exit(0);
      }
      runs.push_back(pid);
    }
    ::close(start[0]);
    ::close(results[1]);
    ::close(end[0]);
    ::close(start[1]);  // every run goes
    if (kind == 3) ::kill(other, SIGKILL);
    std::string said;
    char one = 0;
    while (said.size() < kRuns && ::read(results[0], &one, 1) == 1) said += one;
    ::close(end[1]);
    for (const pid_t pid : runs) ::waitpid(pid, nullptr, 0);
    ::close(results[0]);
    EndHolder(other);
    ASSERT_EQ(static_cast<size_t>(kRuns), said.size());
    const auto acquired = std::count(said.begin(), said.end(), 'A');
    if (kind == 3) {
      EXPECT_GE(1, acquired) << said;
    } else {
      EXPECT_EQ(1, acquired) << said;
    }
    EXPECT_EQ(kRuns - acquired, std::count(said.begin(), said.end(), 'H')) << said;
    EXPECT_EQ(0600u, ModeAt(path));
  }
  if (!nobody) GTEST_SKIP() << "some rounds need another account: " << why;
}

// Whether a thread of this process has the descriptors of another process
// open for reading (a look for a lock's holders is on its way).
bool LooksIntoDescriptors() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code unread;
    const std::string target = std::filesystem::read_symlink(it->path(), unread).string();
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    if (!unread && target.starts_with("/proc/") && !target.starts_with(own) &&
        (target.ends_with("/fd") || target.ends_with("/fdinfo")))
      return true;
  }
  return false;
}

// A lock any account may open (an earlier version's), held by another
// account, while processes hold many descriptors: another account's
// descriptors, however many, keep no take waiting (they are not read);
// where this account's are more than a look reads, the look ends at its
// bound, the lock counting as held and its holders said not to be told
// (never a process of this account to end); and a signal ends the look at
// once, the lock left as it was.
TEST(InstanceLock, TheLookForALocksHoldersEndsWhateverTheDescriptorsAndAtASignal) {
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << "another account holds the lock: " << why;
  ::chmod(folder.Path().c_str(), 0755);
  constexpr size_t kUnbounded = size_t(1) << 40;
  constexpr size_t kDefault = size_t(1) << 20;
  const struct {
    const char* what;
    bool othersDescriptors;  // the flood is another account's
    int processes;
    size_t bound;  // on the descriptors a look reads
    bool signal;   // a signal comes while it looks
    EResult result;
    int unread;  // why the holders were not told
  } rows[] = {
      // Read, they would be more than a look reads.
      {"another account's descriptors", true, 120, kDefault, false, EResult::Acquired, 0},
      {"this account's descriptors, more than a look reads", false, 2, 1000, false,
       EResult::HeldElsewhere, E2BIG},
      {"a signal while it reads this account's descriptors", false, 6, kUnbounded, true,
       EResult::HeldElsewhere, EINTR},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(path);
    folder.Write("updater_Demo.lock", "12345\n");
    ::chmod(path.c_str(), 0644);
    std::string skipped;
    const LockHolder holder(path, LockHolder::EAs::OtherAccount, &*nobody, &skipped);
    ASSERT_TRUE(holder.Holds()) << skipped;
    const DescriptorFlood flood(row.processes, 19900, row.othersDescriptors ? &*nobody : nullptr,
                                &skipped);
    if (!flood.Started()) {
      why = skipped;
      continue;
    }
    const ino_t before = InodeAt(path);
    const size_t bound = platform::SetHolderSearchBound(row.bound);
    platform::SLockFile attempt;
    std::atomic<bool> done{false};
    std::thread taker([&] {
      attempt = platform::TakeLockFile(path);
      done = true;
    });
    bool late = false;  // the look had ended before the signal came
    if (row.signal) {
      EXPECT_TRUE(WaitUntil([&] { return done || LooksIntoDescriptors(); }));
      late = done;
      platform::StopLockWaits();
    }
    EXPECT_TRUE(WaitUntil([&] { return done.load(); })) << "the look ends";
    taker.join();
    platform::AllowLockWaits();
    const std::string said = platform::DescribeLockFailure(path, attempt);
    std::string instanceSaid;  // the instance lock, taken the same way
    if (row.unread == E2BIG) {
      std::optional<CInstanceLock> lock;
      EXPECT_EQ(EResult::HeldElsewhere,
                CInstanceLock::Acquire(path, lock, nullptr, nullptr, &instanceSaid));
    }
    platform::SetHolderSearchBound(bound);
    if (late) {
      if (attempt.fd >= 0) ::close(attempt.fd);
      why = "the look ended before the signal could come";
      continue;
    }
    EXPECT_EQ(row.result, attempt.result) << flood.Descriptors() << " descriptors each";
    EXPECT_EQ(row.unread, attempt.unreadHolders);
    EXPECT_EQ(0, attempt.holder);
    EXPECT_EQ(row.result == EResult::Acquired, InodeAt(path) != before);
    if (attempt.fd >= 0) ::close(attempt.fd);
    if (row.unread == EINTR)
      EXPECT_EQ("a signal ended the look for the holders of the lock " + path, said);
    if (row.unread == E2BIG)
      EXPECT_EQ("the lock " + path +
                    " is held, and who holds it cannot be told: this account's processes hold "
                    "more than 1000 descriptors, more than one look reads; the way out: wait "
                    "until the process that holds it ends (fuser -v " +
                    path + " names the processes that have it open), and run again",
                said);
    if (row.unread == E2BIG) EXPECT_EQ(said, instanceSaid);
  }
  if (!why.empty()) GTEST_SKIP() << "some rows: " << why;
}

// The instructions one take spent in a look through processes of this
// account (PROCESSES idle ones, then the holder), counted by callgrind in a
// process namespace of its own, so that no other process of the machine
// comes into the count; 0 with the reason in *why where it cannot be
// counted. *said: what the take found.
unsigned long long CountLook(int processes, const std::string& folder, std::string* said,
                             std::string* why) {
  const std::string out = folder + "/walk.out";
  const std::string errors = folder + "/walk.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(errors.c_str(), "w", stderr))
      ::_exit(126);
    std::vector<std::string> command{"unshare"};
    // Where it may not make a namespace itself, it makes one of its own
    // user ids first.
    if (::geteuid() != 0) command.insert(command.end(), {"--user", "--map-root-user"});
    command.insert(command.end(),
                   {"--pid", "--fork", "--mount-proc", "valgrind", "--tool=callgrind",
                    "--callgrind-out-file=/dev/null", "--collect-atstart=no",
                    "--toggle-collect=platform::TakeLockFile*", LOCK_WALK_PROGRAM, folder,
                    std::to_string(processes)});
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  *said = ReadFileText(out);
  const std::string report = ReadFileText(errors);
  const size_t collected = report.find("Collected : ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || collected == std::string::npos) {
    *why =
        WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? "unshare is not installed"
            : "the look could not be counted in a namespace of its own: " + report.substr(0, 400) +
                  *said;
    return 0;
  }
  return std::strtoull(report.c_str() + collected + 12, nullptr, 10);
}

// A look for a lock's holders through every process of this account (a
// legacy lock, a holder that wrote no id, found last) does work that grows
// with the processes, not with their square: four times the processes take
// at most about four times the instructions.
TEST(InstanceLock, TheLookForALocksHoldersGrowsWithTheProcessesNotWithTheirSquare) {
  if (std::system("valgrind --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "valgrind, which counts the instructions, is not installed";
  TempFolder folder;
  std::string said, why;
  const unsigned long long few = CountLook(500, folder.Path().string(), &said, &why);
  if (few == 0) GTEST_SKIP() << why;
  EXPECT_NE(std::string::npos, said.find(" is held by process ")) << said;
  const unsigned long long many = CountLook(2000, folder.Path().string(), &said, &why);
  ASSERT_NE(0u, many) << why;
  EXPECT_NE(std::string::npos, said.find(" is held by process ")) << said;
  EXPECT_LT(static_cast<double>(many), 4.4 * static_cast<double>(few))
      << few << " instructions for 500 processes, " << many << " for 2000";
}

// A process of this account with the id wanted (one that has just ended),
// idle until it is ended; -1 (errno set) where the system gives no process
// a chosen id (it takes root) or another took it first.
pid_t StartWithId(pid_t wanted) {
  pid_t ids[1] = {wanted};
  clone_args args{};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<uintptr_t>(ids);
  args.set_tid_size = 1;
  const long pid = ::syscall(SYS_clone3, &args, sizeof args);
  if (pid == 0) {
    for (;;) ::pause();
  }
  return static_cast<pid_t>(pid);
}

// A taker (as the user, when one is given) that takes the lock at path
// through a descriptor opened read-only, hands it to a process it starts
// and ends: the system lists the taker's id with the lock after it has
// ended. The process it handed it to, which holds the lock, or -1; *taker:
// the id of the taker, which has ended.
pid_t HandOnAndEnd(const std::string& path, const SOrdinaryUser* user, pid_t* taker) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const auto step = [&]() -> int {
    ::close(ready[0]);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
    const pid_t heir = ::fork();
    if (heir == 0) {
      for (;;) ::pause();
    }
    return ::write(ready[1], &heir, sizeof heir) == sizeof heir ? 0 : 2;
  };
  *taker = user ? StartAsUser(*user, step) : ::fork();
  if (*taker == 0) ::_exit(step());
  ::close(ready[1]);
  pid_t heir = -1;
  if (*taker < 0 || ::read(ready[0], &heir, sizeof heir) != sizeof heir) heir = -1;
  ::close(ready[0]);
  if (*taker > 0) ::waitpid(*taker, nullptr, 0);
  return heir;
}

// Whether the system lists the lock that holder holds with the id of the
// taker (as /proc/locks does), read from the holder's own descriptors.
bool ListsTaker(pid_t holder, pid_t taker) {
  std::error_code ec;
  const std::string folder = "/proc/" + std::to_string(holder) + "/fdinfo";
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream info(it->path());
    for (std::string line; std::getline(info, line);) {
      int listed = 0;
      if (std::sscanf(line.c_str(), "lock: %*d: FLOCK %*s %*s %d", &listed) == 1 &&
          listed == taker)
        return true;
    }
  }
  return false;
}

// Processes that keep every core busy, until the object goes.
class CoresBusy {
 public:
  CoresBusy() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < 2 * cores; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long turns = 0;
        for (;;) turns += 1;
      }
      if (pid > 0) m_spinners.push_back(pid);
    }
  }
  ~CoresBusy() {
    for (const pid_t pid : m_spinners) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_spinners) ::waitpid(pid, nullptr, 0);
  }
  CoresBusy(const CoresBusy&) = delete;
  CoresBusy& operator=(const CoresBusy&) = delete;

 private:
  std::vector<pid_t> m_spinners;
};

// Who holds a lock is told the same way on an idle machine, beside a lock
// table of 100,000 entries (any account may take that many), beside 4,000
// processes of this account and with every core busy: a run of this account
// (also one that wrote no id, and one that started the holder and ended,
// its id another process's now) is named by its own descriptors; another
// account alone keeps no run out, also where its taker ended and its id is
// now a process of this account's. The answer comes from the work done,
// never from the clock.
TEST(InstanceLock, ALocksHoldersAreToldAlikeHoweverBusyTheMachine) {
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  std::string noOther;  // why there is no other account
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&noOther);
  std::set<std::string> skips;  // the rows and floods that could not be set up, and why
  ::chmod(folder.Path().c_str(), 0755);  // another account may find the lock
  // Who a held lock is found held by.
  enum class EHolder { None, Started, HandedTo };
  struct SRowState {
    pid_t started = -1;   // a holder of this account the row started
    pid_t heir = -1;      // the process a taker that ended handed the lock to
    pid_t reused = -1;    // a process that has the ended taker's id now
    std::optional<LockHolder> other;
    std::string skipped;  // why the row could not be set up
  };
  SRowState state;
  const auto earlier = [&](mode_t mode, const std::string& text) {
    folder.Write("updater_Demo.lock", text);
    ::chmod(path.c_str(), mode);
  };
  const auto handOn = [&](bool asOther) {
    if (asOther && !nobody) {
      state.skipped = noOther;
      return;
    }
    pid_t taker = -1;
    state.heir = HandOnAndEnd(path, asOther ? &*nobody : nullptr, &taker);
    if (state.heir <= 0) {
      state.skipped = "the taker could not hand the lock on";
      return;
    }
    // As the taker's own run wrote it.
    earlier(0644, std::to_string(taker) + "\n");
    state.reused = StartWithId(taker);
    if (state.reused <= 0) {
      state.skipped = std::string("no process can be given the ended taker's id: ") +
                      std::strerror(errno);
    } else if (!ListsTaker(state.heir, taker)) {
      state.skipped = "the system does not list the ended taker with the lock";
    }
  };
  const struct {
    const char* what;
    std::function<void()> prepare;
    EResult result;
    EHolder holder;
  } rows[] = {
      {"its own lock, held by another run of this account",
       [&] {
         earlier(0600, "");
         state.started = StartHolder(path, nullptr);
         earlier(0600, std::to_string(state.started) + "\n");
       },
       EResult::HeldElsewhere, EHolder::Started},
      {"an earlier lock, held by a run of this account that wrote no id",
       [&] {
         earlier(0644, "");
         state.started = StartHolder(path, nullptr);
       },
       EResult::HeldElsewhere, EHolder::Started},
      {"an earlier lock, held read-only by another account",
       [&] {
         earlier(0644, "12345\n");
         if (!nobody) state.skipped = noOther;
         if (nobody)
           state.other.emplace(path, LockHolder::EAs::OtherAccount, &*nobody, &state.skipped);
       },
       EResult::Acquired, EHolder::None},
      {"an earlier lock made 0600 while another account held it",
       [&] {
         earlier(0644, "12345\n");
         if (!nobody) state.skipped = noOther;
         if (nobody)
           state.other.emplace(path, LockHolder::EAs::OtherAccount, &*nobody, &state.skipped);
         ::chmod(path.c_str(), 0600);
       },
       EResult::Acquired, EHolder::None},
      {"an earlier lock whose taker of another account handed it on and ended, its id now a "
       "process of this account's",
       [&] {
         earlier(0644, "");
         handOn(true);
       },
       EResult::Acquired, EHolder::None},
      {"an earlier lock whose taker of this account handed it on and ended, its id now another "
       "process's",
       [&] {
         earlier(0644, "");
         handOn(false);
       },
       EResult::HeldElsewhere, EHolder::HandedTo},
  };
  std::optional<LockFlood> locks;
  std::optional<ProcessFlood> processes;
  std::optional<CoresBusy> busy;
  const char* const conditions[] = {"an idle machine", "a lock table of 100,000 entries",
                                    "4,000 processes of this account", "every core busy"};
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    std::string skipped;
    if (condition == conditions[1]) {
      locks.emplace(100000, nobody ? &*nobody : nullptr, &skipped);
      if (!locks->Started()) {
        locks.reset();
        skips.insert(std::string(condition) + ": " + skipped);
        continue;
      }
    }
    if (condition == conditions[2]) {
      processes.emplace(4000, &skipped);
      if (!processes->Started()) {
        processes.reset();
        skips.insert(std::string(condition) + ": " + skipped);
        continue;
      }
    }
    if (condition == conditions[3]) busy.emplace();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      std::filesystem::remove(path);
      std::filesystem::remove(path + ".new");
      row.prepare();
      if (!state.skipped.empty() || (state.other && !state.other->Holds())) {
        skips.insert(std::string(row.what) + ": " + state.skipped);
      } else {
        const ino_t before = InodeAt(path);
        platform::SLockFile attempt = platform::TakeLockFile(path);
        const std::string said = platform::DescribeLockFailure(path, attempt);
        if (attempt.fd >= 0) ::close(attempt.fd);
        EXPECT_EQ(row.result, attempt.result) << said;
        EXPECT_EQ(row.result == EResult::Acquired, InodeAt(path) != before);
        const pid_t holder = row.holder == EHolder::Started    ? state.started
                             : row.holder == EHolder::HandedTo ? state.heir
                                                               : 0;
        EXPECT_EQ(holder, attempt.holder) << said;
        if (row.result == EResult::HeldElsewhere) {
          const std::string id = std::to_string(holder);
          EXPECT_TRUE(said.starts_with("the lock " + path + " is held by process " + id + " ("))
              << said;
          EXPECT_TRUE(said.ends_with(" of this account; the way out: end it (kill " + id +
                                     ") or wait until it ends, and run again"))
              << said;
        }
      }
      EndHolder(state.started);
      EndHolder(state.reused);
      if (state.heir > 0) {
        ::kill(state.heir, SIGKILL);
        // An orphan now: the lock goes with it.
        EXPECT_TRUE(WaitUntil([&] {
          const int fd = HoldReadOnly(path);
          if (fd >= 0) ::close(fd);
          return fd >= 0;
        }));
      }
      state.other.reset();
      state.started = state.heir = state.reused = -1;
      state.skipped.clear();
    }
    locks.reset();
    processes.reset();
    busy.reset();
  }
  if (!skips.empty()) {
    std::string why;
    for (const std::string& skip : skips) why += (why.empty() ? "" : "; ") + skip;
    GTEST_SKIP() << "some rows could not be set up: " << why;
  }
}

}  // namespace

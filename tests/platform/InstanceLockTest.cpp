// The lock one run of an installation holds: one this account made for
// itself alone is taken or found held; any other (an earlier version's,
// readable by others, who may hold it through a read-only descriptor) is
// replaced by a new one, and runs that start at once over it never hold the
// lock both.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/TempFolder.h"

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

ino_t InodeAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(InstanceLock, TakesItsOwnLockAndReplacesAnyOtherBeforeTakingIt) {
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  struct Row {
    const char* what;
    std::function<int()> prepare;  // a descriptor to close afterwards, or -1
    EResult result;
    bool replaced;  // another file stands at the path afterwards
    int holder;     // the process id a held lock names
  };
  const auto earlier = [&](mode_t mode) {
    folder.Write("updater_Demo.lock", "12345\n");
    ::chmod(path.c_str(), mode);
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
       EResult::HeldElsewhere, false, 12345},
      {"an earlier lock readable by others, free",
       [&] {
         earlier(0644);
         return -1;
       },
       EResult::Acquired, true, 0},
      {"an earlier lock held read-only",
       [&] {
         earlier(0644);
         return HoldReadOnly(path);
       },
       EResult::Acquired, true, 0},
      {"an earlier lock of another mode, held through a descriptor opened before",
       [&] {
         earlier(0644);
         const int fd = HoldReadOnly(path);
         ::chmod(path.c_str(), 0400);
         return fd;
       },
       EResult::Acquired, true, 0},
      {"a lock writable by others",
       [&] {
         earlier(0666);
         return -1;
       },
       EResult::Refused, false, 0},
      {"a stale new lock beside an earlier one",
       [&] {
         earlier(0644);
         folder.Write("updater_Demo.lock.new", "");
         ::chmod((path + ".new").c_str(), 0600);
         return -1;
       },
       EResult::Acquired, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".new");
    const int other = row.prepare();
    const ino_t before = InodeAt(path);
    const std::string text = ReadFileText(path);
    std::optional<CInstanceLock> lock;
    int holder = -1;
    EXPECT_EQ(row.result, CInstanceLock::Acquire(path, lock, nullptr, &holder));
    EXPECT_EQ(row.result == EResult::Acquired, lock.has_value());
    EXPECT_EQ(row.holder, holder);
    EXPECT_EQ(row.replaced, InodeAt(path) != before);
    if (row.result == EResult::Acquired) {
      EXPECT_EQ(0600u, ModeAt(path));
      EXPECT_EQ(std::to_string(::getpid()) + "\n", ReadFileText(path));
      // A second taker finds it held by this process.
      std::optional<CInstanceLock> second;
      holder = 0;
      EXPECT_EQ(EResult::HeldElsewhere, CInstanceLock::Acquire(path, second, nullptr, &holder));
      EXPECT_EQ(::getpid(), holder);
    } else {
      EXPECT_EQ(text, ReadFileText(path)) << "the lock is as it was";
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    if (other >= 0) ::close(other);
  }
}

// Runs that start at the same moment over an earlier lock (or none): in
// each round exactly one of them holds the lock, however their steps
// interleave, and the others find it held.
TEST(InstanceLock, RunsStartingAtOnceOverAnEarlierLockNeverBothHoldIt) {
  TempFolder folder;
  const std::string path = folder / "updater_Demo.lock";
  constexpr int kRuns = 6;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(path);
    if (round % 2 == 0) {
      folder.Write("updater_Demo.lock", "1\n");
      ::chmod(path.c_str(), 0644);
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
    std::string said;
    char one = 0;
    while (said.size() < kRuns && ::read(results[0], &one, 1) == 1) said += one;
    ::close(end[1]);
    for (const pid_t pid : runs) ::waitpid(pid, nullptr, 0);
    ::close(results[0]);
    ASSERT_EQ(static_cast<size_t>(kRuns), said.size());
    EXPECT_EQ(1, std::count(said.begin(), said.end(), 'A')) << said;
    EXPECT_EQ(kRuns - 1, std::count(said.begin(), said.end(), 'H')) << said;
    EXPECT_EQ(0600u, ModeAt(path));
  }
}

}  // namespace

// Processes that hold many flocks (each a shared flock on a descriptor of
// its own, opened anew on one of the files of a folder of their own; a few
// hundred to a file, since each flock on a file is checked against every
// other on it), as this
// account or another, until the object goes: what any account may do, within
// its limits, to make the machine's list of locks long. While they hold them
// /proc/locks is slow to read for everyone on the machine, so a test holds
// such a flood only for the few steps that need it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/OrdinaryUser.h"

class LockFlood {
 public:
  // About locks flocks, in as many processes as the limit on open files
  // asks for, as user when one is given. Started() is false, with the
  // reason in *why, when they could not be taken.
  LockFlood(int locks, const SOrdinaryUser* user, std::string* why) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lock-flood-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      *why = "no folder for the flood";
      return;
    }
    m_folder = pattern;
    const int files = std::max(1, locks / kPerFile);
    for (int i = 0; i < files; ++i) {
      const std::string file = m_folder + "/" + std::to_string(i);
      const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (made < 0) {
        *why = "no file for the flood";
        return;
      }
      ::close(made);
      if (user && ::chown(file.c_str(), user->uid, user->gid) != 0) {
        *why = "cannot give the flood's files to the other account";
        return;
      }
    }
    if (user && ::chown(m_folder.c_str(), user->uid, user->gid) != 0) {
      *why = "cannot give the flood's folder to the other account";
      return;
    }
    int taken = 0;
    while (taken < locks) {
      int ready[2];
      if (::pipe(ready) != 0) break;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(ready[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (user && !BecomeUser(*user)) ::_exit(126);
        ::_exit(Hold(m_folder, files, taken, locks - taken, ready[1]));
      }
      ::close(ready[1]);
      int held = 0;
      const bool told = pid > 0 && ::read(ready[0], &held, sizeof held) == sizeof held;
      ::close(ready[0]);
      if (pid > 0) m_holders.push_back(pid);
      if (!told || held < std::min(100, locks - taken)) break;  // the limits allow no more
      taken += held;
    }
    if (taken < locks) {
      *why = "the limits let only " + std::to_string(taken) + " of " + std::to_string(locks) +
             " flocks be taken";
      return;
    }
    m_locks = taken;
    m_started = true;
  }
  ~LockFlood() {
    for (const pid_t pid : m_holders) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_holders) ::waitpid(pid, nullptr, 0);
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
  }
  LockFlood(const LockFlood&) = delete;
  LockFlood& operator=(const LockFlood&) = delete;

  bool Started() const { return m_started; }
  int Locks() const { return m_locks; }

 private:
  static constexpr int kPerFile = 200;

  // One holder: as many flocks as it may open descriptors (at most
  // wanted), on the files from the first'th on, then it tells how many and
  // waits to be ended.
  static int Hold(const std::string& folder, int files, int first, int wanted, int ready) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    int held = 0;
    while (held < wanted) {
      const std::string file = folder + "/" + std::to_string((first + held) % files);
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0) break;
      if (::flock(fd, LOCK_SH | LOCK_NB) != 0) break;
      ++held;
    }
    if (::write(ready, &held, sizeof held) != sizeof held) return 1;
    for (;;) ::pause();
  }

  std::string m_folder;
  std::vector<pid_t> m_holders;
  bool m_started = false;
  int m_locks = 0;
};

// A process of an account that the account's other processes may not look
// into, as nearly every desktop has one (an ssh-agent, a gpg-agent, a
// password prompt): it made itself undumpable, so the system closes its
// /proc/PID/fd and fdinfo to every process of the account but root's. It
// holds nothing, or the lock file it is given, through a descriptor opened
// read-only (a run of the account that cannot be looked into), until it is
// ended. Started() is false, with the reason, where it could not start, or
// where a process of the account may look into it all the same (the
// account is root).
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/OrdinaryUser.h"

class HiddenProcess {
 public:
  // As the account (this process's own when none is given), under the name
  // (what /proc/PID/comm shows), holding lock when it is not empty.
  HiddenProcess(const SOrdinaryUser* account, const std::string& name, const std::string& lock,
                std::string* why) {
    int ready[2];
    if (::pipe(ready) != 0) {
      *why = "no pipe";
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (account && !BecomeUser(*account)) ::_exit(126);
      if (!lock.empty()) {
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
      }
      ::prctl(PR_SET_NAME, name.c_str());
      if (::prctl(PR_SET_DUMPABLE, 0) != 0) ::_exit(2);
      const char started = 's';
      if (::write(ready[1], &started, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char started = 0;
    const bool told = m_pid > 0 && ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);
    if (!told) {
      *why = lock.empty() ? "the hidden process could not start"
                          : "the hidden process could not take " + lock;
      return;
    }
    // Looked into by another process of the account, as a run would.
    const std::string descriptors = "/proc/" + std::to_string(m_pid) + "/fd";
    const auto look = [&] {
      DIR* listing = ::opendir(descriptors.c_str());
      if (listing) ::closedir(listing);
      return listing ? 0 : errno == EACCES ? 1 : 2;
    };
    const int looked = account ? RunAsUser(*account, look) : look();
    if (looked != 1) {
      *why = looked == 0 ? "a process of its account may look into " + descriptors +
                               " all the same (the account is root)"
                         : "cannot tell whether " + descriptors + " can be looked into";
      return;
    }
    m_started = true;
  }
  ~HiddenProcess() { End(); }
  HiddenProcess(const HiddenProcess&) = delete;
  HiddenProcess& operator=(const HiddenProcess&) = delete;

  bool Started() const { return m_started; }
  pid_t Pid() const { return m_pid; }
  // Reaps it once something else ended it (or ends it).
  void End() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_started = false;
};

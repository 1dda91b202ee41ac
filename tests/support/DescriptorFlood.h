// Processes that hold as many descriptors as their limits let them (each a
// copy of one descriptor of /dev/null), as this account or another, until
// the object goes: what any account may do to make a look through every
// process's descriptors long.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/OrdinaryUser.h"

class DescriptorFlood {
 public:
  // processes processes, each with about descriptors descriptors (fewer
  // where the limit on open files is lower), as user when one is given.
  // Started() is false, with the reason in *why, when they could not be.
  DescriptorFlood(int processes, int descriptors, const SOrdinaryUser* user, std::string* why) {
    int ready[2];
    if (::pipe(ready) != 0) {
      *why = "no pipe";
      return;
    }
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    m_leader = ::fork();
    if (m_leader == 0) {
      ::close(ready[0]);
      ::sigprocmask(SIG_BLOCK, &ends, nullptr);
      if (user && !BecomeUser(*user)) ::_exit(126);
      ::_exit(Lead(processes, descriptors, ready[1], ends));
    }
    ::close(ready[1]);
    int held = 0;
    const bool told = m_leader > 0 && ::read(ready[0], &held, sizeof held) == sizeof held;
    ::close(ready[0]);
    if (!told || held <= 0) {
      *why = held < 0 ? "the processes could not be started (limit on processes)"
                      : "the limit on open files leaves too few descriptors";
      return;
    }
    m_descriptors = held;
    m_started = true;
  }
  ~DescriptorFlood() {
    if (m_leader <= 0) return;
    ::kill(m_leader, SIGTERM);  // it ends the others, then itself
    ::waitpid(m_leader, nullptr, 0);
  }
  DescriptorFlood(const DescriptorFlood&) = delete;
  DescriptorFlood& operator=(const DescriptorFlood&) = delete;

  bool Started() const { return m_started; }
  int Descriptors() const { return m_descriptors; }  // each process holds this many

 private:
  // The leader: it takes its descriptors, starts the others (which get a
  // copy of them), tells how many each holds (-1: the others could not be
  // started) and ends them all when told to.
  static int Lead(int processes, int descriptors, int ready, const sigset_t& ends) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    int held = 0;
    while (null >= 0 && held < descriptors && ::dup(null) >= 0) ++held;
    std::vector<pid_t> others;
    for (int i = 1; held >= 1000 && i < processes; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        for (;;) ::pause();
      }
      if (pid < 0) {
        held = -1;
        break;
      }
      others.push_back(pid);
    }
    if (held < 1000 && held >= 0) held = 0;
    const bool told = ::write(ready, &held, sizeof held) == sizeof held;
    if (told && held > 0) {
      int signal = 0;
      ::sigwait(&ends, &signal);
    }
    for (const pid_t pid : others) ::kill(pid, SIGKILL);
    for (const pid_t pid : others) ::waitpid(pid, nullptr, 0);
    return 0;
  }

  pid_t m_leader = -1;
  bool m_started = false;
  int m_descriptors = 0;
};

// Many idle processes of this account (each a /bin/sleep that a leader
// started), until the object goes: what a busy machine's own account runs
// beside a look through its processes. They end with the leader, which ends
// with the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class ProcessFlood {
 public:
  // processes processes; Started() is false, with the reason in *why, when
  // the limit on processes does not let them all be started.
  ProcessFlood(int processes, std::string* why) {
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
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::_exit(Lead(processes, ready[1], ends));
    }
    ::close(ready[1]);
    int started = 0;
    const bool told = m_leader > 0 && ::read(ready[0], &started, sizeof started) == sizeof started;
    ::close(ready[0]);
    if (!told || started < processes) {
      *why = "the limit on processes let only " + std::to_string(told ? started : 0) + " of " +
             std::to_string(processes) + " processes be started";
      return;
    }
    m_started = true;
  }
  ~ProcessFlood() {
    if (m_leader <= 0) return;
    ::kill(m_leader, SIGTERM);  // it ends the others, then itself
    ::waitpid(m_leader, nullptr, 0);
  }
  ProcessFlood(const ProcessFlood&) = delete;
  ProcessFlood& operator=(const ProcessFlood&) = delete;

  bool Started() const { return m_started; }

 private:
  static int Lead(int processes, int ready, const sigset_t& ends) {
    std::vector<pid_t> others;
    const int null = ::open("/dev/null", O_RDWR);
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::sigprocmask(SIG_UNBLOCK, &ends, nullptr);
        if (null >= 0) {
          ::dup2(null, 0);
          ::dup2(null, 1);
          ::dup2(null, 2);
        }
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        const char* argv[] = {"sleep", "100000", nullptr};
        ::execv("/bin/sleep", const_cast<char* const*>(argv));
        ::_exit(127);
      }
      if (pid < 0) break;
      others.push_back(pid);
    }
    const int started = static_cast<int>(others.size());
    const bool told = ::write(ready, &started, sizeof started) == sizeof started;
    if (told && started == processes) {
      int signal = 0;
      ::sigwait(&ends, &signal);
    }
    for (const pid_t pid : others) ::kill(pid, SIGKILL);
    for (const pid_t pid : others) ::waitpid(pid, nullptr, 0);
    return 0;
  }

  pid_t m_leader = -1;
  bool m_started = false;
};

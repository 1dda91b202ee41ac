// A child process running a copy of /bin/sleep under a name of the test's
// choosing, so that tests can find and end it by that name.
#pragma once

#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class SleeperProcess {
 public:
  // Copies /bin/sleep to programPath and starts it for a minute. With
  // bIgnoreTerm the child ignores SIGTERM (the disposition survives exec).
  // With atPid the child gets that pid (a pid freed by an earlier child), so
  // tests can show a reused pid; Pid() is -1 when the system does not allow it.
  SleeperProcess(const std::string& programPath, bool bIgnoreTerm = false, pid_t atPid = 0) {
    std::filesystem::copy_file("/bin/sleep", programPath,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(programPath, std::filesystem::perms::owner_all);
    m_pid = atPid > 0 ? ForkAt(atPid) : ::fork();
    if (m_pid < 0) return;
    if (m_pid == 0) {
      if (bIgnoreTerm) ::signal(SIGTERM, SIG_IGN);
      const char* argv[] = {programPath.c_str(), "60", nullptr};
      ::execv(programPath.c_str(), const_cast<char* const*>(argv));
      ::_exit(127);
    }
    // The child shows the copy's name once exec has happened.
    const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
    for (int i = 0; i < 500; ++i) {
      std::error_code error;
      if (std::filesystem::read_symlink(exe, error).string().starts_with(programPath)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~SleeperProcess() {
    if (m_pid > 0 && !m_bReaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  SleeperProcess(const SleeperProcess&) = delete;
  SleeperProcess& operator=(const SleeperProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  // Waits for the child and returns the signal that ended it (0 when none).
  int Reap() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_bReaped = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  // fork() with a chosen pid (clone3 with set_tid needs CAP_SYS_ADMIN).
  static pid_t ForkAt(pid_t pid) {
    clone_args args{};
    args.set_tid = reinterpret_cast<uintptr_t>(&pid);
    args.set_tid_size = 1;
    args.exit_signal = SIGCHLD;
    return static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
  }

  pid_t m_pid = -1;
  bool m_bReaped = false;
};

// A child process running a copy of /bin/sleep under a name of the test's
// choosing, so that tests can find and end it by that name.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

class SleeperProcess {
 public:
  // Copies /bin/sleep to programPath and starts it for a minute. With
  // bIgnoreTerm the child ignores SIGTERM (the disposition survives exec).
  SleeperProcess(const std::string& programPath, bool bIgnoreTerm = false) {
    std::filesystem::copy_file("/bin/sleep", programPath,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(programPath, std::filesystem::perms::owner_all);
    m_pid = ::fork();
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
  pid_t m_pid = -1;
  bool m_bReaped = false;
};

// A process that holds a file with flock, through a descriptor opened
// read-only (as any account that may read the file can), until it is ended:
// a child of this process as this account, as another account, or as
// another account that then became root through a setuid program (it execs
// a setuid-root copy of /bin/sleep, installed in a folder of root's own,
// keeping the descriptor: its real user id stays the other account's).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/OrdinaryUser.h"
#include "support/WaitUntil.h"

class LockHolder {
 public:
  enum class EAs { ThisAccount, OtherAccount, OtherAccountBecomeRoot };

  // Holds path as told; Holds() is false (with the reason in *why) when it
  // could not, or could not become root by the setuid program.
  LockHolder(const std::string& path, EAs as, const SOrdinaryUser* user, std::string* why) {
    if (as != EAs::ThisAccount && !user) {
      *why = "no other account to hold the lock";
      return;
    }
    std::string program;
    if (as == EAs::OtherAccountBecomeRoot && (program = SetuidProgram(why)).empty()) return;
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      if (as != EAs::ThisAccount && !BecomeUser(*user)) ::_exit(126);
      const int fd = ::open(path.c_str(), O_RDONLY);  // inherited by the program
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
      const char held = 'h';
      if (::write(ready[1], &held, 1) != 1) ::_exit(2);
      ::close(ready[1]);
      if (as == EAs::OtherAccountBecomeRoot) {
        const char* argv[] = {program.c_str(), "600", nullptr};
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
      }
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    m_holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    if (!m_holds) {
      *why = "the holder could not take " + path;
      return;
    }
    if (as == EAs::OtherAccountBecomeRoot &&
        !(m_holds = WaitUntil([&] { return EffectiveUserOf(m_pid) == "0"; }))) {
      *why = "the setuid program " + program + " did not make its process root (nosuid?)";
    }
  }
  ~LockHolder() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Holds() const { return m_holds; }
  pid_t Pid() const { return m_pid; }

 private:
  // The effective user id a process shows, as text; empty when it is gone.
  static std::string EffectiveUserOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) != 0) continue;
      std::string real, effective;
      std::istringstream(line.substr(4)) >> real >> effective;
      return effective;
    }
    return {};
  }
  std::string SetuidProgram(std::string* why) {
    std::string pattern = (std::filesystem::temp_directory_path() / "setuid-XXXXXX").string();
    if (::geteuid() != 0 || ::mkdtemp(pattern.data()) == nullptr ||
        ::chmod(pattern.c_str(), 0755) != 0) {
      *why = "no folder of root's for a setuid program";
      return {};
    }
    m_folder = pattern;
    const std::string program = m_folder + "/sleep";
    std::error_code ec;
    std::filesystem::copy_file("/bin/sleep", program, ec);
    if (ec || ::chown(program.c_str(), 0, 0) != 0 || ::chmod(program.c_str(), 04755) != 0) {
      *why = "cannot make a setuid copy of /bin/sleep";
      return {};
    }
    return program;
  }

  pid_t m_pid = -1;
  bool m_holds = false;
  std::string m_folder;
};

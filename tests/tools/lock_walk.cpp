// One take of a lock that must look through every process for its holder:
// FOLDER/walk.lock, made readable by others as an earlier version left it,
// held by the last of PROCESSES + 1 idle processes of this account, which
// wrote no id into it. Run alone in a process namespace of its own (the
// processes it starts are the only others there, their ids rising in the
// order they start), the look reads them all before it finds the holder.
// Prints what the take found; exits 0 when it found that holder.
//
//   lock_walk FOLDER PROCESSES
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/LockFile.h"

namespace {

// An idle child; with lock, it holds it first. -1 when it could not start.
pid_t StartIdle(const std::string& lock) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!lock.empty()) {
      const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    }
    const char started = 's';
    if (::write(ready[1], &started, 1) != 1) ::_exit(2);
    ::close(ready[1]);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char started = 0;
  const bool told = pid > 0 && ::read(ready[0], &started, 1) == 1;
  ::close(ready[0]);
  return told ? pid : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lock_walk FOLDER PROCESSES\n");
    return 2;
  }
  const std::string lock = std::string(argv[1]) + "/walk.lock";
  const int processes = std::atoi(argv[2]);
  ::unlink(lock.c_str());
  const int made = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (made < 0 || ::fchmod(made, 0644) != 0) {
    std::perror(lock.c_str());
    return 2;
  }
  ::close(made);
  std::vector<pid_t> started;
  for (int i = 0; i <= processes; ++i) {
    const pid_t pid = StartIdle(i == processes ? lock : std::string());
    if (pid < 0) {
      std::fprintf(stderr, "only %d of %d processes started\n", i, processes + 1);
      break;
    }
    started.push_back(pid);
  }
  int code = 2;
  if (static_cast<int>(started.size()) == processes + 1) {
    const platform::SLockFile attempt = platform::TakeLockFile(lock);
    const std::string said = platform::DescribeLockFailure(lock, attempt);
    std::printf("%s\n", said.empty() ? "taken" : said.c_str());
    code = attempt.holder == started.back() ? 0 : 1;
    if (attempt.fd >= 0) ::close(attempt.fd);
  }
  for (const pid_t pid : started) ::kill(pid, SIGKILL);
  for (const pid_t pid : started) ::waitpid(pid, nullptr, 0);
  ::unlink(lock.c_str());
  return code;
}

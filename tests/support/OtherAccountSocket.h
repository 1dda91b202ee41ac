// Local sockets of another account, for tests of what a program says to, and
// takes from, a peer that is not its own user: a listener that keeps count of
// what it is told, and a caller that says one line. Both run as the user in a
// child of the test process (see OrdinaryUser.h), so they make system calls
// only; every text they use is made before the fork.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/OrdinaryUser.h"

namespace other_account_socket {

// The address of a socket at path; false when the path is too long for one.
inline bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The end of a child's run: its exit code, or -1 when it did not end by itself.
inline int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace other_account_socket

// A listener of the user on a socket it binds itself: it takes every
// connection made to it and reads each to its end, until Finish.
class COtherAccountListener {
 public:
  struct SHeard {
    int nConnections = 0;  // connections taken (three or more count as three)
    bool bBytes = false;   // whether any of them said anything
    bool bEnded = false;   // false: the listener failed (nothing is known)
  };

  COtherAccountListener() = default;
  COtherAccountListener(const COtherAccountListener&) = delete;
  COtherAccountListener& operator=(const COtherAccountListener&) = delete;
  ~COtherAccountListener() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    CloseFds();
  }

  // Binds path as the user (who must be able to make it there) and returns
  // once the socket listens; false when it does not.
  bool Start(const SOrdinaryUser& user, const std::string& path) {
    sockaddr_un address{};
    if (!other_account_socket::MakeAddress(path, address)) return false;
    int ready[2];
    if (::pipe(ready) != 0) return false;
    if (::pipe(m_end) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return false;
    }
    const int endFd = m_end[0];
    const int readyFd = ready[1];
    m_pid = StartAsUser(user, [address, endFd, readyFd]() -> int {
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (listener < 0 ||
          ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 100;
      if (::listen(listener, 16) != 0 || ::fcntl(listener, F_SETFL, O_NONBLOCK) != 0) return 101;
      const char one = 1;
      if (::write(readyFd, &one, 1) != 1) return 102;
      int nConnections = 0;
      bool bBytes = false;
      for (bool bEnding = false;;) {
        if (!bEnding) {
          pollfd waits[2] = {{listener, POLLIN, 0}, {endFd, POLLIN, 0}};
          if (::poll(waits, 2, -1) < 0 && errno != EINTR) return 103;
          bEnding = waits[1].revents != 0;
        }
        // When ending, what waits is still taken, each to its end.
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) {
          if (bEnding) break;
          continue;
        }
        ++nConnections;
        ::fcntl(connection, F_SETFL, 0);
        char buffer[256];
        for (;;) {
          const ssize_t n = ::read(connection, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          bBytes = true;
        }
        ::close(connection);
      }
      return (bBytes ? 1 : 0) | ((nConnections < 3 ? nConnections : 3) << 1);
    });
    ::close(ready[1]);
    char byte = 0;
    ssize_t n;
    while ((n = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    return m_pid > 0 && n == 1;
  }

  // Ends the listener once it has read every connection made so far.
  SHeard Finish() {
    SHeard heard;
    if (m_pid <= 0) return heard;
    const char one = 1;
    // A byte rather than the pipe's end: other children hold its other end too.
    [[maybe_unused]] const ssize_t written = ::write(m_end[1], &one, 1);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    CloseFds();
    const int code = other_account_socket::ExitCodeOf(status);
    if (code < 0 || code > 7) return heard;
    heard.bEnded = true;
    heard.bBytes = (code & 1) != 0;
    heard.nConnections = code >> 1;
    return heard;
  }

 private:
  void CloseFds() {
    for (int& fd : m_end) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

  pid_t m_pid = -1;
  int m_end[2] = {-1, -1};
};

// A caller of the user: connects to the socket at path, says the text, ends
// its side and reads until the other side has closed the connection (so
// that, when it has ended, the listener has dealt with all it said).
class COtherAccountCaller {
 public:
  enum EResult { kHeardTheEnd = 0, kNoConnection = 1 };

  COtherAccountCaller() = default;
  COtherAccountCaller(const COtherAccountCaller&) = delete;
  COtherAccountCaller& operator=(const COtherAccountCaller&) = delete;
  ~COtherAccountCaller() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  // Starts the call and returns at once: the listener may be this process.
  bool Start(const SOrdinaryUser& user, const std::string& path, const std::string& text) {
    sockaddr_un address{};
    if (!other_account_socket::MakeAddress(path, address)) return false;
    m_text = text;
    const char* pszText = m_text.c_str();
    const size_t nText = m_text.size();
    m_pid = StartAsUser(user, [address, pszText, nText]() -> int {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return kNoConnection;
      // The other side may close at once, so a refused write is no failure.
      for (size_t done = 0; done < nText;) {
        const ssize_t n = ::send(fd, pszText + done, nText - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::shutdown(fd, SHUT_WR);
      char buffer[64];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
      }
      return kHeardTheEnd;
    });
    return m_pid > 0;
  }

  // Whether the call has ended (without waiting for it).
  bool Ended() {
    if (m_pid <= 0) return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = -1;
    m_nResult = other_account_socket::ExitCodeOf(status);
    return true;
  }
  // Its exit code once it has ended (an EResult, 126 when the child could
  // not become the user), -1 before.
  int Result() const { return m_nResult; }

 private:
  std::string m_text;
  pid_t m_pid = -1;
  int m_nResult = -1;
};

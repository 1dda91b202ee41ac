/*
 * Tells whether any configured probe host accepts a TCP connection. CheckInternetConnection tries
 * every host in the settings. For each host, Probe resolves the name and starts a non-blocking
 * connect to its first address, then waits on poll for up to the time-out. Only a connect that
 * fails is logged; a name that does not resolve, or a socket that cannot be made, passes silently,
 * and the loop never stops early.
 */
#include "engine/ConnectionProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"

namespace {

enum class EProbe { Connected, Failed, Unresolved };

// Connects to the first address of the host; a blocking connect bounded
// by the time-out.
EProbe Probe(const std::string& host, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return EProbe::Unresolved;
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          found->ai_protocol);
  if (fd < 0) {
    ::freeaddrinfo(found);
    return EProbe::Unresolved;
  }
  int result = ::connect(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  // EINPROGRESS means the connect is under way. POLLOUT marks its end and SO_ERROR then holds its
  // outcome; a poll that times out or fails leaves ETIMEDOUT, so the probe counts as Failed.
  if (result != 0 && errno == EINPROGRESS) {
    pollfd waiting{fd, POLLOUT, 0};
    int error = ETIMEDOUT;
    if (::poll(&waiting, 1, timeoutMs) == 1) {
      socklen_t length = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
    result = error == 0 ? 0 : -1;
  }
  ::close(fd);
  return result == 0 ? EProbe::Connected : EProbe::Failed;
}

}  // namespace

bool CheckInternetConnection(const CSettings& settings, CLog& log) {
  // A server time-out of zero or less in the settings falls back to 5000 ms per host.
  const int timeout = settings.GetServerTimeout() > 0 ? settings.GetServerTimeout() : 5000;
  bool reached = false;
  for (const std::string& host : settings.GetProbeHosts()) {
    const EProbe probe = Probe(host, settings.GetProbePort(), timeout);
    if (probe == EProbe::Connected) reached = true;
    if (probe == EProbe::Failed)
      log.WriteOwn(FormatText("Connection to %s failed, result code: %d", {host, -1}));
  }
  return reached;
}

bool CheckInternetConnection() {
  return CheckInternetConnection(CSettings::GetInstance(), CLog::GetInstance());
}

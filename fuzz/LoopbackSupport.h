// Sockets on the loopback interface for the harnesses that stand in for a
// server, or for a proxy that refuses everything.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A TCP socket bound to a free loopback port, listening when asked; one
// that does not listen refuses every connection at once. Aborts when no
// socket can be had.
inline int BindLoopback(bool listening, int* port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (listening && ::listen(s, 8) != 0) ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("loopback socket");
    std::abort();
  }
  *port = ntohs(address.sin_port);
  return s;
}

}  // namespace fuzz

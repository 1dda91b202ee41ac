// The start of the loopback servers that are told their port: a port taken
// by someone else between its choice and the server's bind must not leave
// the tests without their server, nor talking to the other listener.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TempFolder.h"
#include "updater/transfer/TestServers.h"

namespace {

// The loopback address at the port.
sockaddr_in LoopbackAt(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A listening loopback socket on the port (as another program's would be).
int ListenOn(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAt(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the server on the port answers to the request (nothing sent for an
// empty one), up to its end of the connection.
std::string AnswerTo(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAt(port);
  std::string text;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// What the server on the port says first.
std::string Greeting(int port) { return AnswerTo(port, ""); }

// A server that binds the port of its command line, or ends at once when
// it cannot; it greets each client with "ours".
std::vector<std::string> GreetingServer(int port) {
  return {"python3", "-c",
          "import socket, sys\n"
          "s = socket.socket()\n"
          "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
          "s.listen()\n"
          "while True:\n"
          "    c, _ = s.accept()\n"
          "    c.sendall(b'ours')\n"
          "    c.close()\n",
          std::to_string(port)};
}

// The head of the HTTP server's answer to a HEAD of the path.
std::string HeadOf(int port, const std::string& path) {
  return AnswerTo(port, "HEAD " + path + " HTTP/1.0\r\n\r\n");
}

}  // namespace

TEST(ServerDocuments, ADocumentChangedIsServedAsItIsNowAtOnce) {
  // Tests rewrite a document and ask for it again within the same second;
  // a server that answered from what it saw before would give the old
  // time and size (and a resume check would fail on the time alone).
  CTestServers& servers = CTestServers::Get();
  const std::string url = servers.HttpUrl();
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  const std::filesystem::path path = servers.WriteDocument("changed/now.txt", "first");
  ASSERT_NE(HeadOf(port, "/changed/now.txt").find("Content-Length: 5\r\n"), std::string::npos);
  servers.WriteDocument("changed/now.txt", "second!");
  const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 1 January 2001
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
  const std::string head = HeadOf(port, "/changed/now.txt");
  EXPECT_NE(head.find("Content-Length: 7\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Last-Modified: Mon, 01 Jan 2001 00:00:00 GMT\r\n"), std::string::npos)
      << head;
}

TEST(ServerStart, APortTakenBeforeTheServerBindsItIsReplacedByAnother) {
  TempFolder folder;
  // The first port chosen is taken by another listener before the server
  // starts; the server is started again on new ports and is the one that
  // answers there.
  int taken = -1, other = -1, starts = 0;
  std::vector<int> ports;
  const auto server = CServerProcess::StartListening(
      1,
      [&](const std::vector<int>& given) {
        if (starts++ == 0) {
          taken = given[0];
          other = ListenOn(taken);
        }
        return GreetingServer(given[0]);
      },
      folder / "server.err", ports);
  ASSERT_GE(other, 0);
  EXPECT_EQ(2, starts);
  ASSERT_EQ(1u, ports.size());
  EXPECT_NE(taken, ports[0]);
  EXPECT_EQ("ours", Greeting(ports[0]));
  ::close(other);
}

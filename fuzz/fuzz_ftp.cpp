// An FTP server's answers as the FTP transfer reads them: a loopback server
// of this process speaks FTP to a real CFtpFileObject::Open (login, folder,
// MDTM, SIZE), which reads the file's size and time. The input's lines are
// the server's reply lines in order, the greeting first: a reply goes on
// until a line of three digits and a blank, as a multi-line reply does.
// Once the input is used up each command gets a plain answer of its own; a
// reply the input leaves open closes the connection; QUIT always gets its
// plain answer. Every reply line also passes through the request's header
// reader, which is how curl hands them on.
#include "FoundationSupport.h"
#include "LoopbackSupport.h"
#include "engine/FtpFileObject.h"
#include "engine/ProxyInfo.h"
#include "engine/TransferControl.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <unistd.h>

#include <cctype>
#include <deque>
#include <mutex>
#include <thread>

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Where curl sees a reply end: three digits and a blank.
bool IsFinalLine(const std::string& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2])) && line[3] == ' ';
}

// The answer of a server that has the file: 5 bytes of 2023-11-14 22:13:20.
std::string PlainAnswer(const std::string& command) {
  const std::string verb = command.substr(0, command.find(' '));
  if (verb == "USER") return "331 password please";
  if (verb == "PASS") return "230 logged in";
  if (verb == "PWD") return "257 \"/\" is the folder";
  if (verb == "CWD") return "250 folder changed";
  if (verb == "MDTM") return "213 20231114221320";
  if (verb == "TYPE") return "200 type set";
  if (verb == "SIZE") return "213 5";
  if (verb == "REST") return "350 restarting";
  if (verb == "QUIT") return "221 bye";
  return "502 not here";
}

class FtpServer {
 public:
  FtpServer() {
    m_socket = fuzz::BindLoopback(true, &m_port);
    std::thread([this] { Serve(); }).detach();
  }
  int GetPort() const { return m_port; }
  void SetReplies(std::string_view input) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.clear();
    for (size_t start = 0; start < input.size();) {
      const size_t end = std::min(input.find('\n', start), input.size());
      std::string line(input.substr(start, end - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      m_script.push_back(std::move(line));
      start = end + 1;
    }
  }

 private:
  // Sends the next reply of the input, or the plain one; false when the
  // input left the reply open.
  bool Reply(int client, const std::string& command) {
    std::string out;
    bool open = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // A QUIT may come after the next input has begun: it never takes a
      // reply of the input.
      if (m_script.empty() || command == "QUIT") {
        out = (command.empty() ? std::string("220 ready") : PlainAnswer(command)) + "\r\n";
      } else {
        for (open = true; open && !m_script.empty(); m_script.pop_front()) {
          out += m_script.front() + "\r\n";
          open = !IsFinalLine(m_script.front());
        }
      }
    }
    for (size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return !open;
  }

  void Serve() {
    for (;;) {
      const int client = ::accept(m_socket, nullptr, nullptr);
      if (client < 0) continue;
      std::string pending;
      char buffer[1024];
      bool going = Reply(client, {});
      while (going) {
        const size_t eol = pending.find("\r\n");
        if (eol == std::string::npos) {
          const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          pending.append(buffer, static_cast<size_t>(n));
          continue;
        }
        const std::string command = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        going = Reply(client, command) && command != "QUIT";
      }
      ::close(client);
    }
  }

  int m_socket = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::deque<std::string> m_script;
};

struct Client {
  Client() {
    fuzz::InstallFoundationHandlers();
    const std::filesystem::path settings = fuzz::ScratchFolder() / "updatersettings.ini";
    fuzz::WriteFile(settings, "[PROXY]\r\nTYPE=directconnection\r\n");
    CSettings::GetInstance().Load(settings.string());
    CLog::GetInstance().Open((fuzz::ScratchFolder() / "log.txt").string(), false);
    proxyInfo = std::make_unique<CProxyInfo>(CSettings::GetInstance(), CLog::GetInstance());
    ftp = std::make_unique<CFtpFileObject>(std::make_shared<CTransferControl>(),
                                           CLog::GetInstance(), *proxyInfo);
    ftp->SetTimeout(1000);
    url = "ftp://127.0.0.1:" + std::to_string(server.GetPort()) + "/pub/file.bin";
  }
  FtpServer server;
  std::unique_ptr<CProxyInfo> proxyInfo;
  std::unique_ptr<CFtpFileObject> ftp;
  std::string url;
};

// "YYYY-MM-DD" with digits where digits belong.
bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Client client;
  client.server.SetReplies(fuzz::AsText(data, size));
  const bool opened = client.ftp->Open(client.url, "", "", "", "");
  const int64_t remoteSize = client.ftp->GetRemoteSize();
  const std::string date = client.ftp->GetRemoteDate();
  const std::string dateTime = client.ftp->GetRemoteDateTime();
  if (remoteSize < -1) Finding("a size below -1: " + std::to_string(remoteSize));
  if (!opened && (remoteSize != -1 || date != CFunctions::kNoDate))
    Finding("a file that was not opened has a size or a date");
  if (!IsDate(date)) Finding("a date that is no date: " + date);
  if (dateTime.size() != 19 || dateTime.compare(0, 10, date) != 0 || dateTime[10] != '/')
    Finding("a date and time that does not go with the date: " + dateTime);
  client.ftp->Close();
  return 0;
}

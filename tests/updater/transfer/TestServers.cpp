#include "updater/transfer/TestServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

const std::string kServers = TORVANE_SOURCE_DIR "/tests/servers/";

// The Debian interpreter, beside which the server packages are installed.
std::string Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

void WaitUntilAccepting(int port) {
  for (int i = 0; i < 500; ++i) {
    if (Accepts(port)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("server on port " + std::to_string(port) + " did not start");
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int Run(const std::string& command) {
  return std::system(command.c_str());
}

}  // namespace

CServerProcess::CServerProcess(const std::vector<std::string>& argv,
                               const std::filesystem::path& errorLog, bool readPort) {
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid < 0) throw std::runtime_error("fork");
  if (m_pid == 0) {
    // A server never outlives the tests, even when they crash.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::dup2(pipeFds[1], 1);
    const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (readPort) {
    std::string line;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    if (line.rfind("PORT ", 0) != 0) {
      ::close(pipeFds[0]);
      throw std::runtime_error("server " + argv[0] + " " + argv.back() + " did not start");
    }
    m_port = std::stoi(line.substr(5));
  }
  ::close(pipeFds[0]);
}

CServerProcess::~CServerProcess() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

CTestServers& CTestServers::Get() {
  static CTestServers servers;
  return servers;
}

CTestServers::CTestServers() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "torvane-servers-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  m_folder = pattern;
  m_documents = m_folder / "documents";
  std::filesystem::create_directories(m_documents / "auth");
  // The servers' readers may be another user (tinyproxy drops root).
  std::filesystem::permissions(m_folder, std::filesystem::perms::all,
                               std::filesystem::perm_options::add);
}

CTestServers::~CTestServers() {
  m_lighttpd.reset();
  m_ftp.reset();
  m_ftpPassive.reset();
  m_fault.reset();
  m_proxy.reset();
  std::error_code error;
  std::filesystem::remove_all(m_folder, error);
}

std::filesystem::path CTestServers::WriteDocument(const std::string& name,
                                                  const std::string& contents) const {
  const std::filesystem::path path = m_documents / name;
  std::filesystem::create_directories(path.parent_path());
  WriteText(path, contents);
  return path;
}

std::string CTestServers::GetCertificateFile() {
  const std::filesystem::path certificate = m_folder / "cert.pem";
  if (!std::filesystem::exists(certificate)) {
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        (m_folder / "key.pem").string() + "' -out '" + certificate.string() + "' 2>/dev/null";
    if (Run(command) != 0) throw std::runtime_error("openssl could not make a certificate");
  }
  return certificate.string();
}

void CTestServers::StartLighttpd() {
  if (m_lighttpd) return;
  GetCertificateFile();
  m_httpPort = FreePort();
  m_httpsPort = FreePort();
  WriteText(m_folder / "users", std::string(kHttpUser) + ":" + kHttpPassword + "\n");
  std::ostringstream conf;
  conf << "server.document-root = \"" << m_documents.string() << "\"\n"
       << "server.bind = \"127.0.0.1\"\n"
       << "server.port = " << m_httpPort << "\n"
       << "server.errorlog = \"" << (m_folder / "lighttpd.log").string() << "\"\n"
       << "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_openssl\")\n"
       << "mimetype.assign = (\"\" => \"application/octet-stream\")\n"
       << "auth.backend = \"plain\"\n"
       << "auth.backend.plain.userfile = \"" << (m_folder / "users").string() << "\"\n"
       << "auth.require = (\"/auth/\" => (\"method\" => \"basic\", \"realm\" => \"test\","
       << " \"require\" => \"valid-user\"))\n"
       << "$SERVER[\"socket\"] == \"127.0.0.1:" << m_httpsPort << "\" {\n"
       << "  ssl.engine = \"enable\"\n"
       << "  ssl.pemfile = \"" << (m_folder / "cert.pem").string() << "\"\n"
       << "  ssl.privkey = \"" << (m_folder / "key.pem").string() << "\"\n"
       << "}\n";
  WriteText(m_folder / "lighttpd.conf", conf.str());
  m_lighttpd = std::make_unique<CServerProcess>(
      std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f",
                               (m_folder / "lighttpd.conf").string()},
      m_folder / "lighttpd.err", false);
  WaitUntilAccepting(m_httpPort);
  WaitUntilAccepting(m_httpsPort);
}

std::string CTestServers::HttpUrl() {
  StartLighttpd();
  return "http://127.0.0.1:" + std::to_string(m_httpPort);
}

std::string CTestServers::HttpsUrl() {
  StartLighttpd();
  return "https://127.0.0.1:" + std::to_string(m_httpsPort);
}

std::string CTestServers::FtpUrl(bool allowActive) {
  std::unique_ptr<CServerProcess>& server = allowActive ? m_ftp : m_ftpPassive;
  if (!server) {
    std::vector<std::string> argv{Python(), "-B", kServers + "ftp_server.py", m_documents.string()};
    if (!allowActive) argv.push_back("--no-active");
    server = std::make_unique<CServerProcess>(argv, m_folder / "ftp.err", true);
  }
  return "ftp://127.0.0.1:" + std::to_string(server->GetPort());
}

std::string CTestServers::FaultUrl() {
  if (!m_fault) {
    m_fault = std::make_unique<CServerProcess>(
        std::vector<std::string>{Python(), "-B", kServers + "fault_server.py"},
        m_folder / "fault.err", true);
  }
  return "http://127.0.0.1:" + std::to_string(m_fault->GetPort());
}

std::string CTestServers::FaultProxyAddress() {
  FaultUrl();
  return "127.0.0.1:" + std::to_string(m_fault->GetPort());
}

std::string CTestServers::ProxyAddress() {
  if (!m_proxy) {
    m_proxyPort = FreePort();
    std::ostringstream conf;
    conf << "Port " << m_proxyPort << "\n"
         << "Listen 127.0.0.1\n"
         << "Timeout 30\n"
         << "Allow 127.0.0.1\n"
         << "MaxClients 20\n"
         << "LogLevel Critical\n"
         << "BasicAuth " << kProxyUser << " " << kProxyPassword << "\n";
    if (::getuid() == 0) conf << "User nobody\nGroup nogroup\n";
    WriteText(m_folder / "tinyproxy.conf", conf.str());
    m_proxy = std::make_unique<CServerProcess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", (m_folder / "tinyproxy.conf").string()},
        m_folder / "tinyproxy.err", false);
    WaitUntilAccepting(m_proxyPort);
  }
  return "127.0.0.1:" + std::to_string(m_proxyPort);
}

std::string MakeContents(size_t size, int seed) {
  std::string text(size, '\0');
  uint32_t state = 2463534242u + static_cast<uint32_t>(seed);
  for (char& c : text) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xFF);
  }
  return text;
}

std::string FaultServerBody(size_t size, int version) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(((i % 251) * 7 + version * 13) % 251);
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/*
 * Starts and stops the local servers the transfer tests run against: lighttpd for HTTP, HTTPS and
 * basic auth, Python FTP and fault servers, and tinyproxy. All of them share one temporary folder
 * that also holds their documents and configs. CTestServers is a singleton created on first use;
 * each server starts the first time its URL or address is asked for, and lives until the singleton
 * is destroyed, which ends the processes and removes the folder. CServerProcess forks and runs a
 * server and learns its port in one of two ways: either the child prints a PORT line, or
 * StartListening picks free ports, has the caller write a config and polls /proc until the child
 * listens on them, retrying on other ports when it ends. Free helpers at the end build predictable
 * contents and read files back.
 */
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The folder of the server scripts, under the source folder the build defines as
// TORVANE_SOURCE_DIR.
const std::string kServers = TORVANE_SOURCE_DIR "/tests/servers/";

// The Debian interpreter, beside which the server packages are installed.
std::string Python() {
  // Falls back to the bare name, which execvp looks up on PATH.
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Ports that are free now, all different (each is held until all are found).
// Another process may take one before our server binds it: the servers that
// are given their port are started again on other ports when they cannot
// listen (see StartListening).
std::vector<int> FreePorts(int count) {
  std::vector<int> fds, ports;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // No port is set, so bind lets the kernel choose one, and getsockname reads back which.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The descriptor is kept before the checks, so it is closed even when bind or getsockname
    // fails. Any failure stops the loop, and with fewer ports than asked the function throws.
    if (fd >= 0) fds.push_back(fd);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      break;
    ports.push_back(ntohs(address.sin_port));
  }
  for (const int fd : fds) ::close(fd);
  if (static_cast<int>(ports.size()) != count) throw std::runtime_error("no free port");
  return ports;
}

// The inodes of the sockets the process holds open.
std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // A socket link reads as socket:[inode]; for socket:[4711] (13 characters), substr(8, 4) gives
    // 4711. A link that cannot be read yields an empty string, which fails the prefix test before
    // back() is reached.
    if (target.rfind("socket:[", 0) == 0 && target.back() == ']')
      inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The loopback TCP ports on which the process itself listens (a port that
// accepts may belong to someone else).
std::set<int> ListeningPorts(pid_t pid) {
  const std::set<std::string> inodes = SocketInodes(pid);
  std::set<int> ports;
  // Only the IPv4 table is read.
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    const size_t colon = local.find(':');
    // State 0A marks a listening socket; the inode test keeps only sockets this process holds.
    if (state != "0A" || colon == std::string::npos || inodes.count(inode) == 0) continue;
    // The local address is hex, as in 0100007F:1F90; the part after the colon, 1F90, is port 8080.
    ports.insert(static_cast<int>(std::stoul(local.substr(colon + 1), nullptr, 16)));
  }
  return ports;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int Run(const std::string& command) {
  return std::system(command.c_str());
}

}  // namespace

// Forks and runs argv. With readPort, the child's first line on standard output must be PORT n;
// otherwise that pipe is simply closed once the exec has succeeded.
CServerProcess::CServerProcess(const std::vector<std::string>& argv,
                               const std::filesystem::path& errorLog, bool readPort) {
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Closed by the exec: until then the child holds what this process holds
  // open, listening sockets too.
  int execFds[2] = {-1, -1};
  if (::pipe2(execFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Taken before the fork, so the child can tell whether its parent has already gone.
  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid < 0) throw std::runtime_error("fork");
  if (m_pid == 0) {
    // A server never outlives the tests, even when they crash.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl ran, the death signal would never come, so the child leaves
    // at once.
    if (::getppid() != parent) ::_exit(1);
    ::dup2(pipeFds[1], 1);
    // Standard output now goes to the pipe; dup2 leaves close-on-exec off on the copy, so it
    // outlives the exec. Standard error is appended to errorLog, and stays as it was if that file
    // cannot be opened.
    const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp failed: the errno goes to the parent through the exec pipe.
    const int error = errno;
    (void)!::write(execFds[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ::close(execFds[1]);
  int execError = 0;
  ssize_t got;
  // With the parent's write ends closed, read returns 0 once a successful exec has closed the
  // child's copy, or it returns the child's errno. Interrupted reads are repeated.
  while ((got = ::read(execFds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  ::close(execFds[0]);
  // The failed child is reaped before the throw.
  if (got > 0) {
    ::close(pipeFds[0]);
    ::waitpid(m_pid, nullptr, 0);
    throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(execError));
  }
  if (readPort) {
    std::string line;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    // The port line is read one byte at a time up to the newline; PORT 40123 gives 40123. A child
    // that ends first, or prints anything else, counts as not started.
    if (line.rfind("PORT ", 0) != 0) {
      ::close(pipeFds[0]);
      throw std::runtime_error("server " + argv[0] + " " + argv.back() + " did not start");
    }
    m_port = std::stoi(line.substr(5));
  }
  ::close(pipeFds[0]);
}

// Polls every 10 ms until the process listens on every given port (true) or ends (false). When it
// ends it is reaped and m_pid is set to -1, so the destructor leaves it alone. After two minutes
// it throws instead.
bool CServerProcess::Listens(const std::vector<int>& ports) {
  // A hang is no start either; the bound only gives it a message.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (m_pid > 0) {
    const std::set<int> listening = ListeningPorts(m_pid);
    if (std::all_of(ports.begin(), ports.end(), [&](int port) { return listening.count(port); }))
      return true;
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    if (std::chrono::steady_clock::now() > giveUp)
      throw std::runtime_error("a server neither listens nor ends");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Makes up to 10 attempts, each with fresh free ports. start receives them and returns the
// command, writing a config from them on the way. A server that lost a port to another process
// ends, and the next attempt begins. ports keeps the set that worked.
std::unique_ptr<CServerProcess> CServerProcess::StartListening(
    int portCount, const std::function<std::vector<std::string>(const std::vector<int>&)>& start,
    const std::filesystem::path& errorLog, std::vector<int>& ports) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    ports = FreePorts(portCount);
    auto server = std::make_unique<CServerProcess>(start(ports), errorLog, false);
    if (server->Listens(ports)) return server;
  }
  throw std::runtime_error("server did not start (see " + errorLog.string() + ")");
}

// Sends SIGTERM and waits up to 100 × 10 ms, about a second, then sends SIGKILL and reaps the
// process.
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

// Created on the first call and destroyed at process exit, which stops every server that was
// started.
CTestServers& CTestServers::Get() {
  static CTestServers servers;
  return servers;
}

CTestServers::CTestServers() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "torvane-servers-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the new folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  m_folder = pattern;
  m_documents = m_folder / "documents";
  // auth is the folder lighttpd guards with basic auth.
  std::filesystem::create_directories(m_documents / "auth");
  // The servers' readers may be another user (tinyproxy drops root).
  std::filesystem::permissions(m_folder, std::filesystem::perms::all,
                               std::filesystem::perm_options::add);
}

CTestServers::~CTestServers() {
  // Each server is stopped before the folder holding its config and documents is removed. The
  // error code keeps a failed removal from throwing out of the destructor.
  m_lighttpd.reset();
  m_ftp.reset();
  m_ftpPassive.reset();
  for (std::unique_ptr<CServerProcess>& server : m_ftpLogin) server.reset();
  m_fault.reset();
  m_proxy.reset();
  std::error_code error;
  std::filesystem::remove_all(m_folder, error);
}

std::filesystem::path CTestServers::WriteDocument(const std::string& name,
                                                  const std::string& contents) const {
  const std::filesystem::path path = m_documents / name;
  // Names with folders in them, such as auth/x, get those folders made.
  std::filesystem::create_directories(path.parent_path());
  WriteText(path, contents);
  return path;
}

std::string CTestServers::GetCertificateFile() {
  const std::filesystem::path certificate = m_folder / "cert.pem";
  // Made once per server folder and then reused; key.pem is written beside it, and the lighttpd
  // config reads both.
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
  // The plain auth backend reads user:password lines.
  WriteText(m_folder / "users", std::string(kHttpUser) + ":" + kHttpPassword + "\n");
  std::vector<int> ports;
  m_lighttpd = CServerProcess::StartListening(
      3,
      [this](const std::vector<int>& given) {
        m_httpPort = given[0];
        m_httpsPort = given[1];
        m_httpOtherPort = given[2];
        WriteLighttpdConf();
        return std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f",
                                        (m_folder / "lighttpd.conf").string()};
      },
      m_folder / "lighttpd.err", ports);
}

void CTestServers::WriteLighttpdConf() const {
  std::ostringstream conf;
  conf << "server.document-root = \"" << m_documents.string() << "\"\n"
       << "server.bind = \"127.0.0.1\"\n"
       << "server.port = " << m_httpPort << "\n"
       << "server.errorlog = \"" << (m_folder / "lighttpd.log").string() << "\"\n"
       // Tests rewrite documents and fetch them again at once: every answer
       // from the file as it is, never from a cached look at it.
       << "server.stat-cache-engine = \"disable\"\n"
       << "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_openssl\","
       << " \"mod_redirect\")\n"
       << "mimetype.assign = (\"\" => \"application/octet-stream\")\n"
       << "auth.backend = \"plain\"\n"
       << "auth.backend.plain.userfile = \"" << (m_folder / "users").string() << "\"\n"
       << "auth.require = (\"/auth/\" => (\"method\" => \"basic\", \"realm\" => \"test\","
       << " \"require\" => \"valid-user\"))\n"
       << "url.redirect = (\"^/tohost/([^/]+)/(.*)$\" => \"http://$1:" << m_httpPort << "/$2\",\n"
       << "  \"^/to/(https?)/([0-9]+)/(.*)$\" => \"$1://127.0.0.1:$2/$3\")\n"
       << "$SERVER[\"socket\"] == \"127.0.0.1:" << m_httpOtherPort << "\" {}\n"
       << "$SERVER[\"socket\"] == \"127.0.0.1:" << m_httpsPort << "\" {\n"
       << "  ssl.engine = \"enable\"\n"
       << "  ssl.pemfile = \"" << (m_folder / "cert.pem").string() << "\"\n"
       << "  ssl.privkey = \"" << (m_folder / "key.pem").string() << "\"\n"
       << "}\n";
  WriteText(m_folder / "lighttpd.conf", conf.str());
}

std::string CTestServers::HttpUrl() {
  // Each URL getter starts lighttpd first; a second start returns at once.
  StartLighttpd();
  return "http://127.0.0.1:" + std::to_string(m_httpPort);
}

std::string CTestServers::HttpOtherUrl() {
  StartLighttpd();
  return "http://127.0.0.1:" + std::to_string(m_httpOtherPort);
}

std::string CTestServers::HttpsUrl() {
  StartLighttpd();
  return "https://127.0.0.1:" + std::to_string(m_httpsPort);
}

std::string CTestServers::FtpUrl(bool allowActive) {
  // Servers with and without active mode are kept apart; each starts on first use and reports its
  // own port.
  std::unique_ptr<CServerProcess>& server = allowActive ? m_ftp : m_ftpPassive;
  if (!server) {
    std::vector<std::string> argv{Python(), "-B", kServers + "ftp_server.py", m_documents.string()};
    if (!allowActive) argv.push_back("--no-active");
    server = std::make_unique<CServerProcess>(argv, m_folder / "ftp.err", true);
  }
  return "ftp://127.0.0.1:" + std::to_string(server->GetPort());
}

std::string CTestServers::FtpLoginUrl(const std::string& address, bool askLogin) {
  std::unique_ptr<CServerProcess>& server = m_ftpLogin[askLogin ? 1 : 0];
  if (!server) {
    std::vector<std::string> argv{Python(),
                                  "-B",
                                  kServers + "ftp_server.py",
                                  "--hosts",
                                  "127.0.0.1,127.0.0.2",
                                  "--record",
                                  (m_folder / "ftp-logins.txt").string(),
                                  m_documents.string()};
    if (askLogin) argv.push_back(std::string("--only=") + kFtpUser + ":" + kFtpPassword);
    server = std::make_unique<CServerProcess>(argv, m_folder / "ftp.err", true);
  }
  return "ftp://" + address + ":" + std::to_string(server->GetPort());
}

std::string CTestServers::FtpLogins() const {
  // Gives an empty string until a login has been recorded.
  return ReadFile(m_folder / "ftp-logins.txt");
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
  // The fault server also serves as a proxy; this is its address without a scheme, as the proxy
  // settings take it.
  FaultUrl();
  return "127.0.0.1:" + std::to_string(m_fault->GetPort());
}

std::string CTestServers::ProxyAddress() {
  if (!m_proxy) {
    std::vector<int> ports;
    m_proxy = CServerProcess::StartListening(
        1,
        [this](const std::vector<int>& given) {
          WriteTinyproxyConf(given[0]);
          return std::vector<std::string>{"tinyproxy", "-d", "-c",
                                          (m_folder / "tinyproxy.conf").string()};
        },
        m_folder / "tinyproxy.err", ports);
    // ports holds the port of the attempt whose tinyproxy listens.
    m_proxyPort = ports[0];
  }
  return "127.0.0.1:" + std::to_string(m_proxyPort);
}

void CTestServers::WriteTinyproxyConf(int port) const {
  std::ostringstream conf;
  // Only loopback clients are allowed, and each request must carry this basic login.
  conf << "Port " << port << "\n"
       << "Listen 127.0.0.1\n"
       << "Timeout 30\n"
       << "Allow 127.0.0.1\n"
       << "MaxClients 20\n"
       << "LogLevel Critical\n"
       << "BasicAuth " << kProxyUser << " " << kProxyPassword << "\n";
  // As root, tinyproxy switches to nobody:nogroup, which the open folder permissions set in the
  // constructor allow for.
  if (::getuid() == 0) conf << "User nobody\nGroup nogroup\n";
  WriteText(m_folder / "tinyproxy.conf", conf.str());
}

// Xorshift with shifts 13, 17 and 5, keeping the low byte of each state: the same size and seed
// always give the same bytes, and each seed starts from its own state.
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

// Each byte depends only on its position modulo 251 and on version. Version 1 gives 13, 20 and 27
// at positions 0, 1 and 2, and the pattern repeats every 251 bytes.
std::string FaultServerBody(size_t size, int version) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(((i % 251) * 7 + version * 13) % 251);
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real servers the transfer tests talk to, each started on loopback at
// a free port the first time a test needs it (and known to listen there
// before it is used) and ended with the test
// program: lighttpd (HTTP with ranges and Basic authentication, HTTPS with
// a certificate made here, and HTTP on a second port;
// /tohost/<name>/<path> redirects to http://<name>:<its port>/<path>,
// /to/<http or https>/<port>/<path> to that scheme and port of 127.0.0.1),
// pyftpdlib (FTP, one server that allows
// active mode and one that refuses it, and two that note the logins they
// get), tinyproxy (a proxy that wants Basic credentials) and our scripted
// fault server (tests/servers).
//
// The HTTP and FTP servers serve one document folder; tests put their
// files there under names of their own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CServerProcess {
 public:
  // Starts the program; with readPort, the first line it prints must be
  // "PORT <n>", which GetPort gives.
  CServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& errorLog,
                 bool readPort);
  ~CServerProcess();
  CServerProcess(const CServerProcess&) = delete;
  CServerProcess& operator=(const CServerProcess&) = delete;
  int GetPort() const { return m_port; }

  // Starts a server that binds the ports it is given: start() gives its
  // command line for fresh free ports. Should a port be taken by another
  // process before the server binds it, the server ends, and it is started
  // again on other ports. Gives the server once it listens on them all.
  static std::unique_ptr<CServerProcess> StartListening(
      int portCount, const std::function<std::vector<std::string>(const std::vector<int>&)>& start,
      const std::filesystem::path& errorLog, std::vector<int>& ports);

 private:
  // Waits until this process listens on all the ports (true) or has ended.
  bool Listens(const std::vector<int>& ports);

  pid_t m_pid = -1;
  int m_port = 0;
};

class CTestServers {
 public:
  static CTestServers& Get();
  ~CTestServers();

  const std::filesystem::path& GetDocumentFolder() const { return m_documents; }
  // Writes a file into the document folder and returns its name's path.
  std::filesystem::path WriteDocument(const std::string& name, const std::string& contents) const;

  // Base URLs without a trailing "/".
  std::string HttpUrl();
  std::string HttpsUrl();
  // The same server's documents over HTTP on another port, as a server of
  // another account on the same host would be.
  std::string HttpOtherUrl();
  std::string FtpUrl(bool allowActive = true);
  // An FTP server that listens at one port on both 127.0.0.1 and 127.0.0.2
  // (two hosts of this machine) and notes each USER and PASS it gets; the
  // URL names it by the address given. With askLogin it lets only the user
  // kFtpUser in (anonymous logins are refused), otherwise anonymous ones too.
  std::string FtpLoginUrl(const std::string& address, bool askLogin);
  // What those two servers noted, a line a command: "<address> USER <name>"
  // or "<address> PASS <password>", the address being the one the login
  // came to.
  std::string FtpLogins() const;
  std::string FaultUrl();
  // "127.0.0.1:<port>" of the servers that act as proxies.
  std::string ProxyAddress();       // tinyproxy: proxyuser / proxysecret
  std::string FaultProxyAddress();  // answers every request with 407
  // The certificate HTTPS presents, to be trusted by the client.
  std::string GetCertificateFile();

  // Fixed credentials of the servers.
  static constexpr const char* kHttpUser = "user";
  static constexpr const char* kHttpPassword = "secret";
  static constexpr const char* kFtpUser = "user";
  static constexpr const char* kFtpPassword = "secret";
  static constexpr const char* kProxyUser = "proxyuser";
  static constexpr const char* kProxyPassword = "proxysecret";

 private:
  CTestServers();
  void StartLighttpd();
  void WriteLighttpdConf() const;
  void WriteTinyproxyConf(int port) const;

  std::filesystem::path m_folder;
  std::filesystem::path m_documents;
  std::unique_ptr<CServerProcess> m_lighttpd;
  int m_httpPort = 0;
  int m_httpsPort = 0;
  int m_httpOtherPort = 0;
  std::unique_ptr<CServerProcess> m_ftp;
  std::unique_ptr<CServerProcess> m_ftpPassive;
  std::unique_ptr<CServerProcess> m_ftpLogin[2];  // anonymous allowed, login asked
  std::unique_ptr<CServerProcess> m_fault;
  std::unique_ptr<CServerProcess> m_proxy;
  int m_proxyPort = 0;
};

// A byte pattern of the size, different for each seed.
std::string MakeContents(size_t size, int seed);
// What the fault server's body(size, version) sends.
std::string FaultServerBody(size_t size, int version);
// The whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

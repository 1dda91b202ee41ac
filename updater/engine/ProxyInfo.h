// Which proxy a transfer uses for a URL, from the settings' PROXY section:
// "manual" takes the HTTP proxy (the FTP proxy for ftp URLs),
// "directconnection" none at all, and "autodetect", an empty or unknown
// type the environment's proxy variables. An automatic configuration
// script cannot be evaluated here: "autoconfigurl" also takes the
// environment, with a log line saying so.
#pragma once

#include <string>

class CLog;
class CSettings;

struct SProxyLookup {
  // 0 the system's (here: the environment's) settings, 1 direct, 3 a proxy.
  int accessType = 0;
  std::string proxyServer;  // empty: no proxy
  std::string bypassList;
};

class CProxyInfo {
 public:
  static constexpr int ACCESS_PRECONFIG = 0;
  static constexpr int ACCESS_DIRECT = 1;
  static constexpr int ACCESS_PROXY = 3;

  static CProxyInfo& GetInstance();
  CProxyInfo(CSettings& settings, CLog& log) : m_settings(settings), m_log(log) {}

  // Always gives an answer.
  SProxyLookup GetProxyInfo(const std::string& url) const;

 private:
  CSettings& m_settings;
  CLog& m_log;
};

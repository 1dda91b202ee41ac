/*
 * Answers which proxy a URL's transfer uses. GetProxyInfo reads the PROXY type from the settings
 * on each call; only the direct and manual types ignore the environment, and every other type
 * falls through to FromEnvironment, which picks the variables by the URL's scheme.
 */
#include "engine/ProxyInfo.h"

#include <stdlib.h>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/AsciiText.h"

namespace {

std::string Environment(const char* name) {
  const char* value = ::getenv(name);
  // An unset variable and an empty one both give empty text, so each lookup falls through to the
  // next name.
  return value ? value : "";
}

std::string GetScheme(const std::string& url) {
  const size_t end = url.find("://");
  return end == std::string::npos ? std::string() : platform::AsciiLower(url.substr(0, end));
}

// The variables curl's own tool reads; a plain-HTTP proxy only from the
// lower-case name, which a CGI environment cannot set.
SProxyLookup FromEnvironment(const std::string& scheme) {
  SProxyLookup lookup;
  lookup.accessType = CProxyInfo::ACCESS_PRECONFIG;
  if (scheme == "http") {
    lookup.proxyServer = Environment("http_proxy");
  } else if (scheme == "https") {
    lookup.proxyServer = Environment("https_proxy");
    if (lookup.proxyServer.empty()) lookup.proxyServer = Environment("HTTPS_PROXY");
  } else if (scheme == "ftp") {
    lookup.proxyServer = Environment("ftp_proxy");
    if (lookup.proxyServer.empty()) lookup.proxyServer = Environment("FTP_PROXY");
  }
  // all_proxy and ALL_PROXY serve any scheme whose own variables are empty, unknown schemes
  // included.
  if (lookup.proxyServer.empty()) lookup.proxyServer = Environment("all_proxy");
  if (lookup.proxyServer.empty()) lookup.proxyServer = Environment("ALL_PROXY");
  lookup.bypassList = Environment("no_proxy");
  if (lookup.bypassList.empty()) lookup.bypassList = Environment("NO_PROXY");
  return lookup;
}

}  // namespace

CProxyInfo& CProxyInfo::GetInstance() {
  static CProxyInfo instance(CSettings::GetInstance(), CLog::GetInstance());
  return instance;
}

SProxyLookup CProxyInfo::GetProxyInfo(const std::string& url) const {
  const std::string type = m_settings.GetProxyType();
  const std::string scheme = GetScheme(url);
  if (type == "directconnection") return SProxyLookup{ACCESS_DIRECT, "", ""};
  if (type == "manual") {
    SProxyLookup lookup;
    lookup.accessType = ACCESS_PROXY;
    // Any scheme but ftp, https included, takes the HTTP proxy.
    lookup.proxyServer = scheme == "ftp" ? m_settings.GetProxyFtp() : m_settings.GetProxyHttp();
    lookup.bypassList = lookup.proxyServer;
    return lookup;
  }
  if (type == "autoconfigurl")
    m_log.WriteOwn(
        "PROXY_INFO: a configuration script cannot be evaluated, the environment's proxy is used");
  return FromEnvironment(scheme);
}

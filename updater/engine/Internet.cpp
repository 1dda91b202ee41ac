/*
 * Routes each fetch or size and date query to one of three transfer objects chosen from the
 * location, all sharing one CTransferControl that carries the owner, the stop and cancel events
 * and the idle wait. EnsureThreads makes and starts the objects on the first query or download,
 * handing them the time-out, CA file and credentials request stored before then. Every call that
 * opens a location holds the recursive mutex, returns at once while the cancel event is set, and
 * waits for the previous transfer to go idle before it opens. StopAll resets the objects, so the
 * next call builds them again.
 */
#include "engine/Internet.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/FtpFileObject.h"
#include "engine/HttpFileObject.h"
#include "engine/NetworkFileObject.h"
#include "engine/ProxyInfo.h"
#include "engine/TransferControl.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/AsciiText.h"

namespace {

// The file name of a location: the text after its last "/" or "\". A URL
// without a path would give its credentials, so its password is masked
// first.
std::string GetLocationFileName(const std::string& location) {
  const std::string masked = MaskLocation(location);
  const size_t slash = masked.find_last_of("/\\");
  return slash == std::string::npos ? masked : masked.substr(slash + 1);
}

// The scheme of "scheme://...", lower-cased; empty for any other text.
std::string GetUrlScheme(const std::string& text) {
  const size_t end = text.find("://");
  if (end == std::string::npos || end == 0) return {};
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool valid =
        std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!valid) return {};
  }
  return platform::AsciiLower(text.substr(0, end));
}

}  // namespace

// The function-local static is built once, on the first call, from the other singletons; later
// calls get the same object.
CInternet& CInternet::GetInstance() {
  static CInternet instance(CSettings::GetInstance(), CLog::GetInstance(),
                            CProxyInfo::GetInstance());
  return instance;
}

// The control is shared so the three transfer objects made later all see the same events and
// owner.
CInternet::CInternet(CSettings& settings, CLog& log, CProxyInfo& proxyInfo)
    : m_settings(settings),
      m_log(log),
      m_proxyInfo(proxyInfo),
      m_control(std::make_shared<CTransferControl>()) {}

CInternet::~CInternet() {
  StopAll();
}

// Called under m_mutex by Query and DownloadFile; only m_http is tested because this makes all
// three objects together and StopAll resets all three together. A stored time-out of 0 means none
// was set, so the objects keep their own default.
void CInternet::EnsureThreads() {
  if (m_http) return;
  m_http = std::make_unique<CHttpFileObject>(m_control, m_log, m_settings, m_proxyInfo);
  m_ftp = std::make_unique<CFtpFileObject>(m_control, m_log, m_proxyInfo);
  m_file = std::make_unique<CNetworkFileObject>(m_control, m_log);
  if (m_timeout > 0) {
    m_http->SetTimeout(m_timeout);
    m_ftp->SetTimeout(m_timeout);
    m_file->SetTimeout(m_timeout);
  }
  m_http->SetCredentialsRequest(m_credentialsRequest);
  m_http->SetCaFile(m_caFile);
  m_http->Start();
  m_ftp->Start();
  m_file->Start();
}

void CInternet::SetOwnerThread(const CThreadRef& owner) {
  m_control->SetOwner(owner);
}

// Kept for objects that EnsureThreads makes later, and passed at once to objects that already
// exist.
void CInternet::SetTimeout(int32_t milliseconds) {
  std::lock_guard lock(m_mutex);
  m_timeout = milliseconds;
  if (m_http) {
    m_http->SetTimeout(milliseconds);
    m_ftp->SetTimeout(milliseconds);
    m_file->SetTimeout(milliseconds);
  }
}

// Only stored: each Open reads the current values, so a change applies from the next query or
// download.
void CInternet::SetProxyCredentials(const std::string& userName, const std::string& password) {
  std::lock_guard lock(m_mutex);
  m_proxyUserName = userName;
  m_proxyPassword = password;
}

void CInternet::SetHttpCredentials(const std::string& userName, const std::string& password) {
  std::lock_guard lock(m_mutex);
  m_httpUserName = userName;
  m_httpPassword = password;
}

void CInternet::SetFtpCredentials(const std::string& userName, const std::string& password) {
  std::lock_guard lock(m_mutex);
  m_ftpUserName = userName;
  m_ftpPassword = password;
}

// Only the HTTP object takes the credentials request and the CA file; both are stored for it when
// it does not exist yet.
void CInternet::SetProxyCredentialsRequest(IProxyCredentialsRequest* request) {
  std::lock_guard lock(m_mutex);
  m_credentialsRequest = request;
  if (m_http) m_http->SetCredentialsRequest(request);
}

void CInternet::SetCaFile(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_caFile = path;
  if (m_http) m_http->SetCaFile(path);
}

CInternet::ServiceType CInternet::GetServiceType(const std::string& location) const {
  std::error_code error;
  if (!location.empty() && std::filesystem::exists(location, error)) return SERVICE_FILE;
  const std::string scheme = GetUrlScheme(location);
  if (scheme.empty()) return SERVICE_FILE;
  if (scheme == "ftp") return SERVICE_FTP;
  if (scheme == "http") return SERVICE_HTTP;
  if (scheme == "https") return SERVICE_HTTPS;
  return SERVICE_UNKNOWN;
}

// none is returned for every failure ("-1" for size, otherwise the no-date text), so a caller
// tells failure by comparing with it; only a failed size query is logged.
std::string CInternet::Query(const std::string& location, EQuery query) {
  std::lock_guard lock(m_mutex);
  const std::string none = query == EQuery::Size   ? "-1"
                           : query == EQuery::Date ? CFunctions::kNoDate
                                                   : CFunctions::kNoDateTime;
  // A size that cannot be had is logged with its address and reason.
  const auto failed = [&](const std::string& reason) {
    if (query == EQuery::Size)
      m_log.WriteOwn("Size query of " + MaskLocation(location) + " failed: " + reason);
  };
  // After a successful open a value still equal to none (no size or date given) counts as failure
  // too, and the reason is asked with opened true; the object is closed in either case.
  const auto answer = [&](auto& transfer, bool opened, const auto& reason) -> std::string {
    std::string value = none;
    if (!opened) {
    } else if (query == EQuery::Size) {
      value = std::to_string(transfer.GetRemoteSize());
    } else {
      value = query == EQuery::Date ? transfer.GetRemoteDate() : transfer.GetRemoteDateTime();
    }
    if (value == none) failed(reason(opened));
    transfer.Close();
    return value;
  };
  const ServiceType service = GetServiceType(location);
  // While the cancel event is set every query returns none at once, without logging, until StopAll
  // resets it.
  if (m_control->GetCancelEvent().IsSet()) return none;
  if (service == SERVICE_UNKNOWN) {
    failed("its scheme \"" + GetUrlScheme(location) + "\" is not served");
    return none;
  }
  EnsureThreads();
  // The wait comes after the objects exist and before Open, so a query never opens while a
  // download still runs on a transfer thread.
  m_control->WaitIdle();
  switch (service) {
    case SERVICE_FTP:
      // Limits left from a previous download are cleared before the query opens.
      m_ftp->SetLimits({});
      return answer(
          *m_ftp,
          m_ftp->Open(location, m_proxyUserName, m_proxyPassword, m_ftpUserName, m_ftpPassword),
          [this](bool opened) {
            if (opened) return std::string("the server gives no size");
            // The file may be there: the server refused the login.
            if (!m_ftp->LoginFault().empty()) return m_ftp->LoginFault();
            return std::string("the FTP server does not give the file");
          });
    case SERVICE_HTTP:
    case SERVICE_HTTPS:
      m_http->SetLimits({});
      // Only queries pass EPurpose::Query; DownloadFile opens with the default purpose.
      return answer(*m_http,
                    m_http->Open(location, m_proxyUserName, m_proxyPassword, m_httpUserName,
                                 m_httpPassword, CHttpFileObject::EPurpose::Query),
                    [this](bool opened) {
                      return opened ? m_http->DescribeFailure()
                                    : std::string("no request could be made");
                    });
    default:
      // The path is checked again to tell apart a missing path (with the stat error text), a
      // folder or other non-regular file, and a file that exists but did not open.
      return answer(*m_file, m_file->Open(location), [&location](bool) {
        struct stat status {};
        if (::stat(location.c_str(), &status) != 0)
          return std::string("no such file (") + std::strerror(errno) + ")";
        if (!S_ISREG(status.st_mode)) return std::string("not a file");
        return std::string("it cannot be opened");
      });
  }
}

int64_t CInternet::GetFileSize(const std::string& location) {
  // The failure value "-1" parses back to -1; every other value came from std::to_string, so it
  // parses too.
  return std::stoll(Query(location, EQuery::Size));
}

std::string CInternet::GetRemoteDate(const std::string& location) {
  return Query(location, EQuery::Date);
}

std::string CInternet::GetRemoteDateTime(const std::string& location) {
  return Query(location, EQuery::DateTime);
}

// Order matters: wait for the previous transfer to go idle, then clear the stop event so a stop
// meant for that transfer cannot end this one, then set the limits on all three objects before one
// is opened.
bool CInternet::DownloadFile(const std::string& location, const std::string& localPath, bool resume,
                             const STransferLimits& limits) {
  std::lock_guard lock(m_mutex);
  m_log.WriteOwn("CInternet::DownloadFile -> " + GetLocationFileName(location));
  const ServiceType service = GetServiceType(location);
  if (service == SERVICE_UNKNOWN || m_control->GetCancelEvent().IsSet()) return false;
  EnsureThreads();
  m_control->WaitIdle();
  m_control->GetStopEvent().Reset();
  m_http->SetLimits(limits);
  m_ftp->SetLimits(limits);
  m_file->SetLimits(limits);
  switch (service) {
    case SERVICE_FTP:
      return m_ftp->Open(location, m_proxyUserName, m_proxyPassword, m_ftpUserName,
                         m_ftpPassword) &&
             m_ftp->StartTransfer(localPath, resume);
    case SERVICE_HTTP:
    case SERVICE_HTTPS:
      return m_http->Open(location, m_proxyUserName, m_proxyPassword, m_httpUserName,
                          m_httpPassword) &&
             m_http->StartTransfer(localPath, resume);
    default:
      return m_file->Open(location) && m_file->StartTransfer(localPath, resume);
  }
}

// Only sets the event and takes no lock, so it works while another caller holds m_mutex.
void CInternet::StopTransfer() {
  m_control->GetStopEvent().Set();
}

void CInternet::StopTransferAndWait() {
  StopTransfer();
  m_control->WaitIdle();
}

// The cancel is set before the stop, so a Query or DownloadFile that takes the lock next already
// sees it.
void CInternet::CancelTransfers() {
  // Never waits for the lock: a task may hold it in a request it is to end.
  m_control->GetCancelEvent().Set();
  StopTransfer();
}

// The stop is signalled before the lock is taken; the cancel is reset last, after the objects are
// gone, so later calls work again and EnsureThreads builds fresh objects.
void CInternet::StopAll() {
  StopTransfer();
  std::lock_guard lock(m_mutex);
  // Each thread ends after the message it is handling; the destructors
  // join them.
  m_http.reset();
  m_ftp.reset();
  m_file.reset();
  m_control->GetCancelEvent().Reset();
}

uint64_t CInternet::GetTransferNumber(const SMessage& message) {
  return CTransferControl::GetNumber(message);
}

uint64_t CInternet::GetCurrentTransferNumber() const {
  return m_control->GetCurrentNumber();
}

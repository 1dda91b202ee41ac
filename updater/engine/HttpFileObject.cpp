#include "engine/HttpFileObject.h"

#include "engine/ProxyCredentialsRequest.h"
#include "engine/ProxyInfo.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "platform/AsciiText.h"

namespace {

// An http or https URL as curl reads it: its host, and the whole URL as
// curl writes it (and gives it as the effective URL of a request).
struct SHttpUrl {
  std::string host;
  std::string url;
};

// None when the text does not parse as an http or https URL.
std::optional<SHttpUrl> ParseHttpUrl(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<SHttpUrl> result;
  char* scheme = nullptr;
  char* name = nullptr;
  char* whole = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_URL, &whole, 0) == CURLUE_OK) {
    const std::string lower = platform::AsciiLower(scheme);
    if (lower == "http" || lower == "https") result = SHttpUrl{name, whole};
  }
  curl_free(scheme);
  curl_free(name);
  curl_free(whole);
  curl_url_cleanup(parsed);
  return result;
}

// How a server answered a range request, for the log.
std::string DescribeResumeAnswer(const CCurlRequest& request) {
  const CCurlRequest::SResponse& answer = request.GetResponse();
  if (answer.status == 0) return "no answer (" + MaskOutside(request.GetErrorText()) + ")";
  std::string text = FormatText("status %d", {static_cast<int64_t>(answer.status)});
  if (answer.status == 206) {
    text += answer.rangeStart ? FormatText(" from byte %d", {*answer.rangeStart})
                              : std::string(" without Content-Range");
  }
  return text;
}

}  // namespace

CHttpFileObject::CHttpFileObject(std::shared_ptr<CTransferControl> control, CLog& log,
                                 CSettings& settings, CProxyInfo& proxyInfo)
    : CTransferObject("CHttpFileObject", std::move(control), log),
      m_settings(settings),
      m_proxyInfo(proxyInfo) {}

CHttpFileObject::~CHttpFileObject() {
  EndThread();
}

bool CHttpFileObject::Open(const std::string& url, const std::string& proxyUserName,
                           const std::string& proxyPassword, const std::string& httpUserName,
                           const std::string& httpPassword, EPurpose purpose) {
  Close();
  m_url = url;
  m_proxyUserName = proxyUserName;
  m_proxyPassword = proxyPassword;
  m_httpUserName = httpUserName;
  m_httpPassword = httpPassword;
  m_loginGiven = false;
  ForgetLoginFault();
  m_proxyAuthUserName.clear();
  m_proxyAuthPassword.clear();
  m_sends = 0;

  const SProxyLookup proxy = m_proxyInfo.GetProxyInfo(url);
  m_accessType = proxy.accessType;
  m_proxyServer = proxy.proxyServer;
  m_bypassList = proxy.bypassList;
  CLog& log = GetLog();
  log.WriteOwn(FormatText("PROXY_INFO: connection type => %d", {proxy.accessType}));
  log.WriteOwn(FormatText("PROXY_INFO: proxy server => %s", {proxy.proxyServer}));
  log.WriteOwn(FormatText("PROXY_INFO: bypass list => %s", {proxy.bypassList}));
  if (proxy.proxyServer.empty()) log.WriteOwn("PROXY_INFO: no proxy used");

  const std::optional<SHttpUrl> parsed = ParseHttpUrl(url);
  if (!parsed) {
    log.WriteOwn(FormatText("Could not parse URL: %s.", {MaskLocation(url)}));
    return false;
  }
  const std::string& host = parsed->host;
  // The login answers a server's challenge only where the rule of the
  // logins allows.
  m_loginGiven = MayHaveLogin(url);
  m_afterHttps = false;
  log.WriteOwn(FormatText("Attempting connection to server: %s.", {host}));
  m_method = purpose == EPurpose::Query ? EMethod::Head : EMethod::Get;
  SendAnsweringLogin();
  if (m_method == EMethod::Head && m_request && m_status > 0 && !IsAnswered() && m_status != 407) {
    // Some servers refuse HEAD, or answer it otherwise than GET.
    m_method = EMethod::FirstByte;
    m_sends = 0;
    SendAnsweringLogin();
  }
  if (!m_request) {
    log.WriteOwn("HTTP request could not be created.");
    return false;
  }
  if (m_status == 401) {
    // The host that asked: the request's, or one a redirect led to.
    const std::string asking = m_request->GetEffectiveUrl();
    const bool afterHttps = m_afterHttps || m_request->PassedHttps();
    if (m_httpUserName.empty()) {
      LogAskedLogin("HTTP", asking, "", afterHttps);
    } else if (!MayHaveLogin(asking, afterHttps)) {
      LogWithheldLogin("HTTP", asking, afterHttps);
    } else {
      LogAskedLogin("HTTP", asking, m_httpUserName);
    }
  }
  if (m_status > 0) {
    log.WriteOwn(FormatText("Connection to server: %s was successful.", {host}));
  } else {
    log.WriteOwn(FormatText("Connection to server: %s failed: %s",
                            {host, MaskOutside(m_request->GetErrorText())}));
  }
  return true;
}

void CHttpFileObject::SendAnsweringLogin() {
  SendWithProxyAuthentication();
  // curl answers a challenge with the login only on the host (and port and
  // scheme) the request began on; a redirect to another gets none, as
  // CURLOPT_UNRESTRICTED_AUTH stays off. A host further on that asks is
  // judged by the rule of the logins on its own (plain http after https
  // never has it) and, when it may have the login, asked again directly,
  // with it.
  for (long hop = 0; hop < kMaxRedirects && m_request && m_status == 401 && !m_httpUserName.empty();
       ++hop) {
    m_afterHttps = m_afterHttps || m_request->PassedHttps();
    const std::optional<SHttpUrl> asking = ParseHttpUrl(m_request->GetEffectiveUrl());
    if (!asking || !MayHaveLogin(asking->url, m_afterHttps)) return;
    // The host had the login and refused it.
    const std::optional<SHttpUrl> asked = ParseHttpUrl(m_url);
    if (m_loginGiven && asked && asking->url == asked->url) return;
    m_url = asking->url;
    m_loginGiven = true;
    SendWithProxyAuthentication();
  }
}

std::unique_ptr<CCurlRequest> CHttpFileObject::MakeRequest(
    std::optional<int64_t> rangeStart) const {
  auto request = std::make_unique<CCurlRequest>(GetTimeout(), &m_session);
  CURL* easy = request->GetEasy();
  if (!easy) return nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  if (m_method == EMethod::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  if (m_method == EMethod::FirstByte) curl_easy_setopt(easy, CURLOPT_RANGE, "0-0");
  request->SetCancelEvent(&GetControl().GetCancelEvent());
  request->SetOverallTimeout(GetLimits().maxMilliseconds);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Always from the server, never from a cache on the way.
  request->AddHeader("Cache-Control: no-cache");
  request->AddHeader("Pragma: no-cache");
  // The environment is read by the proxy lookup, never by curl behind it.
  curl_easy_setopt(easy, CURLOPT_PROXY,
                   m_accessType == CProxyInfo::ACCESS_DIRECT ? "" : m_proxyServer.c_str());
  if (!m_bypassList.empty() && m_accessType != CProxyInfo::ACCESS_DIRECT)
    curl_easy_setopt(easy, CURLOPT_NOPROXY, m_bypassList.c_str());
  if (!m_proxyAuthUserName.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_proxyAuthUserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_proxyAuthPassword.c_str());
  }
  if (m_loginGiven && !m_httpUserName.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_httpUserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_httpPassword.c_str());
  }
  if (!m_caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_caFile.c_str());
  if (rangeStart) {
    const std::string range = std::to_string(*rangeStart) + "-";
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    // A file that changed since answers with the whole of it.
    const std::string& modified = m_request ? m_request->GetResponse().lastModifiedText : "";
    if (!modified.empty()) request->AddHeader("If-Range: " + modified);
  }
  return request;
}

bool CHttpFileObject::IsAnswered() const {
  return m_request && (m_status == 200 || (m_method == EMethod::FirstByte && m_status == 206));
}

std::string CHttpFileObject::DescribeFailure() const {
  if (!m_request) return "no request";
  if (m_status == 407) {
    const std::string wayOut =
        "; the way out: set PROXY USERNAME and PASSWORD to the login it takes (updater "
        "-proxysettings, or a run with a window, asks for them), and run again";
    return m_proxyAuthUserName.empty()
               ? "the proxy " + m_proxyServer + " asks for credentials and none are set" + wayOut
               : "the proxy " + m_proxyServer + " refused the credentials of user " +
                     m_proxyAuthUserName + wayOut;
  }
  if (m_request->GetResult() != CURLE_OK || m_status == 0)
    return MaskOutside(m_request->GetErrorText());
  // A status alone does not say that the login was held back, nor how to
  // give it.
  if (m_status == 401 && !LoginFault().empty()) return LoginFault();
  return FormatText("the server answered with status %d", {static_cast<int64_t>(m_status)});
}

long CHttpFileObject::ReadStatus() const {
  return m_request ? m_request->GetResponse().status : 0;
}

void CHttpFileObject::SendWithProxyAuthentication() {
  for (;;) {
    std::unique_ptr<CCurlRequest> request = MakeRequest(std::nullopt);
    if (!request) return;
    if (m_request) m_request->Abort();
    m_request = std::move(request);
    ++m_sends;
    m_request->Send();
    m_status = ReadStatus();
    if (m_status != 407 || m_sends >= kMaxSends) return;

    std::string userName = m_settings.GetProxyUserName();
    std::string password = m_settings.GetProxyPassword();
    const bool hidden = platform::AsciiLower(m_settings.GetRunMode()) == "hidden";
    if ((userName.empty() || password.empty()) && !hidden && m_credentialsRequest) {
      m_credentialsRequest->RequestProxyCredentials(m_proxyServer, GetControl().GetStopEvent());
      userName = m_settings.GetProxyUserName();
      password = m_settings.GetProxyPassword();
    }
    if (userName.empty() || password.empty()) return;
    GetLog().WriteOwn(FormatText("Proxy authentication as user: %s", {userName}));
    m_proxyAuthUserName = userName;
    m_proxyAuthPassword = password;
  }
}

bool CHttpFileObject::StartTransfer(const std::string& localPath, bool resume) {
  if (!m_request) return false;
  // An answer without the file fails the transfer on its thread; the local
  // file (a partial one a later run may resume) is left as it is.
  if (m_status != 200) return StartWithoutLocalFile();
  std::optional<RemoteTime> stamp;
  if (m_status == 200) stamp = m_request->GetResponse().modified;
  return StartLocalFile(localPath, resume, stamp);
}

int64_t CHttpFileObject::GetRemoteSize() const {
  if (!IsAnswered()) return -1;
  const CCurlRequest::SResponse& answer = m_request->GetResponse();
  if (m_status == 206) return answer.rangeTotal.value_or(kUnknownRemoteSize);
  return answer.contentLength >= 0 ? answer.contentLength : kUnknownRemoteSize;
}

// The server's date of the file is its Last-Modified; an answer without one
// has none.
std::string CHttpFileObject::GetRemoteDate() const {
  const std::optional<int64_t> modified =
      IsAnswered() ? m_request->GetResponse().modified : std::nullopt;
  return modified ? RenderRemoteDate(*modified) : CFunctions::kNoDate;
}

std::string CHttpFileObject::GetRemoteDateTime() const {
  const std::optional<int64_t> modified =
      IsAnswered() ? m_request->GetResponse().modified : std::nullopt;
  return modified ? RenderRemoteDateTime(*modified) : CFunctions::kNoDateTime;
}

void CHttpFileObject::Close() {
  m_request.reset();
  m_status = 0;
}

int CHttpFileObject::ExitInstance() {
  const int code = CTransferObject::ExitInstance();
  Close();
  return code;
}

void CHttpFileObject::RunTransfer() {
  if (!m_request || m_status != 200) {
    BeginProgress(-1);
    GetLog().WriteOwn("Downloading error: " + DescribeFailure());
    PostError();
    return;
  }
  int64_t size = m_request->GetResponse().contentLength;
  BeginProgress(size);
  if (!CheckSizeLimit(size)) {
    PostLocalError();
    return;
  }
  const int64_t offset = GetResumeOffset();
  if (offset > 0) {
    if (offset == size) {
      // Complete already: nothing to read.
      m_request->Abort();
      if (!CloseLocalFile()) {
        PostLocalError();
        return;
      }
      PostDone();
      return;
    }
    if (size < 0 || offset > size) {
      GetLog().WriteOwn(FormatText(
          "Download: the partial file (%d bytes) does not fit the file the server sends (%s): "
          "the whole file is fetched",
          {offset, size < 0 ? std::string("no size given") : std::to_string(size) + " bytes"}));
      if (!DropPartialFile(m_request->GetResponse().modified)) {
        PostLocalError();
        return;
      }
    } else {
      std::unique_ptr<CCurlRequest> rest = MakeRequest(offset);
      if (!rest) {
        PostError();
        return;
      }
      m_request->Abort();
      rest->Send();
      const CCurlRequest::SResponse& answer = rest->GetResponse();
      m_request = std::move(rest);
      const bool serverFailed = answer.status == 0 || answer.status >= 500;
      // Counted wide: the resume file is outside input, and its count may
      // stand at the top of an int.
      const int64_t failedRuns =
          serverFailed ? static_cast<int64_t>(GetFailedResumes(GetLocalPath())) + 1 : 0;
      if (answer.status == 206 && answer.rangeStart == offset) {
        // The rest of the same file.
        GetLog().WriteOwn(FormatText("Download resumed at byte %d", {offset}));
        if (GetFailedResumes(GetLocalPath()) > 0) NoteFailedResumes(GetLocalPath(), 0);
      } else if (serverFailed && failedRuns < kFailedResumeRuns) {
        // The server (or the way to it) fails for now: a later run resumes.
        NoteFailedResumes(GetLocalPath(), static_cast<int>(failedRuns));
        GetLog().WriteOwn(FormatText(
            "Downloading error: the resume at byte %d was answered with %s: the partial file is "
            "kept for the next run",
            {offset, DescribeResumeAnswer(*m_request)}));
        PostError();
        return;
      } else {
        // Anything but the rest of the file (a 206 of another range or without
        // one, a 416, a 200), or a server that failed the resume on the runs
        // before as well (one that fails every range request would block
        // every run): the partial file is of no use. A 200 brings the whole
        // file; otherwise it is asked for once more, whole.
        if (serverFailed) {
          GetLog().WriteOwn(FormatText(
              "Download: the resume at byte %d was answered with %s, on %d runs in a row: the "
              "partial file and its resume file are dropped and the whole file is fetched",
              {offset, DescribeResumeAnswer(*m_request), failedRuns}));
        } else {
          GetLog().WriteOwn(FormatText(
              "Download: the resume at byte %d was answered with %s: the partial file and its "
              "resume file are dropped and the whole file is fetched",
              {offset, DescribeResumeAnswer(*m_request)}));
        }
        if (answer.status != 200) {
          std::unique_ptr<CCurlRequest> whole = MakeRequest(std::nullopt);
          if (!whole) {
            PostError();
            return;
          }
          m_request->Abort();
          whole->Send();
          m_request = std::move(whole);
          m_status = ReadStatus();
          if (m_status != 200) {
            GetLog().WriteOwn("Downloading error: " + DescribeFailure());
            DropPartialFile(std::nullopt);
            PostError();
            return;
          }
        }
        if (!DropPartialFile(m_request->GetResponse().modified)) {
          PostLocalError();
          return;
        }
        size = m_request->GetResponse().contentLength;
        BeginProgress(size);
        if (!CheckSizeLimit(size)) {
          PostLocalError();
          return;
        }
      }
    }
  }

  int64_t done = GetResumeOffset();
  bool writeFailed = false;
  const auto sink = [&](const char* data, size_t bytes) {
    if (!WriteLocal(data, bytes)) {
      writeFailed = true;
      return false;
    }
    done += static_cast<int64_t>(bytes);
    ReportProgress(done);
    return true;
  };
  const CURLcode result = m_request->Receive(sink, &GetControl().GetStopEvent());
  if (m_request->WasStopped() && !writeFailed) return;
  if (writeFailed || result != CURLE_OK) {
    GetLog().WriteOwn("Downloading error: " +
                      (writeFailed ? GetLocalError() : MaskOutside(m_request->GetErrorText())));
    PostError();
    return;
  }
  if (size >= 0 && done != size) {
    GetLog().WriteOwn("Downloading error: the transfer ended before the file was complete");
    PostError();
    return;
  }
  if (!CloseLocalFile()) {
    PostLocalError();
    return;
  }
  PostDone();
}

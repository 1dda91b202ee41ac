/*
 * Fetches one file over FTP with curl in two steps that share one request. Open parses the URL and
 * chooses the login by the rule of the logins. It sets the proxy tunnel and sends a request
 * without a body, whose size and time answers tell whether the file is there. RunTransfer, on the
 * object's thread, sends that same request again with a body from the resume offset, active mode
 * first and passive after a refusal, and writes each piece to the local file before posting done
 * or error. Close drops the request, size and time, so a transfer needs an Open that succeeded.
 */
#include "engine/FtpFileObject.h"

#include "engine/ProxyInfo.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/TextFormat.h"
#include "platform/AsciiText.h"

namespace {

// The parts of an ftp URL that the log and the connection messages use; a parsed one never has an
// empty fileName.
struct SFtpUrl {
  std::string host;
  std::string folder;  // the path before the file name, without its "/"
  std::string fileName;
};

// None unless the text parses, its scheme is ftp in any letter case, and its decoded path ends in
// a file name. The path splits at its last slash, so "/pub/app/setup.exe" gives folder "/pub/app"
// and file "setup.exe", while a path ending in "/" gives an empty name and so none.
std::optional<SFtpUrl> ParseFtpUrl(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<SFtpUrl> result;
  char* scheme = nullptr;
  char* host = nullptr;
  char* path = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK &&
      platform::AsciiLower(scheme) == "ftp") {
    const std::string text = path;
    const size_t slash = text.rfind('/');
    SFtpUrl ftp;
    ftp.host = host;
    ftp.folder = slash == std::string::npos ? "" : text.substr(0, slash);
    ftp.fileName = slash == std::string::npos ? text : text.substr(slash + 1);
    if (!ftp.fileName.empty()) result = ftp;
  }
  // Freed on both paths, whichever parts the steps above filled.
  curl_free(scheme);
  curl_free(host);
  curl_free(path);
  curl_url_cleanup(parsed);
  return result;
}

// The answers of a server or network that does not allow an active data
// connection.
bool IsActiveModeFailure(CURLcode result) {
  return result == CURLE_FTP_PORT_FAILED || result == CURLE_FTP_ACCEPT_FAILED ||
         result == CURLE_FTP_ACCEPT_TIMEOUT || result == CURLE_FTP_WEIRD_SERVER_REPLY;
}

// Why active mode failed, as the log says it. A server that refuses EPRT
// and PORT leaves curl with an error text of its own fallback (an address
// family it could not print) that says nothing of the refusal; the server's
// reply does.
std::string DescribeActiveModeFailure(const CCurlRequest& request) {
  long code = 0;
  curl_easy_getinfo(request.GetEasy(), CURLINFO_RESPONSE_CODE, &code);
  // Only a 4xx or 5xx reply to the PORT or EPRT command is quoted; control bytes in it, such as
  // its line end, become spaces so the quote stays on one log line.
  if (request.GetResult() == CURLE_FTP_PORT_FAILED && code >= 400 && code < 600) {
    std::string reply = request.GetLastHeaderLine();
    for (char& c : reply) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return "the server refused active mode (it answered \"" + reply + "\")";
  }
  if (request.GetResult() == CURLE_FTP_ACCEPT_FAILED ||
      request.GetResult() == CURLE_FTP_ACCEPT_TIMEOUT)
    return "the server did not open the data connection of active mode (" +
           MaskOutside(request.GetErrorText()) + ")";
  // Any other result gives curl's own error text, masked.
  return MaskOutside(request.GetErrorText());
}

}  // namespace

CFtpFileObject::CFtpFileObject(std::shared_ptr<CTransferControl> control, CLog& log,
                               CProxyInfo& proxyInfo)
    : CTransferObject("CFtpFileObject", std::move(control), log), m_proxyInfo(proxyInfo) {}

CFtpFileObject::~CFtpFileObject() {
  EndThread();
}

bool CFtpFileObject::Open(const std::string& url, const std::string& proxyUserName,
                          const std::string& proxyPassword, const std::string& ftpUserName,
                          const std::string& ftpPassword) {
  // Closes first so no request, size or time of an earlier Open carries over into this one.
  Close();
  m_url = url;
  m_proxyUserName = proxyUserName;
  m_proxyPassword = proxyPassword;
  // A login fault kept from an earlier Open would otherwise be reported for this one.
  ForgetLoginFault();
  CLog& log = GetLog();

  const std::optional<SFtpUrl> ftp = ParseFtpUrl(url);
  if (!ftp) {
    log.WriteOwn(FormatText("Could not parse URL: %s.", {MaskLocation(url)}));
    return false;
  }
  // Its folder and file as the log shows them: without the credentials the
  // run may have put into the URL.
  const std::optional<SFtpUrl> parsedShown = ParseFtpUrl(MaskLocation(url));
  // When the masked URL no longer parses, the real URL's parts are masked one by one instead.
  const std::string shownFolder = parsedShown ? parsedShown->folder : MaskOutside(ftp->folder);
  const std::string shownFile = parsedShown ? parsedShown->fileName : MaskOutside(ftp->fileName);
  // The login goes only to the hosts the rule of the logins allows; another
  // host is logged in to anonymously.
  const bool loginGiven = !ftpUserName.empty() && MayHaveLogin(url);
  m_ftpUserName = loginGiven ? ftpUserName : std::string();
  m_ftpPassword = loginGiven ? ftpPassword : std::string();
  // This request lives until Close; RunTransfer sends it again with a body.
  m_request = std::make_unique<CCurlRequest>(GetTimeout());
  m_request->SetCancelEvent(&GetControl().GetCancelEvent());
  m_request->SetOverallTimeout(GetLimits().maxMilliseconds);
  CURL* easy = m_request->GetEasy();
  if (!easy) {
    log.WriteOwn("Unknown FTP Connection error.");
    Close();
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // One CWD to the whole folder and then the file by name, so a refused folder comes back as
  // CURLE_REMOTE_ACCESS_DENIED, which is handled below.
  curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  // Binary transfer, so no line ends are changed and the local bytes match the server's size.
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
  if (loginGiven) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_ftpUserName.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_ftpPassword.c_str());
  }
  const SProxyLookup proxy = m_proxyInfo.GetProxyInfo(url);
  // A proxy is used only when the lookup gives a non-direct type and a server; otherwise the empty
  // proxy text keeps curl from using one of the environment.
  const bool viaProxy = proxy.accessType != CProxyInfo::ACCESS_DIRECT && !proxy.proxyServer.empty();
  curl_easy_setopt(easy, CURLOPT_PROXY, viaProxy ? proxy.proxyServer.c_str() : "");
  if (viaProxy) {
    // The FTP control and passive data connections go through CONNECT tunnels of the HTTP proxy.
    curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!proxy.bypassList.empty())
      curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.bypassList.c_str());
    // The tunnels (the control connection's and a passive data
    // connection's) ask the proxy as the HTTP transfers do.
    if (!proxyUserName.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUserName.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }
  }
  // Login, folder, size and time: no data connection yet.
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  m_request->SetHoldBody(false);

  log.WriteOwn(FormatText("Attempting connection to server: %s.", {ftp->host}));
  m_request->Send();
  const CURLcode result = m_request->GetResult();
  long proxyStatus = 0;
  // A 407 to the tunnel's CONNECT is the proxy's own login fault; it is stored here and becomes
  // the logged error when the request failed.
  if (viaProxy && curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus) == CURLE_OK &&
      proxyStatus == 407) {
    // The proxy's tunnel asks for its own login, as an HTTP transfer's does.
    SetLoginFault("the proxy " + proxy.proxyServer +
                  (proxyUserName.empty() ? " asks for credentials and none are set"
                                         : " refused the credentials of user " + proxyUserName) +
                  "; the way out: set PROXY USERNAME and PASSWORD to the login it takes (updater "
                  "-proxysettings, or a run with a window, asks for them), and run again");
  } else if (result == CURLE_LOGIN_DENIED) {
    // The settings held a login, but the rule kept it from this host, so it was the anonymous
    // login that was refused.
    if (!ftpUserName.empty() && !loginGiven) {
      LogWithheldLogin("FTP", url);
    } else {
      // A login was sent and refused, or none was set for a server that wants one.
      LogAskedLogin("FTP", url, m_ftpUserName);
    }
  }
  // A folder the server refused fails Open with its own message, before the size and time are
  // read.
  if (result == CURLE_REMOTE_ACCESS_DENIED) {
    log.WriteOwn(FormatText("FTP Establish Connection error. SetCurrentDirectory(%s) failed.",
                            {shownFolder}));
    Close();
    return false;
  }
  // Each stays -1 when curl gives no value, which marks it as unknown.
  curl_off_t size = -1;
  curl_off_t modified = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &modified);
  // Without a body curl tells the SIZE answer as a header line only.
  if (size < 0) size = m_request->GetResponse().contentLength;
  // A file the server neither sizes nor dates is not there.
  const bool found = result == CURLE_OK && (size >= 0 || modified >= 0);
  if (!found) {
    if (result != CURLE_OK) {
      // A refused login says which settings give it.
      log.WriteOwn(FormatText(
          "FTP Connection error: %s",
          {LoginFault().empty() ? MaskOutside(m_request->GetErrorText()) : LoginFault()}));
    } else {
      log.WriteOwn(
          FormatText("FTP Connection error: %s", {"the file " + shownFile + " was not found"}));
    }
    Close();
    return false;
  }
  log.WriteOwn(FormatText("Connection to server: %s was successful.", {ftp->host}));
  log.WriteOwn(FormatText("Attempting to open file: %s.", {shownFile}));
  // Kept for the transfer and the date getters; a time of -1 leaves m_modified empty, so the dates
  // read as not known.
  m_size = size;
  if (modified >= 0) m_modified = modified;
  log.WriteOwn(FormatText("File: %s opened successfully.", {shownFile}));
  return true;
}

// False when Open did not succeed or Close came since; the server's time, when known, goes with
// the local file.
bool CFtpFileObject::StartTransfer(const std::string& localPath, bool resume) {
  if (!m_request) return false;
  return StartLocalFile(localPath, resume, m_modified);
}

std::string CFtpFileObject::GetRemoteDate() const {
  // Both dates need an open request and a known time, else the no-date texts.
  return m_request && m_modified ? RenderRemoteDate(*m_modified) : CFunctions::kNoDate;
}

std::string CFtpFileObject::GetRemoteDateTime() const {
  return m_request && m_modified ? RenderRemoteDateTime(*m_modified) : CFunctions::kNoDateTime;
}

void CFtpFileObject::Close() {
  m_request.reset();
  m_size = -1;
  m_modified.reset();
}

int CFtpFileObject::ExitInstance() {
  const int code = CTransferObject::ExitInstance();
  Close();
  return code;
}

void CFtpFileObject::RunTransfer() {
  // Progress begins with the size from Open, -1 when unknown, before any way out.
  BeginProgress(m_size);
  if (!m_request) {
    PostError();
    return;
  }
  // A size over the transfer's limit fails before any data connection is made.
  if (!CheckSizeLimit(m_size)) {
    PostLocalError();
    return;
  }
  int64_t offset = GetResumeOffset();
  // An offset equal to the size means the partial file is whole: for example 1000 of 1000 bytes is
  // closed and posted done without reading.
  if (offset > 0 && offset == m_size) {
    // Complete already: nothing to read.
    if (!CloseLocalFile()) {
      PostError();
      return;
    }
    PostDone();
    return;
  }
  // A partial file longer than the server's file, or with no size to compare, cannot be resumed:
  // for example 1500 bytes against 1000 restarts from byte 0.
  if (offset > 0 && (m_size < 0 || offset > m_size)) {
    if (!RestartLocalFile()) {
      PostError();
      return;
    }
    offset = 0;
  }

  CURL* easy = m_request->GetEasy();
  // The same handle now fetches the body, with REST at the offset and then RETR.
  curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  m_request->SetHoldBody(true);
  curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  // "-" lets curl choose the local address for PORT or EPRT, so active mode is tried first.
  curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
  m_passive = false;
  // Only a failed active data connection is retried; a null FTPPORT returns curl to passive mode,
  // and m_passive records which mode brought the file.
  if (!m_request->Send() && IsActiveModeFailure(m_request->GetResult())) {
    GetLog().WriteOwn("FTP active mode failed, passive mode is used: " +
                      DescribeActiveModeFailure(*m_request));
    curl_easy_setopt(easy, CURLOPT_FTPPORT, nullptr);
    m_passive = true;
    m_request->Send();
  }

  // done counts from the offset, so progress and the size check cover the whole file: resuming at
  // 400 of 1000 expects 600 more bytes.
  int64_t done = offset;
  bool writeFailed = false;
  // A false return stops the receive; writeFailed tells this apart from a stop by the stop event.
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
  // A stop by the stop event posts nothing; a stop the sink caused falls through as a write
  // failure.
  if (m_request->WasStopped() && !writeFailed) return;
  // A short body fails even with CURLE_OK: 700 of 1000 bytes is not taken as the whole file.
  if (writeFailed || result != CURLE_OK || (m_size >= 0 && done != m_size)) {
    if (writeFailed) {
      GetLog().WriteOwn("Downloading error: " + GetLocalError());
    } else if (result != CURLE_OK) {
      GetLog().WriteOwn("Downloading error: " + MaskOutside(m_request->GetErrorText()));
    } else {
      GetLog().WriteOwn("Downloading error: the transfer ended before the file was complete");
    }
    PostError();
    return;
  }
  // The file is posted done only once the local file closed without error.
  if (!CloseLocalFile()) {
    PostLocalError();
    return;
  }
  PostDone();
}

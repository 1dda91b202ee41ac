/*
 * Wraps one libcurl easy handle, driven through a multi handle, so a caller can send a request and
 * read its headers before pulling the body. CCurlSession shares one multi handle among requests,
 * and with it the open connections, and keeps one reset easy handle for reuse. Send drives the
 * transfer until it ends, or with m_holdBody until OnWrite pauses it at the first body block.
 * Receive then resumes it, feeding each block to the caller's sink. Headers are parsed as they
 * arrive into m_response, which each new status line resets.
 */
#include "engine/CurlRequest.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "engine/TransferControl.h"

namespace {

// Send makes this many attempts in all, and only while no connection was made.
constexpr int kConnectAttempts = 3;
constexpr long kBufferSize = 256 * 1024;

// curl_global_init must run before any handle is made; call_once lets sessions and requests made
// on any thread share that one call.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Reads a leading non-negative decimal and ignores what follows, so "123abc" gives 123, while "-5"
// and "abc" give nothing.
std::optional<int64_t> ParseCount(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

CCurlSession::CCurlSession() {
  InitCurlOnce();
  m_multi = curl_multi_init();
}

CCurlSession::~CCurlSession() {
  if (m_spare) curl_easy_cleanup(m_spare);
  // Closes the connections still open.
  if (m_multi) curl_multi_cleanup(m_multi);
}

// The mutex guards m_spare, since requests on other threads may take or return handles; with no
// spare a fresh handle is made.
CURL* CCurlSession::TakeEasy() {
  std::lock_guard lock(m_mutex);
  CURL* easy = m_spare;
  m_spare = nullptr;
  return easy ? easy : curl_easy_init();
}

// At most one spare is kept; a second returned handle is cleaned up.
void CCurlSession::GiveBack(CURL* easy) {
  if (!easy) return;
  // Options and credentials go; the caches stay.
  curl_easy_reset(easy);
  std::lock_guard lock(m_mutex);
  if (m_spare) {
    curl_easy_cleanup(easy);
    return;
  }
  m_spare = easy;
}

CCurlRequest::CCurlRequest(int32_t timeoutMs, CCurlSession* session) : m_session(session) {
  InitCurlOnce();
  m_easy = session ? session->TakeEasy() : curl_easy_init();
  m_multi = session ? session->GetMulti() : curl_multi_init();
  if (!m_easy || !m_multi) return;
  // A time-out under 1 ms becomes 1. idleSeconds rounds up to whole seconds because the low-speed
  // and server-response limits take seconds, so 2500 ms gives 3.
  const long timeout = std::max<int32_t>(timeoutMs, 1);
  const long idleSeconds = std::max<long>(1, (timeout + 999) / 1000);
  curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A login set on a request goes to the host it began on alone, never to
  // one a redirect leads to (a transfer judges those on their own).
  curl_easy_setopt(m_easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // Keeps libcurl from raising signals for its time-outs, as handles may run on threads other than
  // the main one.
  curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
  // Idle or dripping: under the floor for the time-out ends it.
  curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, kMinBytesPerSecond);
  curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  curl_easy_setopt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleSeconds);
  curl_easy_setopt(m_easy, CURLOPT_ACCEPTTIMEOUT_MS, timeout);
  curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(m_easy, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "Updater");
  curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
  curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CCurlRequest::OnHeader);
  curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CCurlRequest::OnWrite);
  curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
  // Every socket of a transfer, its data connections too, is close-on-exec:
  // a program that a run starts inherits none of them.
  curl_easy_setopt(
      m_easy, CURLOPT_SOCKOPTFUNCTION,
      static_cast<curl_sockopt_callback>([](void*, curl_socket_t socket, curlsocktype) {
        const int flags = ::fcntl(socket, F_GETFD);
        if (flags >= 0) ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
        return static_cast<int>(CURL_SOCKOPT_OK);
      }));
}

// Detach runs first so the handle leaves the multi before it is reset or freed. With a session the
// easy handle goes back to it and the shared multi stays; without one the request owns and frees
// both.
CCurlRequest::~CCurlRequest() {
  Detach();
  if (m_session) {
    m_session->GiveBack(m_easy);
  } else {
    if (m_multi) curl_multi_cleanup(m_multi);
    if (m_easy) curl_easy_cleanup(m_easy);
  }
  if (m_headers) curl_slist_free_all(m_headers);
}

// Each call appends one header and sets the whole list again. The list must outlive the transfer,
// so it is freed only in the destructor.
void CCurlRequest::AddHeader(const std::string& header) {
  m_headers = curl_slist_append(m_headers, header.c_str());
  if (m_easy) curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
}

void CCurlRequest::SetOverallTimeout(int32_t milliseconds) {
  if (m_easy && milliseconds > 0)
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(milliseconds));
}

bool CCurlRequest::Send() {
  if (!m_easy || !m_multi) {
    m_result = CURLE_FAILED_INIT;
    return false;
  }
  m_passedHttps = false;
  for (int attempt = 1;; ++attempt) {
    Detach();
    m_response = {};
    // Each attempt starts from clean state so that nothing from a failed attempt leaks into the
    // next.
    m_held = m_receiving = m_done = m_stopped = false;
    m_bodyBytes = 0;
    m_errorBuffer[0] = '\0';
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
      m_result = CURLE_FAILED_INIT;
      return false;
    }
    m_attached = true;
    m_result = Drive(nullptr);
    // A held body counts as success: the headers are in and the body waits for Receive.
    if (m_held || m_result == CURLE_OK) return true;
    if (m_stopped) return false;
    curl_off_t connectTime = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    // Only a failure to connect is retried: a refusal, or a time-out before any connect time was
    // recorded. A time-out after connecting returns false at once.
    const bool notConnected = m_result == CURLE_COULDNT_CONNECT ||
                              (m_result == CURLE_OPERATION_TIMEDOUT && connectTime == 0);
    if (!notConnected || attempt >= kConnectAttempts) return false;
  }
}

CURLcode CCurlRequest::Receive(const std::function<bool(const char*, size_t)>& sink,
                               const CStopEvent* stop) {
  m_sink = &sink;
  m_stop = stop;
  m_receiving = true;
  // If the transfer already ended during Send, the stored result comes back without calling the
  // sink; without m_holdBody those body bytes were discarded.
  if (!m_attached) return m_result;
  if (m_done) return m_result;
  if (m_held) {
    m_held = false;
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
  }
  m_result = Drive(stop);
  m_sink = nullptr;
  return m_result;
}

void CCurlRequest::Abort() {
  Detach();
}

std::string CCurlRequest::GetEffectiveUrl() const {
  char* url = nullptr;
  if (!m_easy || curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
    return {};
  return url;
}

std::string CCurlRequest::GetErrorText() const {
  if (m_errorBuffer[0] != '\0') return m_errorBuffer;
  return curl_easy_strerror(m_result);
}

// Pumps the multi handle until this easy handle finishes, a body held during Send pauses it, or a
// stop or cancel is seen. Between rounds it waits up to 100 ms for socket activity, so a stop is
// noticed within about that time.
CURLcode CCurlRequest::Drive(const CStopEvent* stop) {
  for (;;) {
    int running = 0;
    if (curl_multi_perform(m_multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
        m_done = true;
        m_result = message->data.result;
      }
    }
    // A transfer that OnWrite ended because of a stop reports as aborted rather than as libcurl's
    // write error.
    if (m_done) return m_stopped ? CURLE_ABORTED_BY_CALLBACK : m_result;
    if (!m_receiving && m_held) return CURLE_OK;
    if ((stop && stop->IsSet()) || IsCancelled()) {
      m_stopped = true;
      return m_result = CURLE_ABORTED_BY_CALLBACK;
    }
    curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
  }
}

bool CCurlRequest::IsCancelled() const {
  return m_cancel && m_cancel->IsSet();
}

void CCurlRequest::Detach() {
  if (m_attached) curl_multi_remove_handle(m_multi, m_easy);
  m_attached = false;
  m_held = false;
}

// libcurl calls this once per header line, line end included; returning the full size lets the
// transfer go on.
size_t CCurlRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* request = static_cast<CCurlRequest*>(self);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  request->m_lastHeaderLine = line;
  request->ParseHeader(line);
  return size * count;
}

void CCurlRequest::ParseHeader(const std::string& line) {
  // Each response (a redirect, a proxy's answer to CONNECT) starts anew.
  if (StartsWithNoCase(line, "HTTP/")) {
    m_response = {};
    // The scheme of the hop that answers, for the rule of the logins.
    const char* scheme = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
        StartsWithNoCase(scheme, "https"))
      m_passedHttps = true;
    const size_t space = line.find(' ');
    if (space != std::string::npos) {
      // "HTTP/1.1 206 Partial Content" gives status 206.
      if (const auto status = ParseCount(std::string_view(line).substr(space + 1, 3)))
        m_response.status = static_cast<long>(*status);
    }
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  // The name keeps its colon, so that only the whole header name matches a prefix such as
  // "content-length:".
  const std::string name = line.substr(0, colon + 1);
  const std::string value = Trim(std::string_view(line).substr(colon + 1));
  if (StartsWithNoCase(name, "content-length:")) {
    if (const auto length = ParseCount(value)) m_response.contentLength = *length;
  } else if (StartsWithNoCase(name, "transfer-encoding:")) {
    // A chunked body's size is what arrives.
    m_response.contentLength = -1;
  } else if (StartsWithNoCase(name, "last-modified:")) {
    m_response.lastModifiedText = value;
    // curl_getdate returns -1 for a date it cannot parse, and then modified keeps its earlier
    // value.
    const time_t modified = curl_getdate(value.c_str(), nullptr);
    if (modified != -1) m_response.modified = modified;
  } else if (StartsWithNoCase(name, "content-range:")) {
    // "bytes START-END/TOTAL"
    const size_t start = value.find_first_of("0123456789");
    const size_t dash = value.find('-', start == std::string::npos ? 0 : start);
    if (start != std::string::npos && dash != std::string::npos)
      m_response.rangeStart = ParseCount(std::string_view(value).substr(start, dash - start));
    const size_t slash = value.find('/');
    if (slash != std::string::npos)
      m_response.rangeTotal = ParseCount(Trim(std::string_view(value).substr(slash + 1)));
  }
}

size_t CCurlRequest::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* request = static_cast<CCurlRequest*>(self);
  const size_t bytes = size * count;
  // Before Receive a body block is discarded, or with m_holdBody the transfer is paused on it;
  // libcurl keeps a paused block and delivers it again on resume.
  if (!request->m_receiving) {
    if (!request->m_holdBody) return bytes;
    request->m_held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Returning 0 makes libcurl end the transfer with a write error: this happens when the sink
  // refuses a block, or when a stop is seen after the block was delivered.
  if (!request->m_sink || !(*request->m_sink)(data, bytes)) return 0;
  request->m_bodyBytes += static_cast<int64_t>(bytes);
  if ((request->m_stop && request->m_stop->IsSet()) || request->IsCancelled()) {
    request->m_stopped = true;
    return 0;
  }
  return bytes;
}

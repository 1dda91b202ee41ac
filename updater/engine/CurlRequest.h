// One libcurl request of the HTTP and FTP transfers, driven in two steps:
// Send runs it on the calling thread until its body begins (the body is
// held back there) or it ends, so the status, size and times are known;
// Receive lets the body flow into a sink on whatever thread the transfer
// runs on. Only http, https and ftp are spoken; redirects stay on http and
// https.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class CStopEvent;

// What the requests of one transfer share through a run: the multi handle,
// whose connection cache keeps the connection of a finished request open
// for the next request to the same server (and its host lookups), and the
// easy handle of the request before, reset for the next one. The requests
// that use it run one at a time; it must outlive them.
class CCurlSession {
 public:
  CCurlSession();
  ~CCurlSession();
  CCurlSession(const CCurlSession&) = delete;
  CCurlSession& operator=(const CCurlSession&) = delete;

  CURLM* GetMulti() const { return m_multi; }
  // The spare easy handle, reset, or a new one; null when none can be made.
  CURL* TakeEasy();
  // Keeps the handle for the next request (or ends it when one is kept).
  void GiveBack(CURL* easy);

 private:
  std::mutex m_mutex;
  CURLM* m_multi = nullptr;
  CURL* m_spare = nullptr;
};

class CCurlRequest {
 public:
  // The final response as its headers gave it (HTTP), or as the FTP
  // commands found the file.
  struct SResponse {
    long status = 0;
    int64_t contentLength = -1;  // -1: no length given
    std::optional<int64_t> modified;
    std::string lastModifiedText;       // the Last-Modified header as sent
    std::optional<int64_t> rangeStart;  // of a 206 response's Content-Range
    std::optional<int64_t> rangeTotal;  // the whole size it names, when known
  };

  // The slowest a transfer may be: below this many bytes a second for the
  // idle time-out, it is cut (a server that drips never ends otherwise).
  static constexpr long kMinBytesPerSecond = 1024;

  // Connect time-out, and how long the transfer may stay below
  // kMinBytesPerSecond; the same value for both.
  // With a session, the request takes its handles from it (and so the
  // connections the requests before left open).
  explicit CCurlRequest(int32_t timeoutMs, CCurlSession* session = nullptr);
  ~CCurlRequest();
  CCurlRequest(const CCurlRequest&) = delete;
  CCurlRequest& operator=(const CCurlRequest&) = delete;

  CURL* GetEasy() const { return m_easy; }
  // Whether Send holds the body back (the default) or drops it: curl hands
  // the FTP answers of a request without body to the body too.
  void SetHoldBody(bool hold) { m_holdBody = hold; }
  // Adds a request header ("Name: value").
  void AddHeader(const std::string& header);
  // A bound on the whole request, from its connect to its last byte.
  void SetOverallTimeout(int32_t milliseconds);
  // Once set, the request ends at once in Send as in Receive, as stopped.
  void SetCancelEvent(const CStopEvent* cancel) { m_cancel = cancel; }

  // Runs the request until its body begins or it has ended; a connect that
  // fails is tried up to 3 times. False when the request ended with an
  // error (GetResult, GetErrorText say which).
  bool Send();
  // True after Send while the body is held back.
  bool IsHeld() const { return m_held; }
  // Runs the rest of the request, handing the body to the sink in blocks
  // as they arrive; a sink that returns false, or the stop event, ends it.
  // The result of the request (CURLE_OK: the body is complete).
  CURLcode Receive(const std::function<bool(const char*, size_t)>& sink, const CStopEvent* stop);
  // Ends the request without reading more.
  void Abort();

  const SResponse& GetResponse() const { return m_response; }
  // The URL the last response came from (after the redirects followed), as
  // curl writes it; empty before a send.
  std::string GetEffectiveUrl() const;
  CURLcode GetResult() const { return m_result; }
  // curl's detailed text of the last error, or its general one.
  std::string GetErrorText() const;
  // The last header line received, without its line end: for FTP the last
  // reply of the server ("502 Active mode is not allowed here.").
  const std::string& GetLastHeaderLine() const { return m_lastHeaderLine; }
  bool WasStopped() const { return m_stopped; }
  // Whether an answer of the request (any hop of its redirects) came over
  // https.
  bool PassedHttps() const { return m_passedHttps; }
  // Bytes of the body handed to the sink.
  int64_t GetBodyBytes() const { return m_bodyBytes; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  void ParseHeader(const std::string& line);
  // Runs the multi handle until it holds the body (when holding) or ends.
  CURLcode Drive(const CStopEvent* stop);
  bool IsCancelled() const;
  void Detach();

  CCurlSession* m_session = nullptr;
  CURL* m_easy = nullptr;
  CURLM* m_multi = nullptr;
  curl_slist* m_headers = nullptr;
  bool m_holdBody = true;
  bool m_attached = false;
  bool m_held = false;
  bool m_receiving = false;
  bool m_done = false;
  bool m_stopped = false;
  bool m_passedHttps = false;
  const std::function<bool(const char*, size_t)>* m_sink = nullptr;
  const CStopEvent* m_stop = nullptr;
  const CStopEvent* m_cancel = nullptr;
  SResponse m_response;
  std::string m_lastHeaderLine;
  CURLcode m_result = CURLE_OK;
  int64_t m_bodyBytes = 0;
  char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

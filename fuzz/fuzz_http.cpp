// An HTTP answer as the transfers read it: a loopback server of this process
// sends the input, as it stands, as the answer to one GET of CCurlRequest,
// which reads the status, the length, the Last-Modified time and the
// Content-Range, then takes the body. The input's first line is also stored
// as a ".rsm" stamp beside a local file and checked against the answer's
// time, as a resumed download checks it.
#include "FoundationSupport.h"
#include "LoopbackSupport.h"
#include "engine/CurlRequest.h"
#include "engine/ResumeFile.h"

#include <mutex>
#include <thread>

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Answers every connection with the current answer, then closes it.
class LoopbackServer {
 public:
  LoopbackServer() {
    m_socket = fuzz::BindLoopback(true, &m_port);
    std::thread([this] { Serve(); }).detach();
  }

  int GetPort() const { return m_port; }
  void SetAnswer(std::string_view answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
  }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept(m_socket, nullptr, nullptr);
      if (client < 0) continue;
      // The request first, so that closing never resets an unread request.
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        answer = m_answer;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(client, SHUT_WR);
      while (::recv(client, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(client);
    }
  }

  int m_socket = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::string m_answer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  static LoopbackServer server;
  const std::string_view answer = fuzz::AsText(data, size);
  server.SetAnswer(answer);

  CCurlRequest request(2000);
  if (!request.GetEasy()) return 0;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/file.bin";
  curl_easy_setopt(request.GetEasy(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(request.GetEasy(), CURLOPT_PROXY, "");
  request.Send();
  int64_t sunk = 0;
  if (request.IsHeld()) {
    request.Receive(
        [&](const char*, size_t n) {
          sunk += static_cast<int64_t>(n);
          return true;
        },
        nullptr);
    if (sunk != request.GetBodyBytes()) Finding("the body's count differs from what was handed on");
  }
  const CCurlRequest::SResponse& response = request.GetResponse();
  if (response.status < 0 || response.status > 999) Finding("a status outside three digits");
  if (response.contentLength < -1) Finding("a negative content length");
  if (response.rangeStart && *response.rangeStart < 0) Finding("a negative range start");

  const std::string local = fuzz::ScratchFile("file.bin", data, std::min<size_t>(size, 16));
  const std::string_view stamp = answer.substr(0, answer.find('\n'));
  fuzz::WriteFile(GetResumeFilePath(local), stamp);
  (void)ResumeCheckPasses(local, response.modified);
  if (response.modified) {
    (void)RenderRemoteDate(*response.modified);
    (void)RenderRemoteDateTime(*response.modified);
    (void)RenderResumeStamp(*response.modified);
  }
  return 0;
}

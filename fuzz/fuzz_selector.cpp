// The text the selector plug-in returns, as the version check takes it: a C
// string of at most CCheckVersion::kMaxSelectedLocation characters, the
// location of the update description. The network manager is asked for it
// and then for its signature, as the check asks, behind a manual proxy on a
// loopback port that refuses every connection, so no request leaves this
// process. A location that names an existing file or folder is only sized,
// never copied. The log of each input must not show the password of the
// location's URL (one whose user name holds no blank or quote).
#include "FoundationSupport.h"
#include "LoopbackSupport.h"
#include "engine/CheckVersion.h"
#include "engine/Internet.h"
#include "engine/Mailbox.h"
#include "engine/ProxyInfo.h"
#include "engine/TaskProtocol.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// A loopback port bound and never listened on: a connection to it is
// refused at once.
int RefusingPort() {
  static const int port = [] {
    int bound = 0;
    (void)fuzz::BindLoopback(false, &bound);
    return bound;
  }();
  return port;
}

struct Network {
  Network() {
    fuzz::InstallFoundationHandlers();
    const std::string proxy = "127.0.0.1:" + std::to_string(RefusingPort());
    const std::filesystem::path settings = fuzz::ScratchFolder() / "updatersettings.ini";
    fuzz::WriteFile(settings,
                    "[PROXY]\r\nTYPE=manual\r\nHTTP=" + proxy + "\r\nFTP=" + proxy + "\r\n");
    CSettings::GetInstance().Load(settings.string());
    proxyInfo = std::make_unique<CProxyInfo>(CSettings::GetInstance(), CLog::GetInstance());
    internet =
        std::make_unique<CInternet>(CSettings::GetInstance(), CLog::GetInstance(), *proxyInfo);
    internet->SetTimeout(1000);
    internet->SetOwnerThread(CThreadRef(box, 0));
  }

  // Asks for the location as the check does; a started transfer is waited
  // for until it reports its end.
  void Download(const std::string& location) {
    const std::string local =
        (fuzz::ScratchFolder() / CCheckVersion::kDescriptionFileName).string();
    if (!internet->DownloadFile(location, local, false)) return;
    const uint64_t number = internet->GetCurrentTransferNumber();
    const auto deadline = CMailbox::Clock::now() + std::chrono::seconds(30);
    for (;;) {
      const uint64_t seen = box->GetPostCount();
      while (const auto message = box->TakeDue(CMailbox::Clock::now())) {
        if (CInternet::GetTransferNumber(*message) == number &&
            (message->m_id == WM_TRANSFER_DONE || message->m_id == WM_TASK_ERROR))
          return;
      }
      if (CMailbox::Clock::now() >= deadline) Finding("a transfer never ended: " + location);
      box->WaitForPost(seen, deadline);
    }
  }

  // The log of one location's description and signature.
  std::string Run(const std::string& location) {
    const std::string log = (fuzz::ScratchFolder() / "log.txt").string();
    CLog::GetInstance().Open(log, false);
    std::error_code error;
    if (internet->GetServiceType(location) == CInternet::SERVICE_FILE &&
        std::filesystem::exists(location, error)) {
      (void)internet->GetFileSize(location);
    } else {
      Download(location);
      Download(CCheckVersion::GetSignatureLocation(location));
    }
    CLog::GetInstance().Close();
    return fuzz::ReadText(log);
  }

  std::shared_ptr<CMailbox> box = std::make_shared<CMailbox>();
  std::unique_ptr<CProxyInfo> proxyInfo;
  std::unique_ptr<CInternet> internet;
};

// The password of the URL as curl takes it, and where it stands in the text.
// None when the user name holds a blank or a quote: in a line of text such
// a URL reads as ending there, and the log's masking reads lines.
std::optional<std::pair<size_t, std::string>> UrlPassword(const std::string& location) {
  std::optional<std::pair<size_t, std::string>> result;
  CURLU* url = curl_url();
  char* user = nullptr;
  char* password = nullptr;
  if (url && curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_USER, &user, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK &&
      std::string_view(user).find_first_of(" \t\"'") == std::string_view::npos) {
    // The credentials right after the scheme's "://" (and a third "/",
    // which curl also takes), as the network manager's URLs have them.
    const size_t slashes = location.find("://");
    size_t at = slashes == std::string::npos ? location.size() : slashes + 3;
    if (at < location.size() && location[at] == '/') ++at;
    const std::string credentials = std::string(user) + ":" + password + "@";
    if (location.compare(at, credentials.size(), credentials) == 0)
      result.emplace(at + std::strlen(user) + 1, password);
  }
  curl_free(user);
  curl_free(password);
  curl_url_cleanup(url);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Network network;
  const char* text = reinterpret_cast<const char*>(data);
  const size_t limit = std::min(size, CCheckVersion::kMaxSelectedLocation);
  const std::string location(text, limit == 0 ? 0 : ::strnlen(text, limit));
  const std::string log = network.Run(location);

  // A text that is not a URL to the network manager is a file path.
  if (network.internet->GetServiceType(location) == CInternet::SERVICE_FILE) return 0;
  const auto password = UrlPassword(location);
  if (!password || password->second.size() < 3 || log.find(password->second) == std::string::npos)
    return 0;
  // The same location without its password: what is left in its log comes
  // from elsewhere.
  std::string masked = location;
  masked.replace(password->first, password->second.size(), "***");
  if (network.Run(masked).find(password->second) == std::string::npos)
    Finding("the log shows the password of " + location + ":\n" + log);
  return 0;
}

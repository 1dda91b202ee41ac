/*
 * Tests the updater's transfers through an HTTP proxy against local test servers: tinyproxy, which
 * demands a basic login, and the fault server used as a proxy that refuses every login. The tests
 * cover a login taken from the settings, a login asked for through a scripted
 * IProxyCredentialsRequest, and failure when there is no login. They also check how many sends a
 * refusing proxy gets, how the TYPE setting chooses between the configured proxy, a direct
 * connection and the environment's proxy, and FTP tunnelled through the proxy. Each test loads
 * settings text through the fixture, fetches, then checks the outcome and the log text.
 */
#include <curl/curl.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/ProxyCredentialsRequest.h"
#include "updater/transfer/TransferFixture.h"

namespace {

// Stands in for the proxy credentials dialog: enters the answer it was
// given into the settings, or gives no credentials.
class ScriptedCredentialsRequest : public IProxyCredentialsRequest {
 public:
  ScriptedCredentialsRequest(std::string userName, std::string password)
      : m_userName(std::move(userName)), m_password(std::move(password)) {}
  // Counts each call and keeps the proxy it was asked about. When it has a user name, it writes
  // the login into the settings singleton and returns true; otherwise it returns false and leaves
  // the settings untouched.
  bool RequestProxyCredentials(const std::string& proxyServer, const CStopEvent&) override {
    ++m_asked;
    m_proxyServer = proxyServer;
    if (m_userName.empty()) return false;
    CSettings::GetInstance().SetProxyUserName(m_userName);
    CSettings::GetInstance().SetProxyPassword(m_password);
    return true;
  }
  std::atomic<int> m_asked{0};
  std::string m_proxyServer;

 private:
  std::string m_userName;
  std::string m_password;
};

// The fault proxy's count, asked directly.
int ProxyRequestsSoFar() {
  std::string answer;
  CURL* easy = curl_easy_init();
  // Asks the fault server for its request count over plain HTTP.
  const std::string url = CTestServers::Get().FaultUrl() + "/count";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // An empty proxy string turns off every proxy in libcurl, environment variables included, so the
  // query never passes through a proxy itself.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(
      easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        // Appends each chunk to the string and reports all of it consumed, so libcurl carries on.
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  // The leading "0" turns an empty answer into 0; an answer of "5" becomes "05", which parses as
  // 5.
  return std::stoi("0" + answer);
}

}  // namespace

// Every test fetches the same plain HTTP document, so only the proxy settings differ between
// tests.
class ProxyTransferTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    Servers().WriteDocument("proxied.bin", "through the proxy");
  }
  std::string Settings(const std::string& type, const std::string& proxy,
                       const std::string& credentials, const std::string& runMode = "full") {
    return "[UPDATER]\r\nRUNMODE=" + runMode + "\r\n[PROXY]\r\nTYPE=" + type + "\r\nHTTP=" + proxy +
           "\r\n" + credentials;
  }
  // The login tinyproxy demands, as lines ready to follow the [PROXY] keys.
  std::string Credentials() const {
    return std::string("USERNAME=") + CTestServers::kProxyUser +
           "\r\nPASSWORD=" + CTestServers::kProxyPassword + "\r\n";
  }
  STransferOutcome Fetch() {
    return Download(Servers().HttpUrl() + "/proxied.bin", m_folder / "proxied.bin");
  }
};

// The settings carry the login, so nobody is asked. The log must name the proxy and the user, and
// must never contain the password.
TEST_F(ProxyTransferTest, CredentialsFromTheSettingsAnswerTheProxy) {
  LoadSettings(Settings("Manual", Servers().ProxyAddress(), Credentials()));
  const STransferOutcome outcome = Fetch();
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(ReadFile(m_folder / "proxied.bin"), "through the proxy");
  EXPECT_NE(Log().find("PROXY_INFO: proxy server => " + Servers().ProxyAddress()),
            std::string::npos);
  EXPECT_NE(Log().find(std::string("user: ") + CTestServers::kProxyUser), std::string::npos);
  EXPECT_EQ(Log().find(CTestServers::kProxyPassword), std::string::npos);
}

TEST_F(ProxyTransferTest, TheUserIsAskedWhenTheSettingsHaveNoCredentials) {
  ScriptedCredentialsRequest request(CTestServers::kProxyUser, CTestServers::kProxyPassword);
  m_internet->SetProxyCredentialsRequest(&request);
  LoadSettings(Settings("manual", Servers().ProxyAddress(), ""));
  EXPECT_TRUE(Fetch().done);
  EXPECT_EQ(request.m_asked, 1);
  EXPECT_EQ(request.m_proxyServer, Servers().ProxyAddress());
  EXPECT_EQ(Log().find(CTestServers::kProxyPassword), std::string::npos);
}

TEST_F(ProxyTransferTest, WithoutCredentialsTheTransferFails) {
  // A Hidden run may ask nobody, while a full run asks once and gets an empty answer; both must
  // end in the same log message.
  const struct {
    const char* name;
    std::string runMode;
    std::string answer;  // the user's; empty: no credentials
    int asked;
  } cases[] = {
      {"hidden run: nobody is asked", "Hidden", CTestServers::kProxyUser, 0},
      {"the user gives none", "full", "", 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ScriptedCredentialsRequest request(row.answer, CTestServers::kProxyPassword);
    m_internet->SetProxyCredentialsRequest(&request);
    LoadSettings(Settings("manual", Servers().ProxyAddress(), "", row.runMode));
    EXPECT_TRUE(Fetch().error);
    EXPECT_EQ(request.m_asked, row.asked);
    EXPECT_NE(Log().find("Downloading error: the proxy " + Servers().ProxyAddress() +
                         " asks for credentials and none are set"),
              std::string::npos)
        << Log();
    // request lives only for this iteration, so the pointer to it is cleared before it goes out of
    // scope.
    m_internet->SetProxyCredentialsRequest(nullptr);
  }
}

TEST_F(ProxyTransferTest, AProxyThatRefusesEveryLoginGetsFiveSends) {
  LoadSettings(Settings("manual", Servers().FaultProxyAddress(), Credentials()));
  // The difference between the fault server's counts before and after the fetch must be exactly 5.
  const int before = ProxyRequestsSoFar();
  EXPECT_TRUE(Fetch().error);
  const int after = ProxyRequestsSoFar();
  EXPECT_EQ(after - before, 5);
  EXPECT_NE(Log().find("Downloading error: the proxy " + Servers().FaultProxyAddress() +
                       " refused the credentials of user " + CTestServers::kProxyUser),
            std::string::npos)
      << Log();
}

TEST_F(ProxyTransferTest, TheProxyTypeChoosesThePath) {
  // The environment names the proxy that refuses everything; only the
  // types that take the environment go through it.
  m_env.Set("http_proxy", "http://" + Servers().FaultProxyAddress());
  // Each row gives the TYPE value, the HTTP proxy in the settings, whether the fetch succeeds and
  // the proxy the log names. directconnection names no proxy and goes direct even though the
  // settings hold one.
  const struct {
    const char* type;
    std::string proxy;
    bool done;
    std::string shownProxy;
  } cases[] = {
      {"manual", Servers().ProxyAddress(), true, Servers().ProxyAddress()},
      {"directconnection", Servers().ProxyAddress(), true, ""},
      {"autodetect", "", false, "http://" + Servers().FaultProxyAddress()},
      {"", "", false, "http://" + Servers().FaultProxyAddress()},
      {"autoconfigurl", "", false, "http://" + Servers().FaultProxyAddress()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string("type ") + row.type);
    LoadSettings(Settings(row.type, row.proxy, Credentials()));
    CLog::GetInstance().Open(m_folder / "log.txt", false);
    const STransferOutcome outcome = Fetch();
    EXPECT_EQ(outcome.done, row.done);
    // The line end right after the proxy anchors the match, so an empty shownProxy only matches a
    // line that names no proxy.
    EXPECT_NE(Log().find("PROXY_INFO: proxy server => " + row.shownProxy + "\r\n"),
              std::string::npos)
        << Log();
  }
}

// FTP through the HTTP proxy: the control connection and the data
// connection of passive mode are tunnelled with CONNECT, asking the proxy
// with its credentials, so a server that allows passive mode only (as one
// behind a proxy must) is served through it; without them the proxy
// refuses the tunnel.
TEST_F(ProxyTransferTest, FtpThroughTheProxyIsServedInPassiveMode) {
  Servers().WriteDocument("proxied-ftp.bin", "ftp through the proxy");
  // Only an FTP proxy is set, with no login; each row hands its login over directly.
  LoadSettings("[PROXY]\r\nTYPE=manual\r\nFTP=" + Servers().ProxyAddress() + "\r\n");
  const struct {
    const char* what;
    std::string user, password;
    bool done;
    const char* logged;
  } rows[] = {
      {"with the proxy's credentials", CTestServers::kProxyUser, CTestServers::kProxyPassword, true,
       "FTP active mode failed, passive mode is used"},
      {"without credentials", "", "", false,
       " asks for credentials and none are set; the way out: set PROXY USERNAME and PASSWORD to "
       "the login it takes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CLog::GetInstance().Open(m_folder / "log.txt", false);
    // As the update process hands them over from the settings.
    m_internet->SetProxyCredentials(row.user, row.password);
    const std::string local = m_folder / "proxied-ftp.bin";
    // Removes the file left by the previous row, so the failing row cannot pass on what the first
    // row downloaded.
    std::filesystem::remove(local);
    EXPECT_EQ(Download(Servers().FtpUrl(false) + "/proxied-ftp.bin", local).done, row.done)
        << Log();
    if (row.done) EXPECT_EQ(ReadFile(local), "ftp through the proxy");
    EXPECT_NE(Log().find(row.logged), std::string::npos) << Log();
    EXPECT_EQ(Log().find(CTestServers::kProxyPassword), std::string::npos);
  }
}

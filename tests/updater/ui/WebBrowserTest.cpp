// The HTML message page's browser against a small HTTP server on loopback.
#include "ui/WebBrowser.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "foundation/Settings.h"
#include "support/TempFolder.h"

namespace {

// Answers each request by its path: a page with a script, redirects, and a
// page behind Basic authentication (user "u", password "p").
class CPageServer : public QObject {
 public:
  // Listens on a free loopback port. Each new connection's readyRead is routed to Answer with that
  // socket, so a reply goes back on the connection that asked.
  CPageServer() {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* socket = m_server.nextPendingConnection();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
    });
  }
  QString Url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
  }
  int Port() const { return m_server.serverPort(); }
  // Counts the "/secret" requests that carried the expected Basic credentials, so a test can tell
  // whether the browser sent them.
  int m_authorized = 0;

 private:
  // Gathers bytes across readyRead calls and answers only once the blank line that ends the
  // headers has arrived. A partial request returns here and waits for more.
  void Answer(QTcpSocket* socket) {
    m_request += socket->readAll();
    if (!m_request.contains("\r\n\r\n")) return;
    const QByteArray request = m_request;
    m_request.clear();
    // The request line "GET /page HTTP/1.1" split on spaces gives the path as its second field. A
    // line without spaces gives an empty path, which falls to the 404 branch.
    const QByteArray path = request.split(' ').value(1);
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    QByteArray body;
    if (path == "/page") {
      body =
          "<html><body><p>Release notes</p><script>document.write('evil')</script></body></html>";
    } else if (path == "/to-page") {
      head = "HTTP/1.1 302 Found\r\nLocation: " + Url("/page").toUtf8() + "\r\n";
    } else if (path == "/to-ftp") {
      // Redirects to a non-web scheme, which the first test expects the browser to refuse.
      head = "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/page\r\n";
    } else if (path == "/secret") {
      // Only a request with exactly this Authorization header is served and counted. Any other
      // gets a 401 challenge, and the browser must then decide whether to answer it with the
      // settings' credentials.
      if (request.contains("Authorization: Basic dTpw")) {
        ++m_authorized;
        body = "<p>For members</p>";
      } else {
        head = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n";
      }
    } else {
      head = "HTTP/1.1 404 Not Found\r\n";
    }
    // Every reply, redirects and errors included, carries Content-Length and "Connection: close",
    // so the client has the whole body, possibly empty, before the socket closes.
    socket->write(head + "Content-Type: text/html\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  QByteArray m_request;
};

class WebBrowser : public ::testing::Test {
 protected:
  // Loads settings with a direct connection, the HTTP user and password, and the given
  // CREDENTIALHOSTS into the shared settings singleton. It must run before navigating.
  void Load(const std::string& hosts) {
    CSettings::GetInstance().Load(
        m_folder.Write("updatersettings.ini",
                       "[PROXY]\r\nTYPE=directconnection\r\n[CONNECTION]\r\n"
                       "HTTPUSERNAME=u\r\nHTTPPASSWORD=p\r\nCREDENTIALHOSTS=" +
                           hosts + "\r\n"));
  }
  // Navigates and waits for the outcome.
  bool Navigate(const QString& url) {
    // The spy exists before Navigate, so a navigated signal emitted during the call is already
    // recorded and the wait is skipped. The result is the signal's first argument, or false after
    // 5 s without one.
    QSignalSpy done(&m_browser, &CWebBrowser::navigated);
    m_browser.Navigate(url.toStdString());
    if (done.isEmpty() && !done.wait(5000)) return false;
    return done.at(0).at(0).toBool();
  }
  // Loads a file this fixture never writes, so later tests do not inherit this test's credentials.
  void TearDown() override { CSettings::GetInstance().Load(m_folder / "none.ini"); }

  TempFolder m_folder;
  CPageServer m_server;
  CWebBrowser m_browser;
};

TEST_F(WebBrowser, ShowsThePageWithoutItsScriptsAndFollowsOnlyWebRedirects) {
  Load("");
  ASSERT_TRUE(Navigate(m_server.Url("/page")));
  EXPECT_TRUE(m_browser.toPlainText().contains("Release notes"));
  EXPECT_FALSE(m_browser.toPlainText().contains("evil"));

  // Clearing the view makes the next check see only the page reached through the redirect.
  m_browser.clear();
  ASSERT_TRUE(Navigate(m_server.Url("/to-page")));
  EXPECT_TRUE(m_browser.toPlainText().contains("Release notes"));

  EXPECT_FALSE(Navigate(m_server.Url("/to-ftp")));
  EXPECT_FALSE(Navigate(m_server.Url("/missing")));
  EXPECT_FALSE(Navigate("file:///etc/passwd"));
}

TEST_F(WebBrowser, GivesTheHttpCredentialsOnlyToAnAllowedHost) {
  Load("");
  EXPECT_FALSE(Navigate(m_server.Url("/secret")));
  EXPECT_EQ(m_server.m_authorized, 0);

  // A name alone is the host on the usual port only.
  Load("127.0.0.1");
  // The server listens on a random port, not the usual one, so a bare host entry must not release
  // the credentials.
  EXPECT_FALSE(Navigate(m_server.Url("/secret")));
  EXPECT_EQ(m_server.m_authorized, 0);

  // Host and this server's port together match, so the browser answers the 401 and the server
  // counts one authorized request.
  Load("127.0.0.1:" + std::to_string(m_server.Port()));
  ASSERT_TRUE(Navigate(m_server.Url("/secret")));
  EXPECT_EQ(m_server.m_authorized, 1);
  EXPECT_TRUE(m_browser.toPlainText().contains("For members"));
}

TEST(WebBrowserScripts, AreRemovedInAnyCase) {
  // Tags in any letter case, with attributes, with a space before ">" or self-closed, go with
  // their content, and "1\n2" shows that the content may span lines.
  EXPECT_EQ(CWebBrowser::RemoveScripts("a<SCRIPT type=x>1\n2</Script >b<script src=y/>c"), "abc");
}

}  // namespace

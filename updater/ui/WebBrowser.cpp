/*
 * Turns a QTextBrowser into a page viewer that fetches its page with its own QNetworkAccessManager
 * instead of letting the browser load sources. Navigate abandons the pending reply, refuses
 * non-web schemes, sets the proxy for the URL and starts a GET whose redirects are checked one at
 * a time. OnFinished shows only the reply still held in m_reply, with its scripts removed, and
 * reports the outcome through navigated. HTTP credentials come from the settings through the
 * manager's authentication signal, with the redirect handler marking replies that left https.
 */
#include "ui/WebBrowser.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QRegularExpression>

#include "engine/ProxyInfo.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "ui/LinkTarget.h"

namespace {

// "host:port" or "scheme://host:port" of the settings, as an HTTP proxy.
QNetworkProxy ProxyFor(const QUrl& url) {
  // ACCESS_DIRECT gives no proxy, and ACCESS_PROXY with a server gives that server; every other
  // case falls through to the system query below.
  const SProxyLookup lookup = CProxyInfo::GetInstance().GetProxyInfo(url.toString().toStdString());
  if (lookup.accessType == CProxyInfo::ACCESS_DIRECT) return QNetworkProxy::NoProxy;
  if (lookup.accessType == CProxyInfo::ACCESS_PROXY && !lookup.proxyServer.empty()) {
    QString server = QString::fromStdString(lookup.proxyServer);
    if (!server.contains("://")) server = "http://" + server;
    const QUrl proxy(server);
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), proxy.port(8080));
  }
  // The environment's proxy variables.
  const QList<QNetworkProxy> system =
      QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
  return system.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : system.first();
}

bool IsWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == "http" || scheme == "https";
}

}  // namespace

CWebBrowser::CWebBrowser(QWidget* parent)
    : QTextBrowser(parent), m_network(new QNetworkAccessManager(this)) {
  // With both off, a click only raises anchorClicked, which hands the link to OpenLinkTarget
  // instead of loading it in the view.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this,
          [](const QUrl& url) { OpenLinkTarget(url.toString().toStdString()); });
  connect(m_network, &QNetworkAccessManager::authenticationRequired, this,
          [](QNetworkReply* reply, QAuthenticator* authenticator) {
            // Credentials only for a host that may have them; once, so a
            // refused pair is not sent again.
            if (reply->property("credentialsSent").toBool()) return;
            // afterHttps is set by the redirect handler in Navigate once the chain has passed
            // through an https URL.
            if (!CUpdateInfo::IsCredentialHost(reply->url().toString().toStdString(),
                                               reply->property("afterHttps").toBool()))
              return;
            const CSettings& settings = CSettings::GetInstance();
            // Without a user name in the settings, the authenticator is left without credentials.
            if (settings.GetHttpUserName().empty()) return;
            reply->setProperty("credentialsSent", true);
            authenticator->setUser(QString::fromStdString(settings.GetHttpUserName()));
            authenticator->setPassword(QString::fromStdString(settings.GetHttpPassword()));
          });
}

QString CWebBrowser::RemoveScripts(const QString& html) {
  QString text = html;
  // The non-greedy match with DotMatchesEverything removes each multi-line script block on its own
  // and keeps the text between two blocks; self-closing script tags go too. The expression is
  // static, so it is compiled once.
  static const QRegularExpression scripts(
      "<script\\b[^>]*>.*?</script\\s*>|<script\\b[^>]*/>",
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  text.remove(scripts);
  return text;
}

void CWebBrowser::Navigate(const std::string& address) {
  // The pending fetch is abandoned so only the newest address can fill the view.
  if (m_reply) m_reply->abort();
  const QUrl url(QString::fromStdString(address));
  // Other schemes, such as file or an empty or malformed address, clear the view and report
  // failure without sending a request.
  if (!IsWebScheme(url)) {
    clear();
    emit navigated(false);
    return;
  }
  m_network->setProxy(ProxyFor(url));
  QNetworkRequest request(url);
  // UserVerifiedRedirectPolicy holds each hop until the redirected handler below emits
  // redirectAllowed, up to kMaxRedirects hops.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  QNetworkReply* reply = m_network->get(request);
  m_reply = reply;
  connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    // Plain http after https gets no login (see CUpdateInfo::IsCredentialHost).
    if (reply->url().scheme().toLower() == "https") reply->setProperty("afterHttps", true);
    // A hop to any scheme other than http or https aborts the whole reply.
    if (IsWebScheme(target)) {
      emit reply->redirectAllowed();
    } else {
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { OnFinished(reply); });
}

void CWebBrowser::OnFinished(QNetworkReply* reply) {
  // deleteLater comes first so every reply, current or stale, is freed once.
  reply->deleteLater();
  // A reply from an earlier Navigate is dropped; m_reply is a QPointer to the latest reply only.
  if (reply != m_reply) return;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A status of 400 or more counts as failure even when Qt reports no network error.
  if (reply->error() != QNetworkReply::NoError || status >= 400) {
    clear();
    emit navigated(false);
    return;
  }
  // The body is read as UTF-8, whatever charset the server names.
  setHtml(RemoveScripts(QString::fromUtf8(reply->readAll())));
  emit navigated(true);
}

// With an empty result for every resource, images and style sheets the page refers to are not
// shown.
QVariant CWebBrowser::loadResource(int, const QUrl&) {
  return {};
}

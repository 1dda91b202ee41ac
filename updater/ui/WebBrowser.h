// The HTML message page's browser: an interface, and a Qt backend that
// fetches the page with a request of its own and shows it without running
// scripts. Certificates are checked; redirects go only to http and https;
// the proxy is the one the settings choose for the URL; the HTTP
// credentials are given only to a host that may receive them. Links on the
// page open through the link filter.
#pragma once

#include <QPointer>
#include <QTextBrowser>

#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class IWebBrowser {
 public:
  virtual ~IWebBrowser() = default;
  virtual void Navigate(const std::string& url) = 0;
};

class CWebBrowser : public QTextBrowser, public IWebBrowser {
  Q_OBJECT
 public:
  static constexpr int kMaxRedirects = 10;

  explicit CWebBrowser(QWidget* parent = nullptr);

  void Navigate(const std::string& url) override;

  // The page's HTML without its scripts.
  static QString RemoveScripts(const QString& html);

 signals:
  // The page is shown (true) or could not be fetched (false).
  void navigated(bool ok);

 protected:
  // Nothing the page refers to is loaded from files or the network.
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  void OnFinished(QNetworkReply* reply);

  QNetworkAccessManager* m_network;
  QPointer<QNetworkReply> m_reply;
};

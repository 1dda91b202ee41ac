#include "HandOver.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

QString CHandOverServer::DisplayKey(const QString& platform, const QString& x11Display,
                                    const QString& waylandDisplay, const QString& runtimeFolder) {
  QString name;
  if (platform.startsWith(QStringLiteral("wayland")) ||
      (x11Display.isEmpty() && !waylandDisplay.isEmpty())) {
    // A relative name lies in the runtime folder; written whole it is the same.
    name = waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
    const QString prefix = QDir::cleanPath(runtimeFolder) + QLatin1Char('/');
    if (!runtimeFolder.isEmpty() && name.startsWith(prefix)) name = name.mid(prefix.size());
  } else if (!x11Display.isEmpty()) {
    // [host]:display[.screen]: the screen is a part of the same display.
    static const QRegularExpression x11(QStringLiteral("^(.*):(\\d+)(\\.\\d+)?$"));
    const QRegularExpressionMatch match = x11.match(x11Display);
    if (match.hasMatch()) {
      QString host = match.captured(1);
      if (host == QStringLiteral("unix")) host.clear();
      name = host + QLatin1Char(':') + match.captured(2);
    } else {
      name = x11Display;
    }
  } else {
    name = platform;
  }
  // Letters, digits, "." and "-" stand as they are; every other byte as
  // "_" and its hex digits, so that two names never meet.
  QString key;
  for (const char c : name.toUtf8()) {
    const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
    key += bPlain
               ? QString(QLatin1Char(c))
               : QStringLiteral("_%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
  }
  // A socket's path has room for about a hundred bytes.
  if (key.size() > 40)
    key = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
  return key;
}

QString CHandOverServer::DefaultName() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  const QString key =
      DisplayKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                 qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
  return folder + QStringLiteral("/torvane-%1-%2.sock").arg(::getuid()).arg(key);
}

bool CHandOverServer::SendToRunning(const QString& name, const QStringList& paths, int nTimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(nTimeoutMs)) return false;
  for (const QString& path : paths) socket.write(path.toUtf8() + '\n');
  socket.flush();
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(nTimeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(nTimeoutMs);
  return true;
}

bool CHandOverServer::Listen(const QString& name, std::function<void(const QString&)> onPath) {
  m_onPath = std::move(onPath);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server.listen(name)) {
    // Nobody answered on it, so the socket is a left-over.
    QLocalServer::removeServer(name);
    if (!m_server.listen(name)) return false;
  }
  QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
    while (QLocalSocket* pSocket = m_server.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      auto take = [this, pSocket, buffer] {
        *buffer += pSocket->readAll();
        qsizetype nEnd;
        while ((nEnd = buffer->indexOf('\n')) >= 0) {
          const QString path = QString::fromUtf8(buffer->left(nEnd));
          buffer->remove(0, nEnd + 1);
          if (!path.isEmpty() && m_onPath) m_onPath(path);
        }
      };
      QObject::connect(pSocket, &QLocalSocket::readyRead, pSocket, take);
      QObject::connect(pSocket, &QLocalSocket::disconnected, pSocket, [pSocket, take] {
        take();
        pSocket->deleteLater();
      });
    }
  });
  return true;
}

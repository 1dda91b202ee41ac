#include "HandOver.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

QString CHandOverServer::DefaultName() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/torvane-%1.sock").arg(::getuid());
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

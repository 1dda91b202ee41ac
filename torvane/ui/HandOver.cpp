#include "HandOver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QRegularExpression>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/PrivateFolder.h"

namespace {

// The folder's real path (no links, no "." or ".."), or empty.
std::string RealFolder(const QString& folder) {
  if (!folder.startsWith(QLatin1Char('/'))) return {};
  char real[PATH_MAX];
  return ::realpath(QFile::encodeName(folder).constData(), real) ? std::string(real)
                                                                 : std::string();
}

// The socket's path in the real path of its folder, when no other account
// can change that folder; empty otherwise. What is checked is what the
// socket is then reached by.
QString PrivateSocketPath(const QString& name) {
  const qsizetype nSlash = name.lastIndexOf(QLatin1Char('/'));
  if (nSlash < 0 || nSlash + 1 == name.size()) return {};
  const std::string folder = RealFolder(nSlash == 0 ? QStringLiteral("/") : name.left(nSlash));
  if (folder.empty() || !platform::FindFolderOthersMayChange(folder).empty()) return {};
  return QFile::decodeName(QByteArray::fromStdString(folder)) + name.mid(nSlash);
}

// Whether the program at the other end of a connected socket runs as this
// account: a document's path goes to, and comes from, no other.
bool IsPeerOfThisAccount(qintptr descriptor) {
  ucred peer{};
  socklen_t nSize = sizeof peer;
  return descriptor >= 0 &&
         ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &nSize) == 0 &&
         nSize == sizeof peer && peer.uid == ::geteuid();
}

}  // namespace

QString CHandOverServer::DisplayKey(const QString& platform, const QString& x11Display,
                                    const QString& waylandDisplay, const QString& runtimeFolder) {
  // The kind comes first, so that an X11 and a Wayland display (or the
  // platform's name) of the same text never meet.
  QString kind;
  QString name;
  if (platform.startsWith(QStringLiteral("wayland")) ||
      (x11Display.isEmpty() && !waylandDisplay.isEmpty())) {
    kind = QStringLiteral("wayland-");
    // A relative name lies in the runtime folder; written whole it is the same.
    name = waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
    const QString prefix = QDir::cleanPath(runtimeFolder) + QLatin1Char('/');
    if (!runtimeFolder.isEmpty() && name.startsWith(prefix)) name = name.mid(prefix.size());
  } else if (!x11Display.isEmpty()) {
    kind = QStringLiteral("x11-");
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
    kind = QStringLiteral("platform-");
    name = platform;
  }
  // Letters, digits, "." and "-" stand as they are; every other byte as
  // "_" and its hex digits, so that two names never meet.
  QString key = kind;
  for (const char c : name.toUtf8()) {
    const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
    key += bPlain
               ? QString(QLatin1Char(c))
               : QStringLiteral("_%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
  }
  // A socket's path has room for about a hundred bytes; hex digits alone
  // never begin a key of a kind.
  if (key.size() > 40)
    key = QString::fromLatin1(
        QCryptographicHash::hash((kind + name).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
  return key;
}

QString CHandOverServer::DefaultName() {
  const QString uid = QString::number(::getuid());
  // The runtime folder when no other account can change it; else a folder
  // of the user's own in the temp folder, made for it where there is none.
  std::string folder = RealFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
  if (folder.empty() || !platform::FindFolderOthersMayChange(folder).empty()) {
    const std::string temp = RealFolder(QDir::tempPath());
    std::string why;
    folder = temp.empty()
                 ? std::string()
                 : platform::MakePrivateFolder(
                       temp + (temp == "/" ? "" : "/") + "torvane-" + uid.toStdString(), &why);
  }
  if (folder.empty()) return {};
  const QString key =
      DisplayKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                 qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
  return QFile::decodeName(QByteArray::fromStdString(folder)) +
         QStringLiteral("/torvane-%1-%2.sock").arg(uid, key);
}

bool CHandOverServer::SendToRunning(const QString& name, const QStringList& paths, int nTimeoutMs) {
  const QString socketPath = PrivateSocketPath(name);
  if (socketPath.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(nTimeoutMs)) return false;
  // Whatever listens there, a program of another account is told nothing.
  if (!IsPeerOfThisAccount(socket.socketDescriptor())) {
    socket.abort();
    return false;
  }
  for (const QString& path : paths) socket.write(path.toUtf8() + '\n');
  socket.flush();
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(nTimeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(nTimeoutMs);
  return true;
}

bool CHandOverServer::Listen(const QString& name, std::function<void(const QString&)> onPath) {
  const QString socketPath = PrivateSocketPath(name);
  if (socketPath.isEmpty()) return false;
  m_onPath = std::move(onPath);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server.listen(socketPath)) {
    // Nobody answered on it, so the socket is a left-over.
    QLocalServer::removeServer(socketPath);
    if (!m_server.listen(socketPath)) return false;
  }
  QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
    while (QLocalSocket* pSocket = m_server.nextPendingConnection()) {
      // A program of another account is not heard.
      if (!IsPeerOfThisAccount(pSocket->socketDescriptor())) {
        pSocket->abort();
        pSocket->deleteLater();
        continue;
      }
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

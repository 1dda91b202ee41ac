// Hands documents from a second start of the program to the one already
// running, over a per-user local socket: one path a line, then the socket
// closes.
#pragma once

#include <QLocalServer>
#include <QString>
#include <QStringList>

#include <functional>

class CHandOverServer {
 public:
  // The socket of this user: in the user's runtime folder.
  static QString DefaultName();

  // Sends the paths to a running program; false when none answers.
  static bool SendToRunning(const QString& name, const QStringList& paths, int nTimeoutMs = 2000);

  // Listens for later starts; each path received goes to the handler. A
  // socket left behind by a program that ended is replaced.
  bool Listen(const QString& name, std::function<void(const QString&)> onPath);
  void Close() { m_server.close(); }

 private:
  QLocalServer m_server;
  std::function<void(const QString&)> m_onPath;
};

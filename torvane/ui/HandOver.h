// Hands documents from a second start of the program to the one already
// running on the same display, over a local socket of the user and the
// display: one path a line, then the socket closes. An account logged in
// twice (a local and a remote session) runs one program on each display.
#pragma once

#include <QLocalServer>
#include <QString>
#include <QStringList>

#include <functional>

class CHandOverServer {
 public:
  // The socket of this user and this display: in the user's runtime folder.
  static QString DefaultName();
  // The display as the socket's name carries it: the display the windows go
  // to (the Wayland one under Wayland, else the X11 one, else the
  // platform's name), one name for each form of the same display (":0",
  // ":0.0" and "unix:0"), and only characters a file name can hold.
  static QString DisplayKey(const QString& platform, const QString& x11Display,
                            const QString& waylandDisplay, const QString& runtimeFolder);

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

// Hands documents from a second start of the program to the one already
// running on the same display, over a local socket of the user and the
// display: one path a line, then the socket closes. An account logged in
// twice (a local and a remote session) runs one program on each display.
// The paths are the user's own: the socket lies only in a folder no other
// account can change, and each end talks only to a program of its own user.
#pragma once

#include <QLocalServer>
#include <QString>
#include <QStringList>

#include <functional>

class CHandOverServer {
 public:
  // The socket of this user and this display: in the user's runtime folder
  // when no other account can change it, else in a folder of the user's
  // own (mode 0700) made for it in the temp folder. Empty when neither can
  // be had: then a start neither hands over nor listens.
  static QString DefaultName();
  // The display as the socket's name carries it: the display the windows go
  // to (the Wayland one under Wayland, else the X11 one, else the
  // platform's name), its kind first ("wayland-", "x11-", "platform-"), one
  // name for each form of the same display (":0", ":0.0" and "unix:0"), and
  // only characters a file name can hold.
  static QString DisplayKey(const QString& platform, const QString& x11Display,
                            const QString& waylandDisplay, const QString& runtimeFolder);

  // Sends the paths to a running program; false when none of this user
  // answers or the socket's folder is one another account could change.
  static bool SendToRunning(const QString& name, const QStringList& paths, int nTimeoutMs = 2000);

  // Listens for later starts; each path received from a program of this
  // user goes to the handler. A socket left behind by a program that ended
  // is replaced. False when the socket's folder is one another account
  // could change, or the socket cannot be made.
  bool Listen(const QString& name, std::function<void(const QString&)> onPath);
  void Close() { m_server.close(); }

 private:
  QLocalServer m_server;
  std::function<void(const QString&)> m_onPath;
};

// The one Qt application object of the updater, made only when a window is
// first needed: a windowed run mode, a tool, a box. The hidden and
// check-only runs never make it and so need no display. Everything here
// runs on the program's main thread.
#pragma once

#include <functional>

class CQtApplication {
 public:
  // A display a user can see: X11 or Wayland. Qt's invisible platforms
  // (offscreen, minimal) count as none, since a modal window there would
  // wait for an answer nobody can give.
  static bool HasDisplay();
  // True when the application object exists, made now when there is a
  // display; C numbers are set again right after it.
  static bool Ensure();
  static bool Exists();
  // True on the thread that made (or will make) the application.
  static bool IsMainThread();
  // Marks the calling thread as the main thread; the program calls it first.
  static void SetMainThread();
  // Deletes the application object, if one was made; at the program's end.
  static void Shutdown();
  // Runs once the application exists (at once when it does already).
  static void WhenCreated(std::function<void()> hook);
};

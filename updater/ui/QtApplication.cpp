/*
 * Keeps the process-wide Qt application state in one function-local static: the application
 * object, the thread counted as main, and hooks waiting for the application. Ensure makes the
 * application only on the main thread with a visible display, then runs and empties the waiting
 * hooks; WhenCreated either runs a hook at once or queues it for Ensure. Shutdown drops the hooks
 * and deletes the application.
 */
#include "ui/QtApplication.h"

#include <QApplication>
#include <QThread>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct SApplicationState {
  std::unique_ptr<QApplication> application;
  // The main thread defaults to whichever thread first reaches State(); SetMainThread overrides
  // that.
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::function<void()>> hooks;
  // argc and argv live in the static because QApplication keeps references to them for its whole
  // lifetime.
  int argc = 1;
  char name[8] = "updater";
  char* argv[2] = {name, nullptr};
};

SApplicationState& State() {
  static SApplicationState state;
  return state;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool CQtApplication::HasDisplay() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
    // Prefix comparisons, so any value starting with "offscreen" or "minimal" counts as no
    // display.
    if (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0) {
      return false;
    }
  }
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool CQtApplication::Exists() {
  return QCoreApplication::instance() != nullptr;
}

bool CQtApplication::Ensure() {
  SApplicationState& state = State();
  if (!Exists()) {
    if (!IsMainThread() || !HasDisplay()) return false;
    state.application = std::make_unique<QApplication>(state.argc, state.argv);
    // QApplication sets the locale from the environment; resetting the numeric category keeps the
    // decimal point a "." when numbers are formatted or parsed.
    std::setlocale(LC_NUMERIC, "C");
  }
  std::vector<std::function<void()>> hooks;
  // The hooks are moved out before running, so a hook that adds hooks cannot disturb the loop, and
  // each queued hook runs once.
  hooks.swap(state.hooks);
  for (auto& hook : hooks) hook();
  return true;
}

bool CQtApplication::IsMainThread() {
  // Once the application exists, its thread is the authority; before that, the recorded id.
  if (const QCoreApplication* application = QCoreApplication::instance()) {
    return application->thread() == QThread::currentThread();
  }
  return State().mainThread == std::this_thread::get_id();
}

void CQtApplication::SetMainThread() {
  State().mainThread = std::this_thread::get_id();
}

void CQtApplication::WhenCreated(std::function<void()> hook) {
  if (Exists()) {
    hook();
    return;
  }
  State().hooks.push_back(std::move(hook));
}

void CQtApplication::Shutdown() {
  // Hooks are dropped first, so none can run for an application that is being deleted.
  State().hooks.clear();
  State().application.reset();
}

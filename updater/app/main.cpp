// The updater program: everything happens in CUpdaterApp. The windows come
// from the ui, which makes the Qt application only when a window is first
// needed, so the hidden and check-only runs need no display.
#include <clocale>
#include <string>
#include <vector>

#include "engine/Internet.h"
#include "engine/UpdaterApp.h"
#include "foundation/Settings.h"
#include "ui/DeferredDelete.h"
#include "ui/ProxyAuthDlg.h"
#include "ui/QtApplication.h"
#include "ui/QtPump.h"
#include "ui/QtUpdaterPresenter.h"

namespace {

// The arguments as they were given, kept before their passwords are
// blanked. Reached before the program's own start-up, so a function's
// static; the flag is set at load time.
std::vector<std::string>& GivenArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
bool g_argumentsTaken = false;

// The passwords of the command line are blanked where the process shows its
// command line (/proc/PID/cmdline, ps), which any account may read while the
// process lasts: before anything else the program does, its libraries'
// start-up included. Only the moments the system takes to load the program
// come before.
void TakeArguments(int argc, char** argv) {
  if (g_argumentsTaken) return;
  g_argumentsTaken = true;
  GivenArguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  CSettings::BlankSecretArguments(argc, argv);
}

void TakeArgumentsFirst(int argc, char** argv, char** /*environment*/) {
  TakeArguments(argc, argv);
}

// Called by the dynamic loader before any library's initialisers and main.
__attribute__((section(".preinit_array"),
               used)) void (*g_takeArgumentsFirst)(int, char**, char**) = TakeArgumentsFirst;

}  // namespace

int main(int argc, char** argv) {
  // Where the loader ran no early initialiser, here, before anything else.
  TakeArguments(argc, argv);
  // Then: a log-out while the program starts ends its run as a cancel would
  // (exit code 5), never the program where it stands.
  CUpdaterApp::CatchTerminationSignals();
  std::setlocale(LC_NUMERIC, "C");
  CQtApplication::SetMainThread();
  std::vector<std::string> arguments = std::move(GivenArguments());
  int exitCode = 0;
  {
    CQtUpdaterPresenter presenter;
    CQtRunModes windows;
    // A proxy that wants credentials the settings lack asks the user.
    CProxyCredentialsRequest credentials;
    CInternet::GetInstance().SetProxyCredentialsRequest(&credentials);
    SUpdaterServices services;
    services.presenter = &presenter;
    services.windows = &windows;
    // The process runs on this thread, which is where windows live.
    services.pump = RunProcessPumped;
    // A log-out while the start-up asks (the language, a parameter error)
    // closes the box, so the run ends as a signal in the start-up does.
    services.onStartUpSignal = CloseModalWindowsSoon;
    CUpdaterApp app(std::move(services));
    exitCode = app.Run(arguments);
    CInternet::GetInstance().SetProxyCredentialsRequest(nullptr);
  }
  CQtApplication::Shutdown();
  return exitCode;
}

// The updater program: everything happens in CUpdaterApp. The windows come
// from the ui, which makes the Qt application only when a window is first
// needed, so the hidden and check-only runs need no display.
#include <clocale>
#include <string>
#include <vector>

#include "engine/Internet.h"
#include "engine/UpdaterApp.h"
#include "platform/AsciiText.h"
#include "ui/DeferredDelete.h"
#include "ui/ProxyAuthDlg.h"
#include "ui/QtApplication.h"
#include "ui/QtPump.h"
#include "ui/QtUpdaterPresenter.h"

namespace {

// The passwords of the command line, once read, are blanked where the
// process shows its command line (/proc/PID/cmdline, ps), which any account
// may read while the run lasts.
void BlankPasswordArguments(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string option = platform::AsciiLower(argv[i]);
    if (option != "-ftppassword" && option != "-httppassword") continue;
    for (char* c = argv[i + 1]; *c != '\0'; ++c) *c = '*';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a log-out while the program starts ends its run as a
  // cancel would (exit code 5), never the program where it stands.
  CUpdaterApp::CatchTerminationSignals();
  std::setlocale(LC_NUMERIC, "C");
  CQtApplication::SetMainThread();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  BlankPasswordArguments(argc, argv);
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

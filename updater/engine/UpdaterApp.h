// Updater's application: the start-up that prepares the shared settings,
// paths and language, holds one instance per application, and then runs the
// one thing the command line chooses (a tool, the check-only run or the
// update run). The program ends when that ends; its exit code is the update
// run's result (UpdateRunResult: 0 updated or nothing new, 3 failed, 4
// rolled back, 5 cancelled), the check-only run's (1 new version, 2 none,
// -1 an error or another run active), 0 for the tools, and -1 when an
// unexpected exception reaches the start-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/RunModeWindow.h"
#include "engine/UpdaterPresenter.h"
#include "platform/InstanceLock.h"

class CThread;

// What the windowed layers and later parts plug into the application. Empty
// members take the built-in defaults.
struct SUpdaterServices {
  // Not owned; the stderr presenter when null.
  IUpdaterPresenter* presenter = nullptr;
  // Runs the update run to its end (the log is open, with time stamps);
  // default: CUpdateProcess with `windows`, run by `pump`.
  std::function<void()> runUpdateProcess;
  // The windows of the run modes; the built-in ones (hidden) when null.
  IRunModeFactory* windows = nullptr;
  // Runs the update process's loop to its end: on the calling thread, for
  // a pump that shares it with the windows (Begin, then DispatchPending on
  // every wake until it returns false). Empty: a thread of its own, joined.
  std::function<void(CThread& process)> pump;
  // Runs the check-only process to its end and gives its exit code;
  // default: CCheckForUpdatesProcess on the singletons.
  std::function<int()> runCheckForUpdates;
  // Called (on the signals' own thread) for a signal heard during the
  // start-up, before a run takes the signals: the boxes the start-up shows
  // (the language dialog, a parameter error) are closed, so that the
  // program goes on to its end. Empty: nothing is closed.
  std::function<void()> onStartUpSignal;
};

class CUpdaterApp {
 public:
  explicit CUpdaterApp(SUpdaterServices services = {});

  // From here on SIGTERM, SIGINT and SIGHUP are caught (the program calls
  // it first of all; InitInstance again): one heard during the start-up
  // ends the update run as a cancel before it does anything (5), the check
  // with -1 and a tool with 0, stderr saying so; during the update run and
  // the check they reach its process (the check then ends with -1, stderr
  // naming the signal). The tools hear none once they run.
  static void CatchTerminationSignals();

  // The whole life of the program: InitInstance, then ExitInstance. The
  // arguments come without the program name.
  int Run(const std::vector<std::string>& arguments);

  bool InitInstance(const std::vector<std::string>& arguments);
  int ExitInstance();
  bool StartUp(const std::vector<std::string>& arguments);
  void ReportParameterError(const std::exception& error);
  void RunSelectedTool(const std::string& commandLine);
  void RunUpdate();
  void RunCheckForUpdates();

  // "%d:%02d:%02d:%03d": hours, minutes, seconds, milliseconds.
  static std::string FormatDuration(int64_t milliseconds);
  // Which run a raw command line chooses.
  enum class ETool { ProxySettings, Restore, Log, CheckForUpdates, Update };
  static ETool SelectTool(const std::string& commandLine);

  int GetExitCode() const { return m_exitCode; }
  // Of the lines a failed run logged (or could not log), the one that says
  // why it failed; the last one when none does.
  static std::string FindFailureCause(const std::vector<std::string>& lines);

 private:
  // The exit code of a run that ends before it began: 3 for the update
  // run, -1 for the check-only run, 0 for the tools.
  static int GetFailureCode(ETool tool);
  // What the lock's holder does before its run: the left-over helper goes,
  // the updater folders are made and a cut-off run is taken up. False when
  // the run cannot go on.
  bool PrepareUpdaterFolder(ETool tool, const std::string& commandLine);
  // After the instance lock: the settings' lock as the run's end takes it.
  // False (the exit code set, stderr told) when it is refused or cannot be
  // had, or a signal ended the look for its holders.
  bool JudgeSettingsLock(ETool tool);
  // Whether a signal was heard during the start-up: then stderr says so and
  // the exit code is set.
  bool EndedBySignal(ETool tool);
  void ChooseLanguage();
  // Empty when the settings may be used for a run that downloads or
  // installs; else the reason, already written to stderr.
  static std::string RefuseChangeableSettings();

  SUpdaterServices m_services;
  CStderrPresenter m_stderrPresenter;
  IUpdaterPresenter* m_presenter;
  std::optional<platform::CInstanceLock> m_instanceLock;
  // Why the updater folders cannot be made (already on stderr); an update
  // run logs it and fails.
  std::string m_folderError;
  // Why no install and no restore may run (a journal of a cut-off run is
  // left alone, or its recovery failed); already on stderr for the runs it
  // stops. An update run logs it and fails.
  std::string m_recoveryError;
  int m_exitCode = 0;
};

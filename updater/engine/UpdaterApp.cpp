#include "engine/UpdaterApp.h"

#include "engine/CheckForUpdatesProcess.h"
#include "engine/EngineTasks.h"
#include "engine/RecoveryTrust.h"
#include "engine/Rollback.h"
#include "engine/TaskProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/Internet.h"
#include "engine/UpdateProcess.h"
#include "foundation/CmdLineParser.h"
#include "foundation/FileVersion.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/MessageBox.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "foundation/UpdateInfo.h"
#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "platform/LockFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFileWriter.h"
#include "platform/SystemLanguage.h"
#include "platform/TerminationSignals.h"

namespace {

// The language file of a name in the folder, found without regard to case
// (the settings keep the name lower-cased); the name as written when no
// file matches.
std::filesystem::path FindLanguageFile(const std::string& folder, const std::string& name) {
  const std::string wanted = name + ".xml";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (platform::AsciiEqualNoCase(file, wanted) && entry.is_regular_file(ec)) return entry.path();
  }
  return std::filesystem::path(folder) / wanted;
}

}  // namespace

namespace {

// SIGTERM, SIGINT and SIGHUP from the program's first step to the end of
// its update run: one heard before the run's process takes them is kept,
// and the run then ends as a cancel before it does anything.
struct SRunSignals {
  std::mutex lock;
  int heard = 0;
  std::function<void(int)> target;
  std::function<void()> onStartUp;  // for a signal that no target takes
  std::optional<platform::CTerminationSignals> catcher;
};

SRunSignals& RunSignals() {
  static SRunSignals signals;
  return signals;
}

void OnRunSignal(int signal) {
  // A wait for a lock ends now: the run ends as the signal says.
  platform::StopLockWaits();
  SRunSignals& signals = RunSignals();
  const std::lock_guard<std::mutex> guard(signals.lock);
  if (signals.target) {
    signals.target(signal);
    return;
  }
  if (signals.heard == 0) signals.heard = signal;
  if (signals.onStartUp) signals.onStartUp();
}

// Hands the signals from now on to target, unless one was heard before:
// then that one is given back and nothing is handed on.
int AimRunSignals(std::function<void(int)> target) {
  SRunSignals& signals = RunSignals();
  const std::lock_guard<std::mutex> guard(signals.lock);
  if (signals.heard == 0) signals.target = std::move(target);
  return signals.heard;
}

// The signal heard so far that no run has taken, or 0.
int HeardRunSignal() {
  SRunSignals& signals = RunSignals();
  const std::lock_guard<std::mutex> guard(signals.lock);
  return signals.heard;
}

// The signals are handled as they were before the program caught them;
// the signal heard before, if any.
int ReleaseRunSignals() {
  SRunSignals& signals = RunSignals();
  signals.catcher.reset();  // joins the watcher: not under the lock it takes
  const std::lock_guard<std::mutex> guard(signals.lock);
  signals.target = nullptr;
  signals.onStartUp = nullptr;
  return std::exchange(signals.heard, 0);
}

}  // namespace

void CUpdaterApp::CatchTerminationSignals() {
  SRunSignals& signals = RunSignals();
  if (!signals.catcher) signals.catcher.emplace(OnRunSignal);
}

CUpdaterApp::CUpdaterApp(SUpdaterServices services)
    : m_services(std::move(services)),
      m_presenter(m_services.presenter ? m_services.presenter : &m_stderrPresenter) {}

int CUpdaterApp::Run(const std::vector<std::string>& arguments) {
  InitInstance(arguments);
  return ExitInstance();
}

bool CUpdaterApp::InitInstance(const std::vector<std::string>& arguments) {
  // Before anything slow: a log-out during the start-up ends the run as a
  // cancel would, not the program where it stands.
  CatchTerminationSignals();
  platform::AllowLockWaits();
  {
    SRunSignals& signals = RunSignals();
    const std::lock_guard<std::mutex> guard(signals.lock);
    signals.onStartUp = m_services.onStartUpSignal;
  }
  m_exitCode = 0;
  m_folderError.clear();
  m_recoveryError.clear();
  try {
    return StartUp(arguments);
  } catch (const std::exception& error) {
    PrintMasked(std::string("Updater: ") + error.what());  // of any origin
  } catch (...) {
    std::fputs("Updater: unexpected exception\n", stderr);
  }
  m_exitCode = -1;
  return false;
}

int CUpdaterApp::ExitInstance() {
  ReleaseRunSignals();
  platform::AllowLockWaits();  // the run's signal ended its waits, none after it
  SetMessageBoxPresenter(nullptr);
  return m_exitCode;
}

int CUpdaterApp::GetFailureCode(ETool tool) {
  switch (tool) {
    case ETool::Update:
      return RUN_RESULT_FAILED;
    case ETool::CheckForUpdates:
      return CCheckForUpdatesProcess::kExitError;
    default:
      return 0;
  }
}

bool CUpdaterApp::StartUp(const std::vector<std::string>& arguments) {
  CPaths& paths = CPaths::GetInstance();
  CSettings& settings = CSettings::GetInstance();
  paths.Init();
  if (paths.GetUpdaterFolder().empty()) return false;
  const std::string settingsFile = paths.GetUpdaterFolder() + CSettings::kSettingsFileName;
  settings.Load(settingsFile);

  const std::string commandLine = CCmdLineParser::JoinArguments(arguments);
  const ETool tool = SelectTool(commandLine);
  try {
    settings.ParseCommandLine(commandLine);
  } catch (const std::exception& error) {
    ReportParameterError(error);
    std::fprintf(stderr, "Updater: Parameter parsing error: %s: nothing was done\n", error.what());
    m_exitCode = GetFailureCode(tool);
    return false;
  }
  // Started elsewhere (a cron line runs in the home folder) there are no
  // settings: nothing is made there under a made-up name.
  struct stat status {};
  if (::stat(settingsFile.c_str(), &status) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      std::fprintf(stderr,
                   "Updater: there is no %s in %s (the updater reads its settings from the "
                   "folder it is started in): nothing was done\n",
                   CSettings::kSettingsFileName, paths.GetUpdaterFolder().c_str());
    } else {
      std::fprintf(stderr, "Updater: %s cannot be read: %s: nothing was done\n",
                   settingsFile.c_str(), std::strerror(error));
    }
    m_exitCode = GetFailureCode(tool);
    return false;
  }
  // Settings another account can change could name what is installed, and
  // the folder they lie in could hold that account's journals: nothing of
  // the updater folder is read or changed, not even the log.
  if (!RefuseChangeableSettings().empty()) {
    m_exitCode = GetFailureCode(tool);
    return false;
  }

  // One run per installation: the lock lies beside the settings, so runs
  // from other accounts or homes meet it too.
  const std::string lockPath = paths.GetInstanceLockPath();
  int lockError = 0;
  int holder = 0;
  std::string lockRefusal;
  const auto locked =
      platform::CInstanceLock::Acquire(lockPath, m_instanceLock, &lockError, &holder, &lockRefusal);
  // A signal ends the look for the lock's holders at once: nothing ran.
  if (locked != platform::CInstanceLock::EResult::Acquired && EndedBySignal(tool)) return false;
  // A lock another account could hold or write is refused as such settings are.
  if (locked == platform::CInstanceLock::EResult::Refused) {
    std::fprintf(stderr, "Updater: Lock refused, nothing was done: %s\n", lockRefusal.c_str());
    m_exitCode = GetFailureCode(tool);
    return false;
  }
  if (locked == platform::CInstanceLock::EResult::HeldElsewhere && !lockRefusal.empty()) {
    // Who holds it cannot be told: not said to be another run, which would
    // do the update, so the run failed.
    std::fprintf(stderr, "Updater: %s: nothing was done\n", lockRefusal.c_str());
    m_exitCode = GetFailureCode(tool);
    return false;
  }
  if (locked == platform::CInstanceLock::EResult::HeldElsewhere) {
    const std::string pid = holder > 0 ? std::to_string(holder) : std::string("unknown");
    std::fprintf(stderr, "Updater: another run for %s is active (pid %s): nothing was done\n",
                 settings.GetApplicationName().c_str(), pid.c_str());
    // A check that cannot run has no answer: not one of its codes.
    if (tool == ETool::CheckForUpdates) m_exitCode = CCheckForUpdatesProcess::kExitError;
    return false;
  }
  // An account that may not write the lock cannot change the installation
  // either: it holds no lock that would shut out one that can, and only the
  // log viewer, which changes nothing, runs for it.
  const bool readOnly = locked == platform::CInstanceLock::EResult::ReadOnly;
  if (locked != platform::CInstanceLock::EResult::Acquired) {
    if (readOnly && tool == ETool::Log) {
      std::fprintf(stderr, "Updater: cannot take the lock %s: %s: the log is only read\n",
                   lockPath.c_str(), std::strerror(lockError));
    } else {
      std::fprintf(stderr, "Updater: cannot take the lock %s: %s: nothing was run\n",
                   lockPath.c_str(), std::strerror(lockError));
      m_exitCode = GetFailureCode(tool);
      return false;
    }
  }
  if (!readOnly && tool != ETool::Log && !JudgeSettingsLock(tool)) return false;
  if (!readOnly && !PrepareUpdaterFolder(tool, commandLine)) return false;
  // The update run and the check hear the signals; the tools end by them
  // as they always did, after a signal heard so far ended them here.
  if (tool != ETool::Update) {
    const int signal = tool == ETool::CheckForUpdates ? HeardRunSignal() : ReleaseRunSignals();
    if (signal != 0) {
      std::fprintf(stderr, "Updater: signal %d during the start-up: nothing was run\n", signal);
      m_exitCode = GetFailureCode(tool);
      return false;
    }
  }
  SetMessageBoxPresenter(m_presenter);
  ChooseLanguage();

  RunSelectedTool(commandLine);

  CLanguage::GetInstance().Reset();
  return true;
}

bool CUpdaterApp::EndedBySignal(ETool tool) {
  const int signal = HeardRunSignal();
  if (signal == 0) return false;
  std::fprintf(stderr, "Updater: signal %d during the start-up: nothing was run\n", signal);
  m_exitCode = tool == ETool::Update ? RUN_RESULT_CANCELLED : GetFailureCode(tool);
  return true;
}

bool CUpdaterApp::JudgeSettingsLock(ETool tool) {
  // Every run may write the settings at its end (the version an install or
  // a restore leaves, the proxy settings): their lock is judged before
  // anything changes, so that no install starts that could not be
  // finished. An earlier version's lock is replaced here; one another run
  // holds for now is waited for when the settings are written.
  const std::string settingsFile =
      CPaths::GetInstance().GetUpdaterFolder() + CSettings::kSettingsFileName;
  const std::string lockPath = platform::IniFileLockPath(settingsFile);
  if (lockPath.empty()) return true;  // the write says why
  const platform::SLockFile attempt = platform::TakeLockFile(lockPath);
  if (attempt.fd >= 0) ::close(attempt.fd);
  using EResult = platform::SLockFile::EResult;
  if (attempt.result == EResult::Acquired) return true;
  if (EndedBySignal(tool)) return false;
  // Held by another run of this account: the finish waits for it. Held
  // where its holders cannot be told: the finish could not tell either, so
  // nothing starts that it could not end.
  if (attempt.result == EResult::HeldElsewhere && attempt.holder > 0) return true;
  if (attempt.result == EResult::Refused) {
    std::fprintf(stderr, "Updater: Lock refused, nothing was done: %s\n", attempt.refusal.c_str());
  } else {
    std::fprintf(stderr, "Updater: %s: nothing was run\n",
                 platform::DescribeLockFailure(lockPath, attempt).c_str());
  }
  m_exitCode = GetFailureCode(tool);
  return false;
}

bool CUpdaterApp::PrepareUpdaterFolder(ETool tool, const std::string& commandLine) {
  CPaths& paths = CPaths::GetInstance();
  CSettings& settings = CSettings::GetInstance();
  // The helper a self-update left behind; only the lock's holder removes
  // it, since another run's self-update may still need it.
  std::error_code ec;
  std::filesystem::remove(paths.GetUpdaterFolder() + CUpdateInfo::kHandoverFileName, ec);
  // A run cut off while it wrote the helper or the installed sections (only
  // the lock's holder writes them) left a whole temporary file beside them.
  for (const char* written : {CUpdateInfo::kHandoverFileName, "sections.xml"}) {
    for (const std::filesystem::path& left :
         platform::RemoveLeftTemporaryFiles(paths.GetUpdaterFolder() + written))
      CLog::GetInstance().WriteOwnWhenOpen("removed " + left.string() + ", left by a cut-off run");
  }
  // The check-only run makes its folder only for its check, and removes it
  // again (RunCheckForUpdates); every other run has them made here.
  const auto makeFolders = [&]() -> bool {
    paths.FormUpdaterFolders();
    if (tool == ETool::CheckForUpdates) return true;
    m_folderError = paths.MakeUpdaterFolders();
    if (m_folderError.empty()) return true;
    // An update run says so at its end, in its log and on stderr, with its
    // exit code.
    if (tool == ETool::Update) return true;
    PrintOwn("Updater: " + m_folderError);
    return false;
  };
  if (!makeFolders()) return false;
  // A run that was cut off is rolled back or, when its install had
  // completed, finished before anything else runs.
  TakeRefusedJournals();
  SRecovery recovery;
  const bool recovered = RecoverInterruptedInstall(&recovery);
  const std::vector<SRefusedJournal> refused = TakeRefusedJournals();
  if (recovery.finished) {
    // The finish wrote a new version: the settings and folders follow it.
    settings.Load(paths.GetUpdaterFolder() + CSettings::kSettingsFileName);
    settings.ParseCommandLine(commandLine);
    if (!makeFolders()) return false;
  }
  // A journal left alone (or one whose recovery failed) still holds the way
  // back of its run: an install or a restore now would back up over the
  // saved copies it names, or put back what it undid.
  m_recoveryError.clear();
  if (!refused.empty()) {
    m_recoveryError = "no install and no restore runs while the journal " +
                      refused.front().journal + " is left alone: " + refused.front().reason;
  } else if (!recovered && !recovery.failure.empty()) {
    m_recoveryError = "no install and no restore runs while the journal of a cut-off run could "
                      "not be taken up (the next start tries again): " +
                      recovery.failure;
  } else if (!recovered) {
    m_recoveryError =
        "no install and no restore runs while the journal of a cut-off run could not be taken up "
        "(the updater log says why; the next start tries again)";
  }
  const bool stopped =
      !m_recoveryError.empty() &&
      (tool == ETool::Update || tool == ETool::CheckForUpdates || tool == ETool::Restore);
  // Each journal left alone is said once: the first in the line that says
  // what it stops (an update run's at its end), any other on a line of its
  // own.
  for (size_t i = stopped && !refused.empty() ? 1 : 0; i < refused.size(); ++i)
    PrintOwn("Updater: The journal " + refused[i].journal + " is left alone: " + refused[i].reason);
  if (stopped && tool != ETool::Update) {
    PrintOwn("Updater: " + m_recoveryError + ": nothing was done");
    CLog::GetInstance().WriteOwnWhenOpen(m_recoveryError + ": nothing was done");
  }
  // What recovery did is in the updater log also for the runs that keep
  // none (the update run writes it into its own).
  if (recovery.found && tool != ETool::Update) {
    CLog::GetInstance().AppendPendingTo(paths.GetUpdaterFolder() +
                                        CLog::GetLogFileName(settings.GetApplicationName()));
  }
  if (stopped && tool != ETool::Update) {
    m_exitCode = GetFailureCode(tool);
    return false;
  }
  return true;
}

void CUpdaterApp::ChooseLanguage() {
  CSettings& settings = CSettings::GetInstance();
  CLanguage& language = CLanguage::GetInstance();
  std::string name = settings.GetLanguage();
  // After a signal the run ends before it began: nobody is asked.
  if (name == "user" && HeardRunSignal() != 0) name.clear();
  if (name == "user") {
    m_presenter->ShowLanguageDialog();
    name = settings.GetLanguage();
    // Nobody chose: the system's language, as for no setting.
    if (name == "user") name.clear();
  }
  if (name.empty()) {
    language.LoadForLanguageId(platform::GetSystemLanguageId());
    return;
  }
  language.Load(FindLanguageFile(CPaths::GetInstance().GetUpdaterFolder() + "lng", name), name,
                true);
}

void CUpdaterApp::ReportParameterError(const std::exception& error) {
  const std::string web = kUpdaterWebAddress;
  m_presenter->ShowErrorDialog(
      "Parameter parsing error", LoadLanguageString(10095),
      FormatText("The following exception occurred when parsing parameters:\n\n\"%s\".",
                 {error.what()}),
      "Check if the parameters being used are correct.\n\nIf the error keeps occurring, contact "
      "the developer at " +
          web + ".",
      LoadLanguageString(10001), LoadLanguageString(10096));
}

CUpdaterApp::ETool CUpdaterApp::SelectTool(const std::string& commandLine) {
  if (commandLine.find("-proxysettings") != std::string::npos) return ETool::ProxySettings;
  if (commandLine.find("-restore") != std::string::npos) return ETool::Restore;
  if (commandLine.find("-log") != std::string::npos) return ETool::Log;
  if (commandLine.find("-checkforupdates") != std::string::npos) return ETool::CheckForUpdates;
  return ETool::Update;
}

std::string CUpdaterApp::RefuseChangeableSettings() {
  const CSettings& settings = CSettings::GetInstance();
  std::string reason = settings.FindChangeableByOthers(GetExecutableFolder());
  // A location every install would fail on (and roll back) is refused as
  // early, naming the key.
  if (reason.empty()) reason = settings.FindLocationFault();
  if (reason.empty()) return {};
  const std::string text = "Settings refused, nothing was done: " + reason;
  PrintOwn("Updater: " + text);
  return text;
}

std::string CUpdaterApp::FindFailureCause(const std::vector<std::string>& lines) {
  if (std::optional<std::string> line = FindFailureLine(lines)) return *line;
  return lines.empty() ? "no reason was given" : lines.back();
}

void CUpdaterApp::RunSelectedTool(const std::string& commandLine) {
  switch (SelectTool(commandLine)) {
    case ETool::ProxySettings:
      m_presenter->ShowProxySettingsDialog();
      break;
    case ETool::Restore:
      m_presenter->ShowRestoreDialog();
      break;
    case ETool::Log:
      m_presenter->ShowLogViewer();
      break;
    case ETool::CheckForUpdates:
      RunCheckForUpdates();
      break;
    case ETool::Update:
      RunUpdate();
      break;
  }
}

void CUpdaterApp::RunCheckForUpdates() {
  // No log is opened: the check-only run writes none.
  // The description is fetched into the updater temp folder; what this run
  // made for it goes again, so that the check leaves the disk as it was.
  std::vector<std::string> made;
  const std::string error = CPaths::GetInstance().MakeUpdaterFolders(false, &made);
  if (!error.empty()) {
    PrintOwn("Updater: no check was made: " + error);
    m_exitCode = -1;
  } else {
    // Nothing is logged, but a check without an answer says why on stderr.
    CLog& log = CLog::GetInstance();
    log.KeepUnwritten(true);
    int endSignal = 0;
    if (m_services.runCheckForUpdates) {
      m_exitCode = m_services.runCheckForUpdates();
    } else {
      CCheckForUpdatesProcess process;
      // A log-out or a service stop ends the check as a failed one, with
      // its reason, not the program where it stands.
      if (const int heard = AimRunSignals(
              [ref = process.GetRef()](int signal) { ref.Post(WM_END_REQUEST, signal); });
          heard != 0) {
        process.Post(WM_END_REQUEST, heard);
      }
      m_exitCode = CCheckForUpdatesProcess::kExitError;
      if (process.Start()) {
        process.Join();
        m_exitCode = process.GetExitCode();
      }
      AimRunSignals({});
      endSignal = process.GetEndSignal();
    }
    const std::vector<std::string> lines = log.TakeUnwritten();
    log.KeepUnwritten(false);
    if (endSignal != 0) {
      std::fprintf(stderr,
                   "Updater: the check failed: signal %d ended it before it had an answer\n",
                   endSignal);
    } else if (m_exitCode == CCheckForUpdatesProcess::kExitError) {
      PrintOwn("Updater: the check failed: " + FindFailureCause(lines));
    }
  }
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    std::error_code ec;
    if (!std::filesystem::is_empty(*folder, ec) || ec) break;
    std::filesystem::remove(*folder, ec);
  }
}

void CUpdaterApp::RunUpdate() {
  const auto start = std::chrono::steady_clock::now();
  CPaths& paths = CPaths::GetInstance();
  CSettings& settings = CSettings::GetInstance();
  CLog& log = CLog::GetInstance();

  CFileVersion version;
  version.Load(paths.GetProgramPath());
  try {
    log.Open(paths.GetUpdaterFolder() + CLog::GetLogFileName(settings.GetApplicationName()), false);
  } catch (const std::system_error& error) {
    // The run goes on without a log rather than not at all.
    std::fprintf(stderr, "Updater: no log file: %s\n", error.what());
  }
  const std::string stars(53, '*');
  log.WriteOwn("UPDATER V" + version.GetFileVersion() + " LOG FILE");
  log.WriteOwn(std::string(25, '='));
  log.WriteOwn("");
  log.WriteOwn(
      FormatText("Updater was developed by %s, %s.", {kUpdaterDeveloper, kUpdaterReleaseDate}));
  log.WriteOwn("");
  log.WriteOwn(std::string("Visit ") + kUpdaterWebAddress + " for more information.");
  log.WriteOwn("");
  log.WriteOwn(stars);
  version.Free();
  if (version.Load(settings.GetApplicationLocation())) {
    log.WriteOwn("");
    log.WriteOwn("Application: " + settings.GetApplicationName());
    log.WriteOwn("");
    log.WriteOwn("Additional application data (begin)");
    log.WriteOwn("  Application data - product name:    " + version.GetProductName());
    log.WriteOwn("  Application data - current version: " + version.GetFileVersion());
    log.WriteOwn("  Application data - developer:       " + version.GetCompanyName());
    log.WriteOwn("  Application data - internal name:   " + version.GetInternalName());
    log.WriteOwn("  Application data - copyright:       " + version.GetLegalCopyright());
    log.WriteOwn("Additional application data (end)");
    log.WriteOwn("");
    log.WriteOwn(stars);
    version.Free();
  }
  log.WriteOwn("");
  log.EnableTimeStamps(true);
  // The run's lines that the log could not take, for a run that fails.
  log.KeepUnwritten(true);

  // In words, for a run that does not end 0: what went wrong and whether
  // anything was changed.
  SRunEnd runEnd;
  if (!m_folderError.empty()) {
    log.WriteOwn("ERROR: nothing is downloaded or installed: " + m_folderError);
    m_exitCode = RUN_RESULT_FAILED;
    runEnd = {m_folderError, "nothing was changed"};
  } else if (const int signal = AimRunSignals({}); signal != 0) {
    // Also when the signal ended the start-up's recovery (its wait for a
    // lock): the journal stays for the next start.
    if (!m_recoveryError.empty()) log.WriteOwn("ERROR: " + m_recoveryError);
    log.WriteOwn(
        FormatText("signal %d during the start-up: the run ends before it began, nothing "
                   "was checked, downloaded or installed",
                   {static_cast<int64_t>(signal)}));
    m_exitCode = RUN_RESULT_CANCELLED;
    runEnd = {FormatText("signal %d during the start-up ended it before it began",
                         {static_cast<int64_t>(signal)}),
              "nothing was changed"};
  } else if (!m_recoveryError.empty()) {
    log.WriteOwn("ERROR: " + m_recoveryError + ": nothing was done");
    m_exitCode = RUN_RESULT_FAILED;
    runEnd = {m_recoveryError, "nothing was changed"};
  } else if (m_services.runUpdateProcess) {
    m_services.runUpdateProcess();
  } else {
    SUpdateProcessServices services;
    services.presenter = m_presenter;
    services.windows = m_services.windows;
    services.network = &CInternet::GetInstance();
    CEngineTasks tasks;
    services.tasks = &tasks;
    CUpdateProcess process(SUpdateProcessContext::Singletons(), std::move(services));
    bool ran = true;
    // A log-out or a service stop ends the run as a cancel would.
    if (const int heard = AimRunSignals(
            [ref = process.GetRef()](int signal) { ref.Post(WM_END_REQUEST, signal); });
        heard != 0) {
      process.Post(WM_END_REQUEST, heard);
    }
    if (m_services.pump) {
      m_services.pump(process);
    } else if (process.Start()) {
      process.Join();
    } else {
      ran = false;
    }
    AimRunSignals({});
    m_exitCode = ran ? process.GetRunResult() : RUN_RESULT_FAILED;
    runEnd = ran ? process.GetRunEnd()
                 : SRunEnd{"the update process cannot be started", "nothing was changed"};
  }
  // The same in every run mode, the windowed ones too: cron, a service or
  // the shell that started the run learns why and what became of the
  // installation, in the last line it writes. The log has said why
  // already; it says what became of it.
  std::string said;
  if (m_exitCode != RUN_RESULT_OK) {
    if (runEnd.cause.empty()) runEnd.cause = "no reason was given";
    if (runEnd.changes.empty()) runEnd.changes = "the log says what was changed";
    const int64_t code = m_exitCode;
    log.WriteOwn(FormatText("The run ended with exit code %d: %s", {code, runEnd.changes}));
    said = FormatText("Updater: the run ended with exit code %d: %s; %s",
                      {code, runEnd.cause, runEnd.changes});
  }

  int writeError = 0;
  std::vector<std::string> unwritten = log.TakeUnwritten(&writeError);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  log.EnableTimeStamps(false);
  const std::string dashes(37, '-');
  log.WriteOwn("");
  log.WriteOwn(dashes);
  log.WriteOwn(FormatText("Update took %s (hh:mm:ss:ms)", {FormatDuration(elapsed.count())}));
  log.WriteOwn(dashes);
  log.WriteOwn("");
  log.WriteOwn("Close Updater");
  // A trailer line the log could not take is a lost line too.
  int trailerError = 0;
  for (std::string& line : log.TakeUnwritten(&trailerError)) unwritten.push_back(std::move(line));
  if (writeError == 0) writeError = trailerError;
  log.KeepUnwritten(false);
  const bool opened = log.IsOpen();
  log.Close();
  if (m_exitCode != RUN_RESULT_OK && !unwritten.empty()) {
    const std::string logPath =
        paths.GetUpdaterFolder() + CLog::GetLogFileName(settings.GetApplicationName());
    std::string why = "could not be made";
    if (opened) why = std::string("could not be written: ") + std::strerror(writeError);
    std::fprintf(stderr,
                 "Updater: the run failed (exit code %d), and its log %s %s; its last lines:\n",
                 m_exitCode, logPath.c_str(), why.c_str());
    for (const std::string& line : unwritten) PrintOwn("Updater:   " + line);
  }
  if (!said.empty()) PrintOwn(said);
}

std::string CUpdaterApp::FormatDuration(int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  const int64_t hours = milliseconds / 3600000;
  const int64_t minutes = milliseconds / 60000 % 60;
  const int64_t seconds = milliseconds / 1000 % 60;
  const int64_t rest = milliseconds % 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%03lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds),
                static_cast<long long>(rest));
  return text;
}

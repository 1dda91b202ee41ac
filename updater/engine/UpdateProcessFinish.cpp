// Making an installed run permanent, at the end of the process thread.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "engine/PayloadCheck.h"
#include "engine/UpdateProcess.h"
#include "engine/UpdaterPresenter.h"
#include "foundation/BackupActions.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RestoreInfo.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "foundation/UpdateItems.h"
#include "platform/AsciiText.h"
#include "platform/DesktopEntryText.h"
#include "platform/IniFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"

namespace {

// Unlike the sections file, which goes into the updater folder, the restore information is written
// into the updater's temp folder that MakeInstallPermanent is given.
constexpr const char* kRestoreInfoFileName = "restoreinfo.xml";
constexpr const char* kSectionsFileName = "sections.xml";
// The Name= value of the autostart entry that WriteRestartEntry writes.
constexpr const char* kRestartEntryName = "Updater application restart";
// FinishUpdate watches the lines MakeInstallPermanent logs; the text after this prefix on the
// first such line becomes m_finishFailure.
constexpr std::string_view kErrorPrefix = "ERROR: ";

// An empty path is false without asking the file system; the error_code overload turns a missing
// or unreadable path into false instead of an exception, and a folder is also false.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Writes a desktop entry (with its folder), readable and runnable as
// desktops expect of a launcher.
bool WriteDesktopEntry(const std::string& path, const std::string& text) {
  // The error code of the write is not looked at; only the write's own result is returned.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) CFunctions::GetInstance().CreateFolderPath(folder.string());
  // Mode 0755 sets the executable bits along with read access.
  return platform::WriteFileSafely(path, text, &ec, 0755);
}

// The program of a command line and the rest of it, as the shell helper
// takes them.
platform::SShellRequest SplitCommand(const std::string& command) {
  // Leading blanks and tabs are skipped; an empty or all-blank command gives an empty request.
  // Example: `  "/opt/my tool" -r now` gives file "/opt/my tool" and parameters " -r now"; `reboot
  // -f` gives "reboot" and " -f".
  const size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end;
  platform::SShellRequest request;
  // Quoted program: the length end-start-1 leaves out both quotes, and ++end steps past the
  // closing one. With no closing quote, everything after the opening quote is the file and the
  // parameters stay empty.
  if (command[start] == '"') {
    end = command.find('"', start + 1);
    request.file = command.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    if (end != std::string::npos) ++end;
  } else {
    end = command.find_first_of(" \t", start);
    request.file = command.substr(start, end == std::string::npos ? end : end - start);
  }
  // The parameters keep their leading separator; nothing is trimmed.
  if (end != std::string::npos) request.parameters = command.substr(end);
  return request;
}

}  // namespace

bool MakeInstallPermanent(const SInstallCompletion& completion,
                          const std::vector<CBackupAction>& actions, bool restoreInfo,
                          const std::string& tempFolder,
                          const std::function<void(const std::string&)>& log) {
  // Settings and paths come from the singletons, not from a process context, so the function needs
  // no CUpdateProcess.
  const CSettings& settings = CSettings::GetInstance();
  const CPaths& paths = CPaths::GetInstance();
  const std::string& newVersion = completion.newVersion;
  bool written = true;
  // Every step is tried, so that one failure does not hide another; each
  // is logged with the system's reason.
  const auto failed = [&](const std::string& what, const std::string& path) {
    // Each step sets errno to 0 before its write, so a zero errno here means the write failed
    // without a system reason.
    const int error = errno;
    log("ERROR: cannot write " + what + " to " + path + ": " +
        (error != 0 ? std::strerror(error) : "the write failed"));
    written = false;
  };
  // The version is written only when the version setting names no existing file and
  // CompareVersions returns 1. Example: setting "1.2", new "1.3" is written; an equal or lower
  // version skips this step, and that skip is no failure.
  if (!FileExists(settings.GetApplicationVersionSetting()) &&
      CFunctions::GetInstance().CompareVersions(newVersion, settings.GetApplicationVersion()) ==
          1) {
    const std::string path = paths.GetUpdaterFolder() + CSettings::kSettingsFileName;
    errno = 0;
    std::string lockFailure;
    if (platform::WritePrivateProfileText(path, "APPLICATION", "version", newVersion, false,
                                          &lockFailure)) {
      log("new version (" + newVersion + ") is updated in settings file");
    } else if (!lockFailure.empty()) {
      log("ERROR: cannot write the new version (" + newVersion + ") to " + path + ": " +
          lockFailure);
      written = false;
    } else {
      failed("the new version (" + newVersion + ")", path);
    }
  }

  // The sections file is built only from the completed sections, so it replaces the earlier file
  // as a whole.
  CInstalledSections sections;
  for (const CSectionVersion& section : completion.sections)
    sections.SetVersion(section.name, section.version);
  errno = 0;
  if (sections.Save(paths.GetUpdaterFolder() + kSectionsFileName)) {
    log(std::string("written section file to ") + kSectionsFileName);
  } else {
    failed("the installed sections", paths.GetUpdaterFolder() + kSectionsFileName);
  }

  if (restoreInfo) {
    log(std::string("rollback is enabled, save restore information to ") + kRestoreInfoFileName);
    CRestoreInfo restore;
    // The version and sections from before the run, together with the backup actions, are what a
    // later rollback returns to.
    restore.Build(completion.versionBefore, completion.sectionsBefore, actions);
    errno = 0;
    if (!restore.Write(tempFolder + kRestoreInfoFileName))
      failed("the restore information", tempFolder + kRestoreInfoFileName);
  }
  // True when every attempted step succeeded, including when the version step was skipped.
  return written;
}

bool CUpdateProcess::CreateShortcut(const std::string& targetFile, const std::string& parameters,
                                    const std::string& linkFile, const std::string& description,
                                    int32_t /*showCommand*/, const std::string& workingFolder,
                                    const std::string& iconFile, int32_t iconIndex) {
  // Without a link or a target nothing is written.
  if (linkFile.empty() || targetFile.empty()) return false;
  std::string path = linkFile;
  // The extension test ignores case, so "Tool.LNK" becomes "Tool.desktop".
  if (platform::AsciiLower(GetFileExtension(path)) == ".lnk")
    path = RemoveFileExtension(path) + ".desktop";
  // The parameters become separate arguments after the target, and FormatExecValue then joins them
  // into the Exec value.
  std::vector<std::string> exec{targetFile};
  for (std::string& argument : platform::SplitCommandLine(parameters))
    exec.push_back(std::move(argument));
  const std::string* const values[] = {&targetFile,  &path,          &parameters,
                                       &description, &workingFolder, &iconFile};
  // Every value is checked before any text is built, so a single value that IsDesktopValueWritable
  // rejects means no file at all.
  for (const std::string* value : values) {
    if (!platform::IsDesktopValueWritable(*value)) return false;
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=" +
                     platform::EscapeDesktopValue(RemoveFileExtension(GetTextAfterLast(path))) +
                     "\nExec=" + platform::FormatExecValue(exec) + "\n";
  if (!description.empty()) text += "Comment=" + platform::EscapeDesktopValue(description) + "\n";
  if (!workingFolder.empty()) text += "Path=" + platform::EscapeDesktopValue(workingFolder) + "\n";
  // Icon is written only for a non-negative index, and the index itself does not appear in the
  // entry.
  if (!iconFile.empty() && iconIndex >= 0)
    text += "Icon=" + platform::EscapeDesktopValue(iconFile) + "\n";
  text += "Terminal=false\n";
  return WriteDesktopEntry(path, text);
}

void CUpdateProcess::FinishUpdate() {
  // Every pointer of the context used here must be non-null.
  CUpdateInfo& info = *m_context.info;
  const CSettings& settings = *m_context.settings;
  const CPaths& paths = *m_context.paths;

  if (info.GetCreateShortcuts()) {
    for (int i = 0; i < info.GetShortcutCount(); ++i) {
      const CShortcutItem& shortcut = *info.GetShortcut(i);
      Log("create shortcut " + shortcut.GetDescription());
      // The result is not checked: a shortcut that cannot be written does not mark the finish as
      // failed.
      CreateShortcut(shortcut.GetTargetFile(), shortcut.GetParameters(), shortcut.GetLinkFile(),
                     shortcut.GetDescription(), shortcut.GetShowMode(),
                     shortcut.GetWorkingDirectory(), shortcut.GetIconFile(),
                     shortcut.GetIconIndex());
    }
  }

  SInstallCompletion completion;
  // Read before MakeInstallPermanent writes the new version, so it is still the version from
  // before the install.
  completion.versionBefore = settings.GetApplicationVersion();
  completion.newVersion = info.GetVersion();
  // The sections before the selection are kept for the restore information, and the current ones
  // are what gets saved.
  for (int i = 0; i < m_sectionsAtStart.GetCount(); ++i)
    completion.sectionsBefore.push_back(m_sectionsAtStart.GetSection(i));
  for (int i = 0; i < m_context.sections->GetCount(); ++i)
    completion.sections.push_back(m_context.sections->GetSection(i));
  std::vector<CBackupAction> actions;
  for (int i = 0; i < m_context.backups->GetCount(); ++i)
    actions.push_back(*m_context.backups->GetAt(i));
  // Every line goes to the process log. The first ERROR line, from MakeInstallPermanent or from
  // the journal removal below, is kept for the run's end description.
  const auto log = [this](const std::string& text) {
    Log(text);
    if (m_finishFailure.empty() && text.starts_with(kErrorPrefix))
      m_finishFailure = text.substr(kErrorPrefix.size());
  };
  if (!MakeInstallPermanent(completion, actions, info.IsRollbackEnabled(),
                            paths.GetUpdaterTempFolder(), log)) {
    // The journal keeps the completed install: the next start retries the
    // finish, and no install runs over these backups before it succeeded.
    m_finishFailed = true;
    // The message depends on whether the backup list holds a journal that the next start could
    // finish from.
    Log(m_context.backups->GetJournal()
            ? "ERROR: the install is not finished: the next start finishes it from its journal"
            : "ERROR: the install is not finished");
  } else {
    // Only now the install stands: a crash before this finishes it at the
    // next start.
    const std::string journal = paths.GetRollbackFolder() + CBackupJournal::kFileName;
    errno = 0;
    // The list's own journal is cleared first; if that fails, the short-circuit leaves the file at
    // the rollback folder untried. Either failure keeps m_finishFailed set.
    if (!m_context.backups->ClearJournal() || !CBackupJournal::Clear(journal)) {
      const int error = errno;
      m_finishFailed = true;
      log("ERROR: cannot remove the backup journal " + journal + ": " +
          (error != 0 ? std::strerror(error) : "the removal failed") +
          "; the next start finishes the install again");
    }
  }

  // The downloaded payloads are removed whether the finish succeeded or not.
  RemoveDownloadedPayloads(info, *m_context.events, paths.GetUpdaterTempFolder(),
                           paths.GetRollbackFolder());

  const std::string location = settings.GetApplicationLocation();
  switch (info.GetCloseMode()) {
    case CLOSEMODE_RESTART_APP:
      Log("restart application (" + location + ")");
      if (FileExists(location)) {
        // When folder equals location, no folder part was found and the working folder is left
        // empty.
        const std::string folder = GetTextBeforeLast(location, "/");
        platform::SShellRequest request{location, "", folder == location ? "" : folder};
        request.letGo = true;  // the application runs on after Updater
        platform::ShellExecute(request);
      }
      break;
    case CLOSEMODE_RESTART_SYSTEM:
      Log("restart system");
      RestartSystem();
      break;
    case CLOSEMODE_RESTART_SYSTEM_APP:
      Log("restart system and run application (" + location + ") at next startup");
      // The autostart entry is written before the restart command runs, and a failed write is only
      // logged.
      WriteRestartEntry(location);
      RestartSystem();
      break;
    default:
      break;
  }
}

std::string CUpdateProcess::GetRestartEntryPath() const {
  // Without a config folder the path is empty, and WriteRestartEntry then writes nothing.
  const std::string config = platform::GetSpecialFolderPath(platform::SpecialFolder::ConfigHome);
  if (config.empty()) return {};
  // The application's name goes through MakeSafeFileName before it becomes part of the file name.
  return config + "autostart/updater-restart-" +
         MakeSafeFileName(m_context.settings->GetApplicationName()) + ".desktop";
}

void CUpdateProcess::WriteRestartEntry(const std::string& location) {
  // Started once at the next log-in: the entry removes itself, then the
  // application runs. Both paths go to the shell as arguments, never as
  // part of its script.
  const std::string entry = GetRestartEntryPath();
  // With no entry path or no application location, nothing is written and nothing is logged.
  if (entry.empty() || location.empty()) return;
  if (!platform::IsDesktopValueWritable(entry) || !platform::IsDesktopValueWritable(location)) {
    Log("cannot write " + entry + ": the application's path holds a control character");
    return;
  }
  const std::string folder = GetTextBeforeLast(location, "/");
  // In the sh -c script, $0 is the entry and $1 the location, so the entry deletes its own file
  // and then execs the application, which therefore starts at one log-in only.
  std::string text = std::string("[Desktop Entry]\nType=Application\nName=") + kRestartEntryName +
                     "\nExec=" +
                     platform::FormatExecValue(
                         {"/bin/sh", "-c", "rm -f -- \"$0\"; exec \"$1\"", entry, location}) +
                     "\n";
  // Path is added only when the location has a folder part.
  if (folder != location) text += "Path=" + platform::EscapeDesktopValue(folder) + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  if (!WriteDesktopEntry(entry, text)) Log("cannot write " + entry);
}

void CUpdateProcess::RestartSystem() {
  const CSettings& settings = *m_context.settings;
  const std::string mode = settings.GetRunMode();
  // Only the "full" and "silent" modes show the information dialog; every other mode goes straight
  // to the command.
  if (mode == "full" || mode == "silent") {
    m_presenter->ShowInfoDialog(LoadLanguageString(10132), LoadLanguageString(10133),
                                FormatLanguageString(10134, {settings.GetApplicationName()}),
                                LoadLanguageString(10001));
  }
  const std::string command = settings.GetRestartCommand();
  // With an empty command there is nothing to run, and the run goes on as if restarting were done.
  if (command.empty()) {
    Log("no restart command is set (UPDATER RESTARTCOMMAND): the system is not restarted");
    return;
  }
  // The result is not looked at: the run goes on to its end.
  platform::SShellRequest request = SplitCommand(command);
  request.letGo = true;
  platform::ShellExecute(request);
}

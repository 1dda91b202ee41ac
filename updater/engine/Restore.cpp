/*
 * Brings back the version before the last update by replaying the actions its restore information
 * recorded, with a journal so that a cut-off restore can be finished later. CRestoreTool picks the
 * highest earlier version folder that holds restore information, reads and resolves its actions,
 * and hands them to a CRestore worker. The worker judges the paths and saved copies, may ask to
 * close the running application, writes the journal and then replays. After the worker reports,
 * OnRestoreDone writes the version and sections and removes the journal. At start-up,
 * RecoverInterruptedRestores checks each leftover journal and completes the restore for each one
 * that passes, without asking anyone.
 */
#include "engine/Restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/RecoveryTrust.h"
#include "engine/TargetFolders.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RestoreInfo.h"
#include "foundation/Settings.h"
#include "platform/IniFile.h"
#include "platform/SafeFileWriter.h"

namespace {

// Callers set errno to 0 before the call they report, so a failure that sets no errno gets the
// fallback text instead of a stale message.
std::string ErrorText(int error, const char* otherwise) {
  return error != 0 ? std::strerror(error) : otherwise;
}

// The version and the sections as they were before the update that a
// restore undid. Both writes are tried; false when one failed.
bool WriteRestoredVersion(const std::string& version,
                          const std::vector<CSectionVersion>& restoredSections,
                          const std::function<void(const std::string&)>& log,
                          std::string* failedPath) {
  const CSettings& settings = CSettings::GetInstance();
  const std::string folder = CPaths::GetInstance().GetUpdaterFolder();
  const std::string setting = settings.GetApplicationVersionSetting();
  bool written = true;
  // errno is read before log runs, because logging may change it. Only the first failing path
  // reaches *failedPath, because written is still true only until the first failure.
  const auto failed = [&](const std::string& what, const std::string& path) {
    const int error = errno;
    log("RESTORE: ERROR: cannot write " + what + " to " + path + ": " +
        ErrorText(error, "the write failed"));
    if (failedPath && written) *failedPath = path;
    written = false;
  };
  std::error_code ec;
  // A version is written here only when the setting is empty or does not name an existing regular
  // file. The error_code stops is_regular_file from throwing, and an error counts as no file.
  if (setting.empty() || !std::filesystem::is_regular_file(setting, ec)) {
    const std::string path = folder + CSettings::kSettingsFileName;
    errno = 0;
    std::string lockFailure;
    if (!platform::WritePrivateProfileText(path, "APPLICATION", "version", version, false,
                                           &lockFailure)) {
      // An empty lockFailure means the write itself failed, so errno explains it; otherwise the
      // lock's text is the reason, and errno is not consulted.
      if (lockFailure.empty()) {
        failed("the restored version (" + version + ")", path);
      } else {
        log("RESTORE: ERROR: cannot write the restored version (" + version + ") to " + path +
            ": " + lockFailure);
        if (failedPath && written) *failedPath = path;
        written = false;
      }
    }
  }
  // sections.xml is rebuilt only from the restored sections. It is written even when the version
  // write failed, so both writes are always tried.
  CInstalledSections sections;
  for (const CSectionVersion& section : restoredSections)
    sections.SetVersion(section.name, section.version);
  errno = 0;
  if (!sections.Save(folder + "sections.xml")) failed("the sections", folder + "sections.xml");
  return written;
}

// Marks a restore as begun, durably, before its first change.
bool WriteRestoreJournal(const std::string& path, const std::string& version) {
  std::error_code ec;
  // The error code is dropped, so callers that report a failure read errno instead. Mode 0600
  // leaves the journal writable only by its owner.
  return platform::WriteFileSafely(
      path, "<RESTORE" + FormatXmlAttribute("version", version) + " />\n", &ec, 0600);
}

// The replay of a restore taken up at start-up, with nobody to ask.
class CRestoreReplay : public CReplay {
 public:
  // OnReplayEnd posts nothing because there is no dialog to tell; CompleteRestore reads the first
  // error itself after RunToEnd.
  explicit CRestoreReplay(std::vector<CBackupAction> actions)
      : CReplay("CRestore", std::move(actions)) {}

 protected:
  void OnReplayEnd() override {}
  std::string Describe() const override { return "The restore"; }
};

// Logs the saved copies that are missing, one a line; true when there are.
bool LogMissingBackups(const std::vector<std::string>& missing,
                       const std::function<void(const std::string&)>& log) {
  for (const std::string& path : missing) log("RESTORE: ERROR: the backup " + path + " is missing");
  return !missing.empty();
}

// The actions of restore information, as recorded and as resolved where
// they lead (ResolveRecordedActions), judged as the start-up's recovery
// judges every journal it takes up: first the folders on the way, then
// every path; a path outside gets the way out of setting setAside aside.
struct SJudgedActions {
  SChangeableFolder changeable;  // a folder on the way another account may change
  std::string outside;           // why a path is not taken up, with the way out
};
// The changeable-folder search comes first, and the outside search runs only when it finds
// nothing, so at most one of the two fields is ever set.
SJudgedActions JudgeRestoreActions(const std::vector<CBackupAction>& recorded,
                                   const std::vector<CBackupAction>& resolved,
                                   const std::string& rollbackFolder, const std::string& setAside) {
  SJudgedActions judged{FindChangeableReplayFolder(recorded, resolved), {}};
  if (judged.changeable.reason.empty()) {
    judged.outside = FindRecordedActionOutside(recorded, resolved, rollbackFolder);
    // setAside is the file the way out names: the restore information when the tool starts a
    // restore, the journal at start-up.
    if (!judged.outside.empty()) judged.outside = WithSetAsideWayOut(setAside, judged.outside);
  }
  return judged;
}

// The restore tool's refusal of its restore information, on stderr and in
// the log; the text said.
std::string RefuseRestoreInfo(const std::string& file, const std::string& why) {
  // The same text goes to stderr with an "Updater: " prefix and to the log with an error prefix;
  // it is returned without either, for a dialog to show.
  const std::string text = file + " is not taken up, nothing was restored: " + why;
  PrintOwn("Updater: " + text);
  CLog::GetInstance().WriteOwn("RESTORE: ERROR: " + text);
  return text;
}

bool CompleteRestore(const std::string& journal, bool* settingsChanged, std::string* failure) {
  CLog& log = CLog::GetInstance();
  const std::filesystem::path folder = std::filesystem::path(journal).parent_path();
  const std::string version = folder.filename().string();
  log.WriteOwnWhenOpen("A restore to version " + version + " was cut off: it is completed from " +
                       journal);
  CRestoreInfo info;
  const std::string infoPath = (folder / CRestoreTool::kRestoreInfoFileName).string();
  // Each refusal returns false without removing the journal, so it stays to be taken up again once
  // the way out is followed.
  if (!info.Read(infoPath)) {
    ReportRefusedJournal(journal, WithSetAsideWayOut(journal, infoPath + " cannot be read"));
    return false;
  }
  std::vector<CBackupAction> actions;
  for (int i = 0; i < info.GetActionCount(); ++i)
    actions.push_back(ToBackupAction(*info.GetAction(i)));
  std::vector<CSectionVersion> sections;
  for (int i = 0; i < info.GetSectionCount(); ++i) sections.push_back(info.GetSection(i));
  // Restore information of an earlier release may name the paths as the
  // settings and the description wrote them: taken where they lead.
  const std::vector<CBackupAction> recorded = std::move(actions);
  // The recorded actions are kept apart because the judges compare each recorded path with where
  // it resolves.
  actions = ResolveRecordedActions(recorded);
  const SJudgedActions judged =
      JudgeRestoreActions(recorded, actions, (folder / "rollback/").string(), journal);
  // A changeable folder is reported ahead of a path outside; only one of them can be set anyway.
  if (const std::string refused =
          judged.changeable.reason.empty() ? judged.outside : judged.changeable.Text();
      !refused.empty()) {
    ReportRefusedJournal(journal, refused);
    return false;
  }
  // Missing saved copies are checked before any change, so no replay starts that could only put
  // back part of the version.
  if (LogMissingBackups(FindMissingBackups(actions),
                        [&log](const std::string& text) { log.WriteOwnWhenOpen(text); })) {
    ReportRefusedJournal(journal,
                         WithSetAsideWayOut(journal, "the backups it puts back are missing"));
    return false;
  }

  CRestoreReplay replay(actions);
  // RunToEnd fails only when the replay could not run at all; the journal stays for a later start.
  if (!replay.RunToEnd()) {
    log.WriteOwnWhenOpen("The interrupted restore could not be completed: no thread");
    return false;
  }
  // The temporary files left by copy actions are removed whether or not an action failed.
  RemoveTemporaryFilesOf(actions);
  // A first error of 0 or more means an action failed. FormatErrorLogText may return nothing, and
  // then the path alone is logged.
  if (replay.GetFirstError() >= 0) {
    const auto text = FormatErrorLogText(replay.GetFirstError(), replay.GetFirstErrorPath());
    log.WriteOwnWhenOpen("The interrupted restore failed again, its journal stays: " +
                         (text ? *text : replay.GetFirstErrorPath()));
    return false;
  }
  // The log callback also keeps the first "RESTORE: ERROR: " line as *failure, with the prefix
  // swapped for a sentence naming the version. No failedPath is asked for, because that text
  // already holds the path.
  const bool written = WriteRestoredVersion(
      version, sections,
      [&](const std::string& text) {
        log.WriteOwnWhenOpen(text);
        static constexpr std::string_view kError = "RESTORE: ERROR: ";
        if (failure && failure->empty() && text.starts_with(kError))
          *failure = "the restore to version " + version +
                     " that a run left unfinished could not be completed: " +
                     text.substr(kError.size());
      },
      nullptr);
  // This is set once the writes were tried, whether or not they succeeded.
  if (settingsChanged) *settingsChanged = true;
  if (!written) {
    log.WriteOwnWhenOpen("The interrupted restore could not be completed, its journal stays");
    return false;
  }
  // The journal is removed last, only after the replay and both writes succeeded. If removal
  // fails, the function returns false and the journal is taken up again at a later start.
  if (!CBackupJournal::Clear(journal)) {
    log.WriteOwnWhenOpen("The interrupted restore was completed, but its journal " + journal +
                         " cannot be removed: " + ErrorText(errno, "the removal failed"));
    return false;
  }
  log.WriteOwnWhenOpen("The interrupted restore was completed: version " + version);
  return true;
}

}  // namespace

// Only BACKUP_COPY actions are checked, and their first path is the saved copy. lstat means a
// dangling symlink counts as present, while any lstat failure counts as missing. A path named
// twice is listed once, in action order.
std::vector<std::string> FindMissingBackups(const std::vector<CBackupAction>& actions) {
  std::vector<std::string> missing;
  for (const CBackupAction& action : actions) {
    if (action.GetKind() != CBackupAction::BACKUP_COPY) continue;
    struct stat st {};
    const std::string& saved = action.GetFirst();
    if (::lstat(saved.c_str(), &st) != 0 &&
        std::find(missing.begin(), missing.end(), saved) == missing.end())
      missing.push_back(saved);
  }
  return missing;
}

bool RecoverInterruptedRestores(bool* found, bool* settingsChanged, std::string* failure) {
  bool ok = true;
  if (found) *found = false;
  // Both outputs are reset first, so they report only this call.
  if (settingsChanged) *settingsChanged = false;
  for (const std::string& journal :
       CPaths::GetInstance().FindInVersionFolders(CRestoreTool::kJournalFileName)) {
    if (found) *found = true;
    // The journal and the restore information it completes.
    std::string refused = FindUntrustedRecoveryFile(journal);
    // The restore information beside a journal is checked only when the journal itself passed.
    if (refused.empty())
      refused = FindUntrustedRecoveryFile(
          (std::filesystem::path(journal).parent_path() / CRestoreTool::kRestoreInfoFileName)
              .string(),
          true);
    if (!refused.empty()) {
      ReportRefusedJournal(journal, refused);
      ok = false;
      continue;
    }
    // CompleteRestore comes before && ok, so every journal is still processed after an earlier one
    // failed.
    ok = CompleteRestore(journal, settingsChanged, failure) && ok;
  }
  return ok;
}

CRestore::CRestore(std::vector<CBackupAction> actions, std::string applicationLocation,
                   std::string applicationName, std::string journalPath,
                   std::vector<CBackupAction> recorded)
    : CReplay("CRestore", std::move(actions)),
      m_recorded(recorded.empty() ? GetActions() : std::move(recorded)),
      m_applicationLocation(std::move(applicationLocation)),
      m_applicationFolder(CPaths::GetInstance().GetApplicationFolder()),
      m_applicationName(std::move(applicationName)),
      m_journalPath(std::move(journalPath)) {}

void CRestore::BeginJournaledReplay() {
  // An empty journal path replays without a journal. Otherwise the version comes from the
  // journal's folder name, as in CompleteRestore.
  if (!m_journalPath.empty()) {
    const std::string version =
        std::filesystem::path(m_journalPath).parent_path().filename().string();
    errno = 0;
    // If the journal cannot be written, nothing is replayed: the error is posted, the worker
    // quits, and BeginReplay is never reached.
    if (!WriteRestoreJournal(m_journalPath, version)) {
      CLog::GetInstance().WriteOwn("RESTORE: cannot write the journal " + m_journalPath + ": " +
                                   ErrorText(errno, "the write failed") + ": nothing restored");
      PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE, m_journalPath));
      PostQuit();
      return;
    }
  }
  BeginReplay();
}

void CRestore::OnStart() {
  // A start while the close question is open is ignored.
  if (m_asking) return;
  // Before anything is asked or changed, the journal too: judged as the
  // start-up judges the restore information it completes.
  const std::filesystem::path folder = std::filesystem::path(m_journalPath).parent_path();
  const std::string file = (folder / CRestoreTool::kRestoreInfoFileName).string();
  const SJudgedActions judged =
      JudgeRestoreActions(m_recorded, GetActions(), (folder / "rollback/").string(), file);
  if (const SChangeableFolder& found = judged.changeable; !found.reason.empty()) {
    // The window says what stderr says: the folders, why and the way out.
    const std::string text = ReportChangeableFolder(Describe(), found);
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE, found.folder, text));
    PostQuit();
    return;
  }
  if (!judged.outside.empty()) {
    const std::string text = RefuseRestoreInfo(file, judged.outside);
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_FILE_CORRUPT, file, text));
    PostQuit();
    return;
  }
  // Before anything is asked or changed: a restore without its backups
  // would leave the installation half of one version and half of another.
  std::vector<std::string> missing = FindMissingBackups(GetActions());
  // GetActions holds the actions in replay order, so the missing list is reversed to the order in
  // which they were recorded.
  std::reverse(missing.begin(), missing.end());  // as recorded, not as replayed
  if (LogMissingBackups(missing,
                        [](const std::string& text) { CLog::GetInstance().WriteOwn(text); })) {
    CLog::GetInstance().WriteOwn(
        "RESTORE: the backups of this restore are missing: nothing restored");
    std::string paths;
    for (const std::string& path : missing) paths += path + "\n";
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_FILE_NOT_FOUND, paths));
    PostQuit();
    return;
  }
  // With no application location, or no running application, the replay starts at once without
  // asking.
  if (m_applicationLocation.empty() ||
      !CFunctions::GetInstance().IsProcessRunning(m_applicationLocation, m_applicationFolder)) {
    BeginJournaledReplay();
    return;
  }
  // m_asking is set before the question is posted, so only an answer that arrives after it is
  // accepted.
  m_asking = true;
  PostToOwner(SMessage::WithText(WM_QUESTION, QUESTION_CLOSE_APPLICATION, m_applicationName));
}

void CRestore::OnOtherMessage(const SMessage& message) {
  // Other messages, answers to other questions and answers with no question open (a second answer,
  // say) are ignored.
  if (message.m_id != WM_QUESTION_ANSWER || message.m_wParam != QUESTION_CLOSE_APPLICATION ||
      !m_asking)
    return;
  m_asking = false;
  const CFunctions& functions = CFunctions::GetInstance();
  // A close counts only when the application is gone afterwards.
  if (message.m_lParam != QUESTION_ANSWER_YES ||
      !functions.CloseProcess(m_applicationLocation, m_applicationFolder) ||
      functions.IsProcessRunning(m_applicationLocation, m_applicationFolder)) {
    CloseFailed();
    return;
  }
  BeginJournaledReplay();
}

void CRestore::CloseFailed() {
  CLog::GetInstance().WriteOwn("RESTORE: " + m_applicationName +
                               " was not closed: nothing restored");
  PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_CLOSE_APP, m_applicationName));
  PostQuit();
}

void CRestore::OnReplayEnd() {
  // Progress 100 is posted first, then exactly one report: the first error with its path, or done.
  PostToOwner(WM_TOTAL_PROGRESS, 100);
  if (GetFirstError() >= 0) {
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, GetFirstError(), GetFirstErrorPath()));
  } else {
    PostToOwner(WM_TASK_DONE, 100);
  }
}

CRestoreTool::~CRestoreTool() {
  // Joining here keeps the worker thread from outliving the tool that owns it.
  if (m_worker) m_worker->Join();
}

std::string CRestoreTool::FindPreviousVersion() {
  const CSettings& settings = CSettings::GetInstance();
  const CFunctions& functions = CFunctions::GetInstance();
  // Candidates are the subfolders of the startup folder's "updater_temp_" folder, named after the
  // application's name made safe for a file name.
  const std::string parent = CPaths::GetInstance().GetStartupFolder() + "updater_temp_" +
                             MakeSafeFileName(settings.GetApplicationName()) + "/";
  const std::string current = settings.GetApplicationVersion();
  std::string best;
  std::error_code ec;
  // Any iteration error ends the loop, so a missing parent folder yields no previous version.
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !it->is_directory(ec)) continue;
    if (!std::filesystem::is_regular_file(it->path() / kRestoreInfoFileName, ec)) continue;
    // A folder is kept only when CompareVersions gives 2 against the current version, and it
    // replaces the best so far when it compares as 1 against it. With current 3.0 and folders 2.0,
    // 2.5 and 3.1, the result is 2.5.
    if (functions.CompareVersions(name, current) != 2) continue;
    if (best.empty() || functions.CompareVersions(name, best) == 1) best = name;
  }
  // With no candidate the folder stays empty, so CanRestore is false.
  m_previousVersion = best.empty() ? CFunctions::kNoVersion : best;
  m_restoreFolder = best.empty() ? std::string() : parent + best + "/";
  return m_previousVersion;
}

bool CRestoreTool::CanRestore() const {
  std::error_code ec;
  // The file is checked again at call time, since it may have gone since the search.
  return !m_restoreFolder.empty() &&
         std::filesystem::is_regular_file(m_restoreFolder + kRestoreInfoFileName, ec);
}

std::string CRestoreTool::GetExplanation() const {
  const std::string name = CSettings::GetInstance().GetApplicationName();
  return FormatLanguageString(10156, {name, name, m_previousVersion});
}

bool CRestoreTool::StartRestore(const CThreadRef& dialog, int* error, std::string* reason) {
  if (error) *error = UPDATE_ERROR_UNKNOWN;
  if (reason) reason->clear();
  // A busy tool or a missing restore information file returns false with *error left as
  // UPDATE_ERROR_UNKNOWN.
  if (IsBusy() || !CanRestore()) return false;
  // A previous worker that has ended is joined before it is replaced.
  if (m_worker) m_worker->Join();
  CRestoreInfo info;
  std::vector<CBackupAction> actions;
  // Cleared so that a second start does not append to the sections of the first.
  m_sections.clear();
  // A file that cannot be read (cut short, say) is no restore of nothing.
  const std::string file = m_restoreFolder + kRestoreInfoFileName;
  // Taken up only as the start-up takes up restore information: one that
  // another account may change is not read.
  if (const std::string untrusted = FindUntrustedRecoveryFile(file); !untrusted.empty()) {
    const std::string text = RefuseRestoreInfo(file, untrusted);
    if (error) *error = UPDATE_ERROR_FILE_CORRUPT;
    if (reason) *reason = text;
    return false;
  }
  if (!info.Read(file)) {
    CLog::GetInstance().WriteOwn("RESTORE: ERROR: " + file + " cannot be read: nothing restored");
    if (error) *error = UPDATE_ERROR_FILE_CORRUPT;
    return false;
  }
  for (int i = 0; i < info.GetActionCount(); ++i)
    actions.push_back(ToBackupAction(*info.GetAction(i)));
  for (int i = 0; i < info.GetSectionCount(); ++i) m_sections.push_back(info.GetSection(i));
  const CSettings& settings = CSettings::GetInstance();
  // Each path taken where its writes land; the worker judges both before
  // anything is asked or changed.
  std::vector<CBackupAction> resolved = ResolveRecordedActions(actions);
  // The worker gets the resolved actions to replay and the recorded ones to judge, with the
  // journal placed beside the restore information.
  m_worker = std::make_unique<CRestore>(std::move(resolved), settings.GetApplicationLocation(),
                                        settings.GetApplicationName(),
                                        m_restoreFolder + kJournalFileName, std::move(actions));
  // A worker that cannot start is dropped, so IsBusy is false and a later start is possible.
  if (!m_worker->Start()) {
    m_worker.reset();
    return false;
  }
  // The owner is posted ahead of the start control, so the worker has somewhere to send its
  // reports.
  SMessage owner = SMessage::Make(WM_SET_OWNER);
  owner.m_value = dialog;
  m_worker->Post(std::move(owner));
  m_worker->Post(WM_TASK_CONTROL, TASKCTL_START);
  return true;
}

void CRestoreTool::AnswerCloseQuestion(bool yes) {
  if (m_worker)
    m_worker->Post(WM_QUESTION_ANSWER, QUESTION_CLOSE_APPLICATION,
                   yes ? QUESTION_ANSWER_YES : QUESTION_ANSWER_NO);
}

bool CRestoreTool::IsBusy() const {
  return m_worker && !m_worker->HasEnded();
}

bool CRestoreTool::OnRestoreDone(bool succeeded, std::string* failedPath) {
  // Joining first makes sure the worker has finished before the version, sections and journal are
  // touched.
  if (m_worker) m_worker->Join();
  if (!succeeded) return false;
  CLog& log = CLog::GetInstance();
  // On failure, *failedPath holds the first path that could not be written, and the journal is
  // kept.
  if (!WriteRestoredVersion(
          m_previousVersion, m_sections, [&log](const std::string& text) { log.WriteOwn(text); },
          failedPath))
    return false;
  const std::string journal = m_restoreFolder + kJournalFileName;
  if (!CBackupJournal::Clear(journal)) {
    log.WriteOwn("RESTORE: ERROR: cannot remove the journal " + journal + ": " +
                 ErrorText(errno, "the removal failed"));
    // The path of the journal is reported as the failed path, like a failed write.
    if (failedPath) *failedPath = journal;
    return false;
  }
  return true;
}

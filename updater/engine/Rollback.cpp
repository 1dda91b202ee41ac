#include "engine/Rollback.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BackUp.h"
#include "engine/CopyFile.h"
#include "engine/CopyFolder.h"
#include "engine/ItemWeights.h"
#include "engine/PayloadCheck.h"
#include "engine/RecoveryTrust.h"
#include "engine/Restore.h"
#include "engine/TargetFolders.h"
#include "engine/TaskProtocol.h"
#include "engine/UpdateProcess.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RegistryKey.h"
#include "foundation/UpdateInfo.h"
#include "platform/FileRead.h"
#include "platform/Processes.h"
#include "platform/SafeFileWriter.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolderOrMissing(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

bool IsAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

bool FromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (error != std::errc() || end != hex.data() + i + 2) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

}  // namespace

CReplay::CReplay(std::string name, std::vector<CBackupAction> actions) : CThread(std::move(name)) {
  SetActions(std::move(actions));
}

void CReplay::SetActions(std::vector<CBackupAction> actions) {
  m_actions = std::move(actions);
  std::reverse(m_actions.begin(), m_actions.end());
  m_totalWeight = 0;
  for (const CBackupAction& action : m_actions) m_totalWeight += GetRollbackActionWeight(action);
  m_unitsDone = 0;
}

void CReplay::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_TASK_CONTROL:
      if (message.m_wParam == TASKCTL_START) {
        if (!m_running) OnStart();
      } else if (message.m_wParam == TASKCTL_FINISH || message.m_wParam == TASKCTL_CANCEL) {
        PostQuit();
      } else {
        OnOtherMessage(message);
      }
      return;
    case WM_RESTORE_NEXT_ITEM:
      NextItem();
      return;
    case WM_TRANSFER_PROGRESS:
      if (message.m_sender != m_worker) return;
      if (message.m_wParam - m_copyProgress > 0) m_unitsDone += message.m_wParam - m_copyProgress;
      m_copyProgress = message.m_wParam;
      PostPercent();
      return;
    case WM_TRANSFER_DONE:
    case WM_TASK_ERROR:
      if (message.m_sender != m_worker || m_worker == 0) {
        OnOtherMessage(message);
        return;
      }
      m_worker = 0;
      if (message.m_id == WM_TASK_ERROR) {
        // A tree's copy names each file it could not put back; the others
        // are back all the same.
        size_t start = 0;
        for (size_t end; (end = message.m_text.find('\n', start)) != std::string::npos;
             start = end + 1) {
          Fail(UPDATE_ERROR_COPY_FILE, message.m_text.substr(start, end - start));
        }
        if (start == 0)
          Fail(UPDATE_ERROR_COPY_FILE, m_actions[static_cast<size_t>(m_index)].GetSecond());
      }
      NextItem();
      return;
    default:
      OnOtherMessage(message);
      return;
  }
}

bool CReplay::RunToEnd() {
  auto box = std::make_shared<CMailbox>();
  if (!Start()) return false;
  SMessage owner = SMessage::Make(WM_SET_OWNER);
  owner.m_value = CThreadRef(box, 0);
  Post(std::move(owner));
  Post(WM_TASK_CONTROL, TASKCTL_START);
  Join();
  return true;
}

void CReplay::BeginReplay() {
  m_running = true;
  m_index = -1;
  m_unitsDone = 0;
  if (const SChangeableFolder found = FindChangeableTargetFolder(GetReplayTargetFolders(m_actions));
      !found.reason.empty()) {
    // Nothing is put back: the replay ends failed and its journal stays.
    ReportChangeableFolder(Describe(), found);
    Fail(UPDATE_ERROR_WRITE_FILE, found.folder);
    m_index = static_cast<int>(m_actions.size());
    m_running = false;
    OnReplayEnd();
    PostQuit();
    return;
  }
  NextItem();
}

void CReplay::PostPercent() {
  const int percent =
      m_totalWeight <= 0
          ? 100
          : static_cast<int>(std::min<int64_t>(m_unitsDone, m_totalWeight) * 100 / m_totalWeight);
  if (percent == m_lastPercent) return;
  m_lastPercent = percent;
  PostToOwner(WM_TOTAL_PROGRESS, percent);
}

void CReplay::Fail(int error, const std::string& path) {
  CLog::GetInstance().WriteOwn("ROLLBACK: cannot undo the change of " + path);
  if (m_firstError >= 0) return;
  m_firstError = error;
  m_firstErrorPath = path;
}

void CReplay::NextItem() {
  ++m_index;
  if (m_index >= static_cast<int>(m_actions.size())) {
    m_running = false;
    OnReplayEnd();
    PostQuit();
    return;
  }
  PostPercent();
  ReplayItem(m_actions[static_cast<size_t>(m_index)]);
}

void CReplay::ReplayItem(const CBackupAction& action) {
  bool done = true;
  switch (action.GetKind()) {
    case CBackupAction::BACKUP_COPY:
      ReplayCopy(action);
      return;
    case CBackupAction::BACKUP_DELETE:
      done = ReplayDelete(action.GetFirst());
      if (!done) Fail(UPDATE_ERROR_DELETE_FILE, action.GetFirst());
      break;
    case CBackupAction::BACKUP_REGISTRY:
      done = ReplayRegistry(action);
      if (!done) Fail(UPDATE_ERROR_WRITE_FILE, action.GetFirst());
      break;
    case CBackupAction::BACKUP_UNREGISTER:
      done = ReplayUnregister(action.GetFirst());
      if (!done) Fail(UPDATE_ERROR_WRITE_FILE, action.GetFirst());
      break;
  }
  m_unitsDone += 1;
  PostPercent();
  Post(WM_RESTORE_NEXT_ITEM);
}

void CReplay::ReplayCopy(const CBackupAction& action) {
  const std::string& saved = action.GetFirst();
  const std::string& target = action.GetSecond();
  m_copyProgress = 0;
  if (!IsAbsolute(saved) || !IsAbsolute(target)) {
    Fail(UPDATE_ERROR_COPY_FILE, target);
    Post(WM_RESTORE_NEXT_ITEM);
    return;
  }
  std::unique_ptr<CThread> worker;
  if (IsFolderOrMissing(saved)) {
    // A saved tree never puts back an old copy of the updater's own files;
    // only the files that differ from their saved copies are written, and
    // one that fails does not stop the others.
    worker = std::make_unique<CCopyFolder>(saved, target, false, CBackUp::GetUpdaterOwnPaths(),
                                           true, true);
  } else {
    worker = std::make_unique<CCopyFile>(saved, target, false, false, true);
  }
  CThread* started = StartChild(std::move(worker));
  if (!started || !StartTransfer(started, GetRef())) {
    Fail(UPDATE_ERROR_COPY_FILE, target);
    Post(WM_RESTORE_NEXT_ITEM);
    return;
  }
  m_worker = started->GetId();
}

bool CReplay::ReplayDelete(const std::string& location) {
  if (!IsAbsolute(location)) return false;
  if (IsFolderOrMissing(location)) {
    // The trailing "/" keeps the delete inside that folder; a missing one
    // deletes nothing.
    CFunctions::GetInstance().DeleteFolderTree(location.back() == '/' ? location : location + "/",
                                               true);
  } else {
    ::unlink(location.c_str());
  }
  return !Exists(location);
}

bool CReplay::ReplayRegistry(const CBackupAction& action) {
  CFunctions& functions = CFunctions::GetInstance();
  const std::string& path = action.GetFirst();
  std::string root = functions.GetRegistryRoot(path);
  std::transform(root.begin(), root.end(), root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!CRegistryKey::IsRootName(root)) return false;
  const std::string key = functions.GetRegistryKey(path);
  const std::string name = functions.GetRegistryValueName(path);
  CRegistryKey registry;
  bool written = false;
  if (!action.GetExisted()) {
    // The value did not exist before: undoing removes it.
    if (!registry.Open(root, key)) return true;
    platform::CRegistryValue value;
    registry.DeleteValue(name);
    written = !registry.QueryValue(name, value);
  } else {
    if (!registry.Open(root, key) && !registry.Create(root, key)) return false;
    const std::string& text = action.GetSecond();
    if (action.GetValueType() == kRegistryValueDword) {
      uint32_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      written = error == std::errc() && end == text.data() + text.size() &&
                registry.SetDword(name, number);
    } else if (action.GetValueType() == kRegistryValueBinary) {
      platform::CRegistryValue value;
      value.type = CRegistryKey::kTypeBinary;
      written = FromHex(text, value.data) && registry.SetValue(name, value);
    } else {
      written = registry.SetString(name, text);
    }
  }
  registry.Close();
  return written;
}

bool CReplay::ReplayUnregister(const std::string& file) {
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  using UnregisterFunction = long (*)();
  if (const auto function =
          reinterpret_cast<UnregisterFunction>(::dlsym(library, "DllUnregisterServer")))
    function();
  ::dlclose(library);
  return true;
}

CRollback::CRollback(CBackupActionList& backups) : CReplay("CRollback", {}), m_backups(&backups) {}

CRollback::CRollback(std::vector<CBackupAction> actions, std::string journalPath)
    : CReplay("CRollback", std::move(actions)), m_journalPath(std::move(journalPath)) {}

bool CRollback::InitInstance() {
  CLog::GetInstance().WriteOwn("CRollback::InitInstance");
  if (m_backups) {
    std::vector<CBackupAction> actions;
    for (int i = 0; i < m_backups->GetCount(); ++i) actions.push_back(*m_backups->GetAt(i));
    SetActions(std::move(actions));
  }
  return true;
}

int CRollback::ExitInstance() {
  CLog::GetInstance().WriteOwn("CRollback::ExitInstance");
  return CReplay::ExitInstance();
}

void CRollback::OnReplayEnd() {
  if (GetFirstError() >= 0) {
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, GetFirstError(), GetFirstErrorPath()));
  } else if (m_backups) {
    m_backups->ClearJournal();
  } else if (!m_journalPath.empty()) {
    CBackupJournal::Clear(m_journalPath);
  }
  PostToOwner(WM_TOTAL_PROGRESS, 100);
  PostToOwner(WM_TASK_DONE, TASK_ROLLBACK);
}

namespace {

// The journals that cut-off runs left: the one of the current version's
// temp folder first, then those of the application's other versions (a run
// cut off after it wrote its new version leaves its journal under the old).
std::vector<std::string> FindJournals() {
  const CPaths& paths = CPaths::GetInstance();
  const std::string current = paths.GetRollbackFolder() + CBackupJournal::kFileName;
  std::vector<std::string> journals{current};
  for (std::string& journal :
       paths.FindInVersionFolders(std::string("rollback/") + CBackupJournal::kFileName)) {
    if (journal != current) journals.push_back(std::move(journal));
  }
  return journals;
}

// The temporary name under which a copy writes a file before it renames it
// into place: the safe writer's, or "<name>.tmp" and up to six letters or
// digits (a copied link, and files of runs before the safe writer's short
// names).
bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  if (platform::IsTemporaryName(name, target)) return true;
  const std::string stem = target + ".tmp";
  if (name.size() <= stem.size() || name.size() > stem.size() + 6 || !name.starts_with(stem))
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

void RemoveTemporaryFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  if (std::filesystem::remove(path, ec))
    CLog::GetInstance().WriteOwnWhenOpen("removed " + path.string() + ", left by the cut-off run");
}

// The temporary files that the cut-off run's copies left: beside each path
// it backed up, and inside a backed-up folder wherever the saved copy of the
// folder has no such file.
void RemoveTemporaryFiles(const std::vector<CBackupAction>& actions) {
  for (const CBackupAction& action : actions) {
    const bool copy = action.GetKind() == CBackupAction::BACKUP_COPY;
    if (!copy && action.GetKind() != CBackupAction::BACKUP_DELETE) continue;
    const std::filesystem::path target(copy ? action.GetSecond() : action.GetFirst());
    if (!target.is_absolute() || !target.has_filename()) continue;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      if (IsTemporaryNameOf(it->path().filename().string(), target.filename().string()))
        RemoveTemporaryFile(it->path());
    }
    if (!copy || !std::filesystem::is_directory(action.GetFirst(), ec) ||
        !std::filesystem::is_directory(std::filesystem::symlink_status(target, ec)))
      continue;
    std::vector<std::filesystem::path> stray;
    for (std::filesystem::recursive_directory_iterator it(target, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::filesystem::path& path = it->path();
      const std::string name = path.filename().string();
      const size_t tmp = name.rfind(".tmp");
      const bool temporary =
          platform::IsTemporaryName(name) ||
          (tmp != std::string::npos && tmp != 0 && IsTemporaryNameOf(name, name.substr(0, tmp)));
      if (!temporary) continue;
      const std::filesystem::path saved =
          std::filesystem::path(action.GetFirst()) / path.lexically_relative(target);
      if (!std::filesystem::exists(std::filesystem::symlink_status(saved, ec)))
        stray.push_back(path);
    }
    for (const std::filesystem::path& path : stray) RemoveTemporaryFile(path);
  }
}

// The temporary files of the copies that a cut-off run named in its copy
// journals (kept also when rollback is off), and the journals themselves.
bool RemoveCopyTemporaries() {
  std::error_code ec;
  bool found = false;
  for (const std::string& journal : CPaths::GetInstance().FindInVersionFolders(
           std::string("rollback/") + CBackupJournal::kCopyTargetsFileName)) {
    std::string damage;
    auto contents = CBackupJournal::Load(journal, &damage);
    if (!contents && !damage.empty()) {
      // Found, so that the log gets the line stderr gets.
      found = true;
      ReportRefusedJournal(journal, WithSetAsideWayOut(journal, damage));
    }
    if (!contents) continue;
    found = true;
    // A folder that another account may change could also move the paths
    // about while they are judged, so it is refused first: on the way the
    // recorded paths lead, then on the way to where they lead now.
    std::string refused = FindUntrustedRecoveryFile(journal);
    const std::vector<std::string> targets = ResolveRecordedPaths(contents->copyTargets);
    if (refused.empty()) {
      std::vector<std::string> folders = GetPathFolders(contents->copyTargets);
      for (std::string& folder : GetPathFolders(targets)) folders.push_back(std::move(folder));
      refused = FindChangeableTargetFolder(folders).Text();
    }
    if (refused.empty()) {
      refused = FindRecordedPathOutside(contents->copyTargets, targets);
      if (!refused.empty()) refused = WithSetAsideWayOut(journal, refused);
    }
    if (!refused.empty()) {
      ReportRefusedJournal(journal, refused);
      continue;
    }
    for (const std::string& target : targets) {
      const std::filesystem::path path(target);
      if (!path.is_absolute() || !path.has_filename()) continue;
      for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
           it.increment(ec)) {
        if (IsTemporaryNameOf(it->path().filename().string(), path.filename().string()))
          RemoveTemporaryFile(it->path());
      }
    }
    CBackupJournal::Clear(journal);
  }
  return found;
}

// Whether a handover helper of this updater is at work: it replaces the
// program once every run of it has ended, so its files are its own.
bool IsHandoverRunning() {
  const CPaths& paths = CPaths::GetInstance();
  const auto processes = platform::ListProcesses();
  if (!processes) return true;  // cannot tell: leave its files alone
  const std::string deleted = " (deleted)";
  for (const platform::SProcessEntry& entry : *processes) {
    if (entry.name != CUpdateInfo::kHandoverFileName) continue;
    std::error_code ec;
    std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(entry.pid) + "/exe", ec).string();
    if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    const std::string folder = std::filesystem::path(exe).parent_path().string() + "/";
    if (folder == paths.GetUpdaterFolder() || folder == paths.GetStartupFolder()) return true;
  }
  return false;
}

// A self-update whose handover was cut off: the staged program beside the
// running one ("<program>.new", complete, since the install wrote it through
// a rename) replaces it now, and the handover's temporary file goes.
bool CompleteCutOffHandover() {
  const std::string program = CPaths::GetInstance().GetProgramPath();
  if (program.empty()) return false;
  const std::filesystem::path programPath(program);
  const std::string staged = program + ".new";
  std::error_code ec;
  bool stagedThere = std::filesystem::is_regular_file(std::filesystem::symlink_status(staged, ec));
  std::vector<std::filesystem::path> temporaries;
  for (std::filesystem::directory_iterator it(programPath.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsTemporaryNameOf(it->path().filename().string(), programPath.filename().string()))
      temporaries.push_back(it->path());
  }
  if (!stagedThere && temporaries.empty()) return false;
  if (IsHandoverRunning()) return false;
  if (stagedThere) {
    if (const std::string refused = FindUntrustedRecoveryFile(staged); !refused.empty()) {
      ReportRefusedJournal(staged, refused);
      return true;
    }
  }
  CLog& log = CLog::GetInstance();
  for (const std::filesystem::path& path : temporaries) {
    if (std::filesystem::remove(path, ec))
      log.WriteOwnWhenOpen("removed " + path.string() + ", left by a cut-off self-update");
  }
  if (!stagedThere) return true;
  std::string bytes;
  std::error_code error;
  if (platform::ReadWholeFile(staged, bytes) &&
      platform::WriteFileSafely(program, bytes, &error, 0755)) {
    std::filesystem::remove(staged, ec);
    log.WriteOwnWhenOpen("The self-update that was cut off is completed: " + program +
                         " is replaced by " + staged);
  } else {
    std::filesystem::remove(staged, ec);
    log.WriteOwnWhenOpen("The self-update that was cut off cannot be completed (" +
                         (error ? error.message() : std::string("cannot read ") + staged) +
                         "): " + staged + " is removed and the updater stays as it is");
  }
  return true;
}

// An install that had completed: it gets the finish that its run missed.
// *failure: what kept it from being finished, as the log says it.
bool FinishFromJournal(const std::string& journal, const SJournalContents& contents,
                       std::string* failure) {
  CLog& log = CLog::GetInstance();
  log.WriteOwnWhenOpen("An install had completed when its run was cut off: it is finished from " +
                       journal);
  const std::string tempFolder =
      std::filesystem::path(journal).parent_path().parent_path().string() + "/";
  static constexpr std::string_view kError = "ERROR: ";
  const bool made =
      MakeInstallPermanent(*contents.completion, contents.actions, contents.completion->restoreInfo,
                           tempFolder, [&log, failure](const std::string& text) {
                             log.WriteOwnWhenOpen(text);
                             if (failure->empty() && text.starts_with(kError))
                               *failure = text.substr(kError.size());
                           });
  RemoveTemporaryFiles(contents.actions);
  if (!made) {
    log.WriteOwnWhenOpen(
        "The interrupted install could not be finished, its journal stays: the "
        "next start tries again");
    return false;
  }
  // What a finished run leaves in its temp folder is what a restore needs.
  RemoveLeftDownloads(tempFolder);
  if (!CBackupJournal::Clear(journal)) {
    log.WriteOwnWhenOpen("The interrupted install was finished, but its journal cannot be removed");
    return false;
  }
  log.WriteOwnWhenOpen("The interrupted install was finished");
  return true;
}

bool RollBackFromJournal(const std::string& journal, std::vector<CBackupAction> actions) {
  CLog& log = CLog::GetInstance();
  log.WriteOwnWhenOpen("An install was cut off: it is rolled back from " + journal);
  CRollback rollback(actions, journal);
  if (!rollback.RunToEnd()) {
    log.WriteOwnWhenOpen("The interrupted install could not be rolled back: no thread");
    return false;
  }
  RemoveTemporaryFiles(actions);
  if (rollback.GetFirstError() >= 0) {
    const auto text = FormatErrorLogText(rollback.GetFirstError(), rollback.GetFirstErrorPath());
    log.WriteOwnWhenOpen(
        "The interrupted install was rolled back with a failure, the journal stays: " +
        (text ? *text : rollback.GetFirstErrorPath()));
    return false;
  }
  log.WriteOwnWhenOpen("The interrupted install was rolled back");
  return true;
}

}  // namespace

void RemoveTemporaryFilesOf(const std::vector<CBackupAction>& actions) {
  RemoveTemporaryFiles(actions);
}

bool RecoverInterruptedInstall(SRecovery* recovery) {
  SRecovery found;
  bool ok = true;
  for (const std::string& journal : FindJournals()) {
    std::string damage;
    auto contents = CBackupJournal::Load(journal, &damage);
    if (!contents && !damage.empty()) {
      // Kept as it is for whoever looks into it: no part of it is replayed.
      found.found = true;
      ReportRefusedJournal(journal, WithSetAsideWayOut(journal, damage));
      ok = false;
    }
    if (!contents) continue;
    found.found = true;
    // Judged on the way the recorded paths lead, then taken where they
    // lead (a journal of an earlier release may name them as the settings
    // and the description wrote them).
    std::string refused = FindUntrustedRecoveryFile(journal);
    std::vector<CBackupAction> actions = ResolveRecordedActions(contents->actions);
    if (refused.empty()) refused = FindChangeableReplayFolder(contents->actions, actions).Text();
    if (refused.empty()) {
      refused = FindRecordedActionOutside(
          contents->actions, actions, std::filesystem::path(journal).parent_path().string() + "/");
      if (!refused.empty()) refused = WithSetAsideWayOut(journal, refused);
    }
    if (!refused.empty()) {
      ReportRefusedJournal(journal, refused);
      ok = false;
      continue;
    }
    contents->actions = std::move(actions);
    if (contents->completion) {
      std::string failure;
      const bool finished = FinishFromJournal(journal, *contents, &failure);
      if (!finished && found.failure.empty() && !failure.empty())
        found.failure = "the install of version " + contents->completion->newVersion +
                        " that a run left unfinished could not be finished: " + failure;
      ok = finished && ok;
      found.finished = true;
    } else {
      ok = RollBackFromJournal(journal, std::move(contents->actions)) && ok;
    }
  }
  // A restore cut off is completed (it writes the settings file too).
  bool restoreFound = false, restoreWritten = false;
  std::string restoreFailure;
  ok = RecoverInterruptedRestores(&restoreFound, &restoreWritten, &restoreFailure) && ok;
  if (found.failure.empty()) found.failure = restoreFailure;
  found.found = found.found || restoreFound;
  found.finished = found.finished || restoreWritten;
  if (RemoveCopyTemporaries()) found.found = true;
  if (CompleteCutOffHandover()) found.found = true;
  if (recovery) *recovery = found;
  return ok;
}

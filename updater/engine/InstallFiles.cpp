/*
 * Carries out the file actions of every update item, one action at a time, driven by messages it
 * posts to itself. WM_INSTALL_START begins at file 0; each action ends by posting
 * WM_INSTALL_NEXT_ACTION (directly or through a child's WM_TRANSFER_DONE), and NextAction and
 * NextFile walk the actions and then the files until FinishPart syncs folders and reports the part
 * done. With rollback on, each changing action first backs up its target through a backup child,
 * whose WM_BACKUP_DONE re-enters ExecuteAction with backedUp set. Progress is counted in weight
 * units summed up front by GetFileWeight. Any failure sets m_stopped, after which every message is
 * ignored.
 */
#include "engine/InstallFiles.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/BackUp.h"
#include "engine/CopyFile.h"
#include "engine/ItemWeights.h"
#include "engine/PayloadCheck.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupActions.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "foundation/UpdateInfo.h"
#include "platform/ProgramFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/Shell.h"

namespace {

// The bit of an action's attributes that asks for read-only; SetAttributesAction reads no other
// bit.
constexpr uint32_t kReadOnlyAttribute = 0x01;

// A download that the install moves from its staging path to its
// destination; none for one already in place (in the updater temp folder).
const CFileDownloadAction* PlacedDownload(const CFileAction& action) {
  if (action.GetKind() != FileActionKind::Download) return nullptr;
  const auto& download = static_cast<const CFileDownloadAction&>(action);
  return IsPlacedByInstall(CPaths::GetInstance().GetUpdaterTempFolder(), download.GetDestination())
             ? &download
             : nullptr;
}

std::string StagingPath(const CFileDownloadAction& download) {
  return GetStagingPath(CPaths::GetInstance().GetUpdaterTempFolder(), download.GetDestination());
}

// Read-only takes every write bit away; otherwise those who may read may
// write, as far as the file-creation mask allows. Other attributes have no
// meaning here.
bool SetReadOnly(const std::string& path, bool readOnly) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits, which chmod
  // does not take.
  mode_t mode = st.st_mode & 07777;
  if (readOnly) {
    mode &= ~static_cast<mode_t>(0222);
  } else {
    // Each read bit grants the write bit next to it, less the umask. With mode 0444 and umask 022,
    // (0444 >> 1) is 0222, masked to 0200, giving 0644.
    mode |= ((mode & 0444) >> 1) & ~platform::CurrentUmask();
    mode |= S_IWUSR;
  }
  return ::chmod(path.c_str(), mode) == 0;
}

// Loads the library and calls its registration function; true when it
// loads, has one and reports success.
bool RegisterLibrary(const std::string& path) {
  // RTLD_NOW resolves every symbol at load, so a library with an unresolved one fails here.
  // RTLD_LOCAL keeps its symbols out of the global lookup.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  using RegisterFunction = long (*)();
  const auto function = reinterpret_cast<RegisterFunction>(::dlsym(library, "DllRegisterServer"));
  // A negative return counts as failure; the library is closed again either way.
  const bool registered = function && function() >= 0;
  ::dlclose(library);
  return registered;
}

constexpr std::chrono::milliseconds kRunPollInterval{20};

// Whether a started program has ended (without reaping it).
bool ProgramHasEnded(const platform::CShellProcess& process) {
  siginfo_t info{};
  // WNOHANG returns at once, and WNOWAIT leaves the child waitable so that CShellProcess::Wait can
  // still reap it. si_pid stays 0 while the program runs.
  if (::waitid(P_PID, static_cast<id_t>(process.GetPid()), &info, WEXITED | WNOHANG | WNOWAIT) !=
      0) {
    return true;  // already reaped: nothing to wait for
  }
  return info.si_pid != 0;
}

// Ends a started program and whatever it started in its process group.
void EndProgram(platform::CShellProcess& process) {
  // A negative pid signals the whole process group; when that fails, the process alone is killed.
  // Wait then reaps it.
  if (::kill(-process.GetPid(), SIGKILL) != 0) ::kill(process.GetPid(), SIGKILL);
  process.Wait();
}

}  // namespace

CInstallFiles::CInstallFiles(const CUpdateInfo& info, CBackupActionList& backups)
    : CInstallPart("CInstallFiles", 0, backups), m_info(info) {}

CInstallFiles::~CInstallFiles() = default;

// A copy or unzip weighs as much as the path it replaces, a delete or register 1, and a placed
// download its destination. Run, set-attribute and in-place downloads back up nothing.
int64_t CInstallFiles::GetBackupWeight(const CFileAction& action) {
  switch (action.GetKind()) {
    case FileActionKind::Copy:
      return GetPathProgressWeight(static_cast<const CFileCopyAction&>(action).GetNewLocation());
    case FileActionKind::Unzip:
      return GetPathProgressWeight(static_cast<const CFileUnzipAction&>(action).GetDestination());
    case FileActionKind::Delete:
    case FileActionKind::Register:
      return 1;
    case FileActionKind::Download: {
      const CFileDownloadAction* download = PlacedDownload(action);
      return download ? GetPathProgressWeight(download->GetDestination()) : 0;
    }
    default:
      return 0;
  }
}

// An item not to be updated weighs 0, which StartFile relies on when it skips such an item. A
// placed download adds the weight of its staged file, which the copy reads.
int64_t CInstallFiles::GetFileWeight(const CUpdateFileItem& file, bool rollback) {
  if (!file.GetToUpdate()) return 0;
  int64_t weight = 0;
  for (int i = 0; i < file.GetActionCount(); ++i) {
    weight += GetInstallItemWeight(*file.GetAction(i));
    if (const CFileDownloadAction* download = PlacedDownload(*file.GetAction(i)))
      weight += GetPathProgressWeight(StagingPath(*download));
    if (rollback) weight += GetBackupWeight(*file.GetAction(i));
  }
  return weight;
}

// The part total is fixed here, before any action runs, from the rollback setting then in force.
bool CInstallFiles::InitInstance() {
  CLog::GetInstance().WriteOwn("CInstallFiles::InitInstance()");
  m_progress.partUnitsDone = 0;
  int64_t total = 0;
  for (int i = 0; i < m_info.GetFileCount(); ++i) {
    total += GetFileWeight(*m_info.GetFile(i), m_info.IsRollbackEnabled());
  }
  m_weightTotal = total;
  const int32_t seconds = CSettings::GetInstance().GetRunTimeout();
  // Only a positive setting replaces the member's initial timeout.
  if (seconds > 0) m_runTimeout = std::chrono::seconds(seconds);
  return true;
}

int CInstallFiles::ExitInstance() {
  CLog::GetInstance().WriteOwn("CInstallFiles::ExitInstance()");
  // Order matters: the archive is closed, a waited-for program ended, and the copies joined before
  // the copy-target journal is cleared.
  m_unzip.reset();
  if (m_running) {
    // The install was ended while it waited: the program goes with it, as
    // it would when its time was up.
    CLog::GetInstance().WriteOwn("RUN: the install ended while it waited; the program was ended");
    EndProgram(*m_running);
    m_running.reset();
  }
  if (m_copyTargets) {
    // Once the copies have ended, none has a temporary file left.
    QuitAndJoinChildren();
    // The path is taken before the journal object is released.
    const std::string path = m_copyTargets->GetPath();
    m_copyTargets.reset();
    CBackupJournal::Clear(path);
  }
  return CInstallPart::ExitInstance();
}

void CInstallFiles::RecordCopyTarget(const std::string& target) {
  // The journal is opened once, at the first copy. If the open fails it is logged once, and later
  // copies go unrecorded without a retry.
  if (!m_copyTargets) {
    m_copyTargets = std::make_unique<CBackupJournal>();
    const std::string path =
        CPaths::GetInstance().GetRollbackFolder() + CBackupJournal::kCopyTargetsFileName;
    if (CPaths::GetInstance().GetRollbackFolder().empty() || !m_copyTargets->Open(path)) {
      CLog::GetInstance().WriteOwn("cannot open " + path +
                                   ": a copy cut off may leave its temporary file");
    }
  }
  // Where the copy writes, and its temporary file lies, as the backups name it.
  if (m_copyTargets->IsOpen() && !m_copyTargets->RecordCopyTarget(CBackUp::RealPath(target)))
    CLog::GetInstance().WriteOwn("cannot record the copy to " + target);
}

const CFileAction* CInstallFiles::Current() const {
  // Assumes both indices point at an existing item and action.
  const CUpdateFileItem* file = m_info.GetFile(m_fileIndex);
  return file->GetAction(m_actionIndex);
}

std::string CInstallFiles::ItemText(int number) const {
  return FormatText(LoadLanguageString(number), {m_info.GetFile(m_fileIndex)->GetName()});
}

void CInstallFiles::OnMessage(const SMessage& message) {
  // Once stopped, every message is ignored; answers included, since their case checks m_stopped
  // again.
  if (m_stopped && message.m_id != WM_QUESTION_ANSWER) return;
  switch (message.m_id) {
    case WM_INSTALL_START:
      m_fileIndex = 0;
      // With no items the part finishes at once; FinishPart then has no folder to sync.
      if (m_info.GetFileCount() == 0) {
        FinishPart();
        return;
      }
      StartFile();
      return;
    case WM_INSTALL_NEXT_ACTION:
      NextAction();
      return;
    case WM_INSTALL_RUN_POLL:
      PollRunningProgram();
      return;
    case WM_INSTALL_NEXT_ITEM:  // the next entry of the archive being unpacked
      UnzipNextEntry();
      return;
    case WM_TRANSFER_PROGRESS:
    case WM_BACKUP_PROGRESS:
      OnUnitsDone(message.m_wParam);
      return;
    case WM_TRANSFER_DONE:
      // A finished copy marks its whole item weight done before the next action.
      OnUnitsDone(m_progress.itemTotal);
      NextAction();
      return;
    case WM_BACKUP_DONE:
      OnUnitsDone(m_progress.itemTotal);
      // The backup is done, so the action itself now runs without another backup.
      ExecuteAction(true);
      return;
    case WM_TASK_ERROR:
      Fail(static_cast<int>(message.m_wParam));
      return;
    case WM_QUESTION_ANSWER:
      if (!m_stopped) OnQuestionAnswer(message);
      return;
    case WM_REGISTER_ACK:
      // Arrives after a failed registration was reported with WM_REGISTER_RESULT; the install goes
      // on with the next action.
      NextAction();
      return;
    default:
      return;
  }
}

void CInstallFiles::Fail(int error) {
  // Closes any archive and reports the error; a running program and copy children are left to
  // ExitInstance.
  m_stopped = true;
  m_unzip.reset();
  PostToOwner(WM_TASK_ERROR, error);
}

void CInstallFiles::OnUnitsDone(int64_t units) {
  // units is the item's count so far, and only its change reaches the part count: at 30, a report
  // of 50 adds 20, and a lower report moves the part back.
  if (units != m_progress.itemDone) {
    m_progress.partUnitsDone += units - m_progress.itemDone;
    m_progress.itemDone = units;
  }
  ReportProgress();
}

void CInstallFiles::StartFile() {
  const CUpdateFileItem* file = m_info.GetFile(m_fileIndex);
  if (!file->GetToUpdate()) {
    NextFile();
    return;
  }
  m_progress.itemDone = 0;
  m_progress.itemTotal = GetFileWeight(*file, m_info.IsRollbackEnabled());
  // -1 makes NextAction's first step land on action 0 and log no earlier action.
  m_actionIndex = -1;
  NextAction();
}

void CInstallFiles::NextFile() {
  ++m_fileIndex;
  if (m_fileIndex >= m_info.GetFileCount()) {
    FinishPart();
    return;
  }
  StartFile();
}

bool CInstallFiles::SyncCopiedFolders() {
  // Stops at the first folder that fails; the set is cleared only after every folder synced.
  for (const std::string& folder : m_unsyncedFolders) {
    std::error_code error;
    if (!platform::SyncFolder(folder, &error)) {
      CLog::GetInstance().WriteOwn("INSTALL: the folder " + folder +
                                   " cannot be synced: " + error.message());
      return false;
    }
  }
  m_unsyncedFolders.clear();
  return true;
}

void CInstallFiles::FinishPart() {
  // The part is reported done only after every folder written into by a copy has been synced.
  if (!SyncCopiedFolders()) {
    Fail(UPDATE_ERROR_WRITE_FILE);
    return;
  }
  PostToOwner(WM_INSTALL_PART_DONE);
}

void CInstallFiles::NextAction() {
  // Without rollback nothing records the changes; the log names them.
  if (m_actionIndex >= 0 && !m_info.IsRollbackEnabled()) {
    const std::string changed = ChangedPath(*Current());
    if (!changed.empty()) CLog::GetInstance().WriteOwn("INSTALL: changed " + changed);
  }
  ++m_actionIndex;
  // Past the last action the walk goes on with the next item.
  if (m_actionIndex >= m_info.GetFile(m_fileIndex)->GetActionCount()) {
    NextFile();
    return;
  }
  ExecuteAction(false);
}

// Empty for a run and for a download already in place, so neither is logged.
std::string CInstallFiles::ChangedPath(const CFileAction& action) const {
  switch (action.GetKind()) {
    case FileActionKind::Copy:
      return static_cast<const CFileCopyAction&>(action).GetNewLocation();
    case FileActionKind::Delete:
      return static_cast<const CFileDeleteAction&>(action).GetLocation();
    case FileActionKind::Download:
      if (const CFileDownloadAction* download = PlacedDownload(action))
        return download->GetDestination();
      return {};
    case FileActionKind::Unzip:
      return static_cast<const CFileUnzipAction&>(action).GetDestination();
    case FileActionKind::SetFileAttr:
      return static_cast<const CFileSetAttrAction&>(action).GetLocation();
    case FileActionKind::Register:
      return static_cast<const CFileRegisterAction&>(action).GetLocation();
    default:
      return {};
  }
}

void CInstallFiles::ExecuteAction(bool backedUp) {
  const CFileAction& action = *Current();
  m_progress.itemDone = 0;
  // backedUp is false from NextAction and true from WM_BACKUP_DONE, so each action backs up at
  // most once.
  const bool backup = m_info.IsRollbackEnabled() && !backedUp;
  switch (action.GetKind()) {
    case FileActionKind::Copy:
      if (backup) {
        BackupAction(CBackUp::File, static_cast<const CFileCopyAction&>(action).GetNewLocation());
      } else {
        CopyAction();
      }
      return;
    case FileActionKind::Delete:
      if (backup) {
        BackupAction(CBackUp::File, static_cast<const CFileDeleteAction&>(action).GetLocation());
      } else {
        DeleteAction(false);
      }
      return;
    case FileActionKind::Download:
      // Like a copy from its staging path, so its destination is backed up.
      if (const CFileDownloadAction* download = PlacedDownload(action)) {
        if (backup) {
          BackupAction(CBackUp::File, download->GetDestination());
        } else {
          PlaceDownload(*download);
        }
        return;
      }
      // A download already in its place needs nothing; the next action still comes through a
      // posted message.
      Post(WM_INSTALL_NEXT_ACTION);
      return;
    // Run and set-attribute actions are never backed up.
    case FileActionKind::Run:
      RunAction();
      return;
    case FileActionKind::Unzip:
      if (backup) {
        BackupAction(CBackUp::Folder,
                     static_cast<const CFileUnzipAction&>(action).GetDestination());
      } else {
        UnzipAction();
      }
      return;
    case FileActionKind::SetFileAttr:
      SetAttributesAction();
      return;
    case FileActionKind::Register:
      if (backup) {
        BackupAction(CBackUp::Registration,
                     static_cast<const CFileRegisterAction&>(action).GetLocation());
      } else {
        RegisterAction();
      }
      return;
    default:
      Post(WM_INSTALL_NEXT_ACTION);
      return;
  }
}

void CInstallFiles::BackupAction(int kind, const std::string& path) {
  // The kind travels as an int and is cast back for StartBackup; failing to start a backup counts
  // as a copy error.
  m_progress.itemText = ItemText(10058);
  m_progress.itemTotal = GetBackupWeight(*Current());
  ReportProgress();
  if (!StartBackup(static_cast<CBackUp::EKind>(kind), path)) Fail(UPDATE_ERROR_COPY_FILE);
}

void CInstallFiles::CompleteItem() {
  // Adds one unit to the part count, whatever the item's weight. The next action comes through a
  // posted message, so actions do not nest on the stack.
  m_progress.itemDone = m_progress.itemTotal;
  m_progress.partUnitsDone += 1;
  ReportProgress();
  Post(WM_INSTALL_NEXT_ACTION);
}

void CInstallFiles::CopyAction() {
  const auto& action = static_cast<const CFileCopyAction&>(*Current());
  // A new program lands runnable; an existing file keeps its mode.
  StartCopy(action.GetOldLocation(), action.GetNewLocation(), !action.GetOverwrite(),
            GetInstallItemWeight(action), true);
}

void CInstallFiles::PlaceDownload(const CFileDownloadAction& download) {
  const std::string staged = StagingPath(download);
  // The staged file always replaces the destination, weighted by the staged file's size.
  StartCopy(staged, download.GetDestination(), false, GetPathProgressWeight(staged));
}

void CInstallFiles::StartCopy(const std::string& source, const std::string& target,
                              bool skipWhenExists, int64_t weight, bool newProgramsRunnable) {
  m_progress.itemText = ItemText(10047);
  m_progress.itemTotal = weight;
  m_progress.itemDone = 0;
  ReportProgress();
  // A target whose path leads through a link outside the application folder is refused before
  // anything is recorded or written.
  const std::string outside =
      FindWriteOutsideFolder(target, CPaths::GetInstance().GetApplicationFolder());
  if (!outside.empty()) {
    CLog::GetInstance().WriteOwn("COPY: " + target + " leads through a link to " + outside +
                                 ", outside the application folder: it is not written");
    Fail(UPDATE_ERROR_WRITE_FILE);
    return;
  }
  // Recorded before the copy starts, so that a temporary file from a copy cut off can be found.
  RecordCopyTarget(target);
  // Each copy is synced before it replaces its target; its folder once, when
  // the part ends.
  m_unsyncedFolders.insert(std::filesystem::path(target).parent_path().string());
  CThread* worker = StartChild(std::make_unique<CCopyFile>(
      source, target, skipWhenExists, newProgramsRunnable, false, ECopySync::FileOnly));
  // The copy child reports back here with WM_TRANSFER_PROGRESS and WM_TRANSFER_DONE.
  if (!StartTransfer(worker, GetRef())) Fail(UPDATE_ERROR_COPY_FILE);
}

void CInstallFiles::DeleteAction(bool answeredYes) {
  const auto& action = static_cast<const CFileDeleteAction&>(*Current());
  // answeredYes skips the progress setup and the question, which were already done before the user
  // answered.
  if (!answeredYes) {
    m_progress.itemText = ItemText(10048);
    m_progress.itemTotal = 1;
    ReportProgress();
    if (action.GetAskUser()) {
      SMessage question = SMessage::WithText(WM_QUESTION, QUESTION_DELETE_FILE,
                                             GetTextAfterLast(action.GetLocation()));
      question.m_value = Current();
      PostToOwner(std::move(question));
      return;
    }
  }
  // A file that is gone already is what the action wants; one that stays
  // is an error.
  if (::unlink(action.GetLocation().c_str()) != 0 && errno != ENOENT) {
    CLog::GetInstance().WriteOwn("DELETE: cannot delete " + action.GetLocation());
    Fail(UPDATE_ERROR_DELETE_FILE);
    return;
  }
  CompleteItem();
}

// Compares the path strings as given, so another spelling of the same path does not match.
bool CInstallFiles::IsDownloadedHere(const std::string& path) const {
  const CUpdateFileItem* file = m_info.GetFile(m_fileIndex);
  if (!file) return false;
  for (int i = 0; i < file->GetActionCount(); ++i) {
    const CFileAction* action = file->GetAction(i);
    if (action->GetKind() == FileActionKind::Download &&
        static_cast<const CFileDownloadAction*>(action)->GetDestination() == path) {
      return true;
    }
  }
  return false;
}

void CInstallFiles::RunAction() {
  const auto& action = static_cast<const CFileRunAction&>(*Current());
  m_progress.itemText = ItemText(10049);
  m_progress.itemTotal = 1;
  ReportProgress();
  const std::string& location = action.GetLocation();
  struct stat st {};
  // A URL is not checked on disk; st then stays zeroed, so S_ISREG below is false for it.
  if (!CFunctions::GetInstance().IsUrl(location) && ::stat(location.c_str(), &st) != 0) {
    CLog::GetInstance().WriteOwn("RUN: " + location + " is not found");
    Fail(UPDATE_ERROR_FILE_NOT_FOUND);
    return;
  }
  // A program this record downloaded lands as a plain file: it is run as
  // the program it is, not opened as a document.
  if (S_ISREG(st.st_mode) && IsDownloadedHere(location)) platform::MakeProgramRunnable(location);
  // The working folder is the location's folder: "/opt/app/setup" gives "/opt/app", "/setup" gives
  // "/", and a URL or bare name gives none.
  const size_t slash = location.find_last_of('/');
  const std::string folder = CFunctions::GetInstance().IsUrl(location) || slash == std::string::npos
                                 ? std::string()
                                 : location.substr(0, slash == 0 ? 1 : slash);
  // A waited-for program gets its own process group so EndProgram can end what it started too; the
  // others are let go.
  platform::SShellRequest request{location, action.GetParameters(), folder,
                                  /*ownProcessGroup=*/action.GetWait()};
  request.letGo = !action.GetWait();
  auto process = platform::ShellExecute(request);
  if (!process) {
    Fail(UPDATE_ERROR_RUN_FILE);
    return;
  }
  if (action.GetWait()) {
    // Waited for between messages, so that a quit ends the wait (and the
    // program) at once.
    m_running = std::make_unique<platform::CShellProcess>(std::move(*process));
    // The deadline is fixed at the start; each poll compares against it.
    m_runDeadline = std::chrono::steady_clock::now() + m_runTimeout;
    Post(SMessage::Make(WM_INSTALL_RUN_POLL), kRunPollInterval);
    return;
  }
  CompleteItem();
}

void CInstallFiles::PollRunningProgram() {
  // A poll arriving after the program was already ended does nothing.
  if (!m_running) return;
  if (ProgramHasEnded(*m_running)) {
    m_running->Wait();  // its exit status does not matter
    m_running.reset();
    CompleteItem();
    return;
  }
  // At the deadline the program and its group are killed and the part fails.
  if (std::chrono::steady_clock::now() >= m_runDeadline) {
    EndProgram(*m_running);
    m_running.reset();
    CLog::GetInstance().WriteOwn(
        "RUN: " + static_cast<const CFileRunAction&>(*Current()).GetLocation() +
        " did not end in time and was ended");
    Fail(UPDATE_ERROR_RUN_FILE);
    return;
  }
  Post(SMessage::Make(WM_INSTALL_RUN_POLL), kRunPollInterval);
}

void CInstallFiles::UnzipAction() {
  const auto& action = static_cast<const CFileUnzipAction&>(*Current());
  m_progress.itemText = ItemText(10057);
  m_unzip = std::make_unique<CUnzipFile>(action.GetLocation());
  // Progress for an archive counts entries, not bytes.
  m_progress.itemTotal = m_unzip->GetFileCount();
  m_progress.itemDone = 0;
  ReportProgress();
  if (!m_unzip->IsOpen()) {
    Fail(UPDATE_ERROR_UNZIP_FILE);
    return;
  }
  m_unzipDestination = action.GetDestination();
  // An archive without a first entry completes the action at once.
  if (!m_unzip->GotoFile()) {
    m_unzip.reset();
    m_progress.itemDone = m_progress.itemTotal;
    ReportProgress();
    Post(WM_INSTALL_NEXT_ACTION);
    return;
  }
  // One entry is unpacked per message, so a quit or error can come between entries.
  Post(WM_INSTALL_NEXT_ITEM);
}

void CInstallFiles::UnzipNextEntry() {
  if (!m_unzip) return;
  CUnzipFile::CreateHook recordNew;
  CUnzipFile::CreateHook saveReplaced;
  // Without rollback both hooks stay empty.
  if (m_info.IsRollbackEnabled()) {
    // Every path the archive adds is recorded, so that a rollback removes
    // it also from a folder that existed before, and every file it replaces
    // that the folder's backup left out is saved first.
    recordNew = [this](const std::string& path) { return CBackUp::RecordNewPath(m_backups, path); };
    saveReplaced = [this](const std::string& path) {
      return CBackUp::BackupReplacedFile(m_backups, path);
    };
  }
  if (!m_unzip->ExtractFile(m_unzipDestination, false, recordNew, saveReplaced)) {
    CLog::GetInstance().WriteOwn("UNZIP: cannot unpack " + m_unzip->GetError());
    Fail(UPDATE_ERROR_UNZIP_FILE);
    return;
  }
  // Each entry adds one unit to both the item and the part.
  m_progress.itemDone += 1;
  m_progress.partUnitsDone += 1;
  ReportProgress();
  if (m_unzip->GotoNextFile()) {
    Post(WM_INSTALL_NEXT_ITEM);
    return;
  }
  m_unzip.reset();
  // After the last entry the whole destination is synced before the next action.
  if (!platform::SyncFileSystem(m_unzipDestination)) {
    Fail(UPDATE_ERROR_UNZIP_FILE);
    return;
  }
  m_progress.itemDone = m_progress.itemTotal;
  ReportProgress();
  Post(WM_INSTALL_NEXT_ACTION);
}

void CInstallFiles::SetAttributesAction() {
  const auto& action = static_cast<const CFileSetAttrAction&>(*Current());
  m_progress.itemText = ItemText(10147);
  m_progress.itemTotal = 1;
  ReportProgress();
  // Only the read-only bit is applied.
  if (!SetReadOnly(action.GetLocation(), (action.GetAttributes() & kReadOnlyAttribute) != 0)) {
    CLog::GetInstance().WriteOwn("SETFILEATTR: cannot change the mode of " + action.GetLocation() +
                                 ": " + std::strerror(errno));
    Fail(UPDATE_ERROR_WRITE_FILE);
    return;
  }
  CompleteItem();
}

void CInstallFiles::RegisterAction() {
  const auto& action = static_cast<const CFileRegisterAction&>(*Current());
  m_progress.itemText = ItemText(10146);
  m_progress.itemTotal = 1;
  ReportProgress();
  // When the user is asked, the answer decides; otherwise a failed registration is only logged and
  // the item completes.
  if (action.GetAskUser()) {
    SMessage question = SMessage::WithText(WM_QUESTION, QUESTION_REGISTER_FILE,
                                           GetTextAfterLast(action.GetLocation()));
    question.m_value = Current();
    PostToOwner(std::move(question));
    return;
  }
  if (!RegisterLibrary(action.GetLocation())) {
    CLog::GetInstance().WriteOwn("REGISTER: " + action.GetLocation() + " not registered");
  }
  CompleteItem();
}

void CInstallFiles::OnQuestionAnswer(const SMessage& message) {
  // An answer that arrives with no current action is dropped.
  if (m_fileIndex < 0 || m_fileIndex >= m_info.GetFileCount() || m_actionIndex < 0) return;
  const CFileAction& action = *Current();
  const bool yes = message.m_lParam == QUESTION_ANSWER_YES;
  // An answer is acted on only when it matches the kind of the current action.
  if (message.m_wParam == QUESTION_DELETE_FILE && action.GetKind() == FileActionKind::Delete) {
    if (yes) {
      DeleteAction(true);
    } else {
      CompleteItem();
    }
  } else if (message.m_wParam == QUESTION_REGISTER_FILE &&
             action.GetKind() == FileActionKind::Register) {
    const auto& registerAction = static_cast<const CFileRegisterAction&>(action);
    // No skips the item and a yes that registers completes it. A failed yes reports
    // WM_REGISTER_RESULT and waits for WM_REGISTER_ACK to go on.
    if (!yes || RegisterLibrary(registerAction.GetLocation())) {
      CompleteItem();
      return;
    }
    PostToOwner(SMessage::WithText(WM_REGISTER_RESULT, 0, registerAction.GetLocation()));
  }
}

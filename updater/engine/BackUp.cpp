#include "engine/BackUp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/CopyFile.h"
#include "engine/CopyFolder.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupActions.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RegistryKey.h"
#include "foundation/Settings.h"
#include "platform/SafeFileWriter.h"

namespace {

// Saves an exact copy of the file (bytes, mode, owner, times) among the
// backups and records it for the replay.
bool SaveCopy(CBackupActionList& list, const std::string& path) {
  const std::string backup = CPaths::GetInstance().GetBackupPath(path);
  std::string noSpace;
  if (backup.empty() ||
      CopyOneFile(path, backup, false, {}, ECopySync::FileAndFolder, false, true, &noSpace) >= 0) {
    CLog::GetInstance().WriteOwn("BACKUP: failed for " + path +
                              (noSpace.empty() ? "" : ": " + noSpace));
    return false;
  }
  return list.AddCopy(backup, path);
}

std::string ToHex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 0xF];
  }
  return hex;
}

// The path a copy or delete action puts back or removes; null for others.
const std::string* ChangedPath(const CBackupAction& action) {
  if (action.GetKind() == CBackupAction::BACKUP_COPY) return &action.GetSecond();
  if (action.GetKind() == CBackupAction::BACKUP_DELETE) return &action.GetFirst();
  return nullptr;
}

bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// An earlier backup of this run stands for the path, so a later one must
// neither save nor record it (a replay runs in recorded order, so a later
// one would put back what the run itself changed): a copy or delete action
// of the path, a delete action of a folder above it (the rollback removes
// that whole tree), or a folder backup above it that saved it (it leaves
// out names that begin with ".").
bool StandsFor(const CBackupActionList& list, const std::string& path) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const CBackupAction& action = *list.GetAt(i);
    const std::string* changed = ChangedPath(action);
    if (!changed) continue;
    if (*changed == path) return true;
    if (!IsBelow(path, *changed)) continue;
    if (action.GetKind() == CBackupAction::BACKUP_DELETE) return true;
    const std::string below = path.substr(changed->size());
    struct stat st {};
    if (below.find("/.") == std::string::npos &&
        ::lstat((action.GetFirst() + below).c_str(), &st) == 0) {
      return true;
    }
  }
  return false;
}

// The paths inside the folder that earlier backups of this run stand for.
std::vector<std::string> BackedUpInside(const CBackupActionList& list, const std::string& folder) {
  std::vector<std::string> inside;
  for (int i = 0; i < list.GetCount(); ++i) {
    const std::string* changed = ChangedPath(*list.GetAt(i));
    if (changed && IsBelow(*changed, folder)) inside.push_back(*changed);
  }
  return inside;
}

bool IsOwnPath(const std::string& item) {
  for (const std::string& own : CBackUp::GetUpdaterOwnPaths()) {
    if (item == own || item.starts_with(own + "/")) return true;
  }
  return false;
}

// The topmost of the folders above path that do not exist yet; empty when
// its folder exists.
std::string TopmostMissingFolder(const std::string& path) {
  std::string missing;
  struct stat st {};
  for (std::filesystem::path folder = std::filesystem::path(path).parent_path();
       !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
    if (::lstat(folder.c_str(), &st) == 0) break;
    missing = folder.string();
  }
  return missing;
}

// What a copy, an unzip or an INI write does to a link at item: it writes
// the file the link leads to. Returns that file, normalised, when item is a
// link and it is another path; empty otherwise.
std::string LinkedFile(const std::string& item) {
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  std::filesystem::path lands = item;
  std::error_code error;
  if (!platform::ResolveLinkChain(lands, error)) return {};
  lands = std::filesystem::weakly_canonical(lands, error);
  if (error) return {};
  const std::string linked = CBackUp::NormalisePath(lands.string());
  return linked == item ? std::string() : linked;
}

}  // namespace

bool CBackUp::BackupLinkedFile(CBackupActionList& list, const std::string& item,
                               bool refuseOutside) {
  const std::string linked = LinkedFile(item);
  if (linked.empty() || StandsFor(list, linked) || IsOwnPath(linked)) return true;
  const std::string outside =
      FindWriteOutsideFolder(item, CPaths::GetInstance().GetApplicationFolder());
  if (!outside.empty()) {
    if (!refuseOutside) return true;  // the action refuses it
    CLog::GetInstance().WriteOwn("BACKUP: " + item + " is a link to " + outside +
                                 ", outside the application folder: it is not written through");
    return false;
  }
  CLog::GetInstance().WriteOwn("BACKUP: start backup of file " + linked + ", linked from " + item);
  struct stat st {};
  if (::lstat(linked.c_str(), &st) != 0) return RecordMissing(list, linked);
  return SaveCopy(list, linked);
}

bool CBackUp::RecordMissing(CBackupActionList& list, const std::string& item) {
  // Folders that the change will make go with it.
  const std::string folder = TopmostMissingFolder(item);
  if (!folder.empty() && !StandsFor(list, folder)) return list.AddDelete(folder);
  return list.AddDelete(item);
}

CBackUp::CBackUp(EKind kind, std::string path, CBackupActionList& list)
    : CThread("CBackUp"), m_kind(kind), m_path(std::move(path)), m_list(list) {}

std::string CBackUp::NormalisePath(const std::string& path) {
  if (path.empty()) return {};
  std::filesystem::path full = path;
  if (full.is_relative())
    full = std::filesystem::path(CPaths::GetInstance().GetStartupFolder()) / full;
  std::string normal = full.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string CBackUp::RealPath(const std::string& path) {
  if (path.empty()) return {};
  std::string text = path;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::filesystem::path named(text);
  if (named.is_relative()) named = CPaths::GetInstance().GetStartupFolder() / named;
  std::error_code error;
  if (!named.has_filename() || named.filename() == "." || named.filename() == "..") {
    // The path names a folder, reached as the system reaches it: after a
    // link, ".." leads up from where the link leads, not from its name.
    const std::filesystem::path real = std::filesystem::weakly_canonical(named, error);
    if (error || !real.is_absolute()) return NormalisePath(named.string());
    return NormalisePath(real.string());
  }
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(named.parent_path(), error);
  if (error || !folder.is_absolute()) return NormalisePath(named.string());
  return (folder / named.filename()).string();
}

std::vector<std::string> CBackUp::GetUpdaterOwnPaths() {
  const CPaths& paths = CPaths::GetInstance();
  const std::string name = CSettings::GetInstance().GetApplicationName();
  std::vector<std::string> own{paths.GetUpdaterTempFolder(), paths.GetRollbackFolder(),
                               paths.GetRollbackFolder() + CBackupJournal::kFileName,
                               paths.GetUpdaterFolder() + CLog::GetLogFileName(name),
                               paths.GetInstanceLockPath()};
  for (std::string& path : own) path = RealPath(path);
  return own;
}

bool CBackUp::InitInstance() {
  CLog::GetInstance().WriteOwn("CBackUp::InitInstance");
  return true;
}

int CBackUp::ExitInstance() {
  CLog::GetInstance().WriteOwn("CBackUp::ExitInstance");
  return CThread::ExitInstance();
}

bool CBackUp::BackupReplacedFile(CBackupActionList& list, const std::string& path) {
  const std::string item = RealPath(path);
  if (item.empty()) return false;
  if (IsOwnPath(item)) return true;  // never put back
  // The unzip writes through a link: the file it leads to is saved too,
  // also when the folder's backup saved the link.
  if (!BackupLinkedFile(list, item, true)) return false;
  if (StandsFor(list, item)) return true;
  CLog::GetInstance().WriteOwn("BACKUP: start backup of file " + item);
  return SaveCopy(list, item);
}

bool CBackUp::RecordNewPath(CBackupActionList& list, const std::string& path) {
  const std::string item = RealPath(path);
  return StandsFor(list, item) || list.AddDelete(item);
}

void CBackUp::Finish(int error, const std::string& noSpace) {
  if (error < 0) {
    PostToOwner(WM_BACKUP_DONE);
  } else {
    // A lack of room says so, with the way out: it is the run's last word.
    CLog::GetInstance().WriteOwn("BACKUP: failed for " + m_path +
                              (noSpace.empty() ? "" : ": " + noSpace));
    PostToOwner(WM_TASK_ERROR, error);
  }
  PostQuit();
}

void CBackUp::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_START_TRANSFER:
      Start();
      return;
    case WM_TRANSFER_PROGRESS:
      PostToOwner(WM_BACKUP_PROGRESS, message.m_wParam, message.m_lParam);
      return;
    case WM_TRANSFER_DONE:
      Finish(m_list.AddCopy(m_backupPath, m_itemPath) ? -1 : UPDATE_ERROR_COPY_FILE);
      return;
    case WM_TASK_ERROR:
      Finish(static_cast<int>(message.m_wParam), message.m_text);
      return;
    default:
      return;
  }
}

void CBackUp::Start() {
  if (m_kind == Registration) {
    Finish(m_list.AddUnregister(m_path) ? -1 : UPDATE_ERROR_COPY_FILE);
    return;
  }
  if (m_kind == RegistryValue) {
    BackupRegistryValue();
    return;
  }
  const bool folder = m_kind == Folder;
  CLog::GetInstance().WriteOwn(
      (folder ? "BACKUP: start backup of folder " : "BACKUP: start backup of file ") + m_path);
  m_itemPath = RealPath(m_path);
  if (m_itemPath.empty()) {
    Finish(UPDATE_ERROR_COPY_FILE);
    return;
  }
  if (StandsFor(m_list, m_itemPath)) {
    Finish(-1);
    return;
  }
  struct stat st {};
  if (::lstat(m_itemPath.c_str(), &st) != 0) {
    Finish((folder ? m_list.AddDelete(m_itemPath) : RecordMissing(m_list, m_itemPath))
               ? -1
               : UPDATE_ERROR_COPY_FILE);
    return;
  }
  // A copy or an INI write onto a link changes the file it leads to: that
  // file is saved first, then the link itself.
  if (!folder && S_ISLNK(st.st_mode) && !BackupLinkedFile(m_list, m_itemPath, false)) {
    Finish(UPDATE_ERROR_COPY_FILE);
    return;
  }
  m_backupPath = CPaths::GetInstance().GetBackupPath(m_itemPath);
  if (m_backupPath.empty()) {
    Finish(UPDATE_ERROR_COPY_FILE);
    return;
  }
  std::unique_ptr<CThread> worker;
  if (folder && S_ISDIR(st.st_mode)) {
    // The saved folder is there even when nothing in it is saved (an empty
    // folder): a restore tells a removed backup by its missing copy.
    if (std::string why; !CFunctions::GetInstance().CreateFolderPath(m_backupPath, &why)) {
      CLog::GetInstance().WriteOwn("BACKUP: cannot make " + m_backupPath + ": " + why);
      Finish(UPDATE_ERROR_COPY_FILE);
      return;
    }
    // What earlier backups of this run saved or will remove stays out, so
    // that their first copy stands and the saved copies are not replaced.
    std::vector<std::string> excluded = GetUpdaterOwnPaths();
    for (std::string& path : BackedUpInside(m_list, m_itemPath))
      excluded.push_back(std::move(path));
    worker = std::make_unique<CCopyFolder>(m_itemPath, m_backupPath, false, excluded, true);
  } else {
    worker = std::make_unique<CCopyFile>(m_itemPath, m_backupPath, false, false, true);
  }
  CThread* started = StartChild(std::move(worker));
  if (!started) {
    Finish(UPDATE_ERROR_COPY_FILE);
    return;
  }
  StartTransfer(started, GetRef());
}

void CBackUp::BackupRegistryValue() {
  CFunctions& functions = CFunctions::GetInstance();
  std::string root = functions.GetRegistryRoot(m_path);
  std::transform(root.begin(), root.end(), root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string key = functions.GetRegistryKey(m_path);
  const std::string name = functions.GetRegistryValueName(m_path);
  std::string text;
  std::string type = kRegistryValueString;
  bool existed = false;
  if (CRegistryKey::IsRootName(root)) {
    CRegistryKey registry;
    platform::CRegistryValue value;
    if (registry.Open(root, key) && registry.QueryValue(name, value)) {
      existed = true;
      if (value.type == CRegistryKey::kTypeDword && value.data.size() >= 4) {
        uint32_t number = 0;
        for (int i = 0; i < 4; ++i)
          number |= static_cast<uint32_t>(static_cast<uint8_t>(value.data[i])) << (8 * i);
        text = std::to_string(number);
        type = kRegistryValueDword;
      } else if (value.type == CRegistryKey::kTypeBinary) {
        text = ToHex(value.data);
        type = kRegistryValueBinary;
      } else {
        text = value.data.substr(0, value.data.find('\0'));
      }
    }
    registry.Close();
  }
  bool recorded = true;
  bool seen = false;
  for (int i = 0; i < m_list.GetCount(); ++i) {
    const CBackupAction* action = m_list.GetAt(i);
    seen = seen ||
           (action->GetKind() == CBackupAction::BACKUP_REGISTRY && action->GetFirst() == m_path);
  }
  if (!seen) recorded = m_list.AddRegistry(m_path, text, type, existed);
  Finish(recorded ? -1 : UPDATE_ERROR_WRITE_FILE);
}

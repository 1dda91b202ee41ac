#include "engine/Download.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/Internet.h"
#include "engine/PayloadCheck.h"
#include "engine/ProgressWeight.h"
#include "engine/ResumeFile.h"
#include "engine/TargetFolders.h"
#include "engine/TaskProtocol.h"
#include "engine/TransferObject.h"
#include "engine/UnzipFile.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "platform/DiskSpace.h"
#include "platform/Shell.h"

int64_t CDownload::SItem::NeededBytes() const {
  if (action && action->GetSize() >= 0) return action->GetSize();
  return std::max<int64_t>(size, 0);
}

CDownload::CDownload(STaskContext context) : CThread("CDownload"), m_context(context) {}

bool CDownload::InitInstance() {
  m_context.log->WriteOwn("CDownload::InitInstance");
  m_context.internet->SetOwnerThread(GetRef());
  m_itemText.clear();
  return true;
}

int CDownload::ExitInstance() {
  m_context.log->WriteOwn("CDownload::ExitInstance");
  // Cut off (a cancel, a signal): once the transfer has ended, what it was
  // fetched into goes too, unless it holds a partial file kept for a resume.
  m_context.internet->StopTransferAndWait();
  RemoveEmptyStagingFolders();
  return CThread::ExitInstance();
}

void CDownload::RemoveEmptyStagingFolders() {
  // The downloads share their folders: each folder is tried once, when the
  // task ends, not after every file.
  const std::string temp = m_context.paths->GetUpdaterTempFolder();
  std::string last;
  for (const SItem& item : m_items) {
    const std::string folder = std::filesystem::path(item.staging).parent_path().string();
    if (folder == last) continue;
    last = folder;
    RemoveEmptyFoldersAbove(item.staging, temp);
  }
}

void CDownload::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_TASK_CONTROL:
      if (message.m_wParam == TASKCTL_START) Start();
      if (message.m_wParam == TASKCTL_FINISH || message.m_wParam == TASKCTL_CANCEL) PostQuit();
      break;
    case WM_TRANSFER_PROGRESS:
      OnTransferProgress(message);
      break;
    case WM_TRANSFER_DONE:
      OnTransferDone();
      break;
    case WM_TASK_ERROR:
      OnTransferError(message);
      break;
  }
}

void CDownload::Fail(int32_t error, std::string detail, int64_t number, std::string reason) {
  // A download refused or not kept for a resume leaves no empty folders.
  RemoveEmptyStagingFolders();
  SMessage message = SMessage::WithText(WM_TASK_ERROR, error, std::move(detail), std::move(reason));
  message.m_lParam = number;
  PostToOwner(std::move(message));
  PostQuit();
}

bool CDownload::BuildDownloadList() {
  m_items.clear();
  m_totalBytes = m_totalWeight = m_unitsDone = 0;
  const CUpdateInfo& info = *m_context.info;
  for (int f = 0; f < info.GetFileCount(); ++f) {
    const CUpdateFileItem& file = *info.GetFile(f);
    if (!file.GetToUpdate()) continue;
    for (int a = 0; a < file.GetActionCount(); ++a) {
      const auto* download = dynamic_cast<const CFileDownloadAction*>(file.GetAction(a));
      if (download == nullptr) continue;
      m_itemText = file.GetName();
      SItem item{file.GetName(), file.GetLocation(), {}, {}, {}, -1, download};
      int answered = -1;
      for (int l = 0; l < download->GetLocationCount() && item.size == -1; ++l) {
        item.size = m_context.internet->GetFileSize(download->GetLocation(l));
        if (item.size != -1) answered = l;
      }
      if (item.size == -1) return false;
      item.location = download->GetLocation(answered);
      item.destination =
          download->GetDestination().empty()
              ? m_context.paths->GetUpdaterTempFolder() + download->GetFileName(answered)
              : download->GetDestination();
      item.staging = GetStagingPath(m_context.paths->GetUpdaterTempFolder(), item.destination);
      if (item.staging.empty()) return false;
      // A size the server does not give counts as none.
      m_totalBytes += item.NeededBytes();
      m_totalWeight += GetProgressWeight(item.size);
      m_items.push_back(std::move(item));
    }
  }
  return true;
}

namespace {

int64_t RegularFileSize(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// What the entries of an archive that is there already unpack to.
int64_t UnpackedSize(const std::string& archive) {
  if (RegularFileSize(archive) < 0) return 0;
  CUnzipFile zip(archive);
  if (!zip.IsOpen() || !zip.GotoFile()) return 0;
  int64_t bytes = 0;
  do {
    SUnzipEntryInfo info;
    if (zip.GetFileInfo(info) && !info.isFolder)
      bytes += static_cast<int64_t>(std::min<uint64_t>(info.uncompressedSize, INT64_MAX / 4));
  } while (zip.GotoNextFile());
  return bytes;
}

}  // namespace

std::vector<CDownload::SSpaceNeed> CDownload::CollectSpaceNeeds() const {
  const CUpdateInfo& info = *m_context.info;
  const std::string temp = m_context.paths->GetUpdaterTempFolder();
  const bool rollback = info.IsRollbackEnabled();
  const std::string rollbackFolder =
      m_context.paths->GetRollbackFolder().empty() ? temp : m_context.paths->GetRollbackFolder();
  // The temp folder's disk is always checked, even for no downloads: every
  // download is staged there. One that the install moves elsewhere needs its
  // room there too.
  std::vector<SSpaceNeed> needs{{temp, 0, ENeed::Download}};
  std::map<std::string, int64_t> downloaded;  // destination, size
  for (const SItem& item : m_items) {
    const int64_t size = item.NeededBytes();
    needs.push_back({item.staging, size, ENeed::Download});
    if (info.IsResumeDownloads()) needs.push_back({item.staging, 1, ENeed::Download});
    if (IsPlacedByInstall(temp, item.destination))
      needs.push_back({item.destination, size, ENeed::Install});
    downloaded[item.destination] = size;
  }
  const auto sourceSize = [&](const std::string& path) {
    const auto found = downloaded.find(path);
    return found != downloaded.end() ? found->second : std::max<int64_t>(RegularFileSize(path), 0);
  };
  // A backup of a file or folder the install replaces or deletes.
  const auto backup = [&](const std::string& path, bool folder) {
    if (!rollback) return;
    const int64_t bytes =
        folder ? CFunctions::GetInstance().GetFolderSize(path, true) : RegularFileSize(path);
    if (bytes > 0) needs.push_back({rollbackFolder, bytes, ENeed::Backup});
  };
  int64_t actions = 0;
  for (int f = 0; f < info.GetFileCount(); ++f) {
    const CUpdateFileItem& file = *info.GetFile(f);
    if (!file.GetToUpdate()) continue;
    for (int a = 0; a < file.GetActionCount(); ++a) {
      const CFileAction& action = *file.GetAction(a);
      ++actions;
      switch (action.GetKind()) {
        case FileActionKind::Copy: {
          const auto& copy = static_cast<const CFileCopyAction&>(action);
          needs.push_back(
              {copy.GetNewLocation(), sourceSize(copy.GetOldLocation()), ENeed::Install});
          backup(copy.GetNewLocation(), false);
          break;
        }
        case FileActionKind::Download: {
          const auto& download = static_cast<const CFileDownloadAction&>(action);
          if (IsPlacedByInstall(temp, download.GetDestination()))
            backup(download.GetDestination(), false);
          break;
        }
        case FileActionKind::Delete: {
          const std::string& location = static_cast<const CFileDeleteAction&>(action).GetLocation();
          std::error_code error;
          backup(location,
                 std::filesystem::is_directory(std::filesystem::symlink_status(location, error)));
          break;
        }
        case FileActionKind::Unzip: {
          const auto& unzip = static_cast<const CFileUnzipAction&>(action);
          needs.push_back(
              {unzip.GetDestination() + "/", UnpackedSize(unzip.GetLocation()), ENeed::Install});
          backup(unzip.GetDestination(), true);
          break;
        }
        default:
          break;
      }
    }
  }
  needs.push_back(
      {m_context.paths->GetUpdaterFolder(), kOwnBytes + kOwnBytesPerAction * actions, ENeed::Own});
  return needs;
}

std::optional<CDownload::SMissingSpace> CDownload::FindMissingSpace() const {
  const platform::CDiskSpace& disks = *m_context.disks;
  struct SNeed {
    uint64_t freeBytes = 0;
    SMissingSpace missing;
  };
  std::map<uint64_t, SNeed> needs;
  const std::string temp = m_context.paths->GetUpdaterTempFolder();
  for (const SSpaceNeed& need : CollectSpaceNeeds()) {
    if (need.path.empty()) continue;
    const std::string folder = need.path == temp || need.path.ends_with("/")
                                   ? need.path
                                   : std::filesystem::path(need.path).parent_path().string() + "/";
    const std::optional<platform::SDiskSpace> space = disks.Query(need.path);
    if (!space) {
      SMissingSpace unknown;
      unknown.bytes = m_totalBytes;
      unknown.folder = folder;
      unknown.unknown = true;
      return unknown;
    }
    SNeed& room = needs[space->fileSystem];
    room.freeBytes = space->freeBytes;
    room.missing.blockSize = std::max<uint64_t>(space->blockSize, 1);
    // A file takes whole blocks; the run's own files are many small ones,
    // counted as one.
    int64_t bytes = need.bytes;
    if (space->blockSize > 1 && bytes > 0) {
      const auto block = static_cast<int64_t>(space->blockSize);
      bytes = (bytes + block - 1) / block * block;
    }
    room.missing.bytes += bytes;
    room.missing.parts[static_cast<int>(need.kind)] += bytes;
    if (room.missing.folder.empty()) room.missing.folder = folder;
  }
  for (auto& [fileSystem, room] : needs) {
    if (room.freeBytes <= static_cast<uint64_t>(room.missing.bytes)) {
      room.missing.freeBytes = room.freeBytes;
      return room.missing;
    }
  }
  return std::nullopt;
}

void CDownload::Start() {
  // Before anything is fetched: every download is staged below the temp
  // folder, checked there and installed from there, so no other account
  // may change a folder of it.
  if (const SChangeableFolder found = FindChangeableTempFolder(); !found.reason.empty()) {
    const std::string text = ReportChangeableFolder("The download", found, false);
    Fail(UPDATE_ERROR_WRITE_FILE, found.folder, 0, text);
    return;
  }
  if (!BuildDownloadList()) {
    Fail(UPDATE_ERROR_FILE_NOT_FOUND, m_itemText);
    return;
  }
  if (const std::optional<SMissingSpace> missing = FindMissingSpace()) {
    // The line that says why the run failed: where, how much, the way out.
    const std::string need = std::to_string(missing->bytes);
    if (missing->unknown) {
      m_context.log->WriteOwn(
          "No disk space is known for the downloads, nothing was downloaded: "
          "the free space of " +
          missing->folder + " cannot be read");
    } else {
      // Room comes in blocks: freeing a block more than is lacking leaves
      // more free than is needed, however the bytes are freed.
      const uint64_t more =
          static_cast<uint64_t>(missing->bytes) - missing->freeBytes + missing->blockSize;
      // What the bytes are for, so that the way out frees room for all of it.
      std::string parts;
      const char* names[] = {"the downloads", "the install's copies", "its backups",
                             "the run's own files"};
      for (int i = 0; i < 4; ++i) {
        if (missing->parts[i] == 0) continue;
        parts += (parts.empty() ? "" : ", ") + std::string(names[i]) + " " +
                 std::to_string(missing->parts[i]);
      }
      m_context.log->WriteOwn("No disk space for the update, nothing was downloaded: it needs " +
                              need + " bytes on the file system of " + missing->folder + " (" +
                              parts + "), which has " + std::to_string(missing->freeBytes) +
                              " bytes free; the way out: free " + std::to_string(more) +
                              " bytes or more there (df " + platform::ShellWord(missing->folder) +
                              " shows its space), and run again");
    }
    Fail(UPDATE_ERROR_NO_DISK_SPACE, need, missing->bytes);
    return;
  }
  if (m_items.empty()) {
    m_itemText.clear();
    Finish();
    return;
  }
  StartItem(0);
}

void CDownload::StartItem(size_t index) {
  m_currentItem = index;
  m_itemUnits = 0;
  const SItem& item = m_items[index];
  m_itemText = GetTextAfterLast(item.name);
  STransferLimits limits;
  limits.maxBytes = m_currentLimit = GetByteLimit(index);
  if (!m_context.internet->DownloadFile(item.location, item.staging,
                                        m_context.info->IsResumeDownloads(), limits)) {
    // The process ends the task; nothing more is fetched.
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_COPY_FILE, m_itemText));
  }
}

int64_t CDownload::GetByteLimit(size_t index) const {
  const SItem& item = m_items[index];
  if (item.action && item.action->GetSize() >= 0) return item.action->GetSize();
  return GetFreeSpaceLimit(index);
}

int64_t CDownload::GetFreeSpaceLimit(size_t index) const {
  const std::optional<platform::SDiskSpace> space = m_context.disks->Query(m_items[index].staging);
  if (!space) return -1;
  const int64_t freeBytes =
      static_cast<int64_t>(std::min<uint64_t>(space->freeBytes, INT64_MAX / 2));
  int64_t later = 0;
  for (size_t i = index + 1; i < m_items.size(); ++i) later += m_items[i].NeededBytes();
  // The space check let the size the location answered in: it stays allowed.
  return std::max<int64_t>(freeBytes - later - freeBytes / 10, m_items[index].NeededBytes());
}

void CDownload::OnTransferError(const SMessage& message) {
  if (message.m_lParam != TRANSFER_PAST_LIMIT || m_currentItem >= m_items.size()) {
    Fail(UPDATE_ERROR_COPY_FILE, m_itemText);
    return;
  }
  // The transfer has deleted what it wrote.
  const SItem& item = m_items[m_currentItem];
  const std::string where = MaskLocation(item.location) + " -> " + item.destination;
  DeletePayload(item.staging);
  const int64_t signedSize = item.action ? item.action->GetSize() : -1;
  if (signedSize >= 0) {
    m_context.log->WriteOwn("Download refused (it is larger than the " +
                            std::to_string(signedSize) +
                            " bytes the update description gives for it): " + where);
    Fail(UPDATE_ERROR_FILE_CORRUPT, GetTextAfterLast(item.destination), REFUSAL_SIZE);
    return;
  }
  const int64_t limit = m_currentLimit;
  m_context.log->WriteOwn(
      "Download stopped (the update description gives no size for it, and it passed the " +
      std::to_string(limit) + " bytes the free space leaves it): " + where);
  Fail(UPDATE_ERROR_NO_DISK_SPACE, std::to_string(limit), limit);
}

void CDownload::OnTransferProgress(const SMessage& message) {
  const int64_t done = message.m_wParam;
  const int64_t units = message.m_lParam;
  if (units <= 0) return;
  const int filePercent = static_cast<int>(done * 100 / units);
  m_unitsDone += done - m_itemUnits;
  m_itemUnits = done;
  const int totalPercent =
      m_totalWeight == 0 ? 100 : static_cast<int>(m_unitsDone * 100 / m_totalWeight);
  if (filePercent != m_lastFilePercent) {
    PostToOwner(SMessage::WithText(WM_FILE_PROGRESS, filePercent, m_itemText));
    m_lastFilePercent = filePercent;
  }
  if (totalPercent != m_lastTotalPercent) {
    PostToOwner(WM_TOTAL_PROGRESS, totalPercent);
    m_lastTotalPercent = totalPercent;
  }
}

void CDownload::OnTransferDone() {
  const SItem& item = m_items[m_currentItem];
  if (!IsPayloadIntact(*item.action, item.staging)) {
    const std::string name = GetTextAfterLast(item.destination);
    const bool bNoHash = item.action->GetSha256().empty();
    m_context.log->WriteOwn(
        (bNoHash ? "Download refused (the update description gives no SHA256 for it): "
                 : "Download refused (its SHA-256 is not the one the update description gives): ") +
        MaskLocation(item.location) + " -> " + item.destination);
    DeletePayload(item.staging);
    Fail(UPDATE_ERROR_FILE_CORRUPT, name, bNoHash ? REFUSAL_NO_HASH : REFUSAL_HASH);
    return;
  }
  if (!IsPlacedByInstall(m_context.paths->GetUpdaterTempFolder(), item.destination) &&
      !MoveIntoPlace(item)) {
    // The folder that could not be made says why, else the rename's error.
    const int error = errno;
    std::string why;
    const std::string folder = std::filesystem::path(item.destination).parent_path().string();
    if (folder.empty() || CFunctions::GetInstance().CreateFolderPath(folder, &why))
      why = std::strerror(error);
    m_context.log->WriteOwn("Download: cannot move " + item.staging + " to " + item.destination +
                            ": " + why);
    Fail(UPDATE_ERROR_WRITE_FILE, GetTextAfterLast(item.destination));
    return;
  }
  if (m_currentItem + 1 < m_items.size()) {
    StartItem(m_currentItem + 1);
    return;
  }
  Finish();
}

bool CDownload::MoveIntoPlace(const SItem& item) const {
  // Both lie in the updater temp folder: the move is a rename. The resume
  // file has served its purpose once the file is complete.
  const std::string folder = std::filesystem::path(item.destination).parent_path().string();
  if (!folder.empty()) CFunctions::GetInstance().CreateFolderPath(folder);
  if (std::rename(item.staging.c_str(), item.destination.c_str()) != 0) return false;
  std::error_code error;
  std::filesystem::remove(GetResumeFilePath(item.staging), error);
  return true;
}

void CDownload::Finish() {
  RemoveEmptyStagingFolders();
  PostToOwner(SMessage::WithText(WM_FILE_PROGRESS, 100, m_itemText));
  PostToOwner(WM_TOTAL_PROGRESS, 100);
  PostToOwner(WM_TASK_DONE, TASK_DOWNLOAD);
  PostQuit();
}

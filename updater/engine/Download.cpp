#include "engine/Download.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/BackUp.h"
#include "engine/HandoverProgram.h"
#include "engine/Internet.h"
#include "engine/PayloadCheck.h"
#include "engine/ProgressWeight.h"
#include "engine/ResumeFile.h"
#include "engine/SpaceLedger.h"
#include "engine/TargetFolders.h"
#include "engine/TaskProtocol.h"
#include "engine/TransferObject.h"
#include "engine/UnzipFile.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RestoreInfo.h"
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

// A path as the backups name it, and where its saved copy goes.
std::string SavedCopyOf(const CPaths& paths, const std::string& path) {
  return paths.GetBackupPath(CBackUp::RealPath(path));
}

// The journal line of a backup action, as long as it is written.
int64_t JournalLineBytes(const CBackupAction& action) {
  return static_cast<int64_t>(MakeRestoreAction(action)->FormatLine().size());
}

}  // namespace

CSpaceLedger CDownload::CountSpace(bool downloadsDone) const {
  const CUpdateInfo& info = *m_context.info;
  const CPaths& paths = *m_context.paths;
  const std::string temp = paths.GetUpdaterTempFolder();
  const bool rollback = info.IsRollbackEnabled();
  const std::string rollbackFolder =
      paths.GetRollbackFolder().empty() ? temp : paths.GetRollbackFolder();
  CSpaceLedger ledger(*m_context.disks);
  // The temp folder's disk is always checked, even for no downloads: every
  // download is staged there.
  ledger.AddGrowth(CSpaceLedger::kDownloads, temp, 0);
  std::map<std::string, int64_t> downloaded;  // destination, size
  int64_t journalBytes = 0;
  int64_t copyTargetBytes = 0;
  const auto copyTarget = [&](const std::string& target) {
    copyTargetBytes += static_cast<int64_t>(FormatXmlAttribute("path", target).size()) + 20;
  };
  for (const SItem& item : m_items) {
    const int64_t size = item.NeededBytes();
    // Fetched once more by every run, beside what an earlier run left.
    if (!downloadsDone) {
      ledger.AddFile(CSpaceLedger::kDownloads, item.staging, size, false);
      if (info.IsResumeDownloads())
        ledger.AddFile(CSpaceLedger::kDownloads, GetResumeFilePath(item.staging), 32);
      if (!IsPlacedByInstall(temp, item.destination))
        ledger.AddFile(CSpaceLedger::kDownloads, item.destination, 0, false);
    }
    if (IsPlacedByInstall(temp, item.destination)) {
      ledger.AddFile(CSpaceLedger::kInstall, item.destination, size);
      copyTarget(item.destination);
    }
    downloaded[item.destination] = size;
  }
  const auto sourceSize = [&](const std::string& path) {
    const auto found = downloaded.find(path);
    return found != downloaded.end() ? found->second : std::max<int64_t>(RegularFileSize(path), 0);
  };
  // The backup of a file or folder the install replaces or deletes: its
  // saved copy, block by block, and its journal line.
  const auto backup = [&](const std::string& path, bool folder) {
    if (!rollback) return;
    const std::string item = CBackUp::RealPath(path);
    const std::string saved = SavedCopyOf(paths, path);
    if (item.empty() || saved.empty()) return;
    journalBytes += JournalLineBytes(CBackupAction(CBackupAction::BACKUP_COPY, saved, item));
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode) && folder) {
      ledger.AddFolder(CSpaceLedger::kBackups, saved);
      ledger.AddFolderCopy(CSpaceLedger::kBackups, item, saved, CBackUp::GetUpdaterOwnPaths());
    } else if (S_ISLNK(st.st_mode)) {
      ledger.AddLink(CSpaceLedger::kBackups, saved, st.st_size);
      // The file it leads to is saved too.
      std::error_code error;
      const std::filesystem::path linked = std::filesystem::canonical(item, error);
      const int64_t bytes = error ? -1 : RegularFileSize(linked.string());
      if (bytes >= 0) {
        ledger.AddFile(CSpaceLedger::kBackups, SavedCopyOf(paths, linked.string()), bytes);
        journalBytes += JournalLineBytes(CBackupAction(CBackupAction::BACKUP_COPY, saved, item));
      }
    } else if (S_ISREG(st.st_mode)) {
      ledger.AddFile(CSpaceLedger::kBackups, saved, st.st_size);
    }
  };
  // What an archive that is there unpacks to: each entry a file of its own,
  // each a journal line with rollback (a path it adds is removed by the
  // rollback).
  const auto unpack = [&](const CFileUnzipAction& unzip) {
    const std::string destination = unzip.GetDestination();
    ledger.AddFolder(CSpaceLedger::kInstall, destination);
    if (RegularFileSize(unzip.GetLocation()) < 0) return;
    CUnzipFile zip(unzip.GetLocation());
    if (!zip.IsOpen() || !zip.GotoFile()) return;
    do {
      SUnzipEntryInfo entry;
      if (!zip.GetFileInfo(entry)) continue;
      const std::string path = destination + "/" + entry.name;
      const auto bytes =
          static_cast<int64_t>(std::min<uint64_t>(entry.uncompressedSize, INT64_MAX / 4));
      if (entry.isFolder) {
        ledger.AddFolder(CSpaceLedger::kInstall, path);
      } else if (entry.isLink) {
        ledger.AddLink(CSpaceLedger::kInstall, path, bytes);
      } else {
        ledger.AddFile(CSpaceLedger::kInstall, path, bytes);
      }
      if (rollback)
        journalBytes += JournalLineBytes(CBackupAction(CBackupAction::BACKUP_DELETE, path));
    } while (zip.GotoNextFile());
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
          ledger.AddFile(CSpaceLedger::kInstall, copy.GetNewLocation(),
                         sourceSize(copy.GetOldLocation()));
          copyTarget(copy.GetNewLocation());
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
          unpack(unzip);
          backup(unzip.GetDestination(), true);
          break;
        }
        default:
          break;
      }
    }
  }
  // The run's own files: the log's lines, the journals, what the finish
  // writes through a temporary file beside the file it replaces (the
  // restore information, the sections, the settings), and Handover.
  const std::string updater = paths.GetUpdaterFolder();
  ledger.AddGrowth(CSpaceLedger::kOwn, updater, kOwnBytes + kOwnBytesPerAction * actions);
  if (rollback) {
    ledger.AddFile(CSpaceLedger::kOwn, rollbackFolder + CBackupJournal::kFileName,
                   journalBytes + 4096, false);
    ledger.AddFile(CSpaceLedger::kOwn, temp + "restoreinfo.xml", journalBytes + 4096);
  }
  if (copyTargetBytes > 0)
    ledger.AddFile(CSpaceLedger::kOwn, rollbackFolder + CBackupJournal::kCopyTargetsFileName,
                   copyTargetBytes, false);
  ledger.AddFile(CSpaceLedger::kOwn, updater + "sections.xml",
                 std::max<int64_t>(RegularFileSize(updater + "sections.xml"), 0) + 4096);
  ledger.AddFile(CSpaceLedger::kOwn, updater + "updatersettings.ini",
                 std::max<int64_t>(RegularFileSize(updater + "updatersettings.ini"), 0) + 4096);
  if (info.IsSelfUpdate())
    ledger.AddFile(CSpaceLedger::kOwn, paths.GetStartupFolder() + CUpdateInfo::kHandoverFileName,
                   static_cast<int64_t>(GetHandoverProgram().size()));
  return ledger;
}

std::optional<CDownload::SMissingSpace> CDownload::FindMissingSpace(bool downloadsDone) const {
  const CSpaceLedger ledger = CountSpace(downloadsDone);
  std::string unknownFolder;
  const auto totals = ledger.Totals(&unknownFolder);
  if (!totals) {
    SMissingSpace unknown;
    unknown.bytes = m_totalBytes;
    unknown.folder = std::filesystem::path(unknownFolder).string() + "/";
    unknown.unknown = true;
    return unknown;
  }
  // What a write that finds no room says is measured against this.
  if (!downloadsDone) CSpaceLedger::RememberNeeds(*totals);
  for (const CSpaceLedger::STotal& total : *totals) {
    if (total.freeBytes > static_cast<uint64_t>(total.Bytes())) continue;
    SMissingSpace missing;
    missing.bytes = total.Bytes();
    missing.freeBytes = total.freeBytes;
    missing.folder = total.folder.ends_with("/") ? total.folder : total.folder + "/";
    for (int i = 0; i < CSpaceLedger::kPartCount; ++i) missing.parts[i] = total.parts[i];
    missing.blockSize = total.blockSize;
    return missing;
  }
  return std::nullopt;
}

void CDownload::FailForSpace(const SMissingSpace& missing, const char* nothingDone) {
  // The line that says why the run failed: where, how much, the way out.
  const std::string need = std::to_string(missing.bytes);
  if (missing.unknown) {
    m_context.log->WriteOwn(std::string("No disk space is known for the downloads, ") + nothingDone +
                         ": the free space of " + missing.folder + " cannot be read");
  } else {
    // Room comes in blocks: freeing a block more than is lacking leaves
    // more free than is needed, however the bytes are freed.
    const uint64_t more =
        static_cast<uint64_t>(missing.bytes) - missing.freeBytes + missing.blockSize;
    // What the bytes are for, so that the way out frees room for all of it.
    std::string parts;
    const char* names[] = {"the downloads", "the install's copies", "its backups",
                           "the run's own files"};
    for (int i = 0; i < CSpaceLedger::kPartCount; ++i) {
      if (missing.parts[i] == 0) continue;
      parts += (parts.empty() ? "" : ", ") + std::string(names[i]) + " " +
               std::to_string(missing.parts[i]);
    }
    m_context.log->WriteOwn("No disk space for the update, " + std::string(nothingDone) +
                         ": it needs " + need + " bytes on the file system of " + missing.folder +
                         " (" + parts + "), which has " + std::to_string(missing.freeBytes) +
                         " bytes free; the way out: free " + std::to_string(more) +
                         " bytes or more there (df " + platform::ShellWord(missing.folder) +
                         " shows its space), and run again");
  }
  Fail(UPDATE_ERROR_NO_DISK_SPACE, need, missing.bytes);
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
  if (const std::optional<SMissingSpace> missing = FindMissingSpace(false)) {
    FailForSpace(*missing, "nothing was downloaded");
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
  // The later downloads in whole blocks, as the space check counts them.
  int64_t later = 0;
  for (size_t i = index + 1; i < m_items.size(); ++i)
    later += CSpaceLedger::FileBlocks(m_items[i].NeededBytes(), space->blockSize,
                                      space->metadataInBlocks) *
             static_cast<int64_t>(std::max<uint64_t>(space->blockSize, 1));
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
  // The archives are there now: what they unpack to counts. A run that
  // lacks the room fails before it installs, and the way out frees what
  // the next run needs, which fetches the downloads once more.
  // The whole count, archives known, is also what a write that finds no
  // room measures against (FindMissingSpace keeps it).
  std::optional<SMissingSpace> next = FindMissingSpace(false);
  if (const std::optional<SMissingSpace> missing = FindMissingSpace(true)) {
    FailForSpace(next ? *next : *missing, "nothing was installed");
    return;
  }
  RemoveEmptyStagingFolders();
  PostToOwner(SMessage::WithText(WM_FILE_PROGRESS, 100, m_itemText));
  PostToOwner(WM_TOTAL_PROGRESS, 100);
  PostToOwner(WM_TASK_DONE, TASK_DOWNLOAD);
  PostQuit();
}

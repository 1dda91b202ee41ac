/*
 * Weighs progress in units: a path by its bytes, an install file action or a rollback backup
 * action by what it moves, so the totals of both phases can be summed before they run.
 */
#include "engine/ItemWeights.h"

#include <sys/stat.h>

#include "engine/ProgressWeight.h"
#include "engine/UnzipFile.h"
#include "foundation/BackupActions.h"
#include "foundation/Functions.h"
#include "foundation/UpdateItems.h"

int GetPathProgressWeight(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) {
    return GetProgressWeight(CFunctions::GetInstance().GetFolderSize(path, true));
  }
  return GetProgressWeight(CFunctions::GetInstance().GetFileSize(path));
}

int GetInstallItemWeight(const CFileAction& action) {
  switch (action.GetKind()) {
    case FileActionKind::Run:
    case FileActionKind::Register:
    case FileActionKind::SetFileAttr:
    case FileActionKind::Delete:
      return 1;
    case FileActionKind::Copy:
      return GetPathProgressWeight(static_cast<const CFileCopyAction&>(action).GetOldLocation());
    case FileActionKind::Unzip: {
      // The archive is opened only to count its entries; each entry is one unit, whatever its
      // size.
      CUnzipFile archive(static_cast<const CFileUnzipAction&>(action).GetLocation());
      return static_cast<int>(archive.GetFileCount());
    }
    default:
      return 0;
  }
}

int GetRollbackActionWeight(const CBackupAction& action) {
  switch (action.GetKind()) {
    case CBackupAction::BACKUP_COPY:
      return GetPathProgressWeight(action.GetFirst());
    case CBackupAction::BACKUP_DELETE:
    case CBackupAction::BACKUP_REGISTRY:
    case CBackupAction::BACKUP_UNREGISTER:
      return 1;
  }
  // Reached by a kind that the switch does not list.
  return 0;
}

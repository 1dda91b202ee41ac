/*
 * Writes one INI item per call for the shared item walk in CInstallItemsPart, which calls
 * WriteItem only after the item's file has been backed up when rollback is on. A location that
 * leads outside the application folder, a parent folder that cannot be made, or a value that
 * cannot be written is logged and posts UPDATE_ERROR_WRITE_FILE. WriteItem then returns false, so
 * the walk starts no further item.
 */
#include "engine/InstallIni.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/CopyFile.h"
#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "platform/IniFile.h"

CInstallIni::CInstallIni(const CUpdateInfo& info, CBackupActionList& backups)
    : CInstallItemsPart("CInstallIni", 1, backups, info.GetIniItemCount(),
                        info.IsRollbackEnabled()),
      m_info(info) {}

bool CInstallIni::InitInstance() {
  CLog::GetInstance().WriteOwn("CInstallIni::InitInstance()");
  return true;
}

int CInstallIni::ExitInstance() {
  CLog::GetInstance().WriteOwn("CInstallIni::ExitInstance()");
  return CInstallPart::ExitInstance();
}

std::string CInstallIni::GetBackupPath(int index) const {
  return m_info.GetIniItem(index)->GetLocation();
}

bool CInstallIni::WriteItem(int index) {
  const CIniItem& item = *m_info.GetIniItem(index);
  m_progress.itemText = LoadLanguageString(10051);
  m_progress.itemTotal = 1;
  m_progress.itemDone = 0;
  ReportProgress();

  const std::string& location = item.GetLocation();
  // Checked before any folder is made, so nothing is created along a link that leads outside the
  // application folder.
  const std::string outside =
      FindWriteOutsideFolder(location, CPaths::GetInstance().GetApplicationFolder());
  if (!outside.empty()) {
    CLog::GetInstance().WriteOwn("INI: " + location + " leads through a link to " + outside +
                                 ", outside the application folder: it is not written");
    m_progress.itemText = GetTextAfterLast(location);
    ReportProgress();
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE);
    return false;
  }
  const std::string folder = std::filesystem::path(location).parent_path().string();
  std::string folderFailure;
  // A location with no parent folder skips folder creation and goes straight to the write.
  const bool folderMade =
      folder.empty() || CFunctions::GetInstance().CreateFolderPath(folder, &folderFailure);
  // The item's lock file is the install's own: it goes when the item is done.
  std::string lockFailure;
  // Cleared so that an errno left over from an earlier call is not reported as this write's cause.
  errno = 0;
  if (!folderMade || !platform::WritePrivateProfileText(location, item.GetGroup(), item.GetKey(),
                                                        item.GetValue(), true, &lockFailure)) {
    // The reason logged is the folder failure first, then the lock failure, then errno; it is
    // empty when none of them is set.
    const std::string why = !folderMade            ? folderFailure
                            : !lockFailure.empty() ? lockFailure
                            : errno != 0           ? std::string(std::strerror(errno))
                                                   : std::string();
    CLog::GetInstance().WriteOwn("INI: cannot write " + item.GetKey() + " into " + location +
                                 (why.empty() ? "" : ": " + why));
    m_progress.itemText = GetTextAfterLast(location);
    ReportProgress();
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE);
    return false;
  }
  m_progress.itemDone = 1;
  // One unit per item, matching the part's weight total, which is the item count.
  m_progress.partUnitsDone += 1;
  ReportProgress();
  return true;
}

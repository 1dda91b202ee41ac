#include "engine/InstallIni.h"

#include <filesystem>

#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "platform/IniFile.h"

CInstallIni::CInstallIni(const CUpdateInfo& info, CBackupActionList& backups)
    : CInstallPart("CInstallIni", 1, backups), m_info(info) {}

bool CInstallIni::InitInstance() {
  CLog::GetInstance().Write("CInstallIni::InitInstance()");
  m_weightTotal = m_info.GetIniItemCount();
  return true;
}

int CInstallIni::ExitInstance() {
  CLog::GetInstance().Write("CInstallIni::ExitInstance()");
  return CInstallPart::ExitInstance();
}

void CInstallIni::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_INSTALL_START:
      m_index = -1;
      NextItem();
      return;
    case WM_BACKUP_DONE:
      if (m_index < m_info.GetIniItemCount()) {
        WriteItem();
      } else {
        PostToOwner(WM_INSTALL_PART_DONE, 1);
      }
      return;
    case WM_TASK_ERROR:
      // The backup failed: the value is not written, since it could not be
      // rolled back.
      PostToOwner(WM_TASK_ERROR, message.m_wParam);
      return;
    default:
      return;
  }
}

void CInstallIni::NextItem() {
  ++m_index;
  if (m_index >= m_info.GetIniItemCount()) {
    PostToOwner(WM_INSTALL_PART_DONE, 1);
    return;
  }
  if (m_info.IsRollbackEnabled()) {
    if (!StartBackup(CBackUp::File, m_info.GetIniItem(m_index)->GetLocation())) {
      PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE);
    }
    return;
  }
  WriteItem();
}

void CInstallIni::WriteItem() {
  const CIniItem& item = *m_info.GetIniItem(m_index);
  m_progress.itemText = LoadLanguageString(10051);
  m_progress.itemTotal = 1;
  m_progress.itemDone = 0;
  ReportProgress();

  const std::string& location = item.GetLocation();
  const std::string folder = std::filesystem::path(location).parent_path().string();
  const bool folderMade = folder.empty() || CFunctions::GetInstance().CreateFolderPath(folder);
  if (!folderMade || !platform::WritePrivateProfileText(location, item.GetGroup(), item.GetKey(),
                                                        item.GetValue())) {
    CLog::GetInstance().Write("INI: cannot write " + item.GetKey() + " into " + location);
    m_progress.itemText = GetTextAfterLast(location);
    ReportProgress();
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE);
    return;
  }
  m_progress.itemDone = 1;
  m_progress.partUnitsDone += 1;
  ReportProgress();
  NextItem();
}

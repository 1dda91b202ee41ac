#include "engine/InstallPart.h"

#include "engine/CopyFile.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupActions.h"

CInstallPart::CInstallPart(std::string name, int32_t part, CBackupActionList& backups)
    : CThread(std::move(name)), m_backups(backups) {
  m_progress.part = part;
}

void CInstallPart::ReportProgress() const {
  SMessage message = SMessage::Make(WM_INSTALL_PROGRESS);
  message.m_text = m_progress.itemText;
  message.m_value = m_progress;
  PostToOwner(std::move(message));
}

bool CInstallPart::StartBackup(CBackUp::EKind kind, const std::string& path) {
  CThread* worker = StartChild(std::make_unique<CBackUp>(kind, path, m_backups));
  return StartTransfer(worker, GetRef());
}

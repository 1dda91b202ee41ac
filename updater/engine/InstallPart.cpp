/*
 * Holds the shared part code and the one-unit-per-item walk used by the INI and registry parts.
 * START resets the index, and NextItem either starts a backup and waits for BACKUP_DONE, or writes
 * at once. A successful write posts NEXT_ITEM back to this thread, so each item is handled in its
 * own message.
 */
#include "engine/InstallPart.h"

#include "engine/CopyFile.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupActions.h"

CInstallPart::CInstallPart(std::string name, int32_t part, CBackupActionList& backups)
    : CThread(std::move(name)), m_backups(backups) {
  m_progress.part = part;
}

void CInstallPart::ReportProgress() const {
  // The message carries a copy of the record, so later changes to m_progress do not alter reports
  // already posted.
  SMessage message = SMessage::Make(WM_INSTALL_PROGRESS);
  message.m_text = m_progress.itemText;
  message.m_value = m_progress;
  PostToOwner(std::move(message));
}

bool CInstallPart::StartBackup(CBackUp::EKind kind, const std::string& path) {
  CThread* worker = StartChild(std::make_unique<CBackUp>(kind, path, m_backups));
  // Returns whatever StartTransfer gives for the new worker.
  return StartTransfer(worker, GetRef());
}

CInstallItemsPart::CInstallItemsPart(std::string name, int32_t part, CBackupActionList& backups,
                                     int itemCount, bool rollback)
    : CInstallPart(std::move(name), part, backups), m_itemCount(itemCount), m_rollback(rollback) {
  m_weightTotal = itemCount;
}

void CInstallItemsPart::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_INSTALL_START:
      // Set to -1 because NextItem increments before use, so the first item handled is 0.
      m_index = -1;
      NextItem();
      return;
    case WM_INSTALL_NEXT_ITEM:
      NextItem();
      return;
    case WM_BACKUP_DONE:
      Write();
      return;
    case WM_TASK_ERROR:
      // The backup failed: the item is not written, since it could not be
      // rolled back.
      PostToOwner(WM_TASK_ERROR, message.m_wParam);
      return;
    default:
      return;
  }
}

void CInstallItemsPart::NextItem() {
  ++m_index;
  if (m_index >= m_itemCount) {
    PostToOwner(WM_INSTALL_PART_DONE, m_progress.part);
    return;
  }
  if (m_rollback) {
    // With rollback on, the write waits for WM_BACKUP_DONE or WM_TASK_ERROR.
    if (!StartBackup(GetBackupKind(), GetBackupPath(m_index))) {
      PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE);
    }
    return;
  }
  Write();
}

void CInstallItemsPart::Write() {
  // Skips a BACKUP_DONE that arrives with no current item.
  if (m_index < 0 || m_index >= m_itemCount) return;
  if (!WriteItem(m_index)) return;
  Post(WM_INSTALL_NEXT_ITEM);
}

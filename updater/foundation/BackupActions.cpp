/*
 * Keeps the process's backup records in the order they were made. Once a journal is open, each
 * record is written there first and is stored in memory only if the journal took it. AddCopy and
 * AddDelete first look for an earlier record of the same path and keep that one. Registry and
 * unregister records are appended without that check.
 */
#include "foundation/BackupActions.h"

#include <new>

#include "foundation/BackupJournal.h"

CBackupActionList& CBackupActionList::GetInstance() {
  static CBackupActionList instance;
  return instance;
}

CBackupActionList::CBackupActionList() = default;
CBackupActionList::~CBackupActionList() = default;

// The new journal replaces the current one only after it opens; if it fails to open, the current
// journal stays in use.
bool CBackupActionList::OpenJournal(const std::string& path) {
  auto journal = std::make_unique<CBackupJournal>();
  if (!journal->Open(path)) return false;
  m_journal = std::move(journal);
  return true;
}

std::string CBackupActionList::GetJournalPath() const {
  return m_journal && m_journal->IsOpen() ? m_journal->GetPath() : std::string();
}

CBackupJournal* CBackupActionList::GetJournal() const {
  return m_journal && m_journal->IsOpen() ? m_journal.get() : nullptr;
}

// Only a journal this list opened is removed. With none open, no file is touched and the result is
// true.
bool CBackupActionList::ClearJournal() {
  if (!m_journal) return true;
  const std::string path = m_journal->GetPath();
  m_journal.reset();
  return CBackupJournal::Clear(path);
}

void CBackupActionList::Free() {
  m_actions.clear();
  m_journal.reset();
}

template <typename... Args>
bool CBackupActionList::Append(Args&&... args) {
  try {
    auto action = std::make_unique<CBackupAction>(std::forward<Args>(args)...);
    // The journal comes first, so an action it refuses (a failed write or a NUL byte) is never
    // stored.
    if (m_journal && !m_journal->Record(*action)) return false;
    m_actions.push_back(std::move(action));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CBackupActionList::Holds(CBackupAction::Kind kind, const std::string& first,
                              const std::string& second) const {
  for (const auto& action : m_actions) {
    if (action->GetKind() != kind) continue;
    // Copies match on the changed path (second), deletes on first. For example, a later AddCopy of
    // the same target with another saved copy finds the earlier record and returns true.
    if (kind == CBackupAction::BACKUP_COPY ? action->GetSecond() == second
                                           : action->GetFirst() == first)
      return true;
  }
  return false;
}

bool CBackupActionList::AddCopy(const std::string& oldPath, const std::string& newPath) {
  return Holds(CBackupAction::BACKUP_COPY, oldPath, newPath) ||
         Append(CBackupAction::BACKUP_COPY, oldPath, newPath);
}

bool CBackupActionList::AddDelete(const std::string& location) {
  return Holds(CBackupAction::BACKUP_DELETE, location, {}) ||
         Append(CBackupAction::BACKUP_DELETE, location);
}

bool CBackupActionList::AddRegistry(const std::string& registryPath, const std::string& value,
                                    const std::string& valueType, bool existed) {
  return Append(CBackupAction::BACKUP_REGISTRY, registryPath, value, valueType, existed);
}

bool CBackupActionList::AddUnregister(const std::string& file) {
  return Append(CBackupAction::BACKUP_UNREGISTER, file);
}

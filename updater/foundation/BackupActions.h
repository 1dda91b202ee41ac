// The changes of one install that were backed up, in the order they were
// made: the rollback of a failed or cancelled run replays them, and after a
// completed install with rollback enabled they become "restoreinfo.xml"
// (CRestoreInfo).
//
// One list per process (CBackupActionList::GetInstance), filled by one
// backup worker at a time during the install and read by the rollback after
// the install task has ended; no locks. The list has no fixed capacity.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The value types that a registry backup records.
constexpr const char* kRegistryValueString = "string";
constexpr const char* kRegistryValueDword = "dword";
constexpr const char* kRegistryValueBinary = "binary";

class CBackupAction {
 public:
  enum Kind : int32_t {
    BACKUP_COPY = 0,        // first: the saved copy; second: the path that was changed
    BACKUP_DELETE = 1,      // first: what the install created (a file or a folder tree)
    BACKUP_REGISTRY = 2,    // first: the registry path; second: the value before the change
    BACKUP_UNREGISTER = 3,  // first: the file that was registered
  };

  CBackupAction(Kind kind, std::string first, std::string second = {},
                std::string valueType = kRegistryValueString, bool existed = true)
      : m_kind(kind),
        m_first(std::move(first)),
        m_second(std::move(second)),
        m_valueType(std::move(valueType)),
        m_existed(existed) {}

  Kind GetKind() const { return m_kind; }
  const std::string& GetFirst() const { return m_first; }
  const std::string& GetSecond() const { return m_second; }
  // Registry only: "string", "dword" (the value in decimal) or "binary" (the
  // bytes as hex digits), and whether the value existed before the change
  // (when not, undoing removes it).
  const std::string& GetValueType() const { return m_valueType; }
  bool GetExisted() const { return m_existed; }

 private:
  Kind m_kind;
  std::string m_first;
  std::string m_second;
  std::string m_valueType;
  bool m_existed;
};

class CBackupJournal;

class CBackupActionList {
 public:
  static CBackupActionList& GetInstance();
  // A list of its own (the process uses GetInstance).
  CBackupActionList();
  ~CBackupActionList();
  CBackupActionList(const CBackupActionList&) = delete;
  CBackupActionList& operator=(const CBackupActionList&) = delete;

  // From now on every record added is appended to the journal at path
  // (CBackupJournal) and synced before Add* returns; an action that cannot
  // be journalled is not stored. False when the journal cannot be opened.
  bool OpenJournal(const std::string& path);
  // The open journal's path; empty when none is open.
  std::string GetJournalPath() const;
  // Closes the journal and removes its file; true when none is left.
  bool ClearJournal();
  // The open journal, for what the run records beside the actions; null
  // when none is open.
  CBackupJournal* GetJournal() const;

  // Each returns true when the change is on the list afterwards (also when
  // an earlier backup of the same path already is: the first one wins), and
  // false when it could not be stored; the install must then not make the
  // change, since it could not be rolled back.
  bool AddCopy(const std::string& oldPath, const std::string& newPath);
  bool AddDelete(const std::string& location);
  bool AddRegistry(const std::string& registryPath, const std::string& value,
                   const std::string& valueType = kRegistryValueString, bool existed = true);
  bool AddUnregister(const std::string& file);

  int GetCount() const { return static_cast<int>(m_actions.size()); }
  const CBackupAction* GetAt(int index) const {
    return m_actions[static_cast<size_t>(index)].get();
  }
  // Deletes every record and closes the journal (its file stays).
  void Free();

 private:
  template <typename... Args>
  bool Append(Args&&... args);
  bool Holds(CBackupAction::Kind kind, const std::string& first, const std::string& second) const;

  std::vector<std::unique_ptr<CBackupAction>> m_actions;
  std::unique_ptr<CBackupJournal> m_journal;
};

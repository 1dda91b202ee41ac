// "restoreinfo.xml": how to undo a completed install. After an install with
// rollback enabled the finish work builds it from the backup list, the
// application version and the installed sections as they stood before the
// run, and writes it into the run's updater temp folder; the restore tool
// reads it back and replays its actions in order.
//
// The file is UTF-8 with CR LF line ends, values escaped as XML attributes.
// One object per process (GetInstance), used by one thread at a time.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/BackupActions.h"
#include "foundation/InstalledSections.h"

class CXmlDocument;

// One action of the file: a backup action as the restore replays it.
class CRestoreAction {
 public:
  virtual ~CRestoreAction() = default;
  CBackupAction::Kind GetKind() const { return m_kind; }
  // The action's line of the file, with its line end.
  virtual std::string FormatLine() const = 0;

 protected:
  explicit CRestoreAction(CBackupAction::Kind kind) : m_kind(kind) {}

 private:
  CBackupAction::Kind m_kind;
};

class CRestoreCopyAction : public CRestoreAction {
 public:
  CRestoreCopyAction(std::string oldPath, std::string newPath)
      : CRestoreAction(CBackupAction::BACKUP_COPY),
        m_old(std::move(oldPath)),
        m_new(std::move(newPath)) {}
  // The saved copy, and the path it is copied back over.
  const std::string& GetOld() const { return m_old; }
  const std::string& GetNew() const { return m_new; }
  std::string FormatLine() const override;

 private:
  std::string m_old;
  std::string m_new;
};

class CRestoreDeleteAction : public CRestoreAction {
 public:
  explicit CRestoreDeleteAction(std::string location)
      : CRestoreAction(CBackupAction::BACKUP_DELETE), m_location(std::move(location)) {}
  const std::string& GetLocation() const { return m_location; }
  std::string FormatLine() const override;

 private:
  std::string m_location;
};

class CRestoreRegistryAction : public CRestoreAction {
 public:
  CRestoreRegistryAction(std::string key, std::string value,
                         std::string valueType = kRegistryValueString, bool existed = true)
      : CRestoreAction(CBackupAction::BACKUP_REGISTRY),
        m_key(std::move(key)),
        m_value(std::move(value)),
        m_valueType(std::move(valueType)),
        m_existed(existed) {}
  const std::string& GetKey() const { return m_key; }
  const std::string& GetValue() const { return m_value; }
  // As CBackupAction has them.
  const std::string& GetValueType() const { return m_valueType; }
  bool GetExisted() const { return m_existed; }
  std::string FormatLine() const override;

 private:
  std::string m_key;
  std::string m_value;
  std::string m_valueType;
  bool m_existed;
};

class CRestoreUnregisterAction : public CRestoreAction {
 public:
  explicit CRestoreUnregisterAction(std::string file)
      : CRestoreAction(CBackupAction::BACKUP_UNREGISTER), m_file(std::move(file)) {}
  const std::string& GetFile() const { return m_file; }
  std::string FormatLine() const override;

 private:
  std::string m_file;
};

// ' name="value"' with the value escaped, line breaks and tabs included, so
// that it stays on one line and reads back unchanged.
std::string FormatXmlAttribute(const char* name, const std::string& value);

// Whether the current element of the document is as this updater writes
// it: ended, holding nothing but white space beside its child elements,
// with each required attribute once and no attribute but those and the
// optional ones. Anything else is damage (a changed byte, a cut), and the
// file holding it cannot be read.
bool IsElementAsWritten(const CXmlDocument& document,
                        std::initializer_list<std::string_view> required,
                        std::initializer_list<std::string_view> optional = {});
// Whether the current element has no child elements.
bool HasNoChildren(CXmlDocument& document);

// The restore action that undoes what a backup action records, and back.
std::unique_ptr<CRestoreAction> MakeRestoreAction(const CBackupAction& action);
CBackupAction ToBackupAction(const CRestoreAction& action);

class CRestoreInfo {
 public:
  static CRestoreInfo& GetInstance();
  // An object of its own (the process uses GetInstance).
  CRestoreInfo() = default;

  // Fills the object from the application version of the settings, the
  // installed sections as they were before the run, and every backup action.
  void Build(const CInstalledSections& sectionsBefore,
             const CBackupActionList& actions = CBackupActionList::GetInstance());
  // The same from the parts as a run's journal keeps them.
  void Build(std::string version, std::vector<CSectionVersion> sectionsBefore,
             const std::vector<CBackupAction>& actions);
  // Replaces the file; false when it could not be written.
  bool Write(const std::string& path) const;
  // False (and nothing held) when the file has no RESTOREINFO element, or
  // when it is not whole as written: an element not ended (a file cut
  // short), an element, attribute, action type or value type it does not
  // know where it expects one it does, text between its elements.
  bool Read(const std::string& path);
  // As Read, from the file's text.
  bool ReadText(const std::string& text);

  const std::string& GetVersion() const { return m_version; }
  int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
  CSectionVersion GetSection(int index) const { return m_sections[static_cast<size_t>(index)]; }
  int GetActionCount() const { return static_cast<int>(m_actions.size()); }
  const CRestoreAction* GetAction(int index) const {
    return m_actions[static_cast<size_t>(index)].get();
  }
  // Deletes the actions and forgets the sections.
  void FreeActions();

  // The whole text that Write writes.
  std::string Format() const;

 private:
  std::string m_version;
  std::vector<CSectionVersion> m_sections;
  std::vector<std::unique_ptr<CRestoreAction>> m_actions;
};

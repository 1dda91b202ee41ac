// The records of an update description (CUpdateInfo): sections, FILE records
// with their file actions, INI, registry and shortcut items and pop-up menu
// items. The description reader builds them; the update engine and the
// windows only read them, apart from the to-update flag of a FILE record and
// the selected flag of a section. Texts are UTF-8 and already expanded; local
// paths use "/".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One SECTION of the description: a part of the application that the user
// may choose to update.
class CUpdateSection {
 public:
  CUpdateSection(std::string name, std::string title, std::string version, std::string description,
                 std::string parent, std::string url, bool check, bool enabled)
      : m_name(std::move(name)),
        m_title(std::move(title)),
        m_version(std::move(version)),
        m_description(std::move(description)),
        m_parent(std::move(parent)),
        m_url(std::move(url)),
        m_check(check),
        m_enabled(enabled),
        m_selected(check) {}
  virtual ~CUpdateSection() = default;

  const std::string& GetName() const { return m_name; }
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetVersion() const { return m_version; }
  const std::string& GetDescription() const { return m_description; }
  // The name of the enclosing SECTION; empty directly under SECTIONS.
  const std::string& GetParent() const { return m_parent; }
  const std::string& GetUrl() const { return m_url; }
  // The initial state of the section's check box.
  bool GetDefaultCheck() const { return m_check; }
  // Whether the user may change the check box.
  bool IsEnabled() const { return m_enabled; }
  bool IsSelected() const { return m_selected; }
  void SetSelected(bool selected) { m_selected = selected; }

 private:
  std::string m_name;
  std::string m_title;
  std::string m_version;
  std::string m_description;
  std::string m_parent;
  std::string m_url;
  bool m_check;
  bool m_enabled;
  bool m_selected;
};

// The kinds of file actions; each record also carries its type text.
enum class FileActionKind { Download, Copy, Run, Delete, Unzip, SetFileAttr, Register };

// Windows file-attribute bits, as a setfileattr action carries them.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;

// The beginning shared by the file actions: the type text ("download",
// "copy", "run", "delete", "unzip", "setfileattr", "register").
class CFileAction {
 public:
  virtual ~CFileAction() = default;
  const std::string& GetType() const { return m_type; }
  FileActionKind GetKind() const { return m_kind; }
  // The type text of a kind, and the kind of a type text (false for any
  // other text; compared exactly).
  static const char* GetTypeText(FileActionKind kind);
  static bool GetKindOf(const std::string& type, FileActionKind& kind);

 protected:
  explicit CFileAction(FileActionKind kind) : m_type(GetTypeText(kind)), m_kind(kind) {}

 private:
  std::string m_type;
  FileActionKind m_kind;
};

// Fetches the first location that works to the destination. An empty
// destination stands for the updater temp folder followed by the file name
// of the location that answered (GetFileName).
//
// The downloaded file is used only when its SHA-256 is the one the signed
// description gives for it; only content that is merely displayed (the
// pop-up menu bitmaps) is fetched without one. The size the description
// gives beside the SHA-256 bounds the transfer: a server that sends more is
// cut off at once.
class CFileDownloadAction : public CFileAction {
 public:
  static constexpr size_t kMaxLocations = 100;
  explicit CFileDownloadAction(std::string destination, std::string sha256 = {}, int64_t size = -1)
      : CFileAction(FileActionKind::Download),
        m_destination(std::move(destination)),
        m_sha256(std::move(sha256)),
        m_size(size) {}
  // False (and nothing added) when the action holds kMaxLocations already.
  // fileName: what the location's download is named in the updater temp
  // folder; without one, the location's part after its last "\" or "/"
  // (GetTextAfterLast).
  bool AddLocation(std::string location, std::optional<std::string> fileName = std::nullopt);
  int GetLocationCount() const { return static_cast<int>(m_locations.size()); }
  const std::string& GetLocation(int index) const {
    return m_locations[static_cast<size_t>(index)];
  }
  const std::string& GetFileName(int index) const {
    return m_fileNames[static_cast<size_t>(index)];
  }
  const std::string& GetDestination() const { return m_destination; }
  // 64 lower-case hexadecimal digits; empty when the description gives none
  // (or none that is one).
  const std::string& GetSha256() const { return m_sha256; }
  // The payload's size in bytes; -1 when the description gives none.
  int64_t GetSize() const { return m_size; }
  bool IsDisplayedOnly() const { return m_bDisplayedOnly; }
  void SetDisplayedOnly(bool displayedOnly) { m_bDisplayedOnly = displayedOnly; }

 private:
  std::vector<std::string> m_locations;
  std::vector<std::string> m_fileNames;
  std::string m_destination;
  std::string m_sha256;
  int64_t m_size;
  bool m_bDisplayedOnly = false;
};

class CFileCopyAction : public CFileAction {
 public:
  CFileCopyAction(std::string oldLocation, std::string newLocation, bool overwrite)
      : CFileAction(FileActionKind::Copy),
        m_oldLocation(std::move(oldLocation)),
        m_newLocation(std::move(newLocation)),
        m_overwrite(overwrite) {}
  const std::string& GetOldLocation() const { return m_oldLocation; }
  const std::string& GetNewLocation() const { return m_newLocation; }
  bool GetOverwrite() const { return m_overwrite; }

 private:
  std::string m_oldLocation;
  std::string m_newLocation;
  bool m_overwrite;
};

class CFileRunAction : public CFileAction {
 public:
  CFileRunAction(std::string location, std::string parameters, bool wait)
      : CFileAction(FileActionKind::Run),
        m_location(std::move(location)),
        m_parameters(std::move(parameters)),
        m_wait(wait) {}
  const std::string& GetLocation() const { return m_location; }
  const std::string& GetParameters() const { return m_parameters; }
  bool GetWait() const { return m_wait; }

 private:
  std::string m_location;
  std::string m_parameters;
  bool m_wait;
};

class CFileDeleteAction : public CFileAction {
 public:
  CFileDeleteAction(std::string location, bool askUser)
      : CFileAction(FileActionKind::Delete), m_location(std::move(location)), m_askUser(askUser) {}
  const std::string& GetLocation() const { return m_location; }
  bool GetAskUser() const { return m_askUser; }

 private:
  std::string m_location;
  bool m_askUser;
};

class CFileUnzipAction : public CFileAction {
 public:
  CFileUnzipAction(std::string location, std::string destination)
      : CFileAction(FileActionKind::Unzip),
        m_location(std::move(location)),
        m_destination(std::move(destination)) {}
  // The archive, and the folder it is unpacked into.
  const std::string& GetLocation() const { return m_location; }
  const std::string& GetDestination() const { return m_destination; }

 private:
  std::string m_location;
  std::string m_destination;
};

class CFileSetAttrAction : public CFileAction {
 public:
  CFileSetAttrAction(std::string location, uint32_t attributes)
      : CFileAction(FileActionKind::SetFileAttr),
        m_location(std::move(location)),
        m_attributes(attributes) {}
  const std::string& GetLocation() const { return m_location; }
  // FILE_ATTRIBUTE_ bits.
  uint32_t GetAttributes() const { return m_attributes; }

 private:
  std::string m_location;
  uint32_t m_attributes;
};

class CFileRegisterAction : public CFileAction {
 public:
  CFileRegisterAction(std::string location, bool askUser)
      : CFileAction(FileActionKind::Register),
        m_location(std::move(location)),
        m_askUser(askUser) {}
  const std::string& GetLocation() const { return m_location; }
  bool GetAskUser() const { return m_askUser; }

 private:
  std::string m_location;
  bool m_askUser;
};

// One FILE of the description with its actions, which it owns.
class CUpdateFileItem {
 public:
  static constexpr size_t kMaxActions = 1024;

  CUpdateFileItem(std::string name, std::string location, std::string version, std::string date,
                  std::string hash, std::string check, std::string section)
      : m_name(std::move(name)),
        m_location(std::move(location)),
        m_version(std::move(version)),
        m_date(std::move(date)),
        m_hash(std::move(hash)),
        m_check(std::move(check)),
        m_section(std::move(section)) {}
  virtual ~CUpdateFileItem() = default;

  const std::string& GetName() const { return m_name; }
  const std::string& GetLocation() const { return m_location; }
  const std::string& GetVersion() const { return m_version; }
  const std::string& GetDate() const { return m_date; }
  const std::string& GetHash() const { return m_hash; }
  // How the version check compares the file.
  const std::string& GetCheck() const { return m_check; }
  // Empty: the file belongs to every update.
  const std::string& GetSection() const { return m_section; }

  // The index the action received, or -1 when the record is full (the
  // action is then dropped).
  int AddAction(std::unique_ptr<CFileAction> action);
  int GetActionCount() const { return static_cast<int>(m_actions.size()); }
  const CFileAction* GetAction(int index) const {
    return m_actions[static_cast<size_t>(index)].get();
  }

  bool GetToUpdate() const { return m_toUpdate; }
  void SetToUpdate(bool toUpdate) { m_toUpdate = toUpdate; }

 private:
  std::string m_name;
  std::string m_location;
  std::string m_version;
  std::string m_date;
  std::string m_hash;
  std::string m_check;
  std::string m_section;
  std::vector<std::unique_ptr<CFileAction>> m_actions;
  bool m_toUpdate = true;
};

// One INI value to write.
class CIniItem {
 public:
  CIniItem(std::string location, std::string group, std::string key, std::string value)
      : m_location(std::move(location)),
        m_group(std::move(group)),
        m_key(std::move(key)),
        m_value(std::move(value)) {}
  virtual ~CIniItem() = default;
  const std::string& GetLocation() const { return m_location; }
  const std::string& GetGroup() const { return m_group; }
  const std::string& GetKey() const { return m_key; }
  const std::string& GetValue() const { return m_value; }

 private:
  std::string m_location;
  std::string m_group;
  std::string m_key;
  std::string m_value;
};

// One registry value to write. The key is root, key path and value name
// joined by "\"; the kind is "string", "dword" (the value a decimal number)
// or "binary" (the value's bytes).
class CRegistryItem {
 public:
  CRegistryItem(std::string key, std::string value, std::string kind)
      : m_key(std::move(key)), m_value(std::move(value)), m_kind(std::move(kind)) {}
  virtual ~CRegistryItem() = default;
  const std::string& GetKey() const { return m_key; }
  const std::string& GetValue() const { return m_value; }
  const std::string& GetKind() const { return m_kind; }

 private:
  std::string m_key;
  std::string m_value;
  std::string m_kind;
};

// Window states of a shortcut.
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;

// One shortcut (a desktop entry here) to create.
class CShortcutItem {
 public:
  CShortcutItem(std::string targetFile, std::string workingDirectory, std::string parameters,
                std::string description, std::string iconFile, std::string linkFile,
                int32_t iconIndex, int32_t showMode)
      : m_targetFile(std::move(targetFile)),
        m_workingDirectory(std::move(workingDirectory)),
        m_parameters(std::move(parameters)),
        m_description(std::move(description)),
        m_iconFile(std::move(iconFile)),
        m_linkFile(std::move(linkFile)),
        m_iconIndex(iconIndex),
        m_showMode(showMode) {}
  virtual ~CShortcutItem() = default;
  const std::string& GetTargetFile() const { return m_targetFile; }
  const std::string& GetWorkingDirectory() const { return m_workingDirectory; }
  const std::string& GetParameters() const { return m_parameters; }
  const std::string& GetDescription() const { return m_description; }
  const std::string& GetIconFile() const { return m_iconFile; }
  const std::string& GetLinkFile() const { return m_linkFile; }
  int32_t GetIconIndex() const { return m_iconIndex; }
  int32_t GetShowMode() const { return m_showMode; }

 private:
  std::string m_targetFile;
  std::string m_workingDirectory;
  std::string m_parameters;
  std::string m_description;
  std::string m_iconFile;
  std::string m_linkFile;
  int32_t m_iconIndex;
  int32_t m_showMode;
};

// One entry of the tray icon's menu: what it shows and starts.
struct CPopupMenuItem {
  std::string m_text;
  std::string m_location;
  std::string m_parameters;
  // Where the entry's bitmap is downloaded from, as the description writes
  // it (the download's location carries the credentials variables' values;
  // its file name in the updater temp folder is this text's); empty for
  // none.
  std::string m_bitmap;
};

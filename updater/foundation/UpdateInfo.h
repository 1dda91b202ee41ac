// Everything one update description ("updatefile.xml") says, in memory: the
// general values, the HTML message, the features, the user constants, the
// sections, the FILE records with their file actions, the INI, registry and
// shortcut items and the pop-up menu items. Its EVENTS go into the event
// action table.
//
// One object per process (GetInstance). The version check reads the
// description into it once per run (LoadUpdateFile) and may append the
// updater's own FILE record (AddSelfUpdate); afterwards the engine and the
// windows only read it, apart from the to-update flags of the FILE records,
// the selected flags of the sections and the create-shortcuts flag. No locks:
// each of those is written by one thread before the task that reads it runs.
// Every kind of record has a capacity (the kMax constants here, in
// UpdateItems.h and EventActions.h). A description holding more records of a
// kind than its capacity is damaged: the read keeps none past it, logs the
// kind, the capacity and the count as a parse error, and fails, so nothing of
// it is installed. The updater's own record (AddSelfUpdate) is not one of the
// description's and is not counted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/DescriptionFault.h"
#include "foundation/UpdateItems.h"

class CEventActionTable;
class CFunctions;
class CLog;
class CPaths;
class CSelfUpdateInfo;
class CXmlDocument;

// GENERAL/CLOSEAPPLICATION: whether the install closes the application.
enum CloseMode : int32_t {
  CLOSEMODE_CLOSE = 0,               // "true"
  CLOSEMODE_DONT_CLOSE = 1,          // missing, "false" or any other text
  CLOSEMODE_RESTART_APP = 2,         // "restart"
  CLOSEMODE_RESTART_SYSTEM = 3,      // "restartsystem"
  CLOSEMODE_RESTART_SYSTEM_APP = 4,  // "restartsystemapp"
};

class CUpdateInfo {
 public:
  static constexpr size_t kMaxSections = 1024;
  static constexpr size_t kMaxFiles = 1024;
  static constexpr size_t kMaxIniItems = 1024;
  static constexpr size_t kMaxRegistryItems = 1024;
  static constexpr size_t kMaxShortcuts = 1024;
  static constexpr size_t kMaxConstants = 1024;
  // The wizard's list of what is new and the tray menu's own entries are
  // only shown: past these the rest is left unread (the log says how many),
  // while a record of the kinds above that would be lost damages the whole
  // description, since its loss would change what is installed.
  static constexpr size_t kMaxFeatures = 5;
  static constexpr size_t kMaxPopupItems = 10;
  // The name of the FILE record that the self-update adds.
  static constexpr const char* kSelfUpdateFileName = "Updater";
  // The helper that copies the staged updater over the running one; the
  // install writes it into the start-up folder.
  static constexpr const char* kHandoverFileName = "handover";
  // What a scrambled description begins with.
  static constexpr const char* kScrambledMarker = "enc";

  using Feature = std::pair<std::string, std::string>;  // text, link

  static CUpdateInfo& GetInstance();
  // An object of its own (the process uses GetInstance).
  CUpdateInfo(CFunctions& functions, CPaths& paths, CLog& log, CEventActionTable& events);
  CUpdateInfo(const CUpdateInfo&) = delete;
  CUpdateInfo& operator=(const CUpdateInfo&) = delete;

  // --- Reading (each parse error is one "UPDATEFILE PARSE ERROR: " line in
  // the log and fails the read; what was read before the error stays). ---

  // Reads the description; true when it was read whole.
  bool LoadUpdateFile(const std::string& path);
  // Why the last LoadUpdateFile found no UPDATEINFO in a scrambled file: no
  // key phrase was set, or the one set did not unscramble it. None for any
  // other outcome, so that the windows can name the key, not a corrupt file.
  enum class EScrambleKeyFault { None, NoKeyPhrase, KeyPhrase };
  EScrambleKeyFault GetScrambleKeyFault() const { return m_scrambleKeyFault; }
  // The SEQUENCE location when the application's version is lower than its
  // MINIMUMVERSION, else empty text. Nothing is expanded; never fails.
  std::string GetSequenceLocation(const std::string& path);
  // Reads the file into the document, unscrambling a scrambled one with the
  // configured key. A damaged file (see ReadTextFile) gives an empty
  // document, and damage (when given) where it is damaged.
  void LoadDocument(const std::string& path, CXmlDocument& document,
                    std::optional<SDescriptionFault>* damage = nullptr);
  // The file's text (UTF-16 with its mark, UTF-8 or Windows-1252) as UTF-8;
  // empty when it cannot be read. A file whose text holds a zero (a NUL
  // byte, or a NUL character of a UTF-16 file) is damaged: the text would
  // end there, so none of it is taken; damage (when given) says where.
  // Shared by "selfupdate.xml".
  static std::string ReadTextFile(const std::string& path,
                                  std::optional<SDescriptionFault>* damage = nullptr);
  // The root reader, with the document's cursor at the top.
  bool ReadUpdateInfo(CXmlDocument& document);

  // Adds what replaces the updater when "selfupdate.xml" (at path) announces
  // another version than the running one: a FILE record, whose download
  // carries the description's SHA256, and an ONCLOSE run action. Does
  // nothing when self-update is off. An older version than the running one
  // is taken only when the description's RECALL names the running version;
  // otherwise nothing is added, a line is logged and the result is false, so
  // a replayed old self-update cannot put back an older updater. A damaged
  // "selfupdate.xml" (a zero in its text) is refused the same way.
  bool AddSelfUpdate(const std::string& path);
  bool AddSelfUpdate(const std::string& path, CSelfUpdateInfo& selfUpdate);

  // The constants (in the order they were defined), then the path variables.
  std::string ExpandConstants(std::string_view text) const;
  // The one rule of the connection credentials and the logins of every
  // protocol: whether a request to the URL may carry them. The URL's origin
  // (scheme, host and port, as curl reads them) must be that of UPDATEINFO
  // URL, the same host over https on its usual port, or one that a
  // CONNECTION CREDENTIALHOSTS entry names: a name alone on the usual port
  // of the URL's scheme, a "name:port" on that port. A host is compared
  // without regard to case. afterHttps: the request is a redirect's that
  // passed https, and a plain http one gets nothing then.
  static bool IsCredentialHost(std::string_view location, bool afterHttps = false);
  // The CREDENTIALHOSTS entry that allows the URL's origin ("name" on the
  // scheme's usual port, else "name:port"); empty for no URL.
  static std::string GetCredentialHostEntry(std::string_view location);
  std::string ReplaceConstants(std::string_view text) const;

  // --- General values. ---
  const std::string& GetVersion() const { return m_version; }
  // GENERAL/RECALL: the installed version that this description, though of
  // a lower version, withdraws; empty when it recalls none.
  const std::string& GetRecall() const { return m_recall; }
  const std::string& GetLicense() const { return m_license; }
  const std::string& GetHtmlMessageUrl() const { return m_htmlMessageUrl; }
  int32_t GetHtmlMessageTime() const { return m_htmlMessageTime; }
  CloseMode GetCloseMode() const { return m_closeMode; }
  bool IsCheckSeparately() const { return m_checkSeparately; }
  bool IsRollbackEnabled() const { return m_rollbackEnabled; }
  bool GetShowErrors() const { return m_showErrors; }
  bool IsSelfUpdate() const { return m_selfUpdate; }
  bool IsResumeDownloads() const { return m_resumeDownloads; }
  bool GetForceUpdate() const { return m_forceUpdate; }
  bool GetShortcutsAskUser() const { return m_shortcutsAskUser; }
  bool GetCreateShortcuts() const { return m_createShortcuts; }
  void SetCreateShortcuts(bool create) { m_createShortcuts = create; }

  // --- Lists: index 0 to count - 1, unchecked; the records themselves. ---
  CUpdateSection* GetSection(int index) const { return m_sections[Index(index)].get(); }
  int GetSectionCount() const { return Count(m_sections); }
  CUpdateFileItem* GetFile(int index) const { return m_files[Index(index)].get(); }
  int GetFileCount() const { return Count(m_files); }
  const CIniItem* GetIniItem(int index) const { return m_iniItems[Index(index)].get(); }
  int GetIniItemCount() const { return Count(m_iniItems); }
  const CRegistryItem* GetRegistryItem(int index) const {
    return m_registryItems[Index(index)].get();
  }
  int GetRegistryItemCount() const { return Count(m_registryItems); }
  const CPopupMenuItem* GetPopupItem(int index) const { return m_popupItems[Index(index)].get(); }
  int GetPopupItemCount() const { return Count(m_popupItems); }
  const CShortcutItem* GetShortcut(int index) const { return m_shortcuts[Index(index)].get(); }
  int GetShortcutCount() const { return Count(m_shortcuts); }
  Feature GetFeature(int index) const { return m_features[Index(index)]; }
  int GetFeatureCount() const { return Count(m_features); }

  // Appends a FILE record (the reader keeps to kMaxFiles).
  void AddFile(std::unique_ptr<CUpdateFileItem> file);

  // Deletes the sections, FILE records, INI, registry, pop-up and shortcut
  // items; the constants, features and general values stay.
  void Clear();

 private:
  static size_t Index(int index) { return static_cast<size_t>(index); }
  template <typename List>
  static int Count(const List& list) {
    return static_cast<int>(list.size());
  }

  std::string Expand(CXmlDocument& document) const;
  bool FindText(CXmlDocument& document, const char* name, std::string& text) const;
  bool FindLocalPath(CXmlDocument& document, const char* name, std::string& text) const;
  // The lower-cased expanded text, or the missing text.
  std::string FlagText(CXmlDocument& document, const char* name, const char* missing) const;
  bool ParseError(const char* what) const;
  // Counts one more record of a kind: true while it is within the capacity
  // (the record is kept), false past it (the record is dropped, and the
  // read fails at its end).
  static bool Keep(size_t& held, size_t capacity) { return ++held <= capacity; }
  // Notes a record holding more than its capacity, for the end of the read.
  void OverCapacity(size_t count, const std::string& what, size_t capacity, const char* holder);
  // Logs every kind over its capacity; false when there is one.
  bool CheckCapacities();
  // Logs how many records of a list that is only shown were left unread.
  void LogUnread(size_t unread, const char* list, const char* record, size_t capacity) const;
  std::string ReplaceCredentials(const std::string& location) const;
  bool UnscrambleText(std::string& bytes) const;
  // What the parse error of a document without UPDATEINFO says: for a
  // scrambled one, which key it was unscrambled with, or that none is set.
  const char* DescribeMissingRoot() const;

  void ReadConstants(CXmlDocument& document);
  void ReadHtmlMessage(CXmlDocument& document);
  bool ReadGeneral(CXmlDocument& document);
  void ReadFeatures(CXmlDocument& document);
  bool ReadFiles(CXmlDocument& document);
  void ReadSections(CXmlDocument& document, const std::string& parent);
  bool ReadIniItems(CXmlDocument& document);
  bool ReadRegistryItems(CXmlDocument& document);
  bool ReadShortcuts(CXmlDocument& document);
  bool ReadPopupMenu(CXmlDocument& document);
  bool ReadDownloadAction(CXmlDocument& document, CUpdateFileItem& file);
  bool ReadCopyAction(CXmlDocument& document, CUpdateFileItem& file);
  bool ReadDeleteAction(CXmlDocument& document, CUpdateFileItem& file);
  bool ReadRunAction(CXmlDocument& document, CUpdateFileItem& file);
  bool ReadUnzipAction(CXmlDocument& document, CUpdateFileItem& file);
  bool ReadSetFileAttrAction(CXmlDocument& document, CUpdateFileItem& file);
  bool ReadRegisterAction(CXmlDocument& document, CUpdateFileItem& file);

  CFunctions& m_functions;
  CPaths& m_paths;
  // How the last document loaded was unscrambled.
  enum class EScrambled { No, KeyPhrase, DefaultKeyOnly, NoKey };
  mutable EScrambled m_scrambled = EScrambled::No;
  EScrambleKeyFault m_scrambleKeyFault = EScrambleKeyFault::None;
  CLog& m_log;
  CEventActionTable& m_events;

  std::vector<std::unique_ptr<CUpdateSection>> m_sections;
  std::vector<std::unique_ptr<CUpdateFileItem>> m_files;
  std::vector<std::unique_ptr<CIniItem>> m_iniItems;
  std::vector<std::unique_ptr<CRegistryItem>> m_registryItems;
  std::vector<Feature> m_features;
  std::vector<std::unique_ptr<CPopupMenuItem>> m_popupItems;
  std::vector<std::unique_ptr<CShortcutItem>> m_shortcuts;
  std::vector<std::pair<std::string, std::string>> m_constants;  // name, value

  // What the description being read holds of each kind, kept or not.
  struct SHeld {
    size_t sections = 0;
    size_t files = 0;  // the FILEs and the POPUPMENU's bitmaps record
    size_t iniItems = 0;
    size_t registryItems = 0;
    size_t shortcuts = 0;
    size_t constants = 0;
  };
  SHeld m_held;
  bool m_popupMenu = false;
  // The parse errors of records that hold more than their capacity.
  std::vector<std::string> m_overCapacity;

  std::string m_version;
  std::string m_recall;
  std::string m_license;
  std::string m_htmlMessageUrl;
  int32_t m_htmlMessageTime = 0;
  CloseMode m_closeMode = CLOSEMODE_DONT_CLOSE;
  bool m_checkSeparately = false;
  bool m_rollbackEnabled = false;
  bool m_showErrors = true;
  bool m_selfUpdate = true;
  bool m_resumeDownloads = true;
  bool m_forceUpdate = false;
  bool m_shortcutsAskUser = true;
  bool m_createShortcuts = true;
};

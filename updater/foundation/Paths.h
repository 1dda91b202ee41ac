// Every folder that Updater works with, and the path variables that the
// settings file and the update description may use. Every folder ends with
// "/". Local paths use "/"; URLs are never changed by the expansion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CPaths {
 public:
  static CPaths& GetInstance();

  // Fills every folder but the application, updater temp and rollback ones;
  // called first at start-up, before the settings are read.
  void Init();
  // Forms the application, updater temp and rollback folders from the
  // settings and creates the last two; true when both exist afterwards.
  bool InitUpdaterFolders();
  // Forms them without making any (a run that changes nothing on disk).
  void FormUpdaterFolders();
  // Makes the updater temp folder and, with rollback, the rollback folder
  // in it. Empty text when they exist afterwards, else why one cannot be
  // made: its path and the system's reason. The folders it made are added
  // to made, when given, outermost first.
  std::string MakeUpdaterFolders(bool withRollback = true,
                                 std::vector<std::string>* made = nullptr) const;

  // Replaces the path variables (names exactly as written, in a fixed order;
  // a variable still unknown becomes empty text), then collapses doubled
  // separators so that a "/" written after a variable is absorbed.
  std::string ExpandPathVariables(std::string_view text) const;

  // The root of an absolute path ("/" for separator "/"), empty for a
  // relative one: a non-empty drive part means a full path.
  static std::string GetDrivePart(std::string_view path, std::string_view separator = "/");
  // Where the backup copy of a file or folder lies: the rollback folder
  // followed by the path, lexically normalised, without its root. Empty for
  // a relative path that climbs out (".."), which has no backup place.
  std::string GetBackupPath(std::string_view path) const;

  std::string GetUpdaterFolder() const { return m_updaterFolder; }
  std::string GetProgramPath() const { return m_programPath; }
  // The folder of the settings' LOCATION as it really is, whatever form
  // LOCATION has: absolute (a relative LOCATION taken from the start-up
  // folder, a bare file name lying there), links followed, no "." or ".."
  // part; taken when the updater folders are formed. Empty without a
  // LOCATION.
  std::string GetApplicationFolder() const { return m_applicationFolder; }
  std::string GetUpdaterTempFolder() const { return m_updaterTempFolder; }
  std::string GetRollbackFolder() const { return m_rollbackFolder; }
  std::string GetStartupFolder() const { return m_startupFolder; }
  // The file of the lock that one run of the application's updater at a
  // time holds: in the updater folder, beside its settings, where every
  // account and home that runs this installation meets it.
  std::string GetInstanceLockPath() const;
  // The files of this path below a version's temp folder ("rollback/x")
  // that stand in the temp folders of the application's versions, sorted.
  std::vector<std::string> FindInVersionFolders(const std::string& relative) const;

 private:
  CPaths() = default;

  std::string m_updaterFolder;
  std::string m_programPath;
  std::string m_applicationFolder;
  std::string m_updaterTempFolder;
  std::string m_rollbackFolder;
  std::string m_startupFolder;
  std::string m_programFilesFolder;
  std::string m_systemFolder;
  std::string m_userProfileFolder;
  std::string m_appDataFolder;
  std::string m_commonAppDataFolder;
  std::string m_quickLaunchCurrentUserFolder;
  std::string m_startMenuCurrentUserFolder;
  std::string m_desktopCurrentUserFolder;
  std::string m_quickLaunchAllUsersFolder;
  std::string m_startMenuAllUsersFolder;
  std::string m_desktopAllUsersFolder;
  std::string m_windowsFolder;
};

// Turns an application name or version into one folder or file name: "/",
// "\", control characters and ".." are replaced by "_", an empty or "."
// text becomes "_"; ordinary names and versions ("1.0.0.1", "1, 0, 0, 1")
// stay as they are.
std::string MakeSafeFileName(std::string_view text);

// A local path written with "\" (as update descriptions write them) with "/"
// in their place; separators that this doubles are collapsed as
// ExpandPathVariables collapses them.
std::string ToLocalPath(std::string_view text);

// The part after the last "\" or "/"; the whole text when it has neither.
std::string GetTextAfterLast(std::string_view text);
// The part before the last separator, searched from the end down to the
// second character; the whole text when it does not occur there.
std::string GetTextBeforeLast(std::string_view text, std::string_view separator);
// Without the extension of the last name (a separator met first, or no dot,
// leaves the text unchanged).
std::string RemoveFileExtension(std::string_view text);
// The extension of the last name with its dot, or empty text.
std::string GetFileExtension(std::string_view text);

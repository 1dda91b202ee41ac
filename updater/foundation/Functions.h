// Small services that the whole updater shares: version comparison, file
// dates, sizes, versions and hashes, folder trees, registry-path splitting,
// credential variables and the running processes of a program.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Processes.h"

// The credentials that ReplaceCredentialVariables inserts.
struct SCredentials {
  std::string strFtpUserName;
  std::string strFtpPassword;
  std::string strHttpUserName;
  std::string strHttpPassword;
};

class CFunctions {
 public:
  static constexpr const char* kNoVersion = "0.0.0.0";
  static constexpr const char* kNoDate = "1970-01-01";
  static constexpr const char* kNoDateTime = "1970-01-01/00:00:00";
  // Parts of a version text that take part in a comparison.
  static constexpr int kMaxVersionParts = 50;
  // How long ending one process may take, and how much of it SIGTERM gets.
  static constexpr std::chrono::milliseconds kCloseTimeout{60000};
  static constexpr std::chrono::milliseconds kTermGrace{10000};

  static CFunctions& GetInstance();

  // 0 when equal, 1 when a is higher, 2 when a is lower.
  int CompareVersions(const std::string& a, const std::string& b) const;
  // The first of ".", ",", "_", "|", "-" and " " that the text contains.
  std::string GetVersionSeparator(const std::string& version) const;

  // Dates as written ("%04d-%02d-%02d" and "%04d-%02d-%02d/%02d:%02d:%02d",
  // or the same with fewer digits or more, as a description may write
  // them) compared by their numbers, year first: 0 when equal, 1 when a is
  // later, -1 when a is earlier. A part one lacks counts as 0. Text would
  // take year 10000 for earlier than 9999.
  static int CompareDates(std::string_view a, std::string_view b);

  // "FileVersion" of the file's version block; kNoVersion without one.
  std::string GetFileVersion(const std::string& path) const;
  // Modification date (and time) in local time; kNoDate / kNoDateTime when missing.
  std::string GetFileDate(const std::string& path) const;
  std::string GetFileDateTime(const std::string& path) const;
  // MD5 of the contents in lower-case hex; empty when the file cannot be read.
  std::string GetFileHash(const std::string& path) const;
  // Size in bytes; -1 when the file is missing or cannot be opened.
  int64_t GetFileSize(const std::string& path) const;

  // Files of a folder (and its subfolders when recursive). Names that begin
  // with "." are skipped; links to folders are not entered.
  int64_t CountFiles(const std::string& folder, bool bRecursive) const;
  int64_t GetFolderSize(const std::string& folder, bool bRecursive) const;

  // Creates the folder and its missing parents; true when the folder exists
  // afterwards. A path ending in "/" names the folder before it. Each folder
  // made is given kFolderMode, whatever the umask lets others do: a login
  // umask of 002 or 000 would leave them writable by the group or by
  // everyone, and the run refuses such folders (its own backups too).
  // why (when given) says why the folder is not there afterwards: "the
  // folder F cannot be made: " and the cause (a file or a link that leads
  // to no folder in its place, or the system's reason).
  bool CreateFolderPath(const std::string& path, std::string* why = nullptr) const;
  // The mode of every folder a run makes (the umask may take read and
  // search away from the group and others; it never adds write).
  static constexpr unsigned kFolderMode = 0755;
  // Makes one folder with kFolderMode less what the umask takes from the
  // group and others (the owner's bits stay whatever the umask); 0 or the
  // errno of mkdir (EEXIST when it is there).
  static int MakeFolder(const std::string& folder);
  // Deletes everything below the folder, and the folder itself when asked.
  // Links are removed, never followed. Refuses (false) an empty path and the
  // root or a relative path; failures of single deletions are not reported.
  bool DeleteFolderTree(const std::string& folder, bool bRemoveFolder) const;
  // True for the paths DeleteFolderTree refuses: empty, relative ("." or
  // "sub/dir"), or the root however written.
  static bool IsRefusedFolder(const std::string& folder);

  // True when the text begins with "http" or "www" (exact case).
  bool IsUrl(const std::string& text) const;

  // Registry paths are root, key folders and value name joined by "\".
  std::string GetRegistryRoot(const std::string& path) const;
  std::string GetRegistryKey(const std::string& path) const;
  std::string GetRegistryValueName(const std::string& path) const;

  // The text without its last "(" and what follows, trailing blanks removed.
  std::string StripParenthesisSuffix(const std::string& text) const;

  // Replaces "%ftpusername%", "%ftppassword%", "%httpusername%" and
  // "%httppassword%" (in this order) by the credentials; inserted values are
  // not searched again. inUrl: each value goes in percent-encoded
  // (PercentEncode), as data of the URL, so that a blank, "@", "#", "/" or
  // "?" in a password neither breaks the URL nor changes where it leads.
  // shown, when given, gets the text as the log shows it: "***" where a
  // password went.
  static std::string ReplaceCredentialVariables(const std::string& text,
                                                const SCredentials& credentials, bool inUrl = false,
                                                std::string* shown = nullptr);
  // The same with the credentials of the installed source (the settings);
  // the log learns where the passwords went (CLog::KeepShownLocation).
  std::string ReplaceCredentialVariables(const std::string& text) const;
  std::string ReplaceCredentialVariablesInUrl(const std::string& text) const;
  // Installed by the settings at start-up; without one the variables are
  // replaced by empty texts.
  void SetCredentialSource(std::function<SCredentials()> source);

  // Processes are matched by their executable's base name against the file
  // name of programPath, without regard to case, and only when their
  // executable (resolved) lies inside applicationFolder, so another
  // installation's program of the same name never matches; nothing matches
  // without a folder, and this process never does.
  bool IsProcessRunning(const std::string& programPath, const std::string& applicationFolder) const;
  // Ends every matching process (SIGTERM, then SIGKILL, at most kCloseTimeout
  // each); true when the processes could be listed.
  bool CloseProcess(const std::string& programPath, const std::string& applicationFolder) const;
  // Replaces the sleeps of CloseProcess (tests); nullptr restores real ones.
  void SetSleeper(platform::Sleeper sleeper);

 private:
  CFunctions() = default;

  std::function<SCredentials()> m_credentialSource;
  platform::Sleeper m_sleeper;
};

// Updater's configuration: read from "updatersettings.ini" in the updater
// folder, then overridden by the command line. Filled once at start-up on
// the main thread; afterwards every thread reads it through the accessors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSettings {
 public:
  // A Windows colour value: red in the low byte, then green, then blue.
  using Color = uint32_t;
  struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
  };

  static constexpr const char* kSettingsFileName = "updatersettings.ini";

  static CSettings& GetInstance();

  // Reads every key of the settings file (a missing file gives the
  // defaults) and remembers the path as the settings file.
  void Load(const std::string& path);
  // Applies the command line (the arguments joined into one text) over the
  // loaded values. Throws the parser's exceptions, leaving the settings as
  // they were.
  void ParseCommandLine(const std::string& commandLine);
  // Blanks, where the process shows its command line (/proc/PID/cmdline,
  // ps), which any account may read while it runs, every password that
  // ParseCommandLine would take from the arguments: the value of
  // -httppassword and -ftppassword, given apart or attached to the option,
  // and the password of a URL given to -updatefile, -selfupdatelocation or
  // -updateselector. Each byte becomes "*". It needs no instance and no
  // object with a start-up of its own, so it may run before the program's
  // start-up (and that of its libraries).
  static void BlankSecretArguments(int argc, char** argv);
  // Writes PROXY TYPE, HTTP, FTP and AUTOCONFIGURL to the file, or to the
  // settings file when the path is empty. Empty when they were written;
  // otherwise why not (the settings' lock not taken: its reason and way out).
  std::string SaveProxySettings(const std::string& path) const;

  // Why the loaded settings are not to be used for a run that downloads or
  // installs, or empty when they may be: the settings file (when there is
  // one), its folder and the folder of Updater's program (programFolder)
  // must be writable by their owner alone and owned by the user running
  // Updater or by root, or another local user could choose what is
  // installed. Their parent folders are not looked at. The reason ends with
  // the way out (platform::DescribeWayOut).
  std::string FindChangeableByOthers(const std::string& programFolder) const;
  // Why APPLICATION LOCATION (as the command line left it) names no program
  // file, with the way out; empty when it may (an empty one names none and
  // is taken as no application folder). One that ends in "/" or in a "."
  // or ".." part, or names a folder, would make every install write below
  // it as if it were a folder of the program.
  std::string FindLocationFault() const;
  // The name of the one program file in the folder named as the
  // application (APPLICATION NAME, in any case); empty when there is none
  // or more.
  std::string FindProgramNamedAsApplication(const std::string& folder) const;

  // Notes on values that were longer than the profile functions read and
  // were cut (also handed to the log, which writes them once it is open).
  const std::vector<std::string>& GetLoadNotes() const { return m_loadNotes; }

  std::string GetSettingsFile() const { return m_settingsFile; }
  std::string GetLanguage() const { return m_language; }
  std::string GetRunMode() const { return m_runMode; }
  std::string GetLogoLarge() const { return m_logoLarge; }
  std::string GetLogoSmall() const { return m_logoSmall; }
  std::string GetIcon() const { return m_icon; }
  std::string GetSelfUpdateUrl() const { return m_selfUpdateUrl; }
  std::string GetUpdateInfoUrl() const { return m_updateInfoUrl; }
  std::string GetUpdateSelectorUrl() const { return m_updateSelectorUrl; }
  // The key phrase of scrambled descriptions, and the default key (12 bytes,
  // written as 24 hexadecimal digits); empty when not set.
  std::string GetScrambleKey() const { return m_scrambleKey; }
  std::string GetScrambleDefaultKey() const { return m_scrambleDefaultKey; }
  // The public keys (base64, UPDATEINFO PUBLICKEY, comma-separated) whose
  // signatures make downloaded code and descriptions trusted; more than one
  // lets a key be rotated.
  std::vector<std::string> GetPublicKeys() const { return m_publicKeys; }
  std::string GetApplicationName() const { return m_applicationName; }
  std::string GetApplicationVersion() const { return m_applicationVersion; }
  // The version as the settings file or "-appversion" gives it: a version,
  // or the path of the file whose version block holds it.
  std::string GetApplicationVersionSetting() const { return m_applicationVersionSetting; }
  std::string GetApplicationLocation() const { return m_applicationLocation; }
  std::string GetFtpUserName() const { return m_ftpUserName; }
  std::string GetFtpPassword() const { return m_ftpPassword; }
  std::string GetHttpUserName() const { return m_httpUserName; }
  std::string GetHttpPassword() const { return m_httpPassword; }
  // Hosts (lower-cased, a name alone or "name:port") besides that of the
  // update info URL that get the connection's credentials and logins (see
  // CUpdateInfo::IsCredentialHost).
  std::vector<std::string> GetCredentialHosts() const { return m_credentialHosts; }
  std::string GetProxyUserName() const { return m_proxyUserName; }
  std::string GetProxyPassword() const { return m_proxyPassword; }
  std::string GetProxyType() const { return m_proxyType; }
  std::string GetProxyHttp() const { return m_proxyHttp; }
  std::string GetProxyFtp() const { return m_proxyFtp; }
  std::string GetProxyAutoConfigUrl() const { return m_proxyAutoConfigUrl; }
  int32_t GetServerTimeout() const { return m_serverTimeout; }
  // Seconds a waiting run action of the install may take before its
  // program is ended.
  int32_t GetRunTimeout() const { return m_runTimeout; }
  // The command that asks the system to restart (UPDATER RESTARTCOMMAND);
  // empty (the default) when this machine is not restarted by Updater.
  std::string GetRestartCommand() const { return m_restartCommand; }
  bool GetCheckConnection() const { return m_checkConnection; }
  // The hosts and the port that the connection probe tries to reach
  // (CONNECTION PROBEHOSTS, comma-separated, and PROBEPORT).
  std::vector<std::string> GetProbeHosts() const { return m_probeHosts; }
  int32_t GetProbePort() const { return m_probePort; }
  bool GetCustomNotify() const { return m_customNotify; }
  Color GetLinkColor() const { return m_linkColor; }
  Color GetLinkHoverColor() const { return m_linkHoverColor; }
  std::string GetNotifySkin() const { return m_notifySkin; }
  Color GetNotifyTitleColor() const { return m_notifyTitleColor; }
  std::string GetNotifyTitleFontFace() const { return m_notifyTitleFontFace; }
  int32_t GetNotifyTitleFontSize() const { return m_notifyTitleFontSize; }
  std::string GetNotifyTitleFontStyle() const { return m_notifyTitleFontStyle; }
  Rect GetNotifyTitleRect() const { return m_notifyTitleRect; }
  Rect GetNotifyDescriptionRect() const { return m_notifyDescriptionRect; }
  Rect GetNotifyCloseRect() const { return m_notifyCloseRect; }
  int32_t GetNotifyFadeInSpeed() const { return m_notifyFadeInSpeed; }
  int32_t GetNotifyFadeOutSpeed() const { return m_notifyFadeOutSpeed; }
  int32_t GetNotifyShowTime() const { return m_notifyShowTime; }
  int32_t GetNotifyTransparency() const { return m_notifyTransparency; }
  Color GetNotifyTransparentColor() const { return m_notifyTransparentColor; }

  // These change only the object in memory.
  void SetLanguage(const std::string& value) { m_language = value; }
  void SetProxyUserName(const std::string& value);
  // The log masks the new password as well.
  void SetProxyPassword(const std::string& value);
  void SetProxyType(const std::string& value) { m_proxyType = value; }
  void SetProxyHttp(const std::string& value) { m_proxyHttp = value; }
  void SetProxyFtp(const std::string& value) { m_proxyFtp = value; }
  void SetProxyAutoConfigUrl(const std::string& value) { m_proxyAutoConfigUrl = value; }

  // Value readers of the settings file, shared with the tests.
  static bool ParseFlag(std::string_view text);
  static int32_t ParseNumber(std::string_view text);
  static Color ParseColor(std::string_view text);
  static Rect ParseRect(std::string_view text);
  // The comma-separated items of a text, blanks around each removed, empty
  // ones dropped.
  static std::vector<std::string> ParseList(std::string_view text);

 private:
  CSettings();
  // Hands the passwords to the log, which masks them in every line.
  void PassSecretsToLog() const;
  static std::string ReplaceCredentialsOfUpdateInfo(const std::string& location);

  std::string m_settingsFile;
  std::string m_language;
  std::string m_runMode;
  std::string m_logoLarge;
  std::string m_logoSmall;
  std::string m_icon;
  std::string m_selfUpdateUrl;
  std::string m_updateInfoUrl;
  std::string m_updateSelectorUrl;
  std::string m_scrambleKey;
  std::string m_scrambleDefaultKey;
  std::vector<std::string> m_publicKeys;
  std::string m_applicationName;
  std::string m_applicationVersion;
  std::string m_applicationVersionSetting;
  std::string m_restartCommand;
  std::string m_applicationLocation;
  std::string m_ftpUserName;
  std::string m_ftpPassword;
  std::string m_httpUserName;
  std::string m_httpPassword;
  std::vector<std::string> m_credentialHosts;
  std::string m_proxyUserName;
  std::string m_proxyPassword;
  std::string m_proxyType;
  std::string m_proxyHttp;
  std::string m_proxyFtp;
  std::string m_proxyAutoConfigUrl;
  int32_t m_serverTimeout = 0;
  int32_t m_runTimeout = 1800;
  bool m_checkConnection = false;
  std::vector<std::string> m_probeHosts;
  int32_t m_probePort = 0;
  bool m_customNotify = false;
  Color m_linkColor = 0;
  Color m_linkHoverColor = 0;
  std::string m_notifySkin;
  Color m_notifyTitleColor = 0;
  std::string m_notifyTitleFontFace;
  int32_t m_notifyTitleFontSize = 0;
  std::string m_notifyTitleFontStyle;
  Rect m_notifyTitleRect;
  Rect m_notifyDescriptionRect;
  Rect m_notifyCloseRect;
  int32_t m_notifyFadeInSpeed = 0;
  int32_t m_notifyFadeOutSpeed = 0;
  int32_t m_notifyShowTime = 0;
  int32_t m_notifyTransparency = 0;
  Color m_notifyTransparentColor = 0;

  std::vector<std::string> m_loadNotes;
};

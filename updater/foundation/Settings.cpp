/*
 * Holds the updater's settings. Load reads them from an INI file with a default for every key.
 * ParseCommandLine lets options override some of them. Both end by putting credential variables
 * into the update description location and passing every form of the passwords to the log.
 * BlankSecretArguments uses the same option table to overwrite password text in argv in place.
 * FindLocationFault and FindChangeableByOthers check the loaded values against the file system and
 * give a message, which is empty when nothing is found. SaveProxySettings writes back the PROXY
 * type and servers only.
 */
#include "foundation/Settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/CmdLineParser.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Paths.h"
#include "foundation/UrlOrigin.h"
#include "platform/AsciiText.h"
#include "platform/DataProtection.h"
#include "platform/FileTrust.h"
#include "platform/IniFile.h"

namespace {

// A stored password may be in the protected form; one that cannot be
// unsealed (another user, another machine) gives no password at all.
std::string ReadPassword(const std::string& value) {
  if (!platform::CDataProtection::IsProtected(value)) return value;
  // value_or turns a failed unseal into an empty password instead of keeping the sealed text.
  return platform::CDataProtection().Unprotect(value).value_or(std::string());
}

// While the settings are read the application and updater temp folders are
// not known yet, so their variables stand for nothing.
std::string ExpandWhileLoading(std::string text) {
  for (std::string_view name : {std::string_view("%app%"), std::string_view("%updatertemp%")}) {
    // Searching again from the same position after each erase also removes runs such as
    // "%app%%app%". For example, "%app%/bin" becomes "/bin" before the remaining variables are
    // expanded.
    for (size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos)) {
      text.erase(pos, name.size());
    }
  }
  return CPaths::GetInstance().ExpandPathVariables(text);
}

// OPT_SWITCH covers options without a value, and also any parsed name that the table does not
// hold, which ParseCommandLine then ignores.
enum Option {
  OPT_LANGUAGE,
  OPT_UPDATEFILE,
  OPT_TIMEOUT,
  OPT_APPNAME,
  OPT_APPVERSION,
  OPT_APPLOCATION,
  OPT_MODE,
  OPT_FTPUSERNAME,
  OPT_FTPPASSWORD,
  OPT_HTTPUSERNAME,
  OPT_HTTPPASSWORD,
  OPT_CHECKCONNECTION,
  OPT_SELFUPDATELOCATION,
  OPT_UPDATESELECTOR,
  OPT_SWITCH,
};

struct OptionDefinition {
  const char* name;
  bool valueExpected;
  int type;
  Option option;
};

// The options whose value carries a password: as a whole, or in a URL.
enum class Secret { None, Whole, InUrl };

// Whole means every character of the value is a password. InUrl means only the part that
// MaskUrlPasswords masks is a password.
Secret SecretOf(Option option) {
  switch (option) {
    case OPT_FTPPASSWORD:
    case OPT_HTTPPASSWORD:
      return Secret::Whole;
    case OPT_UPDATEFILE:
    case OPT_SELFUPDATELOCATION:
    case OPT_UPDATESELECTOR:
      return Secret::InUrl;
    default:
      return Secret::None;
  }
}

// Two public web hosts that answer on port 80, for the connection probe.
constexpr const char* kDefaultProbeHosts = "www.wikipedia.org,www.gnu.org";

// The switches expect no value, so BlankSecretArguments never takes the word after them as a
// value.
constexpr OptionDefinition kOptions[] = {
    {"-language", true, CCmdLineParam::TYPE_TEXT, OPT_LANGUAGE},
    {"-updatefile", true, CCmdLineParam::TYPE_TEXT, OPT_UPDATEFILE},
    {"-timeout", true, CCmdLineParam::TYPE_INTEGER, OPT_TIMEOUT},
    {"-appname", true, CCmdLineParam::TYPE_TEXT, OPT_APPNAME},
    {"-appversion", true, CCmdLineParam::TYPE_TEXT, OPT_APPVERSION},
    {"-applocation", true, CCmdLineParam::TYPE_TEXT, OPT_APPLOCATION},
    {"-mode", true, CCmdLineParam::TYPE_TEXT, OPT_MODE},
    {"-ftpusername", true, CCmdLineParam::TYPE_TEXT, OPT_FTPUSERNAME},
    {"-ftppassword", true, CCmdLineParam::TYPE_TEXT, OPT_FTPPASSWORD},
    {"-httpusername", true, CCmdLineParam::TYPE_TEXT, OPT_HTTPUSERNAME},
    {"-httppassword", true, CCmdLineParam::TYPE_TEXT, OPT_HTTPPASSWORD},
    {"-checkconnection", true, CCmdLineParam::TYPE_BOOLEAN, OPT_CHECKCONNECTION},
    {"-selfupdatelocation", true, CCmdLineParam::TYPE_TEXT, OPT_SELFUPDATELOCATION},
    {"-updateselector", true, CCmdLineParam::TYPE_TEXT, OPT_UPDATESELECTOR},
    {"-restore", false, CCmdLineParam::TYPE_TEXT, OPT_SWITCH},
    {"-proxysettings", false, CCmdLineParam::TYPE_TEXT, OPT_SWITCH},
    {"-service", false, CCmdLineParam::TYPE_TEXT, OPT_SWITCH},
    {"-log", false, CCmdLineParam::TYPE_TEXT, OPT_SWITCH},
    {"-checkforupdates", false, CCmdLineParam::TYPE_TEXT, OPT_SWITCH},
};

}  // namespace

CSettings& CSettings::GetInstance() {
  static CSettings instance;
  return instance;
}

CSettings::CSettings() {
  // The callback reads the members each time it is called, so later changes by Load,
  // ParseCommandLine or the setters are seen. It holds this, which stays valid only because the
  // object is the function-local static of GetInstance.
  CFunctions::GetInstance().SetCredentialSource([this] {
    return SCredentials{m_ftpUserName, m_ftpPassword, m_httpUserName, m_httpPassword};
  });
}

// Only "true", in any letter case, is true; "1", "yes" and an empty text all give false.
bool CSettings::ParseFlag(std::string_view text) {
  return platform::AsciiLower(text) == "true";
}

int32_t CSettings::ParseNumber(std::string_view text) {
  return AtolSaturated(text);
}

CSettings::Color CSettings::ParseColor(std::string_view text) {
  // Each channel is found by its letter anywhere in the text and reads digits up to the next
  // comma. A missing letter gives 255, and only the low eight bits are kept.
  auto component = [text](char letter) -> Color {
    const size_t pos = text.find(letter);
    if (pos == std::string_view::npos) return 255;
    const size_t comma = text.find(',', pos + 1);
    const std::string_view digits =
        text.substr(pos + 1, comma == std::string_view::npos ? text.npos : comma - pos - 1);
    return static_cast<Color>(AtolSaturated(digits)) & 0xFF;
  };
  // For example, "R175,G175,B255" gives 175 | 175<<8 | 255<<16 = 16756655.
  return component('R') | (component('G') << 8) | (component('B') << 16);
}

CSettings::Rect CSettings::ParseRect(std::string_view text) {
  int32_t parts[4] = {0, 0, 0, 0};
  // Fewer than four parts leave the rest at zero, so "10,20" gives {10,20,0,0}. The fourth part
  // stops at the next comma, and anything after it is ignored.
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',');
    parts[i] = AtolSaturated(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return Rect{parts[0], parts[1], parts[2], parts[3]};
}

std::vector<std::string> CSettings::ParseList(std::string_view text) {
  std::vector<std::string> items;
  // Running while start <= size also handles the item after the last comma, and start = size+1
  // ends the loop. Items are trimmed of spaces and tabs, and empty ones are dropped, so " a , ,b"
  // gives {"a","b"}.
  for (size_t start = 0; start <= text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const size_t first = text.find_first_not_of(" \t", start);
    // At comma 0 there is nothing before the comma, and comma-1 would wrap around, so npos marks
    // the item as empty.
    const size_t last =
        comma == 0 ? std::string_view::npos : text.find_last_not_of(" \t", comma - 1);
    if (first < comma && last != std::string_view::npos && last >= first)
      items.emplace_back(text.substr(first, last - first + 1));
    start = comma + 1;
  }
  return items;
}

std::string CSettings::FindLocationFault() const {
  const std::string& location = m_applicationLocation;
  if (location.empty()) return {};
  const std::string named = "APPLICATION LOCATION \"" + location + "\" names ";
  std::string trimmed = location;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // When there is no slash, npos+1 wraps to 0 and the whole text is taken.
  const std::string last = trimmed.substr(trimmed.find_last_of('/') + 1);
  std::error_code ec;
  const bool dotted = last == "." || last == "..";
  // A trailing slash on something that is not a folder: for example, "/opt/app/prog/" gives the
  // advice LOCATION=/opt/app/prog.
  if (trimmed != location && trimmed != "/" && !dotted &&
      !std::filesystem::is_directory(trimmed, ec)) {
    return named +
           "a folder, not the application's program file; the way out: write it "
           "without the closing \"/\": LOCATION=" +
           trimmed;
  }
  // The location names a folder when it had a trailing slash, ends in "." or "..", or is an
  // existing directory.
  if (trimmed != location || dotted || std::filesystem::is_directory(location, ec)) {
    // The folder it names, as the system reaches it, and the program in it
    // where one is named as the application is.
    std::filesystem::path folder = std::filesystem::weakly_canonical(trimmed, ec);
    // weakly_canonical can fail, for example on a folder that cannot be reached; the purely
    // textual normal form is used instead.
    if (ec || folder.empty()) folder = std::filesystem::path(trimmed).lexically_normal();
    std::string base = folder.string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string program = FindProgramNamedAsApplication(base);
    // This avoids a doubled slash when the folder is the root.
    const std::string prefix = base == "/" ? "/" : base + "/";
    if (!program.empty()) {
      return named +
             "a folder, not the application's program file; the way out: give the path of "
             "the program file: LOCATION=" +
             prefix + program;
    }
    return named +
           "a folder, not the application's program file; the way out: give the path of "
           "the program file in it: LOCATION=" +
           prefix + "PROGRAM, PROGRAM being the application's program";
  }
  return {};
}

std::string CSettings::FindProgramNamedAsApplication(const std::string& folder) const {
  // A regular file of the folder named as APPLICATION NAME, in any case,
  // that the owner may run; none when there is no such one, or more.
  std::string found;
  std::error_code ec;
  // An error while iterating ends the search, and the result holds what was found up to then.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!platform::AsciiEqualNoCase(name, m_applicationName)) continue;
    // stat follows symbolic links, so a link to a runnable regular file counts.
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
      continue;
    // A second match, such as "App" beside "app", makes the choice ambiguous, so none is returned.
    if (!found.empty()) return {};
    found = name;
  }
  return found;
}

std::string CSettings::FindChangeableByOthers(const std::string& programFolder) const {
  const std::filesystem::path file(m_settingsFile);
  // Only the settings file itself may be missing. A settings path without a folder is checked
  // against ".". Empty paths are skipped, and the first item with a reason decides the message.
  const struct {
    std::string path;
    bool mayBeMissing;
  } checked[] = {
      {m_settingsFile, true},
      {file.has_parent_path() ? file.parent_path().string() : std::string("."), false},
      {programFolder, false},
  };
  for (const auto& item : checked) {
    if (item.path.empty()) continue;
    const platform::SChangeable found = platform::JudgeChangeable(item.path, item.mayBeMissing);
    if (found.reason.empty()) continue;
    const std::string wayOut = platform::DescribeWayOut({found});
    return wayOut.empty() ? found.reason : found.reason + "; " + wayOut;
  }
  return {};
}

void CSettings::Load(const std::string& path) {
  platform::CIniFile file;
  // m_settingsFile is set even when loading fails, so FindChangeableByOthers and SaveProxySettings
  // still use this path.
  file.Load(path);  // a missing or unreadable file leaves every default
  m_settingsFile = path;
  m_loadNotes.clear();

  // Every value passes through here, so each cut value is both logged (when the log is open) and
  // kept in m_loadNotes, which is cleared at the start of each Load.
  auto text = [&](const char* section, const char* key, const char* def) {
    bool cut = false;
    std::string value =
        file.GetString(section, key, def, platform::CIniFile::kDefaultBufferSize, &cut);
    if (cut) {
      std::string note =
          "Settings: the value of [" + std::string(section) + "] " + key + " is longer than " +
          std::to_string(platform::CIniFile::kDefaultBufferSize - 1) + " characters and was cut";
      CLog::GetInstance().WriteOwnWhenOpen(note);
      m_loadNotes.push_back(std::move(note));
    }
    return value;
  };
  auto flag = [&](const char* s, const char* k, const char* d) { return ParseFlag(text(s, k, d)); };
  auto number = [&](const char* s, const char* k, const char* d) {
    return ParseNumber(text(s, k, d));
  };
  auto color = [&](const char* s, const char* k, const char* d) {
    return ParseColor(text(s, k, d));
  };
  auto rect = [&](const char* s, const char* k, const char* d) { return ParseRect(text(s, k, d)); };

  m_language = platform::AsciiLower(text("UPDATER", "LANGUAGE", ""));
  m_runMode = text("UPDATER", "RUNMODE", "full");
  m_runTimeout = number("UPDATER", "RUNTIMEOUT", "1800");
  m_restartCommand = text("UPDATER", "RESTARTCOMMAND", "");
  m_logoSmall = text("UPDATER", "LOGOSMALL", "");
  m_logoLarge = text("UPDATER", "LOGOLARGE", "");
  m_icon = text("UPDATER", "ICON", "");
  m_customNotify = flag("UPDATER", "CUSTOMNOTIFY", "false");
  m_selfUpdateUrl = text("UPDATER", "SELFUPDATE", "");
  m_linkColor = color("UPDATER", "LINKCOLORLINK", "R175,G175,B255");
  m_linkHoverColor = color("UPDATER", "LINKCOLORHOVER", "R0,G0,B255");

  m_updateInfoUrl = ExpandWhileLoading(text("UPDATEINFO", "URL", ""));
  m_updateSelectorUrl = ExpandWhileLoading(text("UPDATEINFO", "UPDATESELECTOR", ""));
  m_serverTimeout = number("UPDATEINFO", "SERVERTIMEOUT", "5000");
  // The scramble keys may also be stored in the protected form.
  m_scrambleKey = ReadPassword(text("UPDATEINFO", "SCRAMBLEKEY", ""));
  m_scrambleDefaultKey = ReadPassword(text("UPDATEINFO", "SCRAMBLEDEFAULTKEY", ""));
  m_publicKeys = ParseList(text("UPDATEINFO", "PUBLICKEY", ""));

  m_applicationName = text("APPLICATION", "NAME", "Unknown app");
  m_applicationLocation = ExpandWhileLoading(text("APPLICATION", "LOCATION", ""));
  m_applicationVersion = ExpandWhileLoading(text("APPLICATION", "VERSION", "0.0.0.0"));
  // The setting text is kept apart, because a VERSION that names an existing file is replaced by
  // that file's version. For example, VERSION=/opt/app/bin/app takes the version read from that
  // program.
  m_applicationVersionSetting = m_applicationVersion;
  std::error_code ec;
  if (!m_applicationVersion.empty() && std::filesystem::is_regular_file(m_applicationVersion, ec)) {
    m_applicationVersion = CFunctions::GetInstance().GetFileVersion(m_applicationVersion);
  }

  m_checkConnection = flag("CONNECTION", "CHECKCONNECTION", "false");
  m_ftpUserName = text("CONNECTION", "FTPUSERNAME", "");
  m_ftpPassword = ReadPassword(text("CONNECTION", "FTPPASSWORD", ""));
  m_httpUserName = text("CONNECTION", "HTTPUSERNAME", "");
  m_httpPassword = ReadPassword(text("CONNECTION", "HTTPPASSWORD", ""));
  // Hosts are lowercased before they are split, so the entries can be compared without regard to
  // case.
  m_credentialHosts = ParseList(platform::AsciiLower(text("CONNECTION", "CREDENTIALHOSTS", "")));
  m_probeHosts = ParseList(text("CONNECTION", "PROBEHOSTS", kDefaultProbeHosts));
  m_probePort = number("CONNECTION", "PROBEPORT", "80");

  m_proxyUserName = text("PROXY", "USERNAME", "");
  m_proxyPassword = ReadPassword(text("PROXY", "PASSWORD", ""));
  m_proxyType = platform::AsciiLower(text("PROXY", "TYPE", ""));
  m_proxyHttp = text("PROXY", "HTTP", "");
  m_proxyFtp = text("PROXY", "FTP", "");
  m_proxyAutoConfigUrl = text("PROXY", "AUTOCONFIGURL", "");

  m_notifySkin = text("NOTIFY", "SKIN", "");
  m_notifyTitleColor = color("NOTIFY", "TITLECOLOR", "R255,G255,B255");
  m_notifyTitleRect = rect("NOTIFY", "TITLERECT", "0,0,0,0");
  m_notifyDescriptionRect = rect("NOTIFY", "DESCRIPTIONRECT", "0,0,0,0");
  m_notifyCloseRect = rect("NOTIFY", "CLOSERECT", "0,0,0,0");
  m_notifyTitleFontFace = text("NOTIFY", "TITLEFONTFACE", "Verdana");
  m_notifyTitleFontSize = number("NOTIFY", "TITLEFONTSIZE", "12");
  m_notifyTitleFontStyle = text("NOTIFY", "TITLEFONTSTYLE", "");
  m_notifyFadeInSpeed = number("NOTIFY", "SPEEDFADEIN", "10");
  m_notifyFadeOutSpeed = number("NOTIFY", "SPEEDFADEOUT", "10");
  m_notifyShowTime = number("NOTIFY", "SHOWTIME", "30");
  m_notifyTransparency = number("NOTIFY", "TRANSPARENCY", "200");
  m_notifyTransparentColor = color("NOTIFY", "TRANSPARENTCOLOR", "R255,G0,B255");

  // Last, so that the URL may carry the credentials of the CONNECTION section.
  m_updateInfoUrl = ReplaceCredentialsOfUpdateInfo(m_updateInfoUrl);
  // This runs after every password and user name has been read, so the log masks all of them.
  PassSecretsToLog();
}

void CSettings::BlankSecretArguments(int argc, char** argv) {
  CCmdLineParser parser;
  for (const OptionDefinition& definition : kOptions)
    parser.AddParameter(definition.name, definition.valueExpected, definition.type);
  for (int i = 1; i < argc; ++i) {
    // Each argument is one word of the joined command line, read back as it
    // was (CCmdLineParser::JoinArguments), and a value given apart is the
    // whole next argument.
    const CCmdLineParam* definition = parser.FindDefinition(argv[i]);
    // Unknown words and switches are left as they are.
    if (!definition || !definition->m_valueExpected) continue;
    Secret secret = Secret::None;
    for (const OptionDefinition& known : kOptions)
      if (definition->m_name == known.name) secret = SecretOf(known.option);
    // The value either follows the option name in the same argument or, when nothing follows the
    // name, is the whole next argument.
    char* value = argv[i] + definition->m_name.size();
    if (*value == '\0') {
      // An option at the end with no value has nothing to blank.
      if (i + 1 >= argc) break;
      value = argv[++i];
    }
    const std::string_view text(value);
    size_t begin = 0;
    size_t end = text.size();
    // This check comes after the value is consumed, so the value of a non-secret option is never
    // taken for an option itself.
    if (secret == Secret::None) continue;
    if (secret == Secret::InUrl) {
      // What the log masks in it, and no more.
      const std::string masked = MaskUrlPasswords(text);
      if (masked == text) continue;
      while (begin < text.size() && begin < masked.size() && text[begin] == masked[begin]) ++begin;
      size_t same = 0;
      while (same < text.size() - begin && same < masked.size() - begin &&
             text[text.size() - 1 - same] == masked[masked.size() - 1 - same])
        ++same;
      end = text.size() - same;
    }
    // The stars overwrite the argument in place and keep its length.
    for (size_t k = begin; k < end; ++k) value[k] = '*';
  }
}

void CSettings::ParseCommandLine(const std::string& commandLine) {
  CCmdLineParser parser;
  for (const OptionDefinition& definition : kOptions) {
    parser.AddParameter(definition.name, definition.valueExpected, definition.type);
  }
  parser.Parse(commandLine);

  for (int i = 0; i < parser.GetParsedCount(); ++i) {
    const CCmdLineParam param = parser.GetParsed(i);
    Option option = OPT_SWITCH;
    // Names the table does not hold stay OPT_SWITCH and change nothing.
    for (const OptionDefinition& definition : kOptions) {
      if (param.m_name == definition.name) option = definition.option;
    }
    const std::string& value = param.m_value;
    switch (option) {
      case OPT_LANGUAGE:
        m_language = value;
        break;
      case OPT_UPDATEFILE:
        m_updateInfoUrl = value;
        break;
      case OPT_TIMEOUT:
        // -timeout sets the server timeout, not the run timeout.
        m_serverTimeout = AtolSaturated(value);
        break;
      case OPT_APPNAME:
        m_applicationName = value;
        break;
      case OPT_APPVERSION:
        // Unlike Load, the value is not looked up as a file, so a path given here is used as the
        // version text.
        m_applicationVersion = value;
        m_applicationVersionSetting = value;
        break;
      case OPT_APPLOCATION:
        m_applicationLocation = value;
        break;
      case OPT_MODE:
        m_runMode = value;
        break;
      case OPT_FTPUSERNAME:
        m_ftpUserName = value;
        break;
      case OPT_FTPPASSWORD:
        m_ftpPassword = value;
        break;
      case OPT_HTTPUSERNAME:
        m_httpUserName = value;
        break;
      case OPT_HTTPPASSWORD:
        m_httpPassword = value;
        break;
      case OPT_CHECKCONNECTION:
        m_checkConnection = ParseFlag(value);
        break;
      case OPT_SELFUPDATELOCATION:
        m_selfUpdateUrl = value;
        break;
      case OPT_UPDATESELECTOR:
        m_updateSelectorUrl = value;
        break;
      case OPT_SWITCH:
        break;
    }
  }
  // This runs again because the command line may have changed the location or the credentials that
  // fill it.
  m_updateInfoUrl = ReplaceCredentialsOfUpdateInfo(m_updateInfoUrl);
  PassSecretsToLog();
}

// Percent-encoded in a URL, where they are data; as they are in a path.
std::string CSettings::ReplaceCredentialsOfUpdateInfo(const std::string& location) {
  const CFunctions& functions = CFunctions::GetInstance();
  // A location for which GetUrlOrigin gives an origin counts as a URL.
  return GetUrlOrigin(location) ? functions.ReplaceCredentialVariablesInUrl(location)
                                : functions.ReplaceCredentialVariables(location);
}

void CSettings::SetProxyUserName(const std::string& value) {
  m_proxyUserName = value;
  PassSecretsToLog();  // the Basic header's form holds the name
}

void CSettings::SetProxyPassword(const std::string& value) {
  // The log must mask the new password from now on.
  m_proxyPassword = value;
  PassSecretsToLog();
}

void CSettings::PassSecretsToLog() const {
  // Each in every form a run may write it: a password put into a URL stands
  // there percent-encoded, a login sent as Basic as its base64.
  std::vector<std::string> secrets;
  // Each password is paired with its own user name, because the Basic form joins both. All three
  // pairs are passed together on every call, so one setter does not drop the other secrets.
  for (const auto& [password, user] :
       {std::pair{&m_ftpPassword, &m_ftpUserName}, std::pair{&m_httpPassword, &m_httpUserName},
        std::pair{&m_proxyPassword, &m_proxyUserName}}) {
    for (std::string& form : GetSecretForms(*password, *user)) secrets.push_back(std::move(form));
  }
  CLog::GetInstance().SetSecrets(std::move(secrets));
}

std::string CSettings::SaveProxySettings(const std::string& path) const {
  // An empty path means the file that Load last read; with no such file there is nowhere to save.
  const std::string target = path.empty() ? m_settingsFile : path;
  if (target.empty()) return "there is no settings file";
  std::string lockFailure;
  // errno is cleared first, so a failure reports only an error from this write and not an older
  // one.
  errno = 0;
  const bool saved = platform::UpdateIniFile(
      target,
      [this](platform::CIniFile& file) {
        // Only the proxy type and servers are written; the proxy user name and password are not.
        file.SetString("PROXY", "TYPE", m_proxyType);
        file.SetString("PROXY", "HTTP", m_proxyHttp);
        file.SetString("PROXY", "FTP", m_proxyFtp);
        file.SetString("PROXY", "AUTOCONFIGURL", m_proxyAutoConfigUrl);
        return true;
      },
      false, &lockFailure);
  if (saved) return {};
  // A lock failure comes with its own message, which is more precise than errno.
  if (!lockFailure.empty()) return lockFailure;
  return "cannot write " + target + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
}

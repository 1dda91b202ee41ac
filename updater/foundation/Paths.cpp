#include "foundation/Paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/Settings.h"
#include "platform/SpecialFolders.h"

namespace {

void ReplaceAll(std::string& text, std::string_view name, std::string_view value) {
  size_t pos = 0;
  while ((pos = text.find(name, pos)) != std::string::npos) {
    text.replace(pos, name.size(), value);
    pos += value.size();  // inserted text is not searched again
  }
}

bool IsBlankOrQuote(char c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\r' || c == '\n';
}

// Marks the bytes that belong to a URL ("scheme://..." or "www..." up to the
// next blank or quote), which the collapsing leaves alone.
std::vector<bool> FindUrls(const std::string& text) {
  std::vector<bool> inUrl(text.size(), false);
  auto markFrom = [&](size_t start) {
    for (size_t i = start; i < text.size() && !IsBlankOrQuote(text[i]); ++i) inUrl[i] = true;
  };
  for (size_t k = text.find("://"); k != std::string::npos; k = text.find("://", k + 3)) {
    size_t start = k;
    while (start > 0 &&
           (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+' ||
            text[start - 1] == '-' || text[start - 1] == '.')) {
      --start;
    }
    if (start < k && std::isalpha(static_cast<unsigned char>(text[start]))) markFrom(start);
  }
  for (size_t k = text.find("www"); k != std::string::npos; k = text.find("www", k + 3)) {
    if (k == 0 || IsBlankOrQuote(text[k - 1])) markFrom(k);
  }
  return inUrl;
}

// Removes doubled separators: a run that begins at the third character or
// later shrinks to one; a pair at the very start (a network path) stays, and
// a pair at the second character leaves the whole text as it is.
std::string Collapse(const std::string& text, char sep, const std::vector<bool>& inUrl) {
  if (text.size() >= 3 && text[1] == sep && text[2] == sep) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (i >= 3 && text[i] == sep && text[i - 1] == sep && !inUrl[i] && !inUrl[i - 1]) {
      // text[i - 1] began or continues a run that started at index >= 2
      size_t runStart = i - 1;
      while (runStart > 0 && text[runStart - 1] == sep) --runStart;
      if (runStart >= 2) continue;
    }
    out += text[i];
  }
  return out;
}

std::string Ensure(std::string folder, const std::string& fallbackBase, const char* name) {
  if (!folder.empty()) return folder;
  return fallbackBase + name;
}

}  // namespace

CPaths& CPaths::GetInstance() {
  static CPaths instance;
  return instance;
}

void CPaths::Init() {
  using platform::GetSpecialFolderPath;
  using platform::SpecialFolder;

  m_programPath = platform::GetProgramPath();
  m_updaterFolder = platform::GetCurrentFolder();
  m_startupFolder = m_updaterFolder;
  m_systemFolder = GetSpecialFolderPath(SpecialFolder::System);
  m_programFilesFolder = GetSpecialFolderPath(SpecialFolder::ProgramFiles);
  m_appDataFolder = GetSpecialFolderPath(SpecialFolder::AppData);
  m_commonAppDataFolder = GetSpecialFolderPath(SpecialFolder::CommonAppData);
  m_userProfileFolder = GetSpecialFolderPath(SpecialFolder::UserProfile);
  m_startMenuCurrentUserFolder = GetSpecialFolderPath(SpecialFolder::StartMenu);
  m_desktopCurrentUserFolder = GetSpecialFolderPath(SpecialFolder::Desktop);
  m_startMenuAllUsersFolder = GetSpecialFolderPath(SpecialFolder::CommonStartMenu);
  m_windowsFolder = GetSpecialFolderPath(SpecialFolder::Windows);

  // Folders that this system does not have get one of their own in
  // Updater's data folder, so that nothing put there lands somewhere else.
  const std::string dataFolder =
      (m_appDataFolder.empty() ? m_updaterFolder : m_appDataFolder) + "updater/";
  m_quickLaunchCurrentUserFolder = dataFolder + "quicklaunch/";
  m_quickLaunchAllUsersFolder = dataFolder + "quicklaunch-allusers/";
  m_desktopAllUsersFolder = dataFolder + "desktop-allusers/";
  m_userProfileFolder = Ensure(m_userProfileFolder, dataFolder, "home/");
  m_appDataFolder = Ensure(m_appDataFolder, dataFolder, "appdata/");
  m_startMenuCurrentUserFolder = Ensure(m_startMenuCurrentUserFolder, dataFolder, "applications/");
  m_desktopCurrentUserFolder = Ensure(m_desktopCurrentUserFolder, dataFolder, "desktop/");
}

std::string CPaths::GetInstanceLockPath() const {
  if (m_updaterFolder.empty()) return {};
  return m_updaterFolder + "updater_" +
         MakeSafeFileName(CSettings::GetInstance().GetApplicationName()) + ".lock";
}

std::vector<std::string> CPaths::FindInVersionFolders(const std::string& relative) const {
  const std::string parent = m_startupFolder + "updater_temp_" +
                             MakeSafeFileName(CSettings::GetInstance().GetApplicationName()) + "/";
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path path = it->path() / relative;
    if (std::filesystem::is_regular_file(path, ec)) found.push_back(path.string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool CPaths::InitUpdaterFolders() {
  FormUpdaterFolders();
  return MakeUpdaterFolders().empty();
}

void CPaths::FormUpdaterFolders() {
  CSettings& settings = CSettings::GetInstance();
  m_updaterTempFolder = m_startupFolder + "updater_temp_" +
                        MakeSafeFileName(settings.GetApplicationName()) + "/" +
                        MakeSafeFileName(settings.GetApplicationVersion()) + "/";
  m_rollbackFolder = m_updaterTempFolder + "rollback/";
  // Without a location there is no application folder: %app% stays empty
  // instead of becoming the root of the file system.
  const std::string location = settings.GetApplicationLocation();
  if (location.empty()) {
    m_applicationFolder.clear();
    return;
  }
  // The folder of the program file; a bare file name lies in the folder a
  // relative location is taken from, the start-up folder.
  std::string folder =
      location.find('/') == std::string::npos ? std::string(".") : GetTextBeforeLast(location, "/");
  std::filesystem::path named(folder);
  if (named.is_relative()) {
    named = (m_startupFolder.empty() ? platform::GetCurrentFolder() : m_startupFolder) / named;
  }
  // Taken once as the folder really is (absolute, its links followed, "."
  // and ".." resolved as the system resolves them, whatever form LOCATION
  // has), so that every path a run forms from it, and records in its
  // journals, is one the next start takes up.
  std::error_code error;
  std::filesystem::path real = std::filesystem::weakly_canonical(named, error);
  if (error || !real.is_absolute()) real = named.lexically_normal();
  m_applicationFolder = real.string();
  if (m_applicationFolder.empty() || m_applicationFolder.back() != '/') m_applicationFolder += '/';
}

std::string CPaths::MakeUpdaterFolders(bool withRollback, std::vector<std::string>* made) const {
  const std::string& last = withRollback ? m_rollbackFolder : m_updaterTempFolder;
  if (last.empty()) return "no updater temp folder is formed";
  // Each folder from the first that is missing, so that the reason names
  // the one that cannot be made.
  for (size_t end = last.find('/', 1); end != std::string::npos; end = last.find('/', end + 1)) {
    const std::string folder = last.substr(0, end);
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) continue;
      return "the folder " + folder + " cannot be made: a file of that name is in its place";
    }
    if (const int error = CFunctions::MakeFolder(folder); error != 0 && error != EEXIST)
      return "the folder " + folder + " cannot be made: " + std::strerror(error);
    if (made) made->push_back(folder);
  }
  return {};
}

std::string CPaths::ExpandPathVariables(std::string_view text) const {
  std::string out(text);
  const std::pair<const char*, const std::string*> variables[] = {
      {"%app%", &m_applicationFolder},
      {"%updater%", &m_updaterFolder},
      {"%updatertemp%", &m_updaterTempFolder},
      {"%temp%", &m_startupFolder},
      {"%programfiles%", &m_programFilesFolder},
      {"%system%", &m_systemFolder},
      {"%appdata%", &m_appDataFolder},
      {"%commonappdata%", &m_commonAppDataFolder},
      {"%userprofile%", &m_userProfileFolder},
      {"%quicklaunchcurrentuser%", &m_quickLaunchCurrentUserFolder},
      {"%menustartcurrentuser%", &m_startMenuCurrentUserFolder},
      {"%desktopcurrentuser%", &m_desktopCurrentUserFolder},
      {"%quicklaunchallusers%", &m_quickLaunchAllUsersFolder},
      {"%menustartallusers%", &m_startMenuAllUsersFolder},
      {"%desktopallusers%", &m_desktopAllUsersFolder},
      {"%windowsdirectory%", &m_windowsFolder},
  };
  for (const auto& [name, value] : variables) ReplaceAll(out, name, *value);

  // Texts that keep "\" (registry paths) collapse theirs by the same rule.
  out = Collapse(out, '/', FindUrls(out));
  return Collapse(out, '\\', FindUrls(out));
}

std::string CPaths::GetDrivePart(std::string_view path, std::string_view separator) {
  if (separator.empty() || path.substr(0, separator.size()) != separator) return {};
  return std::string(separator);
}

std::string CPaths::GetBackupPath(std::string_view path) const {
  // Normalised first, so "." and ".." cannot lead the copy (and a restore
  // from it) out of the rollback folder; above the root, ".." stays there.
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  const size_t first = normal.find_first_not_of('/');
  if (first == std::string::npos) return m_rollbackFolder;
  const std::string_view relative = std::string_view(normal).substr(first);
  if (relative == ".." || relative.starts_with("../")) return {};
  if (relative == ".") return m_rollbackFolder;
  return m_rollbackFolder + std::string(relative);
}

std::string MakeSafeFileName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const bool bad = c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    out += bad ? '_' : c;
  }
  for (size_t pos = out.find(".."); pos != std::string::npos; pos = out.find("..", pos)) {
    out.replace(pos, 2, "__");
  }
  if (out.empty() || out == ".") out = "_";
  return out;
}

std::string ToLocalPath(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return Collapse(out, '/', FindUrls(out));
}

std::string GetTextAfterLast(std::string_view text) {
  const size_t pos = text.find_last_of("\\/");
  return std::string(pos == std::string_view::npos ? text : text.substr(pos + 1));
}

std::string GetTextBeforeLast(std::string_view text, std::string_view separator) {
  const size_t pos = separator.empty() ? std::string_view::npos : text.rfind(separator);
  if (pos == std::string_view::npos || pos < 1) return std::string(text);
  return std::string(text.substr(0, pos));
}

std::string RemoveFileExtension(std::string_view text) {
  const size_t pos = text.find_last_of("./\\");
  if (pos == std::string_view::npos || text[pos] != '.') return std::string(text);
  return std::string(text.substr(0, pos));
}

std::string GetFileExtension(std::string_view text) {
  const size_t pos = text.find_last_of("./\\");
  if (pos == std::string_view::npos || text[pos] != '.') return {};
  return std::string(text.substr(pos));
}

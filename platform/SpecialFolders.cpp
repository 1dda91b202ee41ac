/*
 * Maps each SpecialFolder to a path built from HOME, the XDG environment variables and
 * user-dirs.dirs, falling back to fixed defaults. The helpers accept an environment value only
 * when it is absolute. They find the home folder from HOME or the password database, and they add
 * a trailing slash, so joins such as home + ".config/" are well formed.
 */
#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // An unset or relative value counts as absent and gives an empty text.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string Home() {
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) {
    // The password database is asked only when HOME is unset or relative.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
  }
  return WithSlash(home);
}

std::string XdgHome(const char* variable, const char* fallback) {
  std::string dir = AbsoluteEnv(variable);
  if (!dir.empty()) return WithSlash(dir);
  const std::string home = Home();
  // Empty when no home can be found, so a caller never gets the bare relative fallback.
  return home.empty() ? std::string() : home + fallback;
}

// Takes the first absolute entry of the colon-separated list, skipping empty and relative ones:
// ":rel:/usr/share" gives "/usr/share/". An unset, empty or all-relative list falls back to
// /usr/local/share/.
std::string FirstDataDir() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs ? dirs : "";
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') return WithSlash(std::string(entry));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return "/usr/local/share/";
}

// XDG_DESKTOP_DIR="$HOME/Desktop" or ="/abs/path" in user-dirs.dirs.
std::string DesktopDir() {
  const std::string home = Home();
  const std::string config = XdgHome("XDG_CONFIG_HOME", ".config/");
  std::ifstream in(config + "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view key = "XDG_DESKTOP_DIR=";
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    // A quoted value keeps the text between the opening quote and the next quote, or everything
    // after an unmatched opening quote.
    if (value.size() >= 2 && value.front() == '"') {
      const size_t close = value.find('"', 1);
      value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // "$HOME/Work/Desktop" becomes home + "Work/Desktop/". The slash after $HOME is dropped
    // because home already ends with one. A value that is neither $HOME-based nor absolute is
    // skipped, and the search goes on.
    if (value.rfind("$HOME", 0) == 0 && !home.empty()) {
      std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return WithSlash(home + rest);
    }
    if (!value.empty() && value.front() == '/') return WithSlash(value);
  }
  // Used when the file is missing or has no usable entry.
  return home.empty() ? std::string() : home + "Desktop/";
}

}  // namespace

std::string GetSpecialFolderPath(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::ProgramFiles:
      return "/opt/";
    case SpecialFolder::System:
      return "/usr/lib/";
    case SpecialFolder::Windows:
      return "/etc/";
    case SpecialFolder::UserProfile:
      return Home();
    case SpecialFolder::AppData:
      return XdgHome("XDG_DATA_HOME", ".local/share/");
    case SpecialFolder::CommonAppData:
      return FirstDataDir();
    case SpecialFolder::StartMenu: {
      const std::string data = XdgHome("XDG_DATA_HOME", ".local/share/");
      // An empty data folder stays empty rather than becoming the relative "applications/".
      return data.empty() ? data : data + "applications/";
    }
    case SpecialFolder::CommonStartMenu:
      return FirstDataDir() + "applications/";
    case SpecialFolder::Desktop:
      return DesktopDir();
    case SpecialFolder::ConfigHome:
      return XdgHome("XDG_CONFIG_HOME", ".config/");
  }
  return {};
}

std::string GetCurrentFolder() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : WithSlash(cwd.string());
}

std::string GetProgramPath() {
  std::error_code ec;
  // Reads the /proc/self/exe link; any error gives an empty text.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

}  // namespace platform

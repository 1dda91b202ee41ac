// The folders that Windows calls special folders, found the freedesktop way:
// from HOME and the XDG variables (so tests can redirect them), falling back
// to the XDG defaults. Every path ends with "/"; relative XDG values are
// ignored, as the XDG rules ask.
#pragma once

#include <string>

namespace platform {

enum class SpecialFolder {
  ProgramFiles,     // /opt/
  System,           // /usr/lib/
  Windows,          // /etc/
  UserProfile,      // $HOME/
  AppData,          // $XDG_DATA_HOME/ (~/.local/share/)
  CommonAppData,    // first entry of $XDG_DATA_DIRS (/usr/local/share/)
  StartMenu,        // $XDG_DATA_HOME/applications/
  CommonStartMenu,  // <CommonAppData>applications/
  Desktop,          // XDG_DESKTOP_DIR of user-dirs.dirs (~/Desktop/)
  ConfigHome,       // $XDG_CONFIG_HOME/ (~/.config/)
};

// Empty only when not even the home folder can be found.
std::string GetSpecialFolderPath(SpecialFolder folder);

// The working folder of the process, ending with "/"; empty when unknown.
std::string GetCurrentFolder();
// The full path of the running program file; empty when unknown.
std::string GetProgramPath();

}  // namespace platform

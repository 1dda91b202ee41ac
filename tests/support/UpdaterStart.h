// An updater start-up for a test: the user's folders redirected into a
// temporary folder, the working folder (the updater folder) inside it, the
// paths formed, the settings read from a file of the test's own and the log
// written to a file that the test can read back.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

class UpdaterStart {
 public:
  UpdaterStart() {
    m_root = std::filesystem::canonical(m_folder.Path()).string() + "/";
    m_env.Set("HOME", m_root + "home");
    m_env.Set("XDG_DATA_HOME", m_root + "data");
    m_env.Set("XDG_CONFIG_HOME", m_root + "config");
    m_env.Set("XDG_DATA_DIRS", m_root + "shared/");
    m_folder.Write("updater/.keep", "");
    m_env.ChangeFolder(m_root + "updater");
    CPaths::GetInstance().Init();
    CLog::GetInstance().Open(LogPath(), false);
  }
  ~UpdaterStart() { CLog::GetInstance().Close(); }
  UpdaterStart(const UpdaterStart&) = delete;
  UpdaterStart& operator=(const UpdaterStart&) = delete;

  // Reads the settings text and forms the updater folders.
  bool Settings(const std::string& text) {
    CSettings::GetInstance().Load(m_folder.Write("updater/updatersettings.ini", text));
    return CPaths::GetInstance().InitUpdaterFolders();
  }

  std::string LogPath() const { return m_root + "log.txt"; }
  // The lines written so far (without their CR LF).
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText(LogPath()));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  bool Logged(const std::string& line) const {
    for (const std::string& logged : LogLines())
      if (logged == line) return true;
    return false;
  }

  const std::string& Root() const { return m_root; }
  const TempFolder& Folder() const { return m_folder; }

 private:
  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_root;
};

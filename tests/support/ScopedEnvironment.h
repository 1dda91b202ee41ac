// Environment variables and the working folder changed for one test and
// put back when it ends.
#pragma once

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::tzset();
    if (m_folder) std::filesystem::current_path(*m_folder);
  }

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    if (name == "TZ") ::tzset();
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }
  // No proxy of the machine's reaches the transfers of the test.
  void UnsetProxies() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      Unset(name);
  }
  // A built program started by the test finds its per-user folders below
  // folder, speaks English and goes past no proxy.
  void IsolateProgram(const std::filesystem::path& folder) {
    Set("XDG_CONFIG_HOME", folder / "config");
    Set("XDG_DATA_HOME", folder / "data");
    Set("LANG", "C");
    UnsetProxies();
  }
  void ChangeFolder(const std::filesystem::path& folder) {
    if (!m_folder) m_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }

 private:
  void Save(const std::string& name) {
    if (m_saved.count(name)) return;
    const char* value = ::getenv(name.c_str());
    m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::map<std::string, std::optional<std::string>> m_saved;
  std::optional<std::filesystem::path> m_folder;
};

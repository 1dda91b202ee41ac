// The versions of the installed sections of the application, kept in
// "sections.xml" in the updater folder. Names are kept lower-cased, so a
// section is found whatever case the update description or a hand-edited
// file writes it in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct CSectionVersion {
  std::string name;
  std::string version;
};

class CInstalledSections {
 public:
  static constexpr size_t kMaxSections = 1024;

  static CInstalledSections& GetInstance();
  // A separate list (the process uses GetInstance).
  CInstalledSections() = default;

  // Appends the pairs of the file; a missing or unreadable file adds nothing.
  void Load(const std::filesystem::path& path);
  // Writes the whole list, replacing the file; false when it could not be
  // written.
  bool Save(const std::filesystem::path& path) const;

  // "0.0.0.0" for a section that is not installed.
  std::string GetVersion(std::string_view name) const;
  void SetVersion(std::string_view name, std::string_view version);

  int GetCount() const { return static_cast<int>(m_sections.size()); }
  CSectionVersion GetSection(int index) const { return m_sections.at(static_cast<size_t>(index)); }

 private:
  std::vector<CSectionVersion> m_sections;
};

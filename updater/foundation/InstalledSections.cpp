/*
 * Keeps a list of section name and version pairs for the process, read from and written to an XML
 * file with a SECTIONS element holding SECTION elements that carry name and version attributes.
 * Load appends the file's pairs, and GetVersion and SetVersion look names up lower-cased. Save
 * writes the whole list back, so a caller loads before reading and saves after changing.
 */
#include "foundation/InstalledSections.h"

#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"
#include "platform/TextEncoding.h"

CInstalledSections& CInstalledSections::GetInstance() {
  static CInstalledSections instance;
  return instance;
}

void CInstalledSections::Load(const std::filesystem::path& path) {
  CXmlDocument doc;
  doc.ParseText(CLanguage::ReadTextFile(path));
  if (!doc.FindNextElement("SECTIONS") || !doc.EnterElement()) return;
  while (doc.FindNextElement("SECTION")) {
    // Load appends to what the list already holds and stops at kMaxSections, the same cap
    // SetVersion keeps. A name repeated in the file is kept twice, and lookups then see only the
    // first.
    if (m_sections.size() >= kMaxSections) break;
    // Lower-cased as SetVersion stores names, so a name written by hand in
    // capitals is still found and not added a second time.
    m_sections.push_back(
        {platform::AsciiLower(doc.GetAttribute("name")), doc.GetAttribute("version")});
  }
}

bool CInstalledSections::Save(const std::filesystem::path& path) const {
  CXmlDocument doc;
  doc.ParseText("<?xml version=\"1.0\"?>");
  doc.AppendElement("SECTIONS");
  doc.EnterElement();
  for (const auto& section : m_sections) {
    doc.AppendElement("SECTION");
    doc.SetAttribute("name", section.name);
    doc.SetAttribute("version", section.version);
  }
  return doc.WriteToFile(path);
}

std::string CInstalledSections::GetVersion(std::string_view name) const {
  const std::string key = platform::AsciiLower(name);
  for (const auto& section : m_sections)
    if (section.name == key) return section.version;
  return CFunctions::kNoVersion;
}

void CInstalledSections::SetVersion(std::string_view name, std::string_view version) {
  const std::string key = platform::AsciiLower(name);
  for (auto& section : m_sections) {
    if (section.name == key) {
      section.version = version;
      return;
    }
  }
  // A new name past kMaxSections is dropped without notice, while a name already listed is still
  // updated by the loop above.
  if (m_sections.size() < kMaxSections) m_sections.push_back({key, std::string(version)});
}

// Reads the version information of a program file: its "FileVersion",
// "ProductName" and the other texts of the block that our build embeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/VersionBlock.h"

class CFileVersion {
 public:
  CFileVersion() = default;

  // Loads the file's block and its first translation; false when the file
  // has none (or no translation). Call Free before loading another file.
  bool Load(const std::string& fileName);
  void Free();

  // The value "\StringFileInfo\<translation as 8 hex digits>\<name>"; the
  // stored translation when translation is 0. Empty when nothing is loaded or
  // the block has no such value.
  std::string GetStringValue(const std::string& name, uint32_t translation = 0) const;

  std::string GetFileVersion() const { return GetStringValue("FileVersion"); }
  std::string GetInternalName() const { return GetStringValue("InternalName"); }
  std::string GetCompanyName() const { return GetStringValue("CompanyName"); }
  std::string GetLegalCopyright() const { return GetStringValue("LegalCopyright"); }
  std::string GetProductName() const { return GetStringValue("ProductName"); }

  uint32_t GetTranslation() const { return m_translation; }
  bool IsLoaded() const { return m_block.has_value(); }

 private:
  std::optional<platform::CVersionBlock> m_block;
  uint32_t m_translation = 0;
};

/*
 * Loads a program file's version block, keeps its first translation, and looks up string values
 * under that translation or a given one.
 */
#include "foundation/FileVersion.h"

#include <cstdio>

bool CFileVersion::Load(const std::string& fileName) {
  auto block = platform::CVersionBlock::ReadFromFile(fileName);
  // A block without translations leaves nothing to look values up under, so it counts as a failed
  // load and also clears any earlier load.
  if (!block || block->GetTranslations().empty()) {
    Free();
    return false;
  }
  m_translation = block->GetTranslations().front();
  m_block = std::move(block);
  return true;
}

void CFileVersion::Free() {
  m_block.reset();
  m_translation = 0;
}

std::string CFileVersion::GetStringValue(const std::string& name, uint32_t translation) const {
  if (!m_block) return {};
  char prefix[40];
  // Translation 0x12AB gives "\StringFileInfo\000012ab\", 25 characters, inside the 40-byte
  // buffer.
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%08lx\\",
                static_cast<unsigned long>(translation != 0 ? translation : m_translation));
  return m_block->QueryValue(prefix + name).value_or(std::string());
}

// The version information of our own executables.
//
// The build embeds a small text block in every program it makes (see
// cmake/TorvaneVersionBlock.cmake): an ELF section named kSectionName holding
// the magic line, then one "key<TAB>value" line per entry, keys written as
// version-resource paths ("\VarFileInfo\Translation",
// "\StringFileInfo\040904b0\FileVersion"). Files without that section have no
// version information.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CVersionBlock {
 public:
  static constexpr const char* kSectionName = ".torvane_version";
  static constexpr const char* kMagicLine = "TORVANE-VERSION-BLOCK 1";
  // Larger sections are not ours; refusing them keeps a damaged file from
  // making the reader allocate without bound.
  static constexpr size_t kMaxSize = 64 * 1024;

  // The block of an executable file; none when the file is missing, is not
  // an ELF file or carries no well-formed block.
  static std::optional<CVersionBlock> ReadFromFile(const std::string& path);
  // A block from its payload (the section's bytes).
  static std::optional<CVersionBlock> Parse(std::string_view payload);

  // The value at a key path, compared without case as the version-resource
  // queries do; none when the block has no such key.
  std::optional<std::string> QueryValue(const std::string& keyPath) const;
  // The translation list: language in the high 16 bits, code page in the low.
  const std::vector<uint32_t>& GetTranslations() const { return m_translations; }

 private:
  std::map<std::string, std::string> m_values;  // lower-cased key -> value
  std::vector<uint32_t> m_translations;
};

}  // namespace platform

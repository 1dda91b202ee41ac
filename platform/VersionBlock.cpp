/*
 * Reads a version block from an executable. ReadFromFile accepts only regular files, and
 * FindSection walks the ELF section headers to find the named section. Parse turns the section's
 * text into a map with lower-cased keys and decodes the translation list, and QueryValue lowers
 * its key the same way. CElfReader reads integers of either byte order at given offsets. Any bad
 * offset or malformed text gives nullopt, never a partial block.
 */
#include "platform/VersionBlock.h"

#include "platform/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

// Reads integers of either byte order from a byte buffer.
class CElfReader {
 public:
  CElfReader(const std::vector<unsigned char>& bytes, bool bBigEndian)
      : m_bytes(bytes), m_bBigEndian(bBigEndian) {}

  bool Fits(uint64_t offset, uint64_t size) const {
    return offset <= m_bytes.size() && size <= m_bytes.size() - offset;
  }
  // Has no bounds check, so callers must keep offset plus width inside the buffer. With bytes 01
  // 02 and width 2, little-endian gives 0x0201 and big-endian gives 0x0102.
  uint64_t Read(uint64_t offset, unsigned width) const {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned shift = m_bBigEndian ? (width - 1 - i) * 8 : i * 8;
      value |= uint64_t{m_bytes[offset + i]} << shift;
    }
    return value;
  }

 private:
  // Holds a reference, so the buffer must outlive the reader.
  const std::vector<unsigned char>& m_bytes;
  bool m_bBigEndian;
};

struct SSection {
  uint32_t nameOffset = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

// A section of this type has no bytes in the file.
constexpr uint32_t kShtNoBits = 8;
// This index value means the real string-table index sits in section 0's link field.
constexpr uint32_t kShnXIndex = 0xffff;

// Finds the bytes of the named section. Every offset is checked against the
// file, so damaged or foreign files simply have no block.
std::optional<std::string> FindSection(std::ifstream& file, uint64_t fileSize,
                                       std::string_view wanted) {
  std::vector<unsigned char> header(64);
  if (!file.read(reinterpret_cast<char*>(header.data()), 64)) return std::nullopt;
  if (std::memcmp(header.data(),
                  "\x7f"
                  "ELF",
                  4) != 0)
    return std::nullopt;
  // The class byte: 1 is 32-bit and 2 is 64-bit; anything else is rejected.
  const bool b64 = header[4] == 2;
  if (header[4] != 1 && header[4] != 2) return std::nullopt;
  // The data-encoding byte: 1 is little-endian and 2 is big-endian.
  if (header[5] != 1 && header[5] != 2) return std::nullopt;
  const CElfReader hdr(header, header[5] == 2);

  const uint64_t shoff = b64 ? hdr.Read(0x28, 8) : hdr.Read(0x20, 4);
  const uint64_t shentsize = b64 ? hdr.Read(0x3a, 2) : hdr.Read(0x2e, 2);
  uint64_t shnum = b64 ? hdr.Read(0x3c, 2) : hdr.Read(0x30, 2);
  uint64_t shstrndx = b64 ? hdr.Read(0x3e, 2) : hdr.Read(0x32, 2);
  const uint64_t minEntry = b64 ? 64 : 40;
  // An offset of 0 means there is no section table. Entries smaller than the class's header size
  // could not hold the fields read below.
  if (shoff == 0 || shentsize < minEntry) return std::nullopt;

  auto readSection = [&](uint64_t index) -> std::optional<SSection> {
    const uint64_t at = shoff + index * shentsize;
    // Compares by subtraction, so at plus shentsize cannot overflow.
    if (at > fileSize || fileSize - at < shentsize) return std::nullopt;
    std::vector<unsigned char> entry(shentsize);
    // A failed or short read earlier leaves failbit set, which would make seekg fail, so the state
    // is cleared first.
    file.clear();
    file.seekg(static_cast<std::streamoff>(at));
    if (!file.read(reinterpret_cast<char*>(entry.data()), static_cast<std::streamsize>(shentsize)))
      return std::nullopt;
    const CElfReader r(entry, header[5] == 2);
    SSection s;
    s.nameOffset = static_cast<uint32_t>(r.Read(0, 4));
    s.type = static_cast<uint32_t>(r.Read(4, 4));
    s.offset = b64 ? r.Read(0x18, 8) : r.Read(0x10, 4);
    s.size = b64 ? r.Read(0x20, 8) : r.Read(0x14, 4);
    s.link = static_cast<uint32_t>(b64 ? r.Read(0x28, 4) : r.Read(0x18, 4));
    return s;
  };
  auto readBytes = [&](uint64_t offset, uint64_t size) -> std::optional<std::string> {
    if (offset > fileSize || fileSize - offset < size) return std::nullopt;
    std::string bytes(size, '\0');
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (size > 0 && !file.read(bytes.data(), static_cast<std::streamsize>(size)))
      return std::nullopt;
    return bytes;
  };

  // Extended numbering keeps the real counts in the first section header.
  if (shnum == 0 || shstrndx == kShnXIndex) {
    const auto first = readSection(0);
    if (!first) return std::nullopt;
    if (shnum == 0) shnum = first->size;
    if (shstrndx == kShnXIndex) shstrndx = first->link;
  }
  // The cap bounds the loop, and the string-table index must name an existing section.
  if (shnum == 0 || shnum > 65536 || shstrndx >= shnum) return std::nullopt;

  const auto strtabSection = readSection(shstrndx);
  // The string table is limited to 16 MiB (1u << 24 bytes) before any allocation.
  if (!strtabSection || strtabSection->type == kShtNoBits || strtabSection->size > (1u << 24))
    return std::nullopt;
  const auto strtab = readBytes(strtabSection->offset, strtabSection->size);
  if (!strtab) return std::nullopt;

  // Starts at 1 because section 0 is the null entry.
  for (uint64_t i = 1; i < shnum; ++i) {
    const auto section = readSection(i);
    if (!section) return std::nullopt;
    if (section->nameOffset >= strtab->size()) continue;
    const char* name = strtab->data() + section->nameOffset;
    const size_t maxLength = strtab->size() - section->nameOffset;
    // strnlen is bounded by the table's end, so an unterminated name cannot run past it.
    if (std::string_view(name, strnlen(name, maxLength)) != wanted) continue;
    // A name match that is NOBITS or over kMaxSize ends the search with nothing; later sections
    // are not tried.
    if (section->type == kShtNoBits || section->size > CVersionBlock::kMaxSize) return std::nullopt;
    return readBytes(section->offset, section->size);
  }
  return std::nullopt;
}

// Needs exactly eight hex digits in either case. "040904b0" gives 0x040904B0, which is 0x0409 in
// the high half and 0x04B0 in the low.
std::optional<uint32_t> ParseHex32(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<CVersionBlock> CVersionBlock::ReadFromFile(const std::string& path) {
  // Only regular files: opening a pipe or a device could block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The file size comes from seeking to the end; tellg returns -1 on failure.
  file.seekg(0, std::ios::end);
  const auto end = file.tellg();
  if (end < 0) return std::nullopt;
  // FindSection reads the ELF header from the start, so the stream is rewound first.
  file.seekg(0);
  const auto payload = FindSection(file, static_cast<uint64_t>(end), kSectionName);
  if (!payload) return std::nullopt;
  return Parse(*payload);
}

std::optional<CVersionBlock> CVersionBlock::Parse(std::string_view payload) {
  // The section may be padded with NUL bytes after the text.
  payload = payload.substr(0, std::min(payload.find('\0'), payload.size()));
  const std::string_view magic(kMagicLine);
  // The first line must be exactly the magic followed by a newline; the magic alone is rejected.
  if (payload.substr(0, magic.size()) != magic || payload.size() == magic.size() ||
      payload[magic.size()] != '\n')
    return std::nullopt;
  payload.remove_prefix(magic.size() + 1);

  CVersionBlock block;
  while (!payload.empty()) {
    const size_t lineEnd = std::min(payload.find('\n'), payload.size());
    const std::string_view line = payload.substr(0, lineEnd);
    // A last line without a newline is still taken, and min keeps remove_prefix inside the view.
    payload.remove_prefix(std::min(lineEnd + 1, payload.size()));
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    // A single non-blank line without a tab rejects the whole block.
    if (tab == std::string_view::npos) return std::nullopt;
    std::string key = AsciiLower(line.substr(0, tab));
    // The value is everything after the first tab, further tabs included. emplace keeps the first
    // value when a key repeats.
    block.m_values.emplace(std::move(key), std::string(line.substr(tab + 1)));
  }

  // Space-separated hex words. Runs of spaces give empty tokens, which are skipped, and one bad
  // token rejects the block.
  const auto translations = block.QueryValue("\\VarFileInfo\\Translation");
  if (translations) {
    std::string_view list(*translations);
    while (!list.empty()) {
      const size_t blank = std::min(list.find(' '), list.size());
      if (blank > 0) {
        const auto value = ParseHex32(list.substr(0, blank));
        if (!value) return std::nullopt;
        block.m_translations.push_back(*value);
      }
      list.remove_prefix(std::min(blank + 1, list.size()));
    }
  }
  return block;
}

std::optional<std::string> CVersionBlock::QueryValue(const std::string& keyPath) const {
  const auto it = m_values.find(AsciiLower(keyPath));
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform

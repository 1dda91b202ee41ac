#include "foundation/DescriptionFault.h"

#include <cstdio>

#include "platform/TextEncoding.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xFF\xFE";

bool IsUtf16(std::string_view bytes) {
  return bytes.starts_with(kByteOrderMark);
}

}  // namespace

std::string SDescriptionFault::Describe() const {
  char place[64];
  std::snprintf(place, sizeof place, "line %zu, byte offset %zu: ", line, offset);
  if (kind == EKind::Zero) {
    return place + std::string(utf16 ? "a NUL character" : "a NUL byte") +
           ", where Updater's reading of the text would end: Updater refuses such a "
           "description as damaged. Remove it";
  }
  char what[160];
  std::snprintf(what, sizeof what,
                "the byte 0x%02X is not UTF-8, while the file holds UTF-8 elsewhere; Updater "
                "would read all of it as Windows-1252. Save it wholly as UTF-8 (or wholly as "
                "Windows-1252)",
                byte);
  return place + std::string(what);
}

std::string SDescriptionFault::Where() const {
  char where[96];
  std::snprintf(where, sizeof where, "%s at line %zu, byte offset %zu",
                kind == EKind::StrayByte ? "a byte that is not UTF-8"
                : utf16                  ? "a NUL character"
                                         : "a NUL byte",
                line, offset);
  return where;
}

std::optional<SDescriptionFault> FindZeroInDescription(std::string_view bytes) {
  size_t line = 1;
  if (IsUtf16(bytes)) {
    for (size_t i = kByteOrderMark.size(); i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == '\n' && bytes[i + 1] == '\0') ++line;
      if (bytes[i] == '\0' && bytes[i + 1] == '\0')
        return SDescriptionFault{SDescriptionFault::EKind::Zero, line, i, 0, true};
    }
    return {};
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') ++line;
    if (bytes[i] == '\0') return SDescriptionFault{SDescriptionFault::EKind::Zero, line, i, 0};
  }
  return {};
}

std::optional<SDescriptionFault> FindDescriptionFault(std::string_view bytes) {
  if (auto zero = FindZeroInDescription(bytes)) return zero;
  if (IsUtf16(bytes)) return {};
  std::optional<SDescriptionFault> stray;
  bool bMultiByte = false;
  size_t line = 1;
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > 1 && i + length <= bytes.size() &&
        platform::IsValidUtf8(bytes.substr(i, length))) {
      bMultiByte = true;
      i += length;
      continue;
    }
    if (!stray) stray = SDescriptionFault{SDescriptionFault::EKind::StrayByte, line, i, c};
    ++i;
  }
  if (!bMultiByte) return {};
  return stray;
}

/*
 * Finds and describes what would make a description file read otherwise than written: a zero, a
 * byte that is not UTF-8 among UTF-8, or, in a UTF-16 text to be scrambled, a character outside
 * Windows-1252. The finders build on each other in order: FindScrambleFault calls
 * FindDescriptionFault, which calls FindZeroInDescription first, so a zero is always reported
 * before any other fault. Each finder returns only the first fault it meets. SDescriptionFault
 * then turns that fault into a message (Describe) or a log phrase (Where).
 */
#include "foundation/DescriptionFault.h"

#include <cstdio>

#include "platform/TextEncoding.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xFF\xFE";

// Only the little-endian mark at the very start makes a file UTF-16; any other file, a big-endian
// one too, is scanned as bytes.
bool IsUtf16(std::string_view bytes) {
  return bytes.starts_with(kByteOrderMark);
}

}  // namespace

std::string SDescriptionFault::Describe() const {
  char place[64];
  std::snprintf(place, sizeof place, "line %zu, byte offset %zu: ", line, offset);
  if (kind == EKind::OutsideCodePage) {
    std::string shown;
    platform::AppendUtf8(shown, character);
    char code[16];
    // At least four hex digits, more when needed: 0x1F600 gives "U+1F600".
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return place + std::string("the character ") + shown + " (" + code +
           ") is not in Windows-1252, which Updater reads a scrambled UTF-16 description in: it "
           "would read \"?\" there. Save the description as UTF-8 to scramble it (or leave the "
           "character out)";
  }
  if (kind == EKind::Zero) {
    return place + std::string(utf16 ? "a NUL character" : "a NUL byte") +
           ", where Updater's reading of the text would end: Updater refuses such a "
           "description as damaged. Remove it";
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte));
  return std::string(place) + "the byte " + hex +
         " is not UTF-8, while the file holds UTF-8 elsewhere; Updater would read all of it as "
         "Windows-1252. Save it wholly as UTF-8 (or wholly as Windows-1252)";
}

std::string SDescriptionFault::Where() const {
  char where[96];
  // The phrase is picked by kind first; utf16 only changes how a zero is worded.
  std::snprintf(where, sizeof where, "%s at line %zu, byte offset %zu",
                kind == EKind::StrayByte         ? "a byte that is not UTF-8"
                : kind == EKind::OutsideCodePage ? "a character that Windows-1252 lacks"
                : utf16                          ? "a NUL character"
                                                 : "a NUL byte",
                line, offset);
  return where;
}

std::optional<SDescriptionFault> FindZeroInDescription(std::string_view bytes) {
  size_t line = 1;
  if (IsUtf16(bytes)) {
    // Units are two bytes, low byte first, starting just after the mark. Offsets count the mark,
    // so the first unit is at offset 2. A last odd byte is never read.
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
    // A longer sequence counts only when it fits in the text and IsValidUtf8 accepts it. Otherwise
    // its lead byte alone is taken as the stray, and the scan goes on at the next byte. A
    // continuation byte (0x80 to 0xBF) gets length 1 and is a stray at once.
    if (length > 1 && i + length <= bytes.size() &&
        platform::IsValidUtf8(bytes.substr(i, length))) {
      bMultiByte = true;
      i += length;
      continue;
    }
    // Only the first stray is kept, but the scan goes on, since a multi-byte sequence after it
    // still decides whether it is reported.
    if (!stray) stray = SDescriptionFault{SDescriptionFault::EKind::StrayByte, line, i, c};
    ++i;
  }
  // A text with no valid multi-byte sequence is read wholly as Windows-1252, so its high bytes are
  // no fault. Bytes 63 61 66 E9 give none, while the same followed by C3 A9 give a stray at offset
  // 3.
  if (!bMultiByte) return {};
  return stray;
}

std::optional<SDescriptionFault> FindScrambleFault(std::string_view bytes) {
  if (auto fault = FindDescriptionFault(bytes)) return fault;
  if (!IsUtf16(bytes)) return {};
  const auto unit = [bytes](size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
  };
  size_t line = 1;
  for (size_t i = kByteOrderMark.size(); i + 1 < bytes.size();) {
    const size_t start = i;
    char32_t c = unit(i);
    i += 2;
    // A pair of surrogates is one character; a lone one is none Windows-1252 has.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < bytes.size() && unit(i) >= 0xDC00 &&
        unit(i) < 0xE000) {
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the reported offset
      // stays that of the first unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
      i += 2;
    }
    if (c == '\n') ++line;
    if (c < 0x80) continue;
    std::string utf8;
    platform::AppendUtf8(utf8, c);
    // The character goes through UTF-8 into the Western code page. A plain "?" back means the code
    // page lacks it; "?" itself is below 0x80 and never reaches this check.
    if (platform::EncodeCodePage(utf8, platform::kCodePageWestern) != "?") continue;
    SDescriptionFault fault{SDescriptionFault::EKind::OutsideCodePage, line, start, 0, true};
    fault.character = c;
    return fault;
  }
  return {};
}

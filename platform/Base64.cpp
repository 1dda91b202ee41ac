/*
 * Turns each 3 bytes into four 6-bit indices into kBase64, padding a short last group with "=",
 * and decodes the reverse, refusing any text not in that exact form. For example "M" is 0x4D0000,
 * giving indices 19 and 16, so "TQ==".
 */
#include "platform/Base64.h"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes past the end read as zero, so a short last group has zero fill bits.
uint32_t Byte(std::string_view bytes, size_t i) {
  return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = Byte(bytes, i) << 16 | Byte(bytes, i + 1) << 8 | Byte(bytes, i + 2);
    text += kBase64[n >> 18 & 63];
    text += kBase64[n >> 12 & 63];
    text += i + 1 < bytes.size() ? kBase64[n >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t n = 0;
    int padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      n <<= 6;
      // '=' counts only in the last quartet's third or fourth place; any sign after one refuses,
      // as in "QQ=A".
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;
      const char* at = std::strchr(kBase64, c);
      // strchr also finds the terminating NUL, so '\0' is refused separately.
      if (c == '\0' || at == nullptr) return std::nullopt;
      n |= static_cast<uint32_t>(at - kBase64);
    }
    // The bits that the padding leaves over must be zero.
    if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(n >> 16));
    if (padding < 2) bytes.push_back(static_cast<char>(n >> 8));
    if (padding < 1) bytes.push_back(static_cast<char>(n));
  }
  return bytes;
}

}  // namespace platform

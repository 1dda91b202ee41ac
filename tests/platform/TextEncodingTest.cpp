/*
 * Tests platform text conversion: single code-page bytes decoded to UTF-8, UTF-8 validation, and
 * round trips between code-page bytes, UTF-8 and UTF-16 little-endian, including which characters
 * become '?'.
 */
#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

TEST(TextEncoding, DecodesTheUpperHalfOfEachCodePage) {
  struct Case {
    int codePage;
    unsigned char byte;
    char32_t expected;
  };
  const Case cases[] = {
      {1250, 0x8A, 0x0160}, {1250, 0xA5, 0x0104}, {1250, 0xFF, 0x02D9}, {1251, 0x80, 0x0402},
      {1251, 0xA8, 0x0401}, {1251, 0xC0, 0x0410}, {1251, 0xFF, 0x044F}, {1252, 0x80, 0x20AC},
      {1252, 0x81, 0x0081}, {1252, 0x9F, 0x0178}, {1252, 0xE9, 0x00E9}, {1253, 0xA2, 0x0386},
      {1253, 0xD3, 0x03A3}, {1253, 0xD2, 0xFFFD}, {1254, 0xD0, 0x011E}, {1254, 0xDD, 0x0130},
      {1254, 0x8E, 0x008E}, {1254, 0xC0, 0x00C0}, {437, 0x80, 0x20AC},
  };
  // Each expected code point is itself encoded with AppendUtf8, so the comparison is on UTF-8
  // bytes, and a failure prints the code page and the byte as numbers.
  for (const auto& c : cases) {
    std::string expected;
    platform::AppendUtf8(expected, c.expected);
    std::string got;
    platform::AppendCodePageChar(got, c.byte, c.codePage);
    EXPECT_EQ(got, expected) << c.codePage << " " << int(c.byte);
  }
}

TEST(TextEncoding, TellsUtf8FromOtherBytes) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A hex escape runs on through every following hex digit, so a literal whose next letter is a
  // hex digit is split in two to end the escape.
  const Case cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},
      {"\xC0\x80", false},
      {"\xE0\x80\x80", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"Schlie\xDF"
       "en",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
}

namespace {

TEST(TextEncodingBack, CodePageAndUtf16FormsRoundTrip) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  // Windows-1252 has a character for every byte here, so its bytes survive.
  const std::string text = platform::DecodeCodePage(bytes, platform::kCodePageWestern);
  EXPECT_EQ(platform::EncodeCodePage(text, platform::kCodePageWestern), bytes);
  EXPECT_EQ(platform::Utf16LeToUtf8(platform::Utf8ToUtf16Le(text)), text);
  const std::pair<std::string, std::string> rows[] = {
      {"\xe2\x82\xac", "\x80"},  // the euro sign
      {"\xd0\x96", "?"},         // a Cyrillic letter 1252 lacks
      {"a\xff"
       "b",
       "a?b"},                    // a byte that is no UTF-8
      {"\xf0\x9f\x98\x80", "?"},  // beyond the 16-bit range
  };
  for (const auto& [utf8, expected] : rows)
    EXPECT_EQ(platform::EncodeCodePage(utf8, platform::kCodePageWestern), expected) << utf8;
  // The expected bytes contain a zero byte, so the length 4 is given; the const char* constructor
  // would stop at that zero.
  EXPECT_EQ(platform::Utf8ToUtf16Le("\xf0\x9f\x98\x80"), std::string("\x3d\xd8\x00\xde", 4));
}

}  // namespace

// Conversions into the UTF-8 that the programs use inside: the Windows ANSI
// code pages of older files, and UTF-16LE files.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The code pages known here; any other number is taken as 1252 (Western).
constexpr int kCodePageCentralEurope = 1250;
constexpr int kCodePageCyrillic = 1251;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageGreek = 1253;
constexpr int kCodePageTurkish = 1254;

void AppendUtf8(std::string& out, char32_t codePoint);

// Appends the character that one byte of the code page stands for.
void AppendCodePageChar(std::string& out, unsigned char byte, int codePage);
std::string DecodeCodePage(std::string_view bytes, int codePage);

// UTF-8 text as bytes of the code page; a character that the code page does
// not have, and a byte that is not UTF-8, becomes "?".
std::string EncodeCodePage(std::string_view utf8, int codePage);

bool IsValidUtf8(std::string_view text);

// The text cut to at most maxBytes bytes, never inside a UTF-8 character: a
// cut that would split one steps back to its lead byte (other bytes are cut
// as they lie).
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

// Little-endian UTF-16 code units up to the first zero unit (or the end);
// unpaired surrogates become U+FFFD. unitCount receives the number of units
// read, the zero unit not counted.
std::string Utf16LeToUtf8(std::string_view bytes, size_t* unitCount = nullptr);

// UTF-8 text as little-endian UTF-16 code units, without a byte-order mark;
// a byte that is not UTF-8 becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);

}  // namespace platform

// Scrambles an update description for the updater, or unscrambles one.
//
//   scramble [-u] [-d DEFAULTKEY] KEYPHRASE INPUT OUTPUT
//
// Scrambling puts "enc" before the scrambled text; -u strips it and restores
// the text. A UTF-16 file (with its byte-order mark) is scrambled on its text
// in Windows-1252 and stays UTF-16, as the updater reads it. An empty key
// phrase ("") uses the default key, 24 hexadecimal digits.
//
// A text that Updater would read otherwise than it was written is refused
// before it is scrambled, with the place named: one that mixes UTF-8 with
// bytes that are not UTF-8, that holds a NUL, or a UTF-16 one holding a
// character that Windows-1252 lacks (see DescriptionFault.h).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/DescriptionFault.h"
#include "foundation/Scrambler.h"
#include "platform/SafeFileWriter.h"
#include "platform/TextEncoding.h"

namespace {

constexpr std::string_view kMarker = "enc";
constexpr std::string_view kByteOrderMark = "\xFF\xFE";

int Usage() {
  std::fputs("usage: scramble [-u] [-d DEFAULTKEY] KEYPHRASE INPUT OUTPUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool bUnscramble = false;
  std::string defaultKeyText;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] != '\0'; ++arg) {
    if (std::strcmp(argv[arg], "-u") == 0) {
      bUnscramble = true;
    } else if (std::strcmp(argv[arg], "-d") == 0 && arg + 1 < argc) {
      defaultKeyText = argv[++arg];
    } else {
      return Usage();
    }
  }
  if (argc - arg != 3) return Usage();
  const std::string key = argv[arg];
  CScrambler::DefaultKey defaultKey{};
  if (!defaultKeyText.empty() && !CScrambler::ParseDefaultKey(defaultKeyText, defaultKey)) {
    std::fputs("scramble: the default key must be 24 hexadecimal digits\n", stderr);
    return 2;
  }
  if (key.empty() && defaultKeyText.empty()) {
    std::fputs("scramble: give a key phrase or a default key\n", stderr);
    return 2;
  }

  std::ifstream in(argv[arg + 1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "scramble: cannot read %s\n", argv[arg + 1]);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checked here, on the text: once scrambled it can only be read with the
  // key phrase.
  if (!bUnscramble) {
    if (const auto fault = FindScrambleFault(bytes)) {
      std::fprintf(stderr, "scramble: %s %s\n", argv[arg + 1], fault->Describe().c_str());
      return 1;
    }
  }
  const bool bUtf16 = bytes.starts_with(kByteOrderMark);
  std::string text =
      bUtf16 ? platform::EncodeCodePage(platform::Utf16LeToUtf8(std::string_view(bytes).substr(2)),
                                        platform::kCodePageWestern)
             : bytes.substr(0, bytes.find('\0'));

  CScrambler scrambler(defaultKey);
  if (bUnscramble) {
    if (!text.starts_with(kMarker)) {
      std::fputs("scramble: the input is not scrambled (no \"enc\" at its start)\n", stderr);
      return 1;
    }
    text.erase(0, kMarker.size());
    scrambler.ScrambleString(key, text);
  } else {
    scrambler.ScrambleString(key, text);
    text.insert(0, kMarker);
  }

  const std::string out =
      bUtf16
          ? std::string(kByteOrderMark) +
                platform::Utf8ToUtf16Le(platform::DecodeCodePage(text, platform::kCodePageWestern))
          : text;
  if (!platform::WriteFileSafely(argv[arg + 2], out)) {
    std::fprintf(stderr, "scramble: cannot write %s\n", argv[arg + 2]);
    return 1;
  }
  return 0;
}

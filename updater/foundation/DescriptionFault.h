// What would make Updater read a description file ("updatefile.xml", a
// SEQUENCE target, "selfupdate.xml") otherwise than it was written. The
// reader refuses a file with a zero in its text as damaged; the publisher's
// tools refuse that and, before they scramble, hash or sign, a text that
// mixes UTF-8 with bytes that are not UTF-8, so that nothing is published
// that would be read otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SDescriptionFault {
  enum class EKind {
    Zero,       // a NUL byte, or in a UTF-16 file a NUL character
    StrayByte,  // a byte that is not UTF-8 in a text that holds UTF-8
    // In a UTF-16 file to be scrambled, a character that Windows-1252 lacks:
    // a scrambled UTF-16 text is read in Windows-1252, where it becomes "?".
    OutsideCodePage,
  };
  EKind kind = EKind::Zero;
  size_t line = 0;    // from 1
  size_t offset = 0;  // of the byte in the file, from 0
  unsigned char byte = 0;
  bool utf16 = false;  // the zero is a character of a UTF-16 file
  char32_t character = 0;  // of OutsideCodePage

  // "line L, byte offset O: " and what is wrong there, for a message.
  std::string Describe() const;
  // What is where, for a log line: "a NUL byte at line L, byte offset O".
  std::string Where() const;
};

// The first zero in the file's text: a NUL byte, or in a UTF-16 file (one
// that begins with the mark FF FE) a NUL character. The text would end
// there, so the reader takes no such file.
std::optional<SDescriptionFault> FindZeroInDescription(std::string_view bytes);

// A zero as above; otherwise, in a file that is not UTF-16, the first byte
// that is not UTF-8 when the file also holds a UTF-8 sequence of several
// bytes (the reader takes a file as UTF-8 only when all of it is, and reads
// any other wholly as Windows-1252). None for a sound text.
std::optional<SDescriptionFault> FindDescriptionFault(std::string_view bytes);

// What FindDescriptionFault finds; otherwise, in a UTF-16 file, the first
// character that Windows-1252 lacks. Updater reads a scrambled UTF-16 text in
// Windows-1252 (the plain one it reads right), so such a text is not to be
// scrambled.
std::optional<SDescriptionFault> FindScrambleFault(std::string_view bytes);

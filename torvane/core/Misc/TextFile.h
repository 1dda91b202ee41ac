// Line-oriented text files.
//
// Every text file of the program (documents, cam, airflow and fuel blocks,
// menus, settings) is an ordinary FILE* opened in binary mode ("rb", "wb"):
// these helpers do the line handling themselves, so the same code reads files
// with LF and with CRLF line ends.
//
// Reading: ReadLine gives one whole line without its line end. A line is taken
// as UTF-8; a line that is not valid UTF-8 comes from an older Windows-1252
// file and is converted. Numbers are parsed from a line with CLineScanner
// (blanks around and between the numbers allowed, C locale, 32-bit saturating
// integers). The error-raising forms (ReadIntLine, ReadFlag ...) are in
// Misc/Util.h.
//
// Writing: WriteText puts bytes as they are (UTF-8, "\n" line ends) and says
// whether all were written. Buffered writes may fail only when the file is
// closed, so a writer must also check the close (CSafeFileWriter::Commit).
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SafeFileWriter.h"

struct FileCloser {
  void operator()(FILE* fp) const noexcept {
    if (fp) std::fclose(fp);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens a file for reading in binary mode; null when it cannot be opened.
FilePtr OpenFileForReading(const std::filesystem::path& path);

// Reads the next line without its "\n" or "\r\n". False when the file has
// ended (or fails) before any character of a line; a last line without a line
// end is still a line. An empty line is a line.
bool ReadLine(FILE* fp, std::string& line);

// Reads exactly n characters as a C library in text mode would see them ("\r\n"
// counts as one "\n", and comes out as "\n"), converted to UTF-8 as a whole.
// False when the file ends first. Memory grows only with what was read, so a
// huge count from a damaged file costs nothing.
bool ReadChars(FILE* fp, size_t n, std::string& out);

// Reads one line end ("\n" or "\r\n"); false when anything else comes.
bool ReadLineEnd(FILE* fp);

// Writes the bytes as they are; false unless every byte was accepted.
bool WriteText(FILE* fp, std::string_view text);

bool IsValidUtf8(std::string_view text);
// Maps each byte as Windows-1252 to UTF-8 (the five unassigned bytes become
// the control characters of the same number).
std::string Windows1252ToUtf8(std::string_view text);
// The text itself when it is valid UTF-8, else its Windows-1252 conversion.
std::string ToUtf8(std::string_view text);

// Removes white space (blank, tab, line ends, vertical tab, form feed) at the
// right end / at both ends.
void TrimRight(std::string& text);
void Trim(std::string& text);

// Reads the numbers of one line, left to right. Each Read skips the blanks
// before its field; a failed Read consumes nothing.
class CLineScanner {
 public:
  explicit CLineScanner(std::string_view line) : m_line(line) {}

  // An optional sign and decimal digits, as "%d" takes them; values beyond 32
  // bits saturate.
  bool ReadInt(int& value);
  // A decimal number with optional sign, fraction and exponent, as "%f" takes
  // it (no hexadecimal, "inf" or "nan"); correctly rounded to float / double.
  // ReadFloat refuses a number beyond the float range (such as 1e39).
  bool ReadFloat(float& value);
  bool ReadDouble(double& value);
  // True when only blanks are left.
  bool AtEnd();

 private:
  void SkipBlanks();
  std::string_view m_line;
  size_t m_pos = 0;
};

// The project's safe file writer (temporary file, rename, mode and owner kept)
// lives in the platform layer; torvane code names it unqualified.
using platform::CSafeFileWriter;

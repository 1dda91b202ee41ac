/*
 * Reads and writes line-oriented files opened in binary mode, handling LF and CRLF line ends
 * itself. Each line or chunk read goes through ToUtf8, which keeps valid UTF-8 and otherwise
 * decodes Windows-1252. CLineScanner walks the numbers of one line with a cursor into a view it
 * does not own, so the line must outlive the scanner. Each field is measured before it is
 * converted, and the cursor moves past a field only when its read succeeds.
 */
#include "Misc/TextFile.h"

#include <charconv>
#include <cmath>

#include "Misc/NumParse.h"
#include "platform/TextEncoding.h"

FilePtr OpenFileForReading(const std::filesystem::path& path) {
  return FilePtr(std::fopen(path.c_str(), "rb"));
}

bool ReadLine(FILE* fp, std::string& line) {
  std::string raw;
  int c = std::getc(fp);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    raw.push_back(static_cast<char>(c));
    c = std::getc(fp);
  }
  // A "\r" is dropped only when a "\n" ends the line, so a last line "ab\r" that has no line end
  // keeps it.
  if (c == '\n' && !raw.empty() && raw.back() == '\r') raw.pop_back();
  line = ToUtf8(raw);
  return true;
}

bool ReadChars(FILE* fp, size_t n, std::string& out) {
  std::string raw;
  while (raw.size() < n) {
    int c = std::getc(fp);
    if (c == EOF) return false;
    // A lone "\r" stays as a character and the byte after it is pushed back to be read next. A
    // "\r" just before the end of the file is kept as well.
    if (c == '\r') {
      const int next = std::getc(fp);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, fp);
      }
    }
    raw.push_back(static_cast<char>(c));
  }
  out = ToUtf8(raw);
  return true;
}

bool ReadLineEnd(FILE* fp) {
  int c = std::getc(fp);
  if (c == '\r') c = std::getc(fp);
  return c == '\n';
}

bool WriteText(FILE* fp, std::string_view text) {
  if (text.empty()) return true;
  return std::fwrite(text.data(), 1, text.size(), fp) == text.size();
}

bool IsValidUtf8(std::string_view text) {
  return platform::IsValidUtf8(text);
}

namespace {

bool IsTrimSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsBlank(char c) {
  return IsTrimSpace(c);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  return platform::DecodeCodePage(text, platform::kCodePageWestern);
}

std::string ToUtf8(std::string_view text) {
  // The choice is made for each text passed in, so one file may mix UTF-8 lines with Windows-1252
  // lines.
  if (IsValidUtf8(text)) return std::string(text);
  return Windows1252ToUtf8(text);
}

void TrimRight(std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsTrimSpace(text[end - 1])) --end;
  text.erase(end);
}

void Trim(std::string& text) {
  TrimRight(text);
  size_t start = 0;
  while (start < text.size() && IsTrimSpace(text[start])) ++start;
  text.erase(0, start);
}

void CLineScanner::SkipBlanks() {
  while (m_pos < m_line.size() && IsBlank(m_line[m_pos])) ++m_pos;
}

bool CLineScanner::ReadInt(int& value) {
  SkipBlanks();
  size_t p = m_pos;
  if (p < m_line.size() && (m_line[p] == '+' || m_line[p] == '-')) ++p;
  const size_t digitsStart = p;
  while (p < m_line.size() && IsDigit(m_line[p])) ++p;
  if (p == digitsStart) return false;
  // The sign is handed on with the digits, and LegacyAtoi saturates values beyond 32 bits.
  value = LegacyAtoi(std::string(m_line.substr(m_pos, p - m_pos)).c_str());
  m_pos = p;
  return true;
}

bool CLineScanner::ReadDouble(double& value) {
  SkipBlanks();
  const size_t len = DecimalNumberLength(m_line.substr(m_pos));
  if (len == 0) return false;
  value = LegacyAtof(std::string(m_line.substr(m_pos, len)).c_str());
  m_pos += len;
  return true;
}

bool CLineScanner::ReadFloat(float& value) {
  SkipBlanks();
  // This position is saved after the blanks so that a refused float can put the cursor back onto
  // its own field. ReadFloatLine then retries that field as a double.
  size_t p = m_pos;
  double d;
  if (!ReadDouble(d)) return false;
  // Round the decimal text straight to float, as "%f" into a float does,
  // rather than through double (which could round twice).
  std::string_view field = m_line.substr(p, m_pos - p);
  // from_chars takes no leading plus, although DecimalNumberLength and strtod accept one.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  float f;
  const auto res = std::from_chars(field.data(), field.data() + field.size(), f);
  if (res.ec != std::errc{}) {
    f = static_cast<float>(d);  // overflow to infinity, underflow to zero
  }
  // A number beyond the largest float is no float at all: taken as infinity
  // it would be written as "inf", which no reader takes back.
  if (!std::isfinite(f)) {
    m_pos = p;
    return false;
  }
  value = f;
  return true;
}

bool CLineScanner::AtEnd() {
  SkipBlanks();
  return m_pos == m_line.size();
}

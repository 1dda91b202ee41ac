#include "Misc/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <random>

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
  if (c == '\n' && !raw.empty() && raw.back() == '\r') raw.pop_back();
  line = ToUtf8(raw);
  return true;
}

bool ReadChars(FILE* fp, size_t n, std::string& out) {
  std::string raw;
  while (raw.size() < n) {
    int c = std::getc(fp);
    if (c == EOF) return false;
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
  size_t p = m_pos;
  double d;
  if (!ReadDouble(d)) return false;
  // Round the decimal text straight to float, as "%f" into a float does,
  // rather than through double (which could round twice).
  std::string_view field = m_line.substr(p, m_pos - p);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  float f;
  const auto res = std::from_chars(field.data(), field.data() + field.size(), f);
  if (res.ec != std::errc{}) {
    f = static_cast<float>(d);  // overflow to infinity, underflow to zero
  }
  value = f;
  return true;
}

bool CLineScanner::AtEnd() {
  SkipBlanks();
  return m_pos == m_line.size();
}

CSafeFileWriter::~CSafeFileWriter() {
  Discard();
}

void CSafeFileWriter::Discard() {
  if (m_fp) {
    std::fclose(m_fp);
    m_fp = nullptr;
  }
  if (!m_temp.empty()) {
    std::error_code ec;
    std::filesystem::remove(m_temp, ec);
    m_temp.clear();
  }
}

bool CSafeFileWriter::Open(const std::filesystem::path& target) {
  Discard();
  m_target = target;
  static std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(rng() % 1000000000ULL);
    // O_EXCL: never write through a file or link that someone else put there.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    m_fp = ::fdopen(fd, "wb");
    if (!m_fp) {
      ::close(fd);
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
    m_temp = temp;
    return true;
  }
  return false;
}

bool CSafeFileWriter::Commit() {
  if (!m_fp) return false;
  bool ok = std::fflush(m_fp) == 0;
  // The replacement keeps the permissions of the file it replaces (a shared
  // file must not lose its group or other access by being saved).
  struct stat old {};
  if (ok && ::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ok = ::fchmod(::fileno(m_fp), old.st_mode & 0777) == 0;
  }
  ok = ok && ::fsync(::fileno(m_fp)) == 0;
  ok = (std::fclose(m_fp) == 0) && ok;
  m_fp = nullptr;
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(m_temp, m_target, ec);
    ok = !ec;
  }
  if (ok) {
    m_temp.clear();
  } else {
    Discard();
  }
  return ok;
}

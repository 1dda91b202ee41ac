#include "platform/IniFile.h"

#include "platform/AsciiText.h"
#include "platform/FileLock.h"
#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"
#include "platform/TextEncoding.h"

#include <cerrno>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

enum class LineKind { Other, Section, Key };

// One line of the file: [begin, end) without its line end, next = start of
// the following line.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw text after "=" (keys only)
  size_t valueBegin = 0;   // offset of the value's first non-blank byte
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  // A byte-order mark belongs to no name; it stays in the text untouched.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      line.end = text.size();
      line.next = text.size();
    } else {
      line.end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
      line.next = nl + 1;
    }
    const std::string_view raw(text.data() + line.begin, line.end - line.begin);
    const std::string_view body = Trim(raw);
    if (!body.empty() && body.front() == '[') {
      line.kind = LineKind::Section;
      const size_t close = body.find(']');
      line.name = Trim(body.substr(1, close == std::string_view::npos ? body.npos : close - 1));
    } else if (!body.empty() && body.front() != ';') {
      const size_t eq = raw.find('=');
      if (eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = Trim(raw.substr(0, eq));
        line.value = raw.substr(eq + 1);
        const size_t skip = line.value.find_first_not_of(" \t");
        line.valueBegin =
            line.begin + eq + 1 + (skip == std::string_view::npos ? line.value.size() : skip);
      }
    }
    lines.push_back(line);
    pos = line.next;
  }
  return lines;
}

std::string_view DetectLineEnd(const std::string& text) {
  const size_t nl = text.find('\n');
  if (nl == std::string::npos) return "\r\n";
  return (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

// What a reader makes of the text after "=": trimmed, and one pair of
// surrounding quotes (double or single) stripped.
std::string_view ValueAsRead(std::string_view raw) {
  std::string_view value = Trim(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The text to write for a value: the value itself, or, when reading would
// change it (blanks at an end, quotes around it), the value in one more pair
// of double quotes, which reading strips again.
std::string ValueToWrite(std::string_view value) {
  if (ValueAsRead(value) == value) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool CIniFile::Load(const std::string& path) {
  std::error_code error;
  if (ReadWholeFile(path, m_text, &error)) return true;
  // A file that is not there is an empty one; one that cannot be read to its
  // end is an error, or the next save would drop whatever was not read.
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::optional<std::string> CIniFile::Find(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  for (const Line& line : SplitLines(m_text)) {
    if (line.kind == LineKind::Section) {
      // Only the first section of a name is searched.
      if (inSection) return std::nullopt;
      inSection = AsciiEqualNoCase(line.name, section);
    } else if (inSection && line.kind == LineKind::Key && AsciiEqualNoCase(line.name, key)) {
      return std::string(ValueAsRead(line.value));
    }
  }
  return std::nullopt;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view def, size_t bufferSize, bool* cut) const {
  std::optional<std::string> found = Find(section, key);
  std::string value = found ? std::move(*found) : std::string(def);
  const size_t limit = bufferSize > 0 ? bufferSize - 1 : 0;
  const bool tooLong = value.size() > limit;
  if (tooLong) value.resize(CutUtf8(value, limit).size());
  if (cut) *cut = tooLong;
  return value;
}

bool CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || section.find(']') != section.npos || key.find('=') != key.npos ||
      key.front() == '[' || key.front() == ';') {
    return false;
  }
  const std::string stored = ValueToWrite(value);
  const std::string lineEnd(DetectLineEnd(m_text));
  const std::vector<Line> lines = SplitLines(m_text);

  size_t i = 0;
  while (i < lines.size() &&
         !(lines[i].kind == LineKind::Section && AsciiEqualNoCase(lines[i].name, section))) {
    ++i;
  }
  if (i == lines.size()) {
    std::string add;
    if (!m_text.empty() && m_text.back() != '\n') add += lineEnd;
    add += "[" + std::string(section) + "]" + lineEnd + std::string(key) + "=" + stored + lineEnd;
    m_text += add;
    return true;
  }

  size_t after = i;  // the line after which a new key goes
  for (size_t j = i + 1; j < lines.size() && lines[j].kind != LineKind::Section; ++j) {
    if (lines[j].kind != LineKind::Key) continue;
    if (AsciiEqualNoCase(lines[j].name, key)) {
      // Keep the line's own spelling of the key and its spacing round "=".
      m_text.replace(lines[j].valueBegin, lines[j].end - lines[j].valueBegin, stored);
      return true;
    }
    after = j;
  }
  const Line& anchor = lines[after];
  std::string add = std::string(key) + "=" + stored + lineEnd;
  if (anchor.next == anchor.end) add = lineEnd + add;  // last line had no line end
  m_text.insert(anchor.next, add);
  return true;
}

bool CIniFile::Save(const std::string& path) const {
  return WriteFileSafely(path, m_text);
}

std::string GetPrivateProfileText(const std::string& path, std::string_view section,
                                  std::string_view key, std::string_view def, size_t bufferSize) {
  CIniFile file;
  file.Load(path);
  return file.GetString(section, key, def, bufferSize);
}

std::string IniFileLockPath(const std::string& path) {
  // The lock sits beside the file that is finally written, so writers that
  // reach it through different links still take the same lock.
  std::filesystem::path target = path;
  std::error_code error;
  if (!ResolveLinkChain(target, error)) return {};
  return target.string() + ".lock";
}

bool UpdateIniFile(const std::string& path, const std::function<bool(CIniFile&)>& change,
                   bool removeNewLock, std::string* lockFailure) {
  const std::filesystem::path target = IniFileLockPath(path);
  if (target.empty()) return false;
  std::error_code error;
  const bool lockWasThere = std::filesystem::exists(std::filesystem::symlink_status(target, error));
  CFileLock lock;
  if (!lock.Lock(target)) {
    if (lockFailure) *lockFailure = lock.GetFailure();
    errno = lock.GetError().value();
    return false;
  }
  CIniFile file;
  const bool done = file.Load(path) && change(file) && file.Save(path);
  if (removeNewLock && !lockWasThere) lock.UnlockAndRemove();
  return done;
}

bool WritePrivateProfileText(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view value, bool removeNewLock,
                             std::string* lockFailure) {
  return UpdateIniFile(
      path, [&](CIniFile& file) { return file.SetString(section, key, value); }, removeNewLock,
      lockFailure);
}

}  // namespace platform

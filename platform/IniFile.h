// INI files read and written the way the Windows private-profile functions do
// it, so that files shared with other programs keep working:
// - section and key names are compared without case; the first match counts;
// - a value is trimmed, loses one pair of surrounding quotes, and is cut to
//   the caller's buffer size less one byte;
// - a write replaces the key's line in place, puts a new key after the last
//   key of its section and a new section at the end of the file; every other
//   byte (comments, blank lines, line-end style) stays as it was, and a new
//   file gets CR LF line ends as the Windows functions write them;
// - a file is written to a temporary file beside it and renamed into place;
//   a change made through UpdateIniFile (and WritePrivateProfileText) holds a
//   lock on "<file>.lock" from the read to the rename, so two processes
//   changing one file lose none of each other's keys.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CIniFile {
 public:
  // The buffer that Updater reads its profile values into.
  static constexpr size_t kDefaultBufferSize = 260;

  // Reads the whole file. A missing file is an empty one (true); false when
  // the file exists but cannot be read to its end, and the object is then
  // empty.
  bool Load(const std::string& path);
  // Takes the file's bytes as they are (for tests and callers that hold them).
  void SetText(std::string text) { m_text = std::move(text); }
  const std::string& GetText() const { return m_text; }

  // The value of the first matching key of the first matching section,
  // trimmed and without one pair of surrounding quotes; none when missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // As GetPrivateProfileString: the value, or the default when missing, cut to
  // at most bufferSize - 1 bytes (never inside a UTF-8 sequence). *cut tells
  // whether something was cut off.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                        size_t bufferSize = kDefaultBufferSize, bool* cut = nullptr) const;

  // As WritePrivateProfileString. False, with nothing changed, for names and
  // values that a line of the file cannot hold (line breaks, "]" in a section
  // name, "=" in a key name, empty names). A value that reading would change
  // (blanks at an end, a pair of quotes around it) is written in one more pair
  // of double quotes, so Find gives back exactly the value written.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

  // Writes the text through a temporary file and a rename. A symbolic link
  // is written through to its target; an existing file keeps its mode.
  bool Save(const std::string& path) const;

 private:
  std::string m_text;
};

// One-shot forms of the two profile functions.
std::string GetPrivateProfileText(const std::string& path, std::string_view section,
                                  std::string_view key, std::string_view def,
                                  size_t bufferSize = CIniFile::kDefaultBufferSize);
// Loads the file, lets change edit it and saves it, all under the file's
// lock. False, with the file untouched, when it cannot be locked or read, when
// change returns false, or when it cannot be written.
// With removeNewLock a lock file that this call made is removed again when
// done (one that was there before stays), so nothing is left beside the file.
// When the lock is not taken (see CFileLock::Lock), errno is its reason and,
// for a lock held elsewhere or refused, *lockFailure (when given) says it in
// words, with the way out.
bool UpdateIniFile(const std::string& path, const std::function<bool(CIniFile&)>& change,
                   bool removeNewLock = false, std::string* lockFailure = nullptr);
// The lock UpdateIniFile takes for the file at path: "FILE.lock" beside the
// file its links finally lead to; empty when they cannot be followed.
std::string IniFileLockPath(const std::string& path);
// Creates the file when it is missing; false when it cannot be read or written.
bool WritePrivateProfileText(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view value,
                             bool removeNewLock = false, std::string* lockFailure = nullptr);

}  // namespace platform

/*
 * Keeps a registry-like store as one text file per root. Each public call of CRegistryStore runs
 * through WithRoot, which takes the following steps. It checks the root and makes the store
 * folder, then locks the root's lock file (shared for reads, exclusive for changes). It loads the
 * whole file into a RootFile, runs the call's step on it, and writes the file back through
 * WriteFileSafely only when the step marked a change. RootFile holds the keys in file order as
 * normalized paths below the root, each with its values; Load parses "[root\path]" headers and
 * "name=value" lines, and Format writes them back. Values become text and back through
 * FormatRegistryValue and ParseRegistryValue.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/AsciiText.h"
#include "platform/FileLock.h"
#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"
#include "platform/SpecialFolders.h"

namespace platform {
namespace {

// Load never checks this line: before the first "[...]" line the current key is 0, so it is
// skipped like any other text.
constexpr std::string_view kHeader = "Torvane registry 1";

// IsRootName compares with these exactly, so "hkey_users" is no root.
constexpr const char* kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                                  "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

struct Value {
  std::string name;
  CRegistryValue value;
};

struct Key {
  // An empty path is the root's own key, written as "[root]".
  std::string path;  // below the root, parts joined by "\"
  std::vector<Value> values;
};

// "a\\b\" and "\a\b" both name "a\b".
std::string NormalizeKey(std::string_view key) {
  std::string out;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(key.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

// Backslash and quote get a backslash before them, control bytes and DEL become \x and two
// lowercase hex digits (a tab is "\x09"), and bytes from 0x80 pass as they are; TakeQuoted reads
// this back.
void AppendQuoted(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the start of the view and removes it from the view.
bool TakeQuoted(std::string_view& text, std::string& out) {
  // The view is shortened only on success, to just past the closing quote; on failure out may hold
  // a partial text.
  if (text.empty() || text[0] != '"') return false;
  out.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    if (text[i] == 'x') {
      // Both hex digits must lie before the end, so a trailing "\x4" fails.
      if (i + 2 >= text.size()) return false;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Reached when no closing quote follows.
  return false;
}

// Reads two-digit pairs separated by commas: "0a,ff" gives the bytes 0x0a and 0xff, and "" gives
// no bytes and succeeds. A lone digit at the end or any other separator fails.
bool ParseHexBytes(std::string_view text, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (i + 1 >= text.size()) return false;
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
    if (i < text.size()) {
      if (text[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

class RootFile {
 public:
  // 0 when the file was read or does not exist.
  int Load(const std::string& path) {
    m_keys.clear();
    // Plain reads: a read that fails is an error, never a short file or an
    // exception.
    std::string text;
    std::error_code error;
    if (!ReadWholeFile(path, text, &error)) {
      return error == std::errc::no_such_file_or_directory ? 0 : error.value();
    }
    size_t current = 0;  // one past the index of the key being read; 0 before the first
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = end + 1;
      // The root name before the first backslash is dropped without being compared with the file's
      // root; "[HKEY_USERS]" gives the root key "".
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        std::string_view path = line.substr(1, line.size() - 2);
        const size_t slash = path.find('\\');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        const std::string normal = NormalizeKey(path);
        Add(normal);
        // An index is kept instead of a reference, because a later Add may grow m_keys and move
        // its elements. A repeated section for the same key, in any case, merges into the earlier
        // one.
        current = static_cast<size_t>(Find(normal) - m_keys.data()) + 1;
        continue;
      }
      if (current == 0) continue;
      Key& key = m_keys[current - 1];
      Value value;
      if (line.starts_with("@=")) {
        // Removes only the "@", leaving "=..." with an empty name, the default value.
        line.remove_prefix(1);
      } else if (!TakeQuoted(line, value.name) || value.name.empty()) {
        continue;  // not a value line: hand edits stay harmless
      }
      if (line.empty() || line[0] != '=' || !ParseRegistryValue(line.substr(1), value.value))
        continue;
      // When a name repeats within a key, the later line wins.
      if (Value* existing = FindValue(key, value.name)) {
        existing->value = value.value;
      } else {
        key.values.push_back(std::move(value));
      }
    }
    return 0;
  }

  // Writes what Load reads: a blank line before each header, and "@" for the default value.
  std::string Format(std::string_view root) const {
    std::string out(kHeader);
    out += "\n";
    for (const Key& key : m_keys) {
      out += "\n[";
      out += root;
      if (!key.path.empty()) out += "\\" + key.path;
      out += "]\n";
      for (const Value& value : key.values) {
        if (value.name.empty()) {
          out += '@';
        } else {
          AppendQuoted(out, value.name);
        }
        out += '=';
        out += FormatRegistryValue(value.value);
        out += '\n';
      }
    }
    return out;
  }

  // A linear search that ignores ASCII case; the spelling first stored is kept.
  Key* Find(std::string_view path) {
    for (Key& key : m_keys)
      if (AsciiEqualNoCase(key.path, path)) return &key;
    return nullptr;
  }

  Key& Add(std::string path) {
    // The returned reference stays valid only until the next key is added.
    if (Key* key = Find(path)) return *key;
    m_keys.push_back(Key{std::move(path), {}});
    return m_keys.back();
  }

  static Value* FindValue(Key& key, std::string_view name) {
    for (Value& value : key.values)
      if (AsciiEqualNoCase(value.name, name)) return &value;
    return nullptr;
  }

 private:
  std::vector<Key> m_keys;
};

int CreateFolders(const std::string& folder) {
  // The search starts at 1 to skip the leading "/". Only parts followed by a "/" are made, so the
  // folder must end with one, as WithRoot's does. EEXIST for each existing level is passed over.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (const int error = MakeOwnFolder(part, 0700); error != 0 && error != EEXIST) return error;
  }
  return 0;
}

// Values may be private: a new store file is readable by the user only.
int WriteWhole(const std::string& path, const std::string& text) {
  std::error_code error;
  // Mode 0600 concerns a new file only; a replaced file keeps its own mode.
  if (WriteFileSafely(path, text, &error, 0600)) return 0;
  // EIO stands in when the writer gives no error code.
  return error ? error.value() : EIO;
}

}  // namespace

bool CRegistryStore::IsKeyName(std::string_view key) {
  return key.find_first_of("\r\n") == std::string_view::npos;
}

bool CRegistryStore::IsRootName(std::string_view root) {
  for (const char* name : kRoots)
    if (root == name) return true;
  return false;
}

std::string CRegistryStore::DefaultFolder() {
  const std::string config = GetSpecialFolderPath(SpecialFolder::ConfigHome);
  // The trailing slash lets GetFilePath append the root's name directly.
  return config.empty() ? std::string() : config + "torvane/registry/";
}

CRegistryStore::CRegistryStore(std::string folder) : m_folder(std::move(folder)) {}

std::string CRegistryStore::Folder() const {
  // Read anew at each call, so a change of the config location takes effect at the next call.
  return m_folder.empty() ? DefaultFolder() : m_folder;
}

std::string CRegistryStore::GetFilePath(std::string_view root) const {
  return Folder() + std::string(root) + kFileExtension;
}

std::string CRegistryStore::GetLockPath(std::string_view root) const {
  return Folder() + std::string(root) + ".lock";
}

namespace {

// Runs a reading or changing step on the root's file under its lock; a
// change is written only when the step says it changed something.
template <typename Step>
int WithRoot(const CRegistryStore& store, std::string_view root, bool change, Step step) {
  if (!CRegistryStore::IsRootName(root)) return EINVAL;
  const std::string file = store.GetFilePath(root);
  // Keeps the trailing slash. When Folder() is empty, the file is just "HKEY_USERS.reg", rfind
  // gives npos, npos + 1 is 0, and the folder comes out empty.
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  if (folder.empty()) return ENOENT;
  RootFile contents;
  bool changed = false;
  // Reading a store that was never written creates nothing.
  struct stat st {};
  // A read with no store folder runs its step on empty contents, creating neither folders nor a
  // lock file.
  if (!change && ::stat(folder.c_str(), &st) != 0 && errno == ENOENT)
    return step(contents, changed);
  if (const int error = CreateFolders(folder); error != 0) return error;
  CFileLock lock;
  // The lock is taken before Load and held until WriteWhole returns, so no other process changes
  // the file between this read and write.
  if (!lock.Lock(store.GetLockPath(root), /*bShared=*/!change)) return lock.GetError().value();
  if (const int error = contents.Load(file); error != 0) return error;
  if (const int error = step(contents, changed); error != 0) return error;
  // A step that changed nothing causes no rewrite.
  return change && changed ? WriteWhole(file, contents.Format(root)) : 0;
}

}  // namespace

int CRegistryStore::OpenKey(std::string_view root, std::string_view key) const {
  if (!IsKeyName(key)) return EINVAL;
  const std::string path = NormalizeKey(key);
  // The root key needs no file: it always exists.
  if (path.empty()) return IsRootName(root) ? 0 : EINVAL;
  return WithRoot(*this, root, false,
                  [&](RootFile& file, bool&) { return file.Find(path) ? 0 : ENOENT; });
}

int CRegistryStore::CreateKey(std::string_view root, std::string_view key) {
  if (!IsKeyName(key)) return EINVAL;
  const std::string path = NormalizeKey(key);
  if (path.empty()) return IsRootName(root) ? 0 : EINVAL;
  return WithRoot(*this, root, true, [&](RootFile& file, bool& changed) {
    // Visits each prefix in turn: "a\b\c" gives "a", "a\b" and "a\b\c"; with end at npos, substr
    // yields the whole path. Parents are therefore added before their children.
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
      const std::string part = path.substr(0, end);
      if (!file.Find(part)) {
        file.Add(part);
        changed = true;
      }
      if (end == std::string::npos) break;
    }
    return 0;
  });
}

int CRegistryStore::GetValue(std::string_view root, std::string_view key, std::string_view name,
                             CRegistryValue& value) const {
  const std::string path = NormalizeKey(key);
  return WithRoot(*this, root, false, [&](RootFile& file, bool&) {
    Key* found = file.Find(path);
    // The root key is found only when the file has a "[root]" section; otherwise ENOENT.
    Value* entry = found ? RootFile::FindValue(*found, name) : nullptr;
    if (entry == nullptr) return ENOENT;
    value = entry->value;
    return 0;
  });
}

int CRegistryStore::SetValue(std::string_view root, std::string_view key, std::string_view name,
                             const CRegistryValue& value) {
  const std::string path = NormalizeKey(key);
  return WithRoot(*this, root, true, [&](RootFile& file, bool& changed) {
    // The root key is made on demand; any other key must already exist.
    Key* found = path.empty() ? &file.Add({}) : file.Find(path);
    if (found == nullptr) return ENOENT;
    if (Value* entry = RootFile::FindValue(*found, name)) {
      entry->value = value;
    } else {
      found->values.push_back(Value{std::string(name), value});
    }
    // Set even when the value is unchanged, so the file is always rewritten.
    changed = true;
    return 0;
  });
}

int CRegistryStore::DeleteValue(std::string_view root, std::string_view key,
                                std::string_view name) {
  const std::string path = NormalizeKey(key);
  return WithRoot(*this, root, true, [&](RootFile& file, bool& changed) {
    Key* found = file.Find(path);
    if (found == nullptr) return ENOENT;
    for (auto it = found->values.begin(); it != found->values.end(); ++it) {
      if (AsciiEqualNoCase(it->name, name)) {
        // Returns right after the erase, before the loop's invalidated iterator could be advanced.
        found->values.erase(it);
        changed = true;
        return 0;
      }
    }
    return ENOENT;
  });
}

int CRegistryStore::GetValueNames(std::string_view root, std::string_view key,
                                  std::vector<std::string>& names) const {
  const std::string path = NormalizeKey(key);
  return WithRoot(*this, root, false, [&](RootFile& file, bool&) {
    Key* found = file.Find(path);
    // A root without its own section gives an empty list, not ENOENT.
    if (found == nullptr && !path.empty()) return ENOENT;
    names.clear();
    if (found != nullptr)
      for (const Value& value : found->values) names.push_back(value.name);
    return 0;
  });
}

std::string FormatRegistryValue(const CRegistryValue& value) {
  static const char kHex[] = "0123456789abcdef";
  const std::string& data = value.data;
  // Quoted text only when the single zero byte is the last one: "ab\0" becomes "ab" in quotes,
  // while "a\0b\0" falls through to "hex(1):61,00,62,00".
  if (value.type == kRegSz && !data.empty() && data.find('\0') == data.size() - 1) {
    std::string out;
    AppendQuoted(out, std::string_view(data).substr(0, data.size() - 1));
    return out;
  }
  if (value.type == kRegDword && data.size() == 4) {
    uint32_t number = 0;
    // Little-endian: the bytes 78 56 34 12 give 0x12345678, written "dword:12345678".
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(data[i]);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return text;
  }
  // The type number is written in decimal; empty data gives just "hex:".
  std::string out = value.type == kRegBinary ? "hex:" : "hex(" + std::to_string(value.type) + "):";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += ',';
    const auto byte = static_cast<unsigned char>(data[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

bool ParseRegistryValue(std::string_view text, CRegistryValue& value) {
  if (text.starts_with('"')) {
    std::string content;
    // The quoted text must end the value; anything after it fails.
    if (!TakeQuoted(text, content) || !text.empty()) return false;
    value.type = kRegSz;
    value.data = content + '\0';
    return true;
  }
  if (text.starts_with("dword:")) {
    text.remove_prefix(6);
    // Exactly eight hex digits, stored back as four little-endian bytes.
    if (text.size() != 8) return false;
    uint32_t number = 0;
    for (char c : text) {
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      number = number << 4 | static_cast<uint32_t>(digit);
    }
    value.type = kRegDword;
    value.data.clear();
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>(number >> (8 * i) & 0xFF);
    return true;
  }
  uint32_t type = kRegBinary;
  if (text.starts_with("hex(")) {
    const size_t close = text.find("):");
    // A close at 4 means "hex():", with no number.
    if (close == std::string_view::npos || close == 4) return false;
    type = 0;
    for (char c : text.substr(4, close - 4)) {
      // Checked before multiplying, so type * 10 + 9 stays within 32 bits.
      if (c < '0' || c > '9' || type > 0xFFFFFFF) return false;
      type = type * 10 + static_cast<uint32_t>(c - '0');
    }
    text.remove_prefix(close + 2);
  } else if (text.starts_with("hex:")) {
    text.remove_prefix(4);
  } else {
    return false;
  }
  if (!ParseHexBytes(text, value.data)) return false;
  value.type = type;
  return true;
}

}  // namespace platform

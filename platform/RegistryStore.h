// A registry of our own, shared by Torvane (its profile) and Updater (the
// registry items of an update): one text file per root key in the user's
// config folder ("torvane/registry/<root>.reg"), laid out like a registry
// export with typed values ("@" is a key's default value).
//
// Root names are compared case-sensitively; key and value names without
// regard to case and kept as first written. Every call reads the file anew;
// every change is made under an exclusive flock (a read under a shared
// one) on a separate lock file, which follows the rule of every lock file
// (platform/LockFile.h), and written through a temporary file and a rename,
// so two programs changing the same root never lose each other's changes
// and a reader never sees half a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The value types of the registry that the programs use; other numbers are
// kept and written back as they are.
enum RegistryValueType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,      // text with its terminating zero byte
  kRegBinary = 3,  // raw bytes
  kRegDword = 4,   // 4 bytes, little-endian
};

struct CRegistryValue {
  uint32_t type = kRegNone;
  std::string data;
};

class CRegistryStore {
 public:
  static constexpr const char* kFileExtension = ".reg";

  // The predefined roots: "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
  // "HKEY_CLASSES_ROOT", "HKEY_USERS", "HKEY_CURRENT_CONFIG".
  static bool IsRootName(std::string_view root);
  // A key path holds no line break: the store's files keep one key per line.
  static bool IsKeyName(std::string_view key);
  // "$XDG_CONFIG_HOME/torvane/registry/" (or under "~/.config"); empty when
  // not even the home folder is known.
  static std::string DefaultFolder();

  // Uses the default folder as it stands at each call.
  CRegistryStore() = default;
  // Uses the given folder (ending with "/").
  explicit CRegistryStore(std::string folder);

  // Every call returns 0 on success, else an errno value: EINVAL for a root
  // that is not one of the five or a key that is no key name, ENOENT for a missing key or value, or the
  // error of the file system. Key paths are separated by "\"; empty parts
  // are ignored, so "" names the root itself, which always exists.
  int OpenKey(std::string_view root, std::string_view key) const;
  // Creates the key and every missing key above it; an existing key is fine.
  int CreateKey(std::string_view root, std::string_view key);
  // An empty name is the default value.
  int GetValue(std::string_view root, std::string_view key, std::string_view name,
               CRegistryValue& value) const;
  // The key must exist.
  int SetValue(std::string_view root, std::string_view key, std::string_view name,
               const CRegistryValue& value);
  int DeleteValue(std::string_view root, std::string_view key, std::string_view name);
  // The names of the key's values in file order ("" for the default value).
  int GetValueNames(std::string_view root, std::string_view key,
                    std::vector<std::string>& names) const;

  // The file that holds one root, and its lock file.
  std::string GetFilePath(std::string_view root) const;
  std::string GetLockPath(std::string_view root) const;

 private:
  std::string Folder() const;

  std::string m_folder;  // empty: the default folder
};

// The text form of a value in a store file (after "name="), and back.
std::string FormatRegistryValue(const CRegistryValue& value);
bool ParseRegistryValue(std::string_view text, CRegistryValue& value);

}  // namespace platform

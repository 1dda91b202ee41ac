// One open key of the registry (our own store, platform/RegistryStore), for
// the places where Updater writes, backs up and restores registry values and
// asks for a start at the next log-on.
//
// The root names of the update description ("HKEY_CURRENT_USER" ...) are the
// predefined keys; any other root name (also one in lower case) maps to no
// key, so every open or create on it fails and nothing is written.
// Every call returns true on success; a failure leaves its error code (an
// errno value) in GetLastResult and never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryStore.h"

class CRegistryKey {
 public:
  // Value types, as the registry numbers them.
  static constexpr uint32_t kTypeString = platform::kRegSz;
  static constexpr uint32_t kTypeBinary = platform::kRegBinary;
  static constexpr uint32_t kTypeDword = platform::kRegDword;

  // With a root name the key starts open on that predefined key; without one
  // (or with an unknown one) it starts closed.
  explicit CRegistryKey(std::string_view root = {});
  ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  static bool IsRootName(std::string_view root);

  // Opens root\subkey; fails (and the key is closed) when it does not exist.
  bool Open(std::string_view root, std::string_view subkey);
  // Creates root\subkey with the keys above it, or opens it when it exists.
  // The options (0: a lasting key) are accepted for the callers' sake.
  bool Create(std::string_view root, std::string_view subkey, uint32_t options = 0);
  // Remembers the path text and opens root\path.
  bool OpenPath(std::string_view root, std::string_view path);
  void Close();
  bool IsOpen() const { return m_open; }

  // An empty name is the key's default value.
  bool SetString(std::string_view name, std::string_view text);
  bool SetDword(std::string_view name, uint32_t number);
  // Stores the serialised byte array (SerializeByteArray).
  bool SetBinary(std::string_view name, const std::vector<uint8_t>& bytes);
  // Stores the bytes as they are, with their type.
  bool SetValue(std::string_view name, const platform::CRegistryValue& value);

  // The value's data up to its first zero byte, however long; on failure
  // (no key open, no such value) the text is unchanged.
  bool QueryString(std::string_view name, std::string& text);
  // The whole value with its type; unchanged on failure.
  bool QueryValue(std::string_view name, platform::CRegistryValue& value);
  bool DeleteValue(std::string_view name);

  std::string GetPath() const { return m_path; }
  // Of the last operation that records them: 0 or the error; the type and
  // the size in bytes of the last value written or read (0 after an open).
  int GetLastResult() const { return m_lastResult; }
  uint32_t GetLastType() const { return m_lastType; }
  uint32_t GetLastSize() const { return m_lastSize; }

  // A byte array as an archive writes it: the count as 16 bits little-endian
  // (or 0xFFFF and the count as 32 bits from 65535 on), then the bytes.
  static std::string SerializeByteArray(const std::vector<uint8_t>& bytes);

 private:
  bool Record(int result, uint32_t type, size_t size);
  bool OpenKey(std::string_view root, std::string_view subkey, bool create);

  platform::CRegistryStore m_store;
  bool m_open = false;
  std::string m_root;
  std::string m_key;
  std::string m_path;
  int m_lastResult = 0;
  uint32_t m_lastType = 0;
  uint32_t m_lastSize = 0;
};

/*
 * Wraps the registry store as one key that is either open or closed. The open calls remember the
 * root and subkey, and each value call passes them to the store, which reports EBADF while the key
 * is closed. Every result passes through Record, which keeps the error code, type and byte size
 * for the getters and turns the code into a bool. Values are built as raw bytes before they are
 * stored.
 */
#include "foundation/RegistryKey.h"

#include <cerrno>

// Only a known root name opens the key, and m_key stays empty, so later calls address the root
// itself.
CRegistryKey::CRegistryKey(std::string_view root) {
  if (IsRootName(root)) {
    m_open = true;
    m_root = root;
  }
}

CRegistryKey::~CRegistryKey() {
  Close();
}

bool CRegistryKey::IsRootName(std::string_view root) {
  return platform::CRegistryStore::IsRootName(root);
}

// Every open and value call ends here, so the getters always describe the latest call; opens and
// deletes pass type and size 0.
bool CRegistryKey::Record(int result, uint32_t type, size_t size) {
  m_lastResult = result;
  m_lastType = type;
  m_lastSize = static_cast<uint32_t>(size);
  return result == 0;
}

bool CRegistryKey::OpenKey(std::string_view root, std::string_view subkey, bool create) {
  // Closing first means a failed open leaves the key closed instead of still on the previous key.
  Close();
  const int result = create ? m_store.CreateKey(root, subkey) : m_store.OpenKey(root, subkey);
  if (result == 0) {
    m_open = true;
    m_root = root;
    m_key = subkey;
  }
  return Record(result, 0, 0);
}

bool CRegistryKey::Open(std::string_view root, std::string_view subkey) {
  return OpenKey(root, subkey, false);
}

bool CRegistryKey::Create(std::string_view root, std::string_view subkey, uint32_t /*options*/) {
  return OpenKey(root, subkey, true);
}

bool CRegistryKey::OpenPath(std::string_view root, std::string_view path) {
  // m_path is set before the open, so it keeps the text even when the open fails.
  m_path = path;
  return OpenKey(root, path, false);
}

void CRegistryKey::Close() {
  m_open = false;
  m_root.clear();
  m_key.clear();
}

bool CRegistryKey::SetValue(std::string_view name, const platform::CRegistryValue& value) {
  const int result = m_open ? m_store.SetValue(m_root, m_key, name, value) : EBADF;
  return Record(result, value.type, value.data.size());
}

bool CRegistryKey::SetString(std::string_view name, std::string_view text) {
  platform::CRegistryValue value{kTypeString, std::string(text)};
  // The stored data ends with a zero byte, so "ab" is stored as three bytes, and QueryString cuts
  // at that zero again.
  value.data += '\0';
  return SetValue(name, value);
}

bool CRegistryKey::SetDword(std::string_view name, uint32_t number) {
  platform::CRegistryValue value{kTypeDword, {}};
  // Little-endian: 0x01020304 is stored as the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) value.data += static_cast<char>(number >> (8 * i) & 0xFF);
  return SetValue(name, value);
}

bool CRegistryKey::SetBinary(std::string_view name, const std::vector<uint8_t>& bytes) {
  return SetValue(name, {kTypeBinary, SerializeByteArray(bytes)});
}

bool CRegistryKey::QueryValue(std::string_view name, platform::CRegistryValue& value) {
  platform::CRegistryValue read;
  const int result = m_open ? m_store.GetValue(m_root, m_key, name, read) : EBADF;
  // The caller's value is replaced only on success, so a failed query leaves it as it was.
  if (!Record(result, read.type, read.data.size())) return false;
  value = std::move(read);
  return true;
}

bool CRegistryKey::QueryString(std::string_view name, std::string& text) {
  platform::CRegistryValue value;
  if (!QueryValue(name, value)) return false;
  text = value.data.substr(0, value.data.find('\0'));
  return true;
}

bool CRegistryKey::DeleteValue(std::string_view name) {
  const int result = m_open ? m_store.DeleteValue(m_root, m_key, name) : EBADF;
  return Record(result, 0, 0);
}

std::string CRegistryKey::SerializeByteArray(const std::vector<uint8_t>& bytes) {
  std::string out;
  const size_t count = bytes.size();
  auto put = [&out](uint64_t number, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>(number >> (8 * i) & 0xFF);
  };
  // For example, 3 bytes give 03 00 followed by the bytes, while 70000 bytes give FF FF, then 70
  // 11 01 00, then the bytes; a count of exactly 0xFFFF takes the long form.
  if (count < 0xFFFF) {
    put(count, 2);
  } else {
    put(0xFFFF, 2);
    put(count, 4);
  }
  out.append(bytes.begin(), bytes.end());
  return out;
}

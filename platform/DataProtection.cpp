#include "platform/DataProtection.h"

#include "platform/SafeFileWriter.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return {};
}

// Creates every missing folder of the key file's path, private to the user.
bool CreateParentFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

enum class KeyFile { Missing, Untrusted, Read };

// A key file that another user owns, or that group or others may access, may
// have been read or planted by someone else: its key is not used.
KeyFile ReadKey(const std::string& file, Key& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyFile::Missing : KeyFile::Untrusted;
  struct stat st {};
  const bool bTrusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                        (st.st_mode & 077) == 0;
  const bool bOk = bTrusted && st.st_size == static_cast<off_t>(kKeySize) &&
                   ::read(fd, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize);
  ::close(fd);
  if (bOk) return KeyFile::Read;
  OPENSSL_cleanse(key.data(), key.size());
  return KeyFile::Untrusted;
}

// Makes a new key file; another process creating one at the same moment
// wins by the link, and both then use its key. An untrusted file is replaced.
bool CreateKey(const std::string& file, Key& key, bool bReplace) {
  if (!CreateParentFolders(file)) return false;
  Key fresh{};
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return false;
  bool bWritten = ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                  ::fsync(fd) == 0;
  bWritten = ::close(fd) == 0 && bWritten;
  const bool bLinked = bWritten && (bReplace ? ::rename(temp.c_str(), file.c_str()) == 0
                                             : ::link(temp.c_str(), file.c_str()) == 0);
  const bool bLostRace = bWritten && !bLinked && !bReplace && errno == EEXIST;
  ::unlink(temp.c_str());
  OPENSSL_cleanse(fresh.data(), fresh.size());
  if (!bLinked && !bLostRace) return false;
  // The key's name must be on disk before anything sealed with it is
  // stored, or a power loss could keep the sealed text and lose its key.
  if (bLinked && !SyncFolder(std::filesystem::path(file).parent_path())) return false;
  return ReadKey(file, key) == KeyFile::Read;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::vector<unsigned char>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t{bytes[i]} << 16 |
                       (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
    text += kBase64[n >> 18 & 63];
    text += kBase64[n >> 12 & 63];
    text += i + 1 < bytes.size() ? kBase64[n >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return text;
}

std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t n = 0;
    int padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      n <<= 6;
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;
      const char* at = std::strchr(kBase64, c);
      if (c == '\0' || at == nullptr) return std::nullopt;
      n |= static_cast<uint32_t>(at - kBase64);
    }
    // Only the canonical form: the bits that the padding leaves over must be
    // zero, or several texts would unseal alike and a changed one pass.
    if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<unsigned char>(n >> 16));
    if (padding < 2) bytes.push_back(static_cast<unsigned char>(n >> 8));
    if (padding < 1) bytes.push_back(static_cast<unsigned char>(n));
  }
  return bytes;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The prefix is bound to the cipher text, so a changed prefix fails too.
const unsigned char* Aad() {
  return reinterpret_cast<const unsigned char*>(CDataProtection::kProtectedPrefix);
}
int AadSize() {
  return static_cast<int>(std::strlen(CDataProtection::kProtectedPrefix));
}

}  // namespace

CDataProtection::CDataProtection() : m_keyFile(DefaultKeyFile()) {}

CDataProtection::CDataProtection(std::string keyFile) : m_keyFile(std::move(keyFile)) {}

std::string CDataProtection::DefaultKeyFile() {
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  while (config.size() > 1 && config.back() == '/') config.pop_back();
  return config + "/torvane/dataprotection.key";
}

bool CDataProtection::IsProtected(std::string_view text) {
  return text.starts_with(kProtectedPrefix);
}

std::optional<std::string> CDataProtection::Protect(std::string_view plain) const {
  if (plain.size() > kMaxPlainLength || m_keyFile.empty()) return std::nullopt;
  Key key{};
  const KeyFile state = ReadKey(m_keyFile, key);
  if (state != KeyFile::Read && !CreateKey(m_keyFile, key, state == KeyFile::Untrusted))
    return std::nullopt;

  std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = sealed.data();
  unsigned char* cipher = nonce + kNonceSize;
  unsigned char* tag = cipher + plain.size();
  bool bOk = RAND_bytes(nonce, kNonceSize) == 1;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  bOk = bOk && ctx &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, Aad(), AadSize()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipher + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!bOk) return std::nullopt;
  return std::string(kProtectedPrefix) + EncodeBase64(sealed);
}

std::optional<std::string> CDataProtection::Unprotect(std::string_view sealed) const {
  if (!IsProtected(sealed) || m_keyFile.empty()) return std::nullopt;
  const auto bytes = DecodeBase64(sealed.substr(std::strlen(kProtectedPrefix)));
  if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
  Key key{};
  // Never create a key here: a new key could not open anything anyway.
  if (ReadKey(m_keyFile, key) != KeyFile::Read) return std::nullopt;

  const size_t cipherSize = bytes->size() - kNonceSize - kTagSize;
  const unsigned char* nonce = bytes->data();
  const unsigned char* cipher = nonce + kNonceSize;
  std::array<unsigned char, kTagSize> tag{};
  std::memcpy(tag.data(), cipher + cipherSize, kTagSize);
  std::string plain(cipherSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  const bool bOk =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, Aad(), AadSize()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &length, cipher, static_cast<int>(cipherSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + length, &length) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!bOk) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace platform

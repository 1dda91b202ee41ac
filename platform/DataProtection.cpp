/*
 * Keeps one random key per user in a file and seals or opens short texts with it. Protect reads
 * the key through ReadKey, or makes one through CreateKey when the file is missing or untrusted.
 * It then seals under AES-256-GCM with a random 12-byte nonce and the prefix as additional data,
 * giving the prefix plus base64 of nonce, cipher text and tag. Unprotect splits that back and only
 * reads the key. Each local copy of the key is wiped with OPENSSL_cleanse before returning.
 */
#include "platform/DataProtection.h"

#include "platform/Base64.h"
#include "platform/PrivateFile.h"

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
  // HOME counts only when absolute; otherwise the password entry's folder is used. An empty result
  // makes DefaultKeyFile empty, which Protect and Unprotect refuse.
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return {};
}

// Only a file that does not exist is Missing; any other open failure is Untrusted, which Protect
// answers by replacing the file.
enum class KeyFile { Missing, Untrusted, Read };

// A key file that another user owns, or that group or others may access, may
// have been read or planted by someone else: its key is not used.
KeyFile ReadKey(const std::string& file, Key& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyFile::Missing : KeyFile::Untrusted;
  struct stat st {};
  // The checks run on the open descriptor, so they concern the very file that is read, not
  // whatever the path names later.
  const bool bTrusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                        (st.st_mode & 077) == 0;
  // The file must hold exactly 32 bytes, read in one call.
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
  Key fresh{};
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
  const EPrivateFile created = CreatePrivateFile(
      file, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()), bReplace);
  OPENSSL_cleanse(fresh.data(), fresh.size());
  if (created == EPrivateFile::Failed) return false;
  // The key comes back through ReadKey rather than from fresh, so it is what the file finally
  // holds and has passed the same owner and mode checks.
  return ReadKey(file, key) == KeyFile::Read;
}

// Frees the cipher context on every return path.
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

  // The buffer is nonce, cipher text and tag in that order, 12 + n + 16 bytes; at the
  // 128-character limit that is 156 bytes, 208 base64 characters, 214 with the prefix.
  std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = sealed.data();
  unsigned char* cipher = nonce + kNonceSize;
  unsigned char* tag = cipher + plain.size();
  bool bOk = RAND_bytes(nonce, kNonceSize) == 1;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // The prefix goes in first with a null output buffer, as GCM takes additional data before the
  // text; Final adds no bytes in GCM, and only after it can the 16-byte tag be read.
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
  return std::string(kProtectedPrefix) +
         EncodeBase64(
             std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
}

std::optional<std::string> CDataProtection::Unprotect(std::string_view sealed) const {
  if (!IsProtected(sealed) || m_keyFile.empty()) return std::nullopt;
  const auto bytes = DecodeBase64(sealed.substr(std::strlen(kProtectedPrefix)));
  // Fewer than 28 decoded bytes cannot hold a nonce and a tag, so they are refused before the key
  // is read.
  if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
  Key key{};
  // Never create a key here: a new key could not open anything anyway.
  if (ReadKey(m_keyFile, key) != KeyFile::Read) return std::nullopt;

  const size_t cipherSize = bytes->size() - kNonceSize - kTagSize;
  const auto* nonce = reinterpret_cast<const unsigned char*>(bytes->data());
  const unsigned char* cipher = nonce + kNonceSize;
  std::array<unsigned char, kTagSize> tag{};
  // The tag, the last 16 bytes, is copied into a writable array for EVP_CTRL_GCM_SET_TAG and must
  // be set before DecryptFinal, which checks it.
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
  // On a tag mismatch the decrypted bytes are wiped, so nothing of a changed text comes back.
  if (!bOk) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace platform

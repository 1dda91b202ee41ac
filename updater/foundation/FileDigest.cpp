/*
 * Computes MD5 or SHA-256 digests with OpenSSL over memory or a file, and checks hash and size
 * texts. CDigestContext keeps an OpenSSL context behind Impl: Init starts a digest, Update feeds
 * bytes, and Final stores the result. Update and Final start a digest themselves when none is
 * active. A digest is kept only when Final succeeds, so GetHexDigest gives empty text after Init,
 * after a failed finish, or after a failed file read. ComputeFileDigest, Sha256Hex and
 * FileSha256Hex all follow that Init, Update, Final order.
 */
#include "foundation/FileDigest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/AsciiText.h"

namespace {

const EVP_MD* Algorithm(DigestAlgorithm algorithm) {
  // Any value other than Md5 selects SHA-256, matching the size of 32 set by the constructor.
  return algorithm == DigestAlgorithm::Md5 ? EVP_md5() : EVP_sha256();
}

std::string ToHex(const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, in lowercase: byte 0x3A gives "3a".
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace

struct CDigestContext::Impl {
  EVP_MD_CTX* ctx = nullptr;
  const EVP_MD* md = nullptr;
  bool bActive = false;
};

CDigestContext::CDigestContext(DigestAlgorithm algorithm)
    : m_impl(std::make_unique<Impl>()), m_digestSize(algorithm == DigestAlgorithm::Md5 ? 16 : 32) {
  m_impl->md = Algorithm(algorithm);
  m_impl->ctx = EVP_MD_CTX_new();
  if (m_impl->ctx == nullptr) throw std::bad_alloc();
}

CDigestContext::~CDigestContext() {
  EVP_MD_CTX_free(m_impl->ctx);
}

void CDigestContext::Init() {
  m_bHasDigest = false;
  // Clearing the digest makes GetHexDigest empty until the next successful Final; this is how a
  // failed file read ends up with no digest.
  m_digest.fill(0);
  m_impl->bActive = EVP_DigestInit_ex(m_impl->ctx, m_impl->md, nullptr) == 1;
  if (!m_impl->bActive) throw std::runtime_error("the digest is not available");
}

void CDigestContext::Update(const void* data, size_t size) {
  if (!m_impl->bActive) Init();
  if (size > 0) EVP_DigestUpdate(m_impl->ctx, data, size);
}

void CDigestContext::Final() {
  if (!m_impl->bActive) Init();
  unsigned int length = 0;
  // A digest whose length differs from the expected 16 or 32 bytes counts as none.
  m_bHasDigest =
      EVP_DigestFinal_ex(m_impl->ctx, m_digest.data(), &length) == 1 && length == m_digestSize;
  // Marked inactive after finishing, so a later Update starts a new digest rather than extending
  // this one.
  m_impl->bActive = false;
}

std::string CDigestContext::GetHexDigest() const {
  if (!m_bHasDigest) return {};
  return ToHex(m_digest.data(), m_digestSize);
}

uint64_t ComputeFileDigest(const std::string& path, CDigestContext& context) {
  context.Init();
  // Non-blocking so that a pipe or device never hangs the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    context.Init();  // no digest
    // The return counts bytes read. An empty file also returns 0, but it has the digest of no
    // data, so callers tell the two cases apart by GetHexDigest.
    return 0;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // Large reads keep the system-call cost well below the digest's own.
  std::vector<unsigned char> buffer(256 * 1024);
  uint64_t total = 0;
  bool bFailed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A read cut off by a signal is retried. Any other error, including EAGAIN from an empty
      // pipe opened without blocking, ends with no digest.
      if (errno == EINTR) continue;
      bFailed = true;
      break;
    }
    if (got == 0) break;
    context.Update(buffer.data(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
  }
  ::close(fd);
  if (bFailed) {
    // A read error (a folder, a failing disk) gives no digest rather than
    // the digest of whatever was read before it.
    context.Init();
    return 0;
  }
  context.Final();
  return total;
}

std::string Sha256Hex(std::string_view bytes) {
  CDigestContext context(DigestAlgorithm::Sha256);
  context.Init();
  context.Update(bytes.data(), bytes.size());
  context.Final();
  return context.GetHexDigest();
}

std::string FileSha256Hex(const std::string& path) {
  CDigestContext context(DigestAlgorithm::Sha256);
  ComputeFileDigest(path, context);
  return context.GetHexDigest();
}

std::string NormaliseSha256(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.size() != 64) return {};
  for (char c : text) {
    const char lower = platform::AsciiLower(c);
    // Digits are checked on the byte itself and letters on its lowercase form, so A to F are
    // accepted and returned lowered.
    if (!((c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f'))) return {};
  }
  return platform::AsciiLower(text);
}

bool ParsePayloadSize(std::string_view text, int64_t& size) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Empty or all-blank text fails, as does any sign, inner blank or other non-digit.
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // The check runs before multiplying, so value * 10 + digit never passes INT64_MAX:
    // "9223372036854775807" parses, while "9223372036854775808" fails on its last digit.
    if (value > (INT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  size = value;
  return true;
}

std::string DescribePayloadSizeAttribute(std::string_view text) {
  constexpr size_t kShown = 64;
  std::string shown;
  for (const char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and DEL are shown as "?". A 70-byte text shows its first 64 bytes, then "...".
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (text.size() > kShown) shown += "...";
  return std::string(" ") + kSha256SizeAttribute + "=\"" + shown + "\"";
}

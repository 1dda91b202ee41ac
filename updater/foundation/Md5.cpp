#include "foundation/Md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

struct CMd5Context::Impl {
  EVP_MD_CTX* ctx = nullptr;
  bool bActive = false;
};

CMd5Context::CMd5Context() : m_impl(std::make_unique<Impl>()) {
  m_impl->ctx = EVP_MD_CTX_new();
  if (m_impl->ctx == nullptr) throw std::bad_alloc();
}

CMd5Context::~CMd5Context() {
  EVP_MD_CTX_free(m_impl->ctx);
}

void CMd5Context::Init() {
  m_bHasDigest = false;
  m_digest.fill(0);
  m_impl->bActive = EVP_DigestInit_ex(m_impl->ctx, EVP_md5(), nullptr) == 1;
  if (!m_impl->bActive) throw std::runtime_error("MD5 digest is not available");
}

void CMd5Context::Update(const void* data, size_t size) {
  if (!m_impl->bActive) Init();
  if (size > 0) EVP_DigestUpdate(m_impl->ctx, data, size);
}

void CMd5Context::Final() {
  if (!m_impl->bActive) Init();
  unsigned int length = 0;
  m_bHasDigest = EVP_DigestFinal_ex(m_impl->ctx, m_digest.data(), &length) == 1 && length == 16;
  m_impl->bActive = false;
}

std::string CMd5Context::GetHexDigest() const {
  if (!m_bHasDigest) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (uint8_t byte : m_digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

uint64_t ComputeFileMd5(const std::string& path, CMd5Context& context) {
  context.Init();
  // Non-blocking so that a pipe or device never hangs the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    context.Init();  // no digest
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

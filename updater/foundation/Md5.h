// MD5 digests of whole files, for update descriptions that check files by
// their hash. The digest itself comes from OpenSSL's EVP interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One digest computation: Init, any number of Update calls, Final. After
// Final the context holds the 16-byte digest until the next Init.
class CMd5Context {
 public:
  CMd5Context();
  ~CMd5Context();
  CMd5Context(const CMd5Context&) = delete;
  CMd5Context& operator=(const CMd5Context&) = delete;

  void Init();
  void Update(const void* data, size_t size);
  void Final();

  bool HasDigest() const { return m_bHasDigest; }
  const std::array<uint8_t, 16>& GetDigest() const { return m_digest; }
  // 32 lower-case hexadecimal digits; empty while there is no digest.
  std::string GetHexDigest() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::array<uint8_t, 16> m_digest{};
  bool m_bHasDigest = false;
};

// Reads the whole file and leaves its digest in the context; returns the
// number of bytes read. When the file cannot be opened it returns 0 and the
// context holds no digest (an empty file gives 0 too, with the digest of no
// bytes), so callers tell the two apart by HasDigest.
uint64_t ComputeFileMd5(const std::string& path, CMd5Context& context);

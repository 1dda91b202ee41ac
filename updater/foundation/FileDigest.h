// Digests of bytes and whole files through OpenSSL's EVP interface: MD5 for
// descriptions that check installed files by their hash, SHA-256 for checking
// every downloaded file against the signed update description before it is
// used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class DigestAlgorithm { Md5, Sha256 };

// One digest computation: Init, any number of Update calls, Final. After
// Final the context holds the digest until the next Init.
class CDigestContext {
 public:
  static constexpr size_t kMaxDigestSize = 32;

  explicit CDigestContext(DigestAlgorithm algorithm);
  ~CDigestContext();
  CDigestContext(const CDigestContext&) = delete;
  CDigestContext& operator=(const CDigestContext&) = delete;

  void Init();
  void Update(const void* data, size_t size);
  void Final();

  bool HasDigest() const { return m_bHasDigest; }
  // 16 bytes for MD5, 32 for SHA-256.
  size_t GetDigestSize() const { return m_digestSize; }
  const uint8_t* GetDigestBytes() const { return m_digest.data(); }
  // Lower-case hexadecimal digits; empty while there is no digest.
  std::string GetHexDigest() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::array<uint8_t, kMaxDigestSize> m_digest{};
  size_t m_digestSize;
  bool m_bHasDigest = false;
};

// Reads the whole file and leaves its digest in the context; returns the
// number of bytes read. When the file cannot be opened or read to its end it
// returns 0 and the context holds no digest (an empty file gives 0 too, with
// the digest of no bytes), so callers tell the two apart by HasDigest.
uint64_t ComputeFileDigest(const std::string& path, CDigestContext& context);

// The SHA-256 of the bytes, or of a whole file, as 64 lower-case hexadecimal
// digits; a file that cannot be read gives empty text.
std::string Sha256Hex(std::string_view bytes);
std::string FileSha256Hex(const std::string& path);

// A SHA256 text of a description: 64 hexadecimal digits in either case, with
// blanks and line ends around them. Gives them in lower case, or empty text
// for anything else.
std::string NormaliseSha256(std::string_view text);

// The attribute of a SHA256 element that gives the payload's size in bytes
// (`update_sign hash` writes it): <SHA256 size="1234">...</SHA256>.
constexpr const char* kSha256SizeAttribute = "size";
// The value of a size attribute that is present: decimal digits with blanks
// around them, of any length (leading zeros too) while the value fits a
// signed 64-bit size. False for anything else, which makes the description
// damaged: a size that cannot be read must not pass for none.
bool ParsePayloadSize(std::string_view text, int64_t& size);
// ' size="..."' as the log shows a value that did not read: control bytes
// as "?", at most 64 bytes of it.
std::string DescribePayloadSizeAttribute(std::string_view text);

// MD5 digests of whole files, for update descriptions that check files by
// their hash (the shared digest context of FileDigest.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/FileDigest.h"

class CMd5Context : public CDigestContext {
 public:
  CMd5Context() : CDigestContext(DigestAlgorithm::Md5) {}
  std::array<uint8_t, 16> GetDigest() const {
    std::array<uint8_t, 16> digest{};
    std::memcpy(digest.data(), GetDigestBytes(), digest.size());
    return digest;
  }
};

inline uint64_t ComputeFileMd5(const std::string& path, CMd5Context& context) {
  return ComputeFileDigest(path, context);
}

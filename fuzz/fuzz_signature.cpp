// Detached signatures and their base64 as downloaded: the input is a
// signature text, a zero byte and the signed bytes. Oracles: base64 that
// decodes encodes back to the same text (one text per byte string), and a
// signature verifies under the harness's key only when it is the key's own
// (Ed25519 signatures are deterministic, so no second form may pass).
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Base64.h"
#include "platform/Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::SSigningKeyPair key = [] {
    auto pair = platform::CreateSigningKeyPair();
    if (!pair) std::abort();
    return *pair;
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view signature = input.substr(0, split);
  const std::string_view bytes =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  if (const auto decoded = platform::DecodeBase64(signature)) {
    if (platform::EncodeBase64(*decoded) != signature) std::abort();
  }
  if (platform::VerifySignature(bytes, signature, {key.publicKey})) {
    const size_t first = signature.find_first_not_of(" \t\r\n");
    const size_t last = signature.find_last_not_of(" \t\r\n");
    if (signature.substr(first, last - first + 1) != platform::SignBytes(bytes, key.privateKey))
      std::abort();
  }
  return 0;
}

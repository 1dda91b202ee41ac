/*
 * Creates, applies and checks Ed25519 signatures through OpenSSL's EVP interface, passing keys and
 * signatures as base64 of their raw bytes. Each function decodes its base64 input and checks the
 * exact raw size: 32 bytes for keys, 64 for signatures. It then builds an EVP key from the raw
 * bytes and runs a one-shot sign or verify. Copies of raw private key bytes are wiped with
 * OPENSSL_cleanse once they are no longer needed.
 */
#include "platform/Signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "platform/Base64.h"

namespace platform {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kSignatureSize = 64;

// These deleters let unique_ptr free the OpenSSL objects on every return path.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Drops blanks and line ends at both ends; an all-blank text gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<SSigningKeyPair> CreateSigningKeyPair() {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
    return std::nullopt;
  Key key(raw);
  std::string publicKey(kKeySize, '\0');
  std::string privateKey(kKeySize, '\0');
  // The sizes go in as buffer capacity and come back as the length written, so both are checked
  // for exactly 32 afterwards.
  size_t publicSize = kKeySize;
  size_t privateSize = kKeySize;
  const bool bOk =
      EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                  &publicSize) == 1 &&
      EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateKey.data()),
                                   &privateSize) == 1 &&
      publicSize == kKeySize && privateSize == kKeySize;
  SSigningKeyPair pair;
  if (bOk) pair = {EncodeBase64(publicKey), EncodeBase64(privateKey)};
  // The raw private bytes are wiped on both the success and the failure path before returning.
  OPENSSL_cleanse(privateKey.data(), privateKey.size());
  if (!bOk) return std::nullopt;
  return pair;
}

std::optional<std::string> SignBytes(std::string_view bytes, std::string_view privateKey) {
  std::optional<std::string> raw = DecodeBase64(Trim(privateKey));
  if (!raw || raw->size() != kKeySize) {
    if (raw) OPENSSL_cleanse(raw->data(), raw->size());
    return std::nullopt;
  }
  Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(*raw), raw->size()));
  // The decoded key is wiped as soon as OpenSSL has its own copy, before signing.
  OPENSSL_cleanse(raw->data(), raw->size());
  Digest ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureSize, '\0');
  size_t size = signature.size();
  // Ed25519 signs the message itself, with no separate digest, hence the null digest arguments.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     Bytes(bytes), bytes.size()) != 1 ||
      size != kSignatureSize)
    return std::nullopt;
  return EncodeBase64(signature);
}

bool VerifySignature(std::string_view bytes, std::string_view signature,
                     const std::vector<std::string>& publicKeys) {
  const std::optional<std::string> raw = DecodeBase64(Trim(signature));
  // A signature of the wrong size fails at once, before any key is tried.
  if (!raw || raw->size() != kSignatureSize) return false;
  for (const std::string& text : publicKeys) {
    const std::optional<std::string> publicKey = DecodeBase64(Trim(text));
    // A key that does not decode to 32 bytes is skipped rather than failing the whole check. The
    // first key that verifies returns true; an empty list reaches the final false.
    if (!publicKey || publicKey->size() != kKeySize) continue;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(*publicKey),
                                        publicKey->size()));
    Digest ctx(EVP_MD_CTX_new());
    if (key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), Bytes(*raw), raw->size(), Bytes(bytes), bytes.size()) == 1)
      return true;
  }
  return false;
}

}  // namespace platform

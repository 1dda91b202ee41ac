// Ed25519 detached signatures: how Updater decides that downloaded code (the
// selector plug-in) comes from whoever holds one of the trusted keys. Keys
// and signatures travel as base64 text of their raw bytes (32-byte keys,
// 64-byte signatures), so a public key fits a settings value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SSigningKeyPair {
  std::string publicKey;   // base64
  std::string privateKey;  // base64; never logged, never committed
};

// A fresh key pair; none when no randomness can be had.
std::optional<SSigningKeyPair> CreateSigningKeyPair();

// The base64 signature of the bytes; none for a private key that is not
// base64 of 32 bytes.
std::optional<std::string> SignBytes(std::string_view bytes, std::string_view privateKey);

// True when the signature (base64, blanks and line ends around it ignored)
// verifies the bytes under one of the public keys. Keys that do not decode
// are skipped; no key at all, or a signature that does not decode, is false.
bool VerifySignature(std::string_view bytes, std::string_view signature,
                     const std::vector<std::string>& publicKeys);

}  // namespace platform

/*
 * Tests key pairs from CreateSigningKeyPair, SignBytes and VerifySignature, where a signature over
 * exact bytes is checked against a list of base64 public keys and passes under any one of them.
 * The cases show trailing line ends and blanks around keys are tolerated, while a changed byte, a
 * changed signature, a wrong or malformed key, or a signature that is not base64 fails. Keys are
 * base64 of 32 raw bytes.
 */
#include "platform/Signature.h"

#include <gtest/gtest.h>

#include "platform/Base64.h"

namespace {

using platform::SignBytes;
using platform::VerifySignature;

TEST(Signature, VerifiesExactlyTheSignedBytesUnderATrustedKey) {
  const auto signer = platform::CreateSigningKeyPair();
  const auto other = platform::CreateSigningKeyPair();
  ASSERT_TRUE(signer && other);
  EXPECT_NE(signer->publicKey, other->publicKey);
  const std::string bytes("plug-in \0 bytes", 15);
  const auto signature = SignBytes(bytes, signer->privateKey);
  ASSERT_TRUE(signature);
  std::string flipped = bytes;
  flipped[3] ^= 1;
  std::string badSignature = *signature;
  // Swaps one character for another base64 character, so the signature still decodes and only the
  // check can fail.
  badSignature[5] = badSignature[5] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::string bytes;
    std::string signature;
    std::vector<std::string> keys;
    bool verified;
  } cases[] = {
      {"the signer's key", bytes, *signature, {signer->publicKey}, true},
      {"the signer's key second in a rotated list",
       bytes,
       *signature,
       {other->publicKey, signer->publicKey},
       true},
      {"a line end after the signature, blanks around the key",
       bytes,
       *signature + "\r\n",
       {" " + signer->publicKey + " "},
       true},
      {"another key only", bytes, *signature, {other->publicKey}, false},
      {"no key", bytes, *signature, {}, false},
      {"a key that is no base64 of 32 bytes", bytes, *signature, {"c2hvcnQ="}, false},
      {"one byte changed", flipped, *signature, {signer->publicKey}, false},
      {"a byte appended", bytes + "x", *signature, {signer->publicKey}, false},
      {"a changed signature", bytes, badSignature, {signer->publicKey}, false},
      {"an empty signature", bytes, "", {signer->publicKey}, false},
      {"a signature that is no base64", bytes, "not a signature!", {signer->publicKey}, false},
      {"the public key given as signature", bytes, signer->publicKey, {signer->publicKey}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VerifySignature(c.bytes, c.signature, c.keys), c.verified) << c.what;
  }
}

TEST(Signature, KeysAreBase64OfTheirRawBytesAndFiveFitASettingsValue) {
  const auto pair = platform::CreateSigningKeyPair();
  ASSERT_TRUE(pair);
  // 32 bytes take 44 base64 characters, padding included.
  ASSERT_EQ(pair->publicKey.size(), 44u);
  EXPECT_EQ(platform::DecodeBase64(pair->privateKey)->size(), 32u);
  // Five keys and their commas stay below the 259 characters a value holds.
  EXPECT_LT(5 * pair->publicKey.size() + 4, 260u);
  // SignBytes refuses text that is not a key and a public key cut to 40 characters.
  EXPECT_FALSE(SignBytes("x", "not a key"));
  EXPECT_FALSE(SignBytes("x", pair->publicKey.substr(0, 40)));
}

}  // namespace

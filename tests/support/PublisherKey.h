// The update publisher of a test program: an Ed25519 key pair made at test
// time (none is ever committed), with which the tests sign the descriptions
// they serve and whose public key their settings trust.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Signature.h"

inline const platform::SSigningKeyPair& TestPublisherKey() {
  static const platform::SSigningKeyPair key = [] {
    auto pair = platform::CreateSigningKeyPair();
    if (!pair) ADD_FAILURE() << "no signing key could be made";
    return pair.value_or(platform::SSigningKeyPair{});
  }();
  return key;
}

// The detached signature of the bytes by the test publisher, as the
// publisher's tool writes it into "<file>.sig".
inline std::string TestSignature(std::string_view bytes) {
  return platform::SignBytes(bytes, TestPublisherKey().privateKey).value_or("") + "\n";
}

// Settings lines with the publisher's key trusted: UPDATEINFO PUBLICKEY added
// to their UPDATEINFO section (or a section of its own), unless they set
// PUBLICKEY themselves.
inline std::string WithPublisherKey(const std::string& lines) {
  if (lines.find("PUBLICKEY=") != std::string::npos) return lines;
  const std::string entry = "PUBLICKEY=" + TestPublisherKey().publicKey + "\r\n";
  const std::string section = "[UPDATEINFO]\r\n";
  const size_t at = lines.find(section);
  if (at == std::string::npos) return lines + section + entry;
  std::string result = lines;
  result.insert(at + section.size(), entry);
  return result;
}

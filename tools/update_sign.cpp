// Signs what Updater downloads and runs (the selector plug-in) with an
// Ed25519 key, and checks such signatures.
//
//   update_sign keygen PRIVATEKEYFILE      makes a key pair; the private key
//                                          goes into a new file of mode 0600
//                                          (never overwritten), the public key
//                                          (base64) to stdout, for UPDATEINFO
//                                          PUBLICKEY
//   update_sign sign PRIVATEKEYFILE FILE   writes the signature to FILE.sig
//   update_sign verify PUBLICKEYS FILE [SIGFILE]
//                                          exit 0 when SIGFILE (default
//                                          FILE.sig) verifies FILE under one
//                                          of the comma-separated keys
//
// Keep private keys out of the repository; tests make theirs at test time.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FileRead.h"
#include "platform/PrivateFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/Signature.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: update_sign keygen PRIVATEKEYFILE\n"
               "       update_sign sign PRIVATEKEYFILE FILE\n"
               "       update_sign verify PUBLICKEYS FILE [SIGFILE]\n");
  return 2;
}

bool Read(const std::string& path, std::string& bytes) {
  if (platform::ReadWholeFile(path, bytes)) return true;
  std::fprintf(stderr, "update_sign: cannot read %s\n", path.c_str());
  return false;
}

std::vector<std::string> SplitKeys(const std::string& text) {
  std::vector<std::string> keys;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    keys.push_back(text.substr(start, comma - start));
  keys.push_back(text.substr(start));
  return keys;
}

int KeyGen(const std::string& privateKeyFile) {
  const auto pair = platform::CreateSigningKeyPair();
  if (!pair) {
    std::fprintf(stderr, "update_sign: cannot make a key pair\n");
    return 1;
  }
  switch (platform::CreatePrivateFile(privateKeyFile, pair->privateKey + "\n", false)) {
    case platform::EPrivateFile::Created:
      std::printf("%s\n", pair->publicKey.c_str());
      return 0;
    case platform::EPrivateFile::Exists:
      std::fprintf(stderr, "update_sign: %s exists already\n", privateKeyFile.c_str());
      return 1;
    case platform::EPrivateFile::Failed:
      break;
  }
  std::fprintf(stderr, "update_sign: cannot create %s\n", privateKeyFile.c_str());
  return 1;
}

int Sign(const std::string& privateKeyFile, const std::string& file) {
  std::string key;
  std::string bytes;
  if (!Read(privateKeyFile, key) || !Read(file, bytes)) return 1;
  const auto signature = platform::SignBytes(bytes, key);
  if (!signature) {
    std::fprintf(stderr, "update_sign: %s holds no private key\n", privateKeyFile.c_str());
    return 1;
  }
  if (!platform::WriteFileSafely(file + ".sig", *signature + "\n")) {
    std::fprintf(stderr, "update_sign: cannot write %s.sig\n", file.c_str());
    return 1;
  }
  return 0;
}

int Verify(const std::string& publicKeys, const std::string& file, const std::string& sigFile) {
  std::string bytes;
  std::string signature;
  if (!Read(file, bytes) || !Read(sigFile, signature)) return 1;
  if (platform::VerifySignature(bytes, signature, SplitKeys(publicKeys))) {
    std::printf("%s: signature verified\n", file.c_str());
    return 0;
  }
  std::fprintf(stderr, "%s: signature NOT verified\n", file.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "keygen") return KeyGen(args[1]);
  if (args.size() == 3 && args[0] == "sign") return Sign(args[1], args[2]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "verify")
    return Verify(args[1], args[2], args.size() == 4 ? args[3] : args[2] + ".sig");
  return Usage();
}

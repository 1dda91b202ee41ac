// Signs what Updater downloads and uses (the selector plug-in, the update
// description and the self-update description) with an Ed25519 key, checks
// such signatures, and writes the SHA-256 of every payload into the
// description that the signature then covers.
//
//   update_sign keygen PRIVATEKEYFILE      makes a key pair; the private key
//                                          goes into a new file of mode 0600
//                                          (never overwritten), the public key
//                                          (base64) to stdout, for UPDATEINFO
//                                          PUBLICKEY
//   update_sign hash FILE PAYLOADFOLDER    writes a SHA256 child, with the
//                                          payload's size in bytes as its
//                                          "size" attribute, into every
//                                          download ACTION of the description
//                                          FILE (or into SELFUPDATE of a
//                                          self-update description), from the
//                                          payload in PAYLOADFOLDER named as
//                                          the first LOCATION's file name;
//                                          existing SHA256 children are
//                                          replaced
//   update_sign hash FILE PAYLOADTREE ROOT the same from a tree of payloads
//                                          published at ROOT (an address or a
//                                          folder): each first LOCATION must
//                                          lie below ROOT, and the rest of it
//                                          is the payload's path in the tree
//   update_sign sign PRIVATEKEYFILE FILE   writes the signature to FILE.sig
//   update_sign verify PUBLICKEYS FILE [SIGFILE]
//                                          exit 0 when SIGFILE (default
//                                          FILE.sig) verifies FILE under one
//                                          of the comma-separated keys
//
// A description is hashed first, then scrambled (tools/scramble) when it is
// to be, and signed last: the signature covers the bytes as served. Keep
// private keys out of the repository; tests make theirs at test time.
//
// Updater reads a description as UTF-8 when all of it is, and otherwise all
// of it as Windows-1252, and refuses one that holds a NUL as damaged. hash
// and sign therefore refuse a description that mixes the two (a UTF-8
// sequence and a byte that is not UTF-8) or holds a NUL, naming where, so
// that nothing is signed that would be read otherwise than it was written.
// A scrambled description was checked by scramble before it was scrambled;
// sign checks it only for a NUL. A program (the selector plug-in) is
// signed as it is.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DescriptionFault.h"
#include "foundation/FileDigest.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"
#include "platform/FileRead.h"
#include "platform/PrivateFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/Signature.h"
#include "platform/TextEncoding.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: update_sign keygen PRIVATEKEYFILE\n"
               "       update_sign hash FILE PAYLOADFOLDER\n"
               "       update_sign hash FILE PAYLOADTREE ROOT\n"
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

// False, with the place on stderr, for a description that Updater would read
// otherwise than it was written (see DescriptionFault.h).
bool Check(const std::string& file, const std::optional<SDescriptionFault>& fault) {
  if (!fault) return true;
  std::fprintf(stderr, "update_sign: %s %s\n", file.c_str(), fault->Describe().c_str());
  return false;
}

// A scrambled description: "enc" at the start of its text (also after the
// mark of a UTF-16 file).
bool IsScrambled(std::string_view bytes) {
  constexpr std::string_view kUtf16Marker("\377\376e\0n\0c\0", 8);
  return bytes.starts_with(CUpdateInfo::kScrambledMarker) || bytes.starts_with(kUtf16Marker);
}

// A program (the selector plug-in) rather than a description.
bool IsProgram(std::string_view bytes) {
  constexpr std::string_view kElfHeader("\177ELF", 4);
  return bytes.starts_with(kElfHeader);
}

int Sign(const std::string& privateKeyFile, const std::string& file) {
  std::string key;
  std::string bytes;
  if (!Read(privateKeyFile, key) || !Read(file, bytes)) return 1;
  // Without the key phrase a scrambled text cannot be read: only a NUL,
  // which scrambling never makes, is found in it. scramble has checked the
  // text itself.
  if (!IsProgram(bytes) &&
      !Check(file, IsScrambled(bytes) ? FindZeroInDescription(bytes) : FindDescriptionFault(bytes)))
    return 1;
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

// Drops every SHA256 element, so that hashing again replaces them.
std::string RemoveSha256Elements(std::string text) {
  for (size_t start; (start = text.find("<SHA256")) != std::string::npos;) {
    const size_t empty = text.find("/>", start);
    const size_t close = text.find("</SHA256>", start);
    const size_t tagEnd = text.find('>', start);
    if (tagEnd != std::string::npos && empty != std::string::npos && empty + 1 == tagEnd) {
      text.erase(start, tagEnd + 1 - start);
    } else if (close != std::string::npos) {
      text.erase(start, close + std::string("</SHA256>").size() - start);
    } else {
      break;
    }
  }
  return text;
}

// Where the payloads lie: a flat folder (root empty), or a tree whose top
// is published at root.
struct SPayloads {
  std::string folder;
  std::string root;
};

// A location without blanks around it and without a URL's query or fragment.
std::string PlainLocation(std::string location) {
  const size_t first = location.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  location = location.substr(first, location.find_last_not_of(" \t\r\n") - first + 1);
  const size_t scheme = location.find("://");
  if (scheme != std::string::npos) {
    const size_t end = location.find_first_of("?#", scheme + 3);
    if (end != std::string::npos) location.resize(end);
  }
  return location;
}

// The payload a location names, relative to the payload folder: its file
// name, or in a tree the part below the root ("/" separated); empty when
// it names none there (outside the root, or climbing with "..").
std::string PayloadName(const SPayloads& payloads, const std::string& text) {
  const std::string location = PlainLocation(text);
  if (payloads.root.empty()) return GetTextAfterLast(location);
  const std::string& root = payloads.root;
  const bool separated = root.back() == '/' || root.back() == '\\';
  if (location.compare(0, root.size(), root) != 0) return {};
  std::string rest = location.substr(root.size());
  if (!separated) {
    if (rest.empty() || (rest[0] != '/' && rest[0] != '\\')) return {};
    rest.erase(0, 1);
  }
  std::string name;
  std::string part;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '/' && rest[i] != '\\') {
      part += rest[i];
      continue;
    }
    if (part == "..") return {};
    if (!part.empty() && part != ".") name += (name.empty() ? "" : "/") + part;
    part.clear();
  }
  return name;
}

// Adds the SHA256 of the payload that the current element's first LOCATION
// names as its last child; false (with a message) when it cannot be read.
bool AddSha256(CXmlDocument& document, const SPayloads& payloads) {
  if (!document.EnterElement()) return true;  // nothing is fetched
  bool bOk = true;
  if (document.FindNextElement("LOCATION")) {
    const std::string location = document.GetElementText();
    const std::string name = PayloadName(payloads, location);
    if (name.empty() && !payloads.root.empty()) {
      std::fprintf(stderr, "update_sign: %s does not lie below %s\n", location.c_str(),
                   payloads.root.c_str());
      document.LeaveElement();
      return false;
    }
    const std::string path = payloads.folder + "/" + name;
    CDigestContext context(DigestAlgorithm::Sha256);
    const uint64_t size = name.empty() ? 0 : ComputeFileDigest(path, context);
    const std::string sha256 = context.HasDigest() ? context.GetHexDigest() : std::string();
    if (sha256.empty()) {
      std::fprintf(stderr, "update_sign: cannot read the payload %s\n", path.c_str());
      bOk = false;
    } else {
      document.ResetSearch();
      document.AppendElement("SHA256", sha256);
      document.SetAttribute(kSha256SizeAttribute, std::to_string(size));
      std::printf("%s  %llu  %s\n", sha256.c_str(), static_cast<unsigned long long>(size),
                  name.c_str());
    }
  }
  document.LeaveElement();
  return bOk;
}

int Hash(const std::string& file, const SPayloads& payloads) {
  std::string bytes;
  if (!Read(file, bytes)) return 1;
  if (IsScrambled(bytes)) {
    std::fprintf(stderr,
                 "update_sign: %s is scrambled: hash the plain description, then scramble it\n",
                 file.c_str());
    return 1;
  }
  if (!Check(file, FindDescriptionFault(bytes))) return 1;
  const bool bUtf16 = bytes.starts_with("\xFF\xFE");
  CXmlDocument document;
  document.ParseText(RemoveSha256Elements(CUpdateInfo::ReadTextFile(file)));
  bool bOk = true;
  if (document.FindNextElement("SELFUPDATE")) {
    bOk = AddSha256(document, payloads);
  } else {
    document.ResetSearch();
    if (!document.FindNextElement("UPDATEINFO") || !document.EnterElement()) {
      std::fprintf(stderr, "update_sign: %s is no update description\n", file.c_str());
      return 1;
    }
    if (document.FindNextElement("FILES") && document.EnterElement()) {
      while (document.FindNextElement("FILE")) {
        if (!document.EnterElement()) continue;
        while (document.FindNextElement("ACTION")) {
          if (platform::AsciiLower(document.GetAttribute("type")) == "download")
            bOk = AddSha256(document, payloads) && bOk;
        }
        document.LeaveElement();
      }
    }
  }
  if (!bOk) return 1;
  const std::string text =
      bUtf16 ? "\xFF\xFE" + platform::Utf8ToUtf16Le(document.GetText()) : document.GetText();
  if (!platform::WriteFileSafely(file, text)) {
    std::fprintf(stderr, "update_sign: cannot write %s\n", file.c_str());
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
  if (args.size() == 3 && args[0] == "hash") return Hash(args[1], {args[2], {}});
  if (args.size() == 4 && args[0] == "hash" && !args[3].empty())
    return Hash(args[1], {args[2], args[3]});
  if (args.size() == 3 && args[0] == "sign") return Sign(args[1], args[2]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "verify")
    return Verify(args[1], args[2], args.size() == 4 ? args[3] : args[2] + ".sig");
  return Usage();
}

// Seals short secrets (stored passwords) for the current user.
//
// The key is a random 256-bit key in a file that only the user can read
// (mode 0600, "torvane/dataprotection.key" in the user's config folder),
// created on first use. A key file that another user owns or that group or
// others may access is never used: Unprotect then gives nothing and Protect
// replaces it by a fresh key first. Texts are sealed with AES-256-GCM under a fresh
// nonce; the sealed form is kProtectedPrefix followed by base64 of nonce,
// cipher text and tag, short enough for an INI value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CDataProtection {
 public:
  static constexpr const char* kProtectedPrefix = "tvdp1:";
  // Longest text that Protect seals: its sealed form stays under 220 chars.
  static constexpr size_t kMaxPlainLength = 128;

  // Uses the key file in the user's config folder.
  CDataProtection();
  // Uses the given key file (created there on first use).
  explicit CDataProtection(std::string keyFile);

  // "$XDG_CONFIG_HOME/torvane/dataprotection.key", or under "~/.config".
  static std::string DefaultKeyFile();

  // True when the text has the sealed form's prefix.
  static bool IsProtected(std::string_view text);

  // The sealed form; none when the text is too long or no key can be had.
  std::optional<std::string> Protect(std::string_view plain) const;
  // The original text; none when the text is not sealed, was sealed with
  // another key (another user or machine) or has been changed.
  std::optional<std::string> Unprotect(std::string_view sealed) const;

  const std::string& GetKeyFile() const { return m_keyFile; }

 private:
  std::string m_keyFile;
};

}  // namespace platform

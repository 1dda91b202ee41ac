// A download location as a description or the selector gives it: its
// signature's location, and the log's masking of URL passwords. The input is
// split at its first zero byte into a password and the text around the URL;
// a URL "http://user:<password>@host/file" in that text must never show the
// password once masked, whatever the password holds of "/", "?", "#",
// blanks and quotes (after a first letter).
#include "FoundationSupport.h"
#include "engine/CheckVersion.h"
#include "foundation/Log.h"

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The bytes as characters a password may hold, after a letter: digits
// right after the colon and before a "/", "?" or "#" read as a port, which
// the masking cannot tell apart from a password.
std::string PasswordOf(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?#. '\"-_";
  std::string password = "p";
  for (const char c : bytes)
    password += kAlphabet[static_cast<unsigned char>(c) % kAlphabet.size()];
  return password;
}

// The text around the URL, without what would start another URL or end
// the credentials.
std::string PlainOf(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) text += (c == '@' || c == ':' || c == '\0') ? '_' : c;
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::string signature = CCheckVersion::GetSignatureLocation(std::string(input));
  if (signature.find(".sig") == std::string::npos) Finding("a signature location without .sig");

  const size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string password = PasswordOf(input.substr(0, split));
  // A short password can stand in the text by chance.
  if (password.size() < 8) return 0;
  const std::string rest = PlainOf(input.substr(split + 1));
  const std::string before = rest.substr(0, rest.size() / 2);
  const std::string after = rest.substr(rest.size() / 2);
  const std::string masked =
      MaskUrlPasswords(before + " http://user:" + password + "@host/file.bin " + after);
  // The text around the URL may hold the password too; only more of it than
  // the properly masked text shows is a leak.
  const std::string expected = before + " http://user:***@host/file.bin " + after;
  if (Count(masked, password) > Count(expected, password))
    Finding("a URL password stayed readable: " + masked);
  return 0;
}

/*
 * Reduces URLs and CREDENTIALHOSTS entries to scheme, host and port using libcurl's URL API. Every
 * parse goes through Parse, which hands back a UrlHandle, so the CURLU handle is released on each
 * return path. GetPart copies one part out and frees curl's buffer. PercentEncode is separate and
 * does not use curl.
 */
#include "foundation/UrlOrigin.h"

#include <curl/curl.h>

#include <memory>

#include "platform/AsciiText.h"

namespace {

struct SUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, SUrlDeleter>;

// Returns none when curl reports an error for the part, for example when the part is absent. A
// null text with success becomes an empty string.
std::optional<std::string> GetPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value = text ? text : "";
  curl_free(text);
  return value;
}

// Returns null when curl cannot allocate a handle or rejects the text as a URL.
UrlHandle Parse(const std::string& url) {
  UrlHandle parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return nullptr;
  return parsed;
}

}  // namespace

std::optional<SUrlOrigin> GetUrlOrigin(std::string_view url) {
  const UrlHandle parsed = Parse(std::string(url));
  if (!parsed) return std::nullopt;
  const std::optional<std::string> scheme = GetPart(parsed.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = GetPart(parsed.get(), CURLUPART_HOST);
  const std::optional<std::string> port = GetPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // A host that curl returns as empty is rejected in the same way as one it does not return at
  // all.
  if (!scheme || !host || !port || host->empty()) return std::nullopt;
  SUrlOrigin origin;
  origin.scheme = platform::AsciiLower(*scheme);
  if (origin.scheme != "http" && origin.scheme != "https" && origin.scheme != "ftp")
    return std::nullopt;
  origin.host = platform::AsciiLower(*host);
  origin.port = std::stol(*port);
  origin.defaultPort = !GetPart(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  return origin;
}

std::optional<SHostEntry> ParseHostEntry(std::string_view entry) {
  // Rejects the characters that would turn the wrapped text into a path, query, fragment, login or
  // backslash form before curl ever sees it.
  if (entry.empty() || entry.find_first_of("/?#@\\") != std::string_view::npos) return std::nullopt;
  const UrlHandle parsed = Parse("http://" + std::string(entry) + "/");
  if (!parsed) return std::nullopt;
  const std::optional<std::string> host = GetPart(parsed.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  SHostEntry result{platform::AsciiLower(*host), std::nullopt};
  // Without CURLU_DEFAULT_PORT only a port actually written is returned, so "mirror.example.net"
  // leaves port unset.
  if (const std::optional<std::string> port = GetPart(parsed.get(), CURLUPART_PORT))
    result.port = std::stol(*port);
  return result;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first, then the low one: a space (0x20) becomes "%20" and byte 0xC3
      // becomes "%C3".
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

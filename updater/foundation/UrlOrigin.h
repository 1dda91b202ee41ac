// Where a request to a URL goes, read by curl's own URL parser, so that the
// rule of the logins judges the host, port and scheme the transfers connect
// to, and nothing a second parser reads otherwise ("http:///h/",
// "http://h%2Eexample/", "http://0x7f.1/").
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SUrlOrigin {
  std::string scheme;  // "http", "https" or "ftp"
  std::string host;    // lower-case, as curl connects to it ("[::1]" for IPv6)
  long port = 0;       // the URL's port, or its scheme's default
  bool defaultPort = false;

  bool operator==(const SUrlOrigin& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

// None for anything but an http, https or ftp URL with a host.
std::optional<SUrlOrigin> GetUrlOrigin(std::string_view url);

// A host name with an optional port, as CONNECTION CREDENTIALHOSTS writes
// one ("mirror.example.net", "mirror.example.net:8443", "[::1]:81"); none
// when the entry is anything else (a scheme, a path, a login).
struct SHostEntry {
  std::string host;
  std::optional<long> port;
};
std::optional<SHostEntry> ParseHostEntry(std::string_view entry);

// The text with every byte but the unreserved ones (letters, digits and
// "-._~") written as %XX, so that it stands in any part of a URL as data.
std::string PercentEncode(std::string_view text);

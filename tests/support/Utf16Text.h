// ASCII text as the bytes of little-endian UTF-16, without a byte-order mark.
#pragma once

#include <string>

inline std::string Utf16LeBytes(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

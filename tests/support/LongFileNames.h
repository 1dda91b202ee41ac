// File names of a chosen length in bytes, up to the longest a folder takes
// (255 bytes on the usual Linux file systems), in ASCII or in UTF-8 text of
// two- and three-byte characters, with an ending such as ".tvn".
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SLongFileName {
  std::string what;
  std::string name;
};

// A name of exactly nBytes bytes that ends with ending: plain letters, or
// UTF-8 characters of two and three bytes ("é", "€") filled up with letters.
inline std::string FileNameOfBytes(size_t nBytes, std::string_view ending, bool bUtf8) {
  std::string name;
  const size_t nStem = nBytes - ending.size();
  static constexpr std::string_view kWide[] = {"\xC3\xA9", "\xE2\x82\xAC"};  // é €
  for (size_t i = 0; bUtf8 && name.size() + 3 <= nStem; ++i) name += kWide[i % 2];
  while (name.size() < nStem) name += static_cast<char>('a' + name.size() % 26);
  return name + std::string(ending);
}

// The names each long-name test writes: the lengths around and at the limit,
// in ASCII and UTF-8.
inline std::vector<SLongFileName> LongFileNames(std::string_view ending) {
  std::vector<SLongFileName> names;
  for (size_t n : {245u, 246u, 250u, 255u}) {
    for (bool bUtf8 : {false, true}) {
      names.push_back({std::to_string(n) + (bUtf8 ? " bytes of UTF-8" : " bytes of ASCII"),
                       FileNameOfBytes(n, ending, bUtf8)});
    }
  }
  return names;
}

// Repeatable random texts for the round-trip and damage tests of the file
// readers: free-text lines as a user might type them, and copies of a good
// file text with a few random faults in it.
#pragma once

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

using TestRandom = std::mt19937;

inline int RandomInt(TestRandom& random, int lowest, int highest) {
  return std::uniform_int_distribution<int>(lowest, highest)(random);
}

inline float RandomFloat(TestRandom& random, float lowest, float highest) {
  return std::uniform_real_distribution<float>(lowest, highest)(random);
}

inline bool OneIn(TestRandom& random, int n) {
  return RandomInt(random, 1, n) == 1;
}

// A line of 1 to maxLength characters (printable ASCII and now and then a
// two-byte UTF-8 letter) that neither begins nor ends with a blank.
inline std::string RandomLine(TestRandom& random, int maxLength) {
  std::string line;
  const int length = RandomInt(random, 1, maxLength);
  while (static_cast<int>(line.size()) < length) {
    if (OneIn(random, 20)) {
      line += "\xC3\xA9";  // e acute
    } else {
      line += static_cast<char>(RandomInt(random, 0x20, 0x7E));
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  while (!line.empty() && line.front() == ' ') line.erase(0, 1);
  return line.empty() ? std::string("x") : line;
}

// The text with one to three faults of the kinds damaged files show: bytes
// changed, inserted or lost, lines lost or doubled, numbers made huge, the
// end cut off.
inline std::string Damaged(std::string text, TestRandom& random) {
  static constexpr std::string_view kBytes = "0123456789.-+eE x\n\r\t*PN_";
  static constexpr std::string_view kNumbers[] = {"1e39", "-1e39", "99999999999", "-7",
                                                  "nan",  "0x10",  "1e-50",       "3.4028236e38"};
  const int faults = RandomInt(random, 1, 3);
  for (int f = 0; f < faults && !text.empty(); ++f) {
    const size_t at = static_cast<size_t>(RandomInt(random, 0, static_cast<int>(text.size()) - 1));
    const char byte = OneIn(random, 4) ? static_cast<char>(RandomInt(random, 1, 255))
                                       : kBytes[static_cast<size_t>(RandomInt(
                                             random, 0, static_cast<int>(kBytes.size()) - 1))];
    const size_t newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const size_t lineBegin = newline == std::string::npos ? 0 : newline + 1;
    const size_t lineEnd = std::min(text.find('\n', at), text.size());
    switch (RandomInt(random, 0, 6)) {
      case 0:
        text[at] = byte;
        break;
      case 1:
        text.insert(at, 1, byte);
        break;
      case 2:
        text.erase(at, 1);
        break;
      case 3:
        text.erase(lineBegin, lineEnd + 1 - lineBegin);
        break;
      case 4:
        text.insert(lineBegin, text.substr(lineBegin, lineEnd + 1 - lineBegin));
        break;
      case 5:
        text.insert(at, kNumbers[static_cast<size_t>(
                            RandomInt(random, 0, static_cast<int>(std::size(kNumbers)) - 1))]);
        break;
      default:
        text.resize(at);
        break;
    }
  }
  return text;
}

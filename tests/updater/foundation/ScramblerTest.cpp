#include "foundation/Scrambler.h"

#include <gtest/gtest.h>

#include "support/FileText.h"

namespace {

const CScrambler::DefaultKey kDefaultKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                                            0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};

std::string Scrambled(std::string_view key, std::string text,
                      const CScrambler::DefaultKey& defaultKey = kDefaultKey) {
  CScrambler(defaultKey).ScrambleString(key, text);
  return text;
}

TEST(Scrambler, TheSameCallRestoresEveryTextWithoutZeroBytes) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string texts[] = {"", "a", "<UPDATEINFO>", all + all + all};
  for (const std::string& text : texts) {
    for (const char* key : {"testkey_forupdates", "k", ""}) {
      const std::string once = Scrambled(key, text);
      EXPECT_EQ(once.size(), text.size());
      EXPECT_EQ(once.find('\0'), std::string::npos) << key;
      EXPECT_EQ(Scrambled(key, once), text) << key;
      if (text.size() > 8) EXPECT_NE(once, text) << key;
      // Every call starts the keystream afresh.
      EXPECT_EQ(Scrambled(key, text), once) << key;
    }
  }
}

TEST(Scrambler, KeysCountByTheirFirstTwelveBytesAndShortKeysRepeat) {
  const std::string text(64, 'x');
  EXPECT_EQ(Scrambled("abcd", text), Scrambled("abcdabcdabcd", text));
  EXPECT_EQ(Scrambled("testkey_forupdates", text), Scrambled("testkey_forupXXXXX", text));
  EXPECT_NE(Scrambled("testkey_forupdates", text), Scrambled("testkey_forXpdates", text));
  // An empty key uses the default key, which changes the result.
  EXPECT_NE(Scrambled("", text), Scrambled("", text, CScrambler::DefaultKey{}));
  CScrambler scrambler(kDefaultKey);
  std::string copy = text;
  scrambler.ScrambleString("", copy);
  EXPECT_EQ(scrambler.GetKey(), "");
  const std::string defaultBytes(reinterpret_cast<const char*>(kDefaultKey.data()), 12);
  EXPECT_EQ(copy, Scrambled(defaultBytes, text));
}

TEST(Scrambler, MakesTheCommittedScrambledDescription) {
  const std::string fixtures = std::string(TORVANE_FIXTURES_DIR) + "/updater/";
  std::string text = ReadFileText(fixtures + "small.xml");
  CScrambler().ScrambleString("testkey_forupdates", text);
  EXPECT_EQ("enc" + text, ReadFileText(fixtures + "small-scrambled.xml"));
}

TEST(Scrambler, DefaultKeysAreTwentyFourHexDigits) {
  CScrambler::DefaultKey key{};
  EXPECT_TRUE(CScrambler::ParseDefaultKey("0123456789ABCDEF01234567", key));
  EXPECT_EQ(key, kDefaultKey);
  for (const char* bad :
       {"", "0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789abcdef0123456g"})
    EXPECT_FALSE(CScrambler::ParseDefaultKey(bad, key)) << bad;
}

}  // namespace

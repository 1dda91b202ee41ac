/*
 * Tests CDataProtection's sealing and opening of strings with a key file: where the key lives, its
 * mode and size, and that altered, foreign or non-canonical text does not open. They also check
 * that keys are made only when sealing and that a new key's folder is synced first. The fixture
 * points XDG_CONFIG_HOME into a temporary folder, so each test starts without a default key file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SyncRecorder.h"
#include "platform/DataProtection.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

using platform::CDataProtection;

namespace {

class DataProtection : public ::testing::Test {
 protected:
  void SetUp() override { m_env.Set("XDG_CONFIG_HOME", m_folder / "config"); }
  TempFolder m_folder;
  ScopedEnvironment m_env;
};

TEST_F(DataProtection, SealsAndOpensWithAPrivateKeyFileInTheConfigFolder) {
  const CDataProtection protection;
  const std::string keyFile = m_folder / "config/torvane/dataprotection.key";
  EXPECT_EQ(protection.GetKeyFile(), keyFile);
  // Constructing the object does not create the key file.
  EXPECT_FALSE(std::filesystem::exists(keyFile));

  // Covers a plain ASCII string, an empty string, UTF-8 with quotes and blanks, and the longest
  // plain text allowed.
  const std::string plains[] = {"s3cret", "", "p\xc3\xa4ss w\xc3\xb6rd \"quoted\"",
                                std::string(CDataProtection::kMaxPlainLength, 'x')};
  for (const std::string& plain : plains) {
    const auto sealed = protection.Protect(plain);
    ASSERT_TRUE(sealed.has_value()) << plain;
    EXPECT_TRUE(CDataProtection::IsProtected(*sealed));
    // An empty plain text is found in any string, so "\x01" is searched for instead.
    EXPECT_EQ(sealed->find(plain.empty() ? "\x01" : plain), std::string::npos);
    EXPECT_LT(sealed->size(), 220u);  // fits an INI value of 259 characters
    // The sealed text must not contain CR, LF, tab, quote or space.
    EXPECT_EQ(sealed->find_first_of("\r\n\t\" "), std::string::npos);  // an INI value as it stands
    // Another object (a later run) opens it with the same key file.
    EXPECT_EQ(CDataProtection().Unprotect(*sealed), plain);
  }

  struct stat st {};
  ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The key file is private to its owner and holds 32 bytes.
  EXPECT_EQ(st.st_size, 32);
  // Each sealing takes a fresh nonce.
  EXPECT_NE(protection.Protect("same"), protection.Protect("same"));
}

TEST_F(DataProtection, AKeyFileOthersCanReadIsNotUsedAndIsReplacedOnSealing) {
  const CDataProtection protection;
  const std::string sealed = protection.Protect("s3cret").value();
  const std::string keyFile = protection.GetKeyFile();
  // Each mode gives the group or others some access, and opening then fails.
  for (mode_t mode : {0644, 0640, 0604, 0660}) {
    ASSERT_EQ(::chmod(keyFile.c_str(), mode), 0);
    EXPECT_EQ(protection.Unprotect(sealed), std::nullopt) << std::oct << mode;
  }
  // Sealing makes a fresh private key; what the exposed key sealed stays shut.
  const std::string fresh = protection.Protect("new").value();
  struct stat st {};
  ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(protection.Unprotect(fresh), "new");
  EXPECT_EQ(protection.Unprotect(sealed), std::nullopt);
}

TEST_F(DataProtection, WhatCannotBeOpenedGivesNothing) {
  const CDataProtection protection;
  const std::string sealed = protection.Protect("s3cret").value();

  std::string tampered = sealed;
  // Swaps the middle character between 'A' and 'B', so it always changes.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  const CDataProtection otherUser(m_folder / "other/dataprotection.key");
  const std::string otherSealed = otherUser.Protect("s3cret").value();

  const std::string cases[] = {
      tampered,
      sealed.substr(0, sealed.size() - 4),
      "tvdp2:" + sealed.substr(6),
      "tvdp1:not base64!",
      "tvdp1:",
      "s3cret",
      otherSealed,
  };
  for (const std::string& text : cases) EXPECT_FALSE(protection.Unprotect(text)) << text;
  EXPECT_FALSE(CDataProtection::IsProtected("s3cret"));

  // One character over kMaxPlainLength is refused.
  EXPECT_FALSE(protection.Protect(std::string(CDataProtection::kMaxPlainLength + 1, 'x')));
}

TEST_F(DataProtection, OnlyTheCanonicalBase64FormOpens) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const CDataProtection protection;
  // 34 and 35 sealed bytes: two and one padding characters, which leave four
  // and two bits of the character before them unused.
  for (const char* plain : {"s3cret", "s3cret7"}) {
    const std::string sealed = protection.Protect(plain).value();
    const size_t pad = sealed.find('=');
    ASSERT_NE(pad, std::string::npos) << plain;
    // A six-character plain text gives two '=' signs and a seven-character one gives one.
    ASSERT_EQ(sealed.size() - pad, std::string(plain).size() == 6 ? 2u : 1u);
    // Setting an unused bit leaves the bytes the same but changes the text.
    std::string changed = sealed;
    // XOR with 1 flips the lowest bit of the character's six-bit value, which lies among the
    // unused bits.
    changed[pad - 1] = alphabet[alphabet.find(sealed[pad - 1]) ^ 1];
    EXPECT_FALSE(protection.Unprotect(changed)) << changed;
    EXPECT_EQ(protection.Unprotect(sealed), plain);
  }
}

TEST_F(DataProtection, OpeningNeverCreatesAKey) {
  const std::string sealed = CDataProtection(m_folder / "first.key").Protect("pw").value();
  const CDataProtection fresh(m_folder / "second.key");
  // Opening with a missing key fails and leaves no key file behind.
  EXPECT_FALSE(fresh.Unprotect(sealed));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "second.key"));
}

TEST_F(DataProtection, ANewKeyIsOnDiskBeforeAnythingIsSealedWithIt) {
  // weakly_canonical makes the expected path comparable with the recorded synced paths.
  const std::string folder = std::filesystem::weakly_canonical(m_folder / "config/torvane");
  const CDataProtection protection;
  SyncRecorder recorder;
  ASSERT_TRUE(protection.Protect("s3cret"));
  const std::vector<std::string> synced = recorder.Synced();
  EXPECT_NE(std::find(synced.begin(), synced.end(), folder), synced.end())
      << "the key's folder was not synced";
  // A key that is there already is only read.
  SyncRecorder again;
  ASSERT_TRUE(protection.Protect("s3cret"));
  // Sealing again with the existing key syncs nothing.
  EXPECT_TRUE(again.Synced().empty());
}

TEST_F(DataProtection, DefaultKeyFileFallsBackToTheHomeConfigFolder) {
  m_env.Unset("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The fallback is built from HOME, so the test cannot run without it.
  if (home == nullptr) GTEST_SKIP() << "no HOME";
  EXPECT_EQ(CDataProtection::DefaultKeyFile(),
            std::string(home) + "/.config/torvane/dataprotection.key");
  // A relative XDG_CONFIG_HOME is ignored, and the HOME-based folder is used instead.
  m_env.Set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(CDataProtection::DefaultKeyFile(),
            std::string(home) + "/.config/torvane/dataprotection.key");
}

}  // namespace

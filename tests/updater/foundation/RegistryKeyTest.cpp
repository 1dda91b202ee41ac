#include "foundation/RegistryKey.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

class RegistryKeyTest : public ::testing::Test {
 protected:
  RegistryKeyTest() { m_env.Set("XDG_CONFIG_HOME", m_temp.Path().string()); }
  ScopedEnvironment m_env;
  TempFolder m_temp;
};

TEST_F(RegistryKeyTest, RoundTripsTextDwordBinaryAndTheDefaultValue) {
  {
    CRegistryKey key;
    ASSERT_FALSE(key.Open("HKEY_CURRENT_USER", "Software\\App"));
    ASSERT_TRUE(key.Create("HKEY_CURRENT_USER", "Software\\App", 0));
    EXPECT_TRUE(key.SetString("Path", "C:\\App \"x\""));
    EXPECT_EQ(key.GetLastType(), CRegistryKey::kTypeString);
    EXPECT_EQ(key.GetLastSize(), 11u);  // the text and its zero
    EXPECT_TRUE(key.SetString("", "default"));
    EXPECT_TRUE(key.SetString("Empty", ""));
    EXPECT_EQ(key.GetLastSize(), 1u);
    EXPECT_TRUE(key.SetDword("Count", 0x01020304));
    EXPECT_TRUE(key.SetBinary("Blob", {0xde, 0xad}));
    EXPECT_TRUE(key.SetBinary("None", {}));
    EXPECT_TRUE(key.SetString("Long", std::string(300, 'x')));
  }
  // A fresh key, as another program would open it.
  CRegistryKey key;
  ASSERT_TRUE(key.OpenPath("HKEY_CURRENT_USER", "Software\\App"));
  EXPECT_EQ(key.GetPath(), "Software\\App");
  std::string text;
  EXPECT_TRUE(key.QueryString("path", text));
  EXPECT_EQ(text, "C:\\App \"x\"");
  EXPECT_TRUE(key.QueryString("", text));
  EXPECT_EQ(text, "default");
  EXPECT_TRUE(key.QueryString("Long", text));
  EXPECT_EQ(text, std::string(300, 'x'));
  platform::CRegistryValue value;
  ASSERT_TRUE(key.QueryValue("Count", value));
  EXPECT_EQ(value.type, CRegistryKey::kTypeDword);
  EXPECT_EQ(value.data, std::string("\x04\x03\x02\x01", 4));
  ASSERT_TRUE(key.QueryValue("Blob", value));
  EXPECT_EQ(value.type, CRegistryKey::kTypeBinary);
  EXPECT_EQ(value.data, std::string("\x02\x00\xde\xad", 4));
  ASSERT_TRUE(key.QueryValue("None", value));
  EXPECT_EQ(value.data, std::string("\0\0", 2));

  text = "unchanged";
  EXPECT_FALSE(key.QueryString("Missing", text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_NE(key.GetLastResult(), 0);
  EXPECT_TRUE(key.DeleteValue("Path"));
  EXPECT_FALSE(key.QueryString("Path", text));
}

TEST_F(RegistryKeyTest, ALowerCaseRootMapsToNoKeyAndWritesNothing) {
  CRegistryKey key;
  EXPECT_FALSE(key.Create("hkey_current_user", "Software\\App", 0));
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.SetString("x", "y"));
  EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "torvane/registry"));
  EXPECT_FALSE(CRegistryKey("hkey_users").IsOpen());
  EXPECT_TRUE(CRegistryKey("HKEY_USERS").IsOpen());
}

TEST_F(RegistryKeyTest, CreateOpensAnExistingKeyAndKeepsItsValues) {
  CRegistryKey key;
  ASSERT_TRUE(key.Create("HKEY_LOCAL_MACHINE", "A\\B", 0));
  ASSERT_TRUE(key.SetDword("n", 7));
  ASSERT_TRUE(key.Create("HKEY_LOCAL_MACHINE", "a\\b", 0));
  platform::CRegistryValue value;
  EXPECT_TRUE(key.QueryValue("N", value));
  EXPECT_TRUE(key.Open("HKEY_LOCAL_MACHINE", "A"));
  key.Close();
  EXPECT_FALSE(key.SetDword("n", 1));
}

TEST_F(RegistryKeyTest, AKeyNameWithALineBreakIsRefusedAndLeavesTheStoreAsItWas) {
  CRegistryKey key;
  ASSERT_TRUE(key.Create("HKEY_CURRENT_USER", "Software\\App", 0));
  ASSERT_TRUE(key.SetString("Name", "kept"));
  const std::string file = m_temp.Path() / "torvane/registry/HKEY_CURRENT_USER.reg";
  std::string before;
  ASSERT_TRUE(std::filesystem::exists(file));
  for (const char* name : {"Software\\App\n[HKEY_CURRENT_USER\\Injected]", "Bad\rKey", "\n"}) {
    SCOPED_TRACE(name);
    const auto size = std::filesystem::file_size(file);
    EXPECT_FALSE(key.Create("HKEY_CURRENT_USER", name, 0));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.Open("HKEY_CURRENT_USER", name));
    EXPECT_EQ(size, std::filesystem::file_size(file));
  }
  EXPECT_FALSE(key.Open("HKEY_CURRENT_USER", "Injected"));
  ASSERT_TRUE(key.Open("HKEY_CURRENT_USER", "Software\\App"));
  std::string text;
  EXPECT_TRUE(key.QueryString("Name", text));
  EXPECT_EQ("kept", text);
}

TEST(RegistryKeySerialise, ByteArraysCarryTheirCount) {
  EXPECT_EQ(CRegistryKey::SerializeByteArray({}), std::string("\0\0", 2));
  EXPECT_EQ(CRegistryKey::SerializeByteArray({1, 2, 3}), std::string("\x03\x00\x01\x02\x03", 5));
  const std::string big = CRegistryKey::SerializeByteArray(std::vector<uint8_t>(65535, 9));
  EXPECT_EQ(big.substr(0, 6), std::string("\xff\xff\xff\xff\x00\x00", 6));
  EXPECT_EQ(big.size(), 6u + 65535u);
  EXPECT_EQ(CRegistryKey::SerializeByteArray(std::vector<uint8_t>(65534, 9)).substr(0, 2),
            std::string("\xfe\xff", 2));
}

}  // namespace

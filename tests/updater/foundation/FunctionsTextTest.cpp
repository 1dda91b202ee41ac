#include <gtest/gtest.h>

#include <string>

#include "foundation/Functions.h"

namespace {

CFunctions& Functions() {
  return CFunctions::GetInstance();
}

TEST(FunctionsText, IsUrlKnowsWebAddressesByTheirExactStart) {
  const std::pair<std::string, bool> cases[] = {
      {"http://example.org/u.xml", true},
      {"https://example.org", true},
      {"www.example.org", true},
      {"ftp://example.org", false},
      {"HTTP://example.org", false},
      {"/opt/http/file", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Functions().IsUrl(text), expected) << text;
}

TEST(FunctionsText, SplitsRegistryPaths) {
  struct SCase {
    std::string path, root, key, value;
  };
  const SCase cases[] = {
      {"HKEY_CURRENT_USER\\Software\\Torvane\\Path", "HKEY_CURRENT_USER", "Software\\Torvane",
       "Path"},
      {"HKEY_CURRENT_USER\\Software\\Torvane\\", "HKEY_CURRENT_USER", "Software\\Torvane", ""},
      {"ROOT\\Value", "ROOT", "Value", "Value"},
      {"Plain", "Plain", "Plain", "Plain"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Functions().GetRegistryRoot(c.path), c.root) << c.path;
    EXPECT_EQ(Functions().GetRegistryKey(c.path), c.key) << c.path;
    EXPECT_EQ(Functions().GetRegistryValueName(c.path), c.value) << c.path;
  }
}

TEST(FunctionsText, StripsTheLastParenthesisAndTrailingBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"Setup (1.2)", "Setup"}, {"Setup (a) (b)", "Setup (a)"},
      {"Setup \t(", "Setup"},   {"No suffix  ", "No suffix  "},
      {"(only)", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Functions().StripParenthesisSuffix(text), expected) << text;
}

TEST(FunctionsText, ReplacesCredentialVariablesWithoutSearchingInsertedValues) {
  SCredentials credentials{"ftpuser", "%httppassword%", "webuser", "p@ss"};
  EXPECT_EQ(CFunctions::ReplaceCredentialVariables(
                "ftp://%ftpusername%:%ftppassword%@host/%httpusername%%httppassword%%ftpusername%",
                credentials),
            "ftp://ftpuser:%httppassword%@host/webuserp@ssftpuser");
  // Case matters, and a broken variable stays as written.
  EXPECT_EQ(CFunctions::ReplaceCredentialVariables("%FTPUSERNAME% %ftpusername", credentials),
            "%FTPUSERNAME% %ftpusername");
  // In a URL every value is data: only the unreserved bytes stay.
  EXPECT_EQ(CFunctions::ReplaceCredentialVariables(
                "http://%httpusername%:%httppassword%@h/%ftppassword%?u=%ftpusername%",
                {"a-Z.0_~", "%41 #?/", "\x7f\xc3\xa9", "@:;+&="}, true),
            "http://%7F%C3%A9:%40%3A%3B%2B%26%3D@h/%2541%20%23%3F%2F?u=a-Z.0_~");

  Functions().SetCredentialSource([] { return SCredentials{"a", "b", "c", "d"}; });
  EXPECT_EQ(Functions().ReplaceCredentialVariables("%httpusername%:%httppassword%"), "c:d");
  Functions().SetCredentialSource(nullptr);
  EXPECT_EQ(Functions().ReplaceCredentialVariables("u=%ftpusername%;"), "u=;");
}

}  // namespace

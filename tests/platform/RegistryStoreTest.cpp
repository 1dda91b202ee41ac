/*
 * Tests CRegistryStore, a registry of roots, backslash key paths and typed values kept as one text
 * file per root under the config folder's torvane/registry/. The fixture sets XDG_CONFIG_HOME to a
 * temporary folder, so each test's stores read and write only there. The cases cover persistence
 * across instances, case-blind lookup with the written case kept, rejection of unknown or wrongly
 * cased roots without writing files, round trips through FormatRegistryValue and
 * ParseRegistryValue, tolerance of hand-edited files, and two processes writing one root at once.
 */
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

using platform::CRegistryStore;
using platform::CRegistryValue;

namespace {

// Builds a kRegSz value whose data carries its terminating zero byte: "metric" becomes 7 bytes.
CRegistryValue Text(const std::string& text) {
  return {platform::kRegSz, text + '\0'};
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  // Stores find their folder through XDG_CONFIG_HOME, so this must be set before any store in a
  // test is made.
  RegistryStoreTest() { m_env.Set("XDG_CONFIG_HOME", m_temp.Path().string()); }
  ScopedEnvironment m_env;
  TempFolder m_temp;
};

TEST_F(RegistryStoreTest, LivesInTheConfigFolderAndPersistsAcrossInstances) {
  EXPECT_EQ(CRegistryStore::DefaultFolder(), m_temp.Path().string() + "/torvane/registry/");
  {
    // The first store is scoped, so it is gone before the second store reads what it left in the
    // file.
    CRegistryStore store;
    // CreateKey makes each key along the path, Software and Software\Torvane included.
    ASSERT_EQ(store.CreateKey("HKEY_CURRENT_USER", "Software\\Torvane\\Settings"), 0);
    ASSERT_EQ(
        store.SetValue("HKEY_CURRENT_USER", "Software\\Torvane\\Settings", "Units", Text("metric")),
        0);
  }
  CRegistryStore other;
  CRegistryValue value;
  // Key path and value name are given in another case than they were written in; lookup ignores
  // case.
  ASSERT_EQ(other.GetValue("HKEY_CURRENT_USER", "software\\TORVANE\\settings", "UNITS", value), 0);
  EXPECT_EQ(value.data, std::string("metric") + '\0');
  // Keys made along the path exist; names keep the case they were written in.
  EXPECT_EQ(other.OpenKey("HKEY_CURRENT_USER", "Software"), 0);
  EXPECT_EQ(other.OpenKey("HKEY_CURRENT_USER", "Software\\Torvane"), 0);
  EXPECT_EQ(other.OpenKey("HKEY_CURRENT_USER", "Software\\Other"), ENOENT);
  // In the file, the section header holds the root and full key path, and the text is written in
  // quotes without its zero byte.
  const std::string file = ReadFileText(other.GetFilePath("HKEY_CURRENT_USER"));
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Torvane\\Settings]\n\"Units\"=\"metric\"\n"),
            std::string::npos)
      << file;
}

TEST_F(RegistryStoreTest, RootNamesAreCaseSensitiveAndUnknownOnesWriteNothing) {
  CRegistryStore store;
  // Root names must match exactly; a lower-case or unknown root gives EINVAL.
  EXPECT_EQ(store.CreateKey("hkey_current_user", "Software"), EINVAL);
  EXPECT_EQ(store.SetValue("HKEY_NOWHERE", "", "x", Text("y")), EINVAL);
  EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "torvane/registry/hkey_current_user.reg"));
  EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "torvane/registry/HKEY_NOWHERE.reg"));
  // Nor does reading a store that was never written.
  CRegistryValue value;
  // A root with no file reads as ENOENT, and reading creates no folder.
  EXPECT_EQ(store.GetValue("HKEY_USERS", "A", "x", value), ENOENT);
  EXPECT_EQ(store.OpenKey("HKEY_USERS", "A"), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "torvane"));
}

TEST_F(RegistryStoreTest, ValueTextsSurviveTheFileForm) {
  // Each row: a value whose file form must read back to the same bytes.
  const struct {
    const char* what;
    CRegistryValue value;
  } rows[] = {
      {"plain text", Text("C:\\Program Files\\App")},
      {"quotes and controls", Text("say \"hi\"\r\n\ttab \x01")},
      {"empty text", Text("")},
      {"dword", {platform::kRegDword, std::string("\x2a\0\0\x80", 4)}},
      {"binary", {platform::kRegBinary, std::string("\0\xff\x10", 3)}},
      {"empty binary", {platform::kRegBinary, ""}},
      {"text without its zero", {platform::kRegSz, "abc"}},
      {"other type", {7, std::string("a\0b\0\0", 5)}},
  };
  for (const auto& row : rows) {
    const std::string form = platform::FormatRegistryValue(row.value);
    CRegistryValue back;
    ASSERT_TRUE(platform::ParseRegistryValue(form, back)) << row.what << ": " << form;
    EXPECT_EQ(back.type, row.value.type) << row.what;
    EXPECT_EQ(back.data, row.value.data) << row.what;
  }
  // A dword is written as eight hex digits read little-endian: bytes 2a 00 00 00 give 0000002a.
  EXPECT_EQ(platform::FormatRegistryValue({platform::kRegDword, std::string("\x2a\0\0\0", 4)}),
            "dword:0000002a");
}

TEST_F(RegistryStoreTest, HandEditedLinesThatAreNoValuesAreIgnored) {
  CRegistryStore store;
  const std::string folder = m_temp.Path().string() + "/torvane/registry/";
  // CRLF line ends, a value before any section, a line that is no value, and a dword with too few
  // digits are mixed in with good lines.
  m_temp.Write("torvane/registry/HKEY_CURRENT_USER.reg",
               "Torvane registry 1\r\n\r\n\"stray\"=\"before any key\"\r\n"
               "[HKEY_CURRENT_USER\\A]\r\n@=\"default\"\r\nnonsense\r\n\"n\"=dword:12\r\n"
               "\"ok\"=dword:00000001\r\n");
  CRegistryValue value;
  // An empty name reads the value written as "@".
  EXPECT_EQ(store.GetValue("HKEY_CURRENT_USER", "A", "", value), 0);
  EXPECT_EQ(value.data, std::string("default") + '\0');
  // "dword:12" has only two digits, so the line is skipped, not read as a dword.
  EXPECT_EQ(store.GetValue("HKEY_CURRENT_USER", "A", "n", value), ENOENT);
  EXPECT_EQ(store.GetValue("HKEY_CURRENT_USER", "A", "ok", value), 0);
  // The value before any section belongs to no key and is dropped.
  EXPECT_EQ(store.GetValue("HKEY_CURRENT_USER", "", "stray", value), ENOENT);
}

TEST_F(RegistryStoreTest, TwoProcessesChangingOneRootLoseNothing) {
  CRegistryStore store;
  ASSERT_EQ(store.CreateKey("HKEY_CURRENT_USER", "Shared"), 0);
  // Each child writes 40 distinct names; if either child's writes were lost, the key would hold
  // fewer than 80.
  constexpr int kValuesEach = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // Each child makes its own store after fork instead of using the parent's.
      CRegistryStore own;
      int failures = 0;
      for (int i = 0; i < kValuesEach; ++i) {
        const std::string name = "p" + std::to_string(c) + "_" + std::to_string(i);
        failures += own.SetValue("HKEY_CURRENT_USER", "Shared", name, Text(name)) != 0;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child exits with 1 if any of its SetValue calls failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> names;
  ASSERT_EQ(store.GetValueNames("HKEY_CURRENT_USER", "Shared", names), 0);
  EXPECT_EQ(names.size(), 2u * kValuesEach);
}

}  // namespace

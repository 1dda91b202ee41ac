#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "foundation/FileVersion.h"
#include "foundation/Functions.h"
#include "support/TempFolder.h"

namespace {

// The program the build produces, next to the tests.
const std::string kTorvane = TORVANE_BIN_DIR "/torvane";

std::string OwnProgram() {
  char path[4096];
  // readlink writes no terminating NUL, so only length bytes are used; one byte is held back from
  // the buffer. On failure the result is empty, and Load then fails.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

TEST(FileVersion, ReadsTheBlockOfTheBuiltTorvane) {
  CFileVersion version;
  ASSERT_TRUE(version.Load(kTorvane));
  EXPECT_EQ(version.GetTranslation(), 0x040904b0u);
  EXPECT_TRUE(std::regex_match(version.GetFileVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
      << version.GetFileVersion();
  EXPECT_EQ(version.GetProductName(), "Torvane");
  EXPECT_EQ(version.GetInternalName(), "torvane");
  EXPECT_FALSE(version.GetCompanyName().empty());
  EXPECT_FALSE(version.GetLegalCopyright().empty());
  EXPECT_EQ(CFunctions::GetInstance().GetFileVersion(kTorvane), version.GetFileVersion());
}

TEST(FileVersion, ReadsEveryTextUnderItsTranslation) {
  CFileVersion version;
  ASSERT_TRUE(version.Load(OwnProgram()));
  EXPECT_EQ(version.GetTranslation(), 0x040704e4u);
  EXPECT_EQ(version.GetFileVersion(), "1, 2, 3, 4");
  EXPECT_EQ(version.GetProductName(), "Test \"quoted\" back\\slash \u00a9");
  EXPECT_EQ(version.GetCompanyName(), "Test Company");
  EXPECT_EQ(version.GetInternalName(), "suite");
  EXPECT_EQ(version.GetLegalCopyright(), "(C) nobody");
  // String names are matched without regard to case.
  EXPECT_EQ(version.GetStringValue("fileversion"), "1, 2, 3, 4");    // names without case
  // Asking under a translation the block does not hold gives empty text, not the text of the
  // block's own translation.
  EXPECT_EQ(version.GetStringValue("FileVersion", 0x040904b0), "");  // another translation
  EXPECT_EQ(version.GetStringValue("Comments"), "");
  EXPECT_EQ(CFunctions::GetInstance().CompareVersions(
                CFunctions::GetInstance().GetFileVersion(OwnProgram()), "1.2.3.4"),
            0);

  // After Free every getter must read as for a file that was never loaded.
  version.Free();
  EXPECT_FALSE(version.IsLoaded());
  EXPECT_EQ(version.GetTranslation(), 0u);
  EXPECT_EQ(version.GetFileVersion(), "");
}

TEST(FileVersion, FilesWithoutABlockHaveNoVersion) {
  TempFolder folder;
  const std::string text = folder.Write("notes.txt", "FileVersion 9.9.9.9");
  // The literal is split so that "\x7f" ends before "E"; one escape would otherwise read "E" as a
  // hex digit. The length 7 keeps only the first bytes of an ELF header.
  const std::string elf = folder.Write("truncated", std::string("\x7f"
                                                                "ELF\x02\x01\x01",
                                                                7));
  for (const std::string& path : {text, elf, folder / "missing", std::string("/bin/sh")}) {
    CFileVersion version;
    EXPECT_FALSE(version.Load(path)) << path;
    EXPECT_EQ(version.GetFileVersion(), "") << path;
    EXPECT_EQ(CFunctions::GetInstance().GetFileVersion(path), "0.0.0.0") << path;
  }
}

}  // namespace

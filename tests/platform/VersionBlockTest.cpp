#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/VersionBlock.h"
#include "support/TempFolder.h"

using platform::CVersionBlock;

namespace {

const std::string kTorvane = TORVANE_BIN_DIR "/torvane";

TEST(VersionBlock, ParsesKeyPathsAndTranslations) {
  const std::string payload = std::string(CVersionBlock::kMagicLine) +
                              "\n\\VarFileInfo\\Translation\t040904b0 040704E4\n"
                              "\\StringFileInfo\\040904b0\\FileVersion\t1.2.3.4\n"
                              "\n"
                              "\\StringFileInfo\\040904b0\\Comments\twith\ttab\n" +
                              std::string(5, '\0') + "ignored\tafter padding\n";
  const auto block = CVersionBlock::Parse(payload);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->GetTranslations(), (std::vector<uint32_t>{0x040904b0, 0x040704e4}));
  EXPECT_EQ(block->QueryValue("\\StringFileInfo\\040904B0\\fileversion"), "1.2.3.4");
  EXPECT_EQ(block->QueryValue("\\StringFileInfo\\040904b0\\Comments"), "with\ttab");
  EXPECT_FALSE(block->QueryValue("ignored"));
  EXPECT_FALSE(block->QueryValue("\\StringFileInfo\\040904b0\\ProductName"));
}

TEST(VersionBlock, RejectsMalformedPayloads) {
  const std::string magic = std::string(CVersionBlock::kMagicLine) + "\n";
  const std::string cases[] = {
      "",
      "TORVANE-VERSION-BLOCK 2\nkey\tvalue\n",
      magic.substr(0, magic.size() - 1),
      magic + "line without a tab\n",
      magic + "\\VarFileInfo\\Translation\t0409\n",
      magic + "\\VarFileInfo\\Translation\t0409zzzz\n",
  };
  for (const std::string& payload : cases) EXPECT_FALSE(CVersionBlock::Parse(payload)) << payload;
}

TEST(VersionBlock, FindsTheSectionOnlyInWholeElfFiles) {
  const auto block = CVersionBlock::ReadFromFile(kTorvane);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->GetTranslations().size(), 1u);
  EXPECT_EQ(block->QueryValue("\\StringFileInfo\\040904b0\\ProductName"), "Torvane");

  // Cut copies of the program lose the section table or the section itself.
  std::ifstream in(kTorvane, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TempFolder folder;
  for (size_t size :
       {size_t{0}, size_t{3}, size_t{64}, size_t{4096}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(CVersionBlock::ReadFromFile(folder.Write("cut", bytes.substr(0, size)))) << size;
  EXPECT_FALSE(CVersionBlock::ReadFromFile("/proc/self/exe"));  // this suite embeds none
  EXPECT_FALSE(CVersionBlock::ReadFromFile(folder / "missing"));
  EXPECT_FALSE(CVersionBlock::ReadFromFile(folder.Path().string()));
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(CVersionBlock::ReadFromFile(fifo));  // and does not hang
}

}  // namespace

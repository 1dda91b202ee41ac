/*
 * Checks the file digests against fixed expected values: the MD5 read from a file through a
 * context, the MD5 text from CFunctions, and SHA-256 of a file and of a string. It also checks
 * that feeding data to the context in pieces of uneven size gives the same MD5 as one whole read.
 * A missing file or a folder yields no digest at all: zero bytes read, no digest held, and empty
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Functions.h"
#include "foundation/Md5.h"
#include "support/TempFolder.h"

namespace {

// Byte i is (i * 7 + 3) % 256, so bytes 0, 1 and 37 are 3, 10 and 6; the run repeats every 256
// bytes.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

TEST(FileDigest, Md5AndSha256MatchReferenceVectors) {
  TempFolder folder;
  struct SCase {
    std::string contents;
    const char* digest;
    const char* sha256;
  };
  // The cases cover an empty file, a short one, one of several digest blocks, and one of a million
  // bytes read in many reads.
  const SCase cases[] = {
      {"abc", "900150983cd24fb0d6963f7d28e17f72",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "d41d8cd98f00b204e9800998ecf8427e",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Pattern(2048), "23398bb02c75378fb86bf1b62d860dee",
       "dfff795a6b8cdf421e2e0815987ba9eed246a3474ee26aeff7e70f0f2e5cc16b"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const SCase& c : cases) {
    const std::string path = folder.Write("file.bin", c.contents);
    CMd5Context context;
    // ComputeFileMd5 returns the number of bytes it read, so each file must be read to its end.
    EXPECT_EQ(ComputeFileMd5(path, context), c.contents.size());
    ASSERT_TRUE(context.HasDigest());
    EXPECT_EQ(context.GetHexDigest(), c.digest) << c.contents.size() << " bytes";
    EXPECT_EQ(CFunctions::GetInstance().GetFileHash(path), c.digest);
    EXPECT_EQ(FileSha256Hex(path), c.sha256) << c.contents.size() << " bytes";
    EXPECT_EQ(Sha256Hex(c.contents), c.sha256);
  }
}

TEST(FileDigest, RunsFedInPiecesGiveTheSameDigest) {
  const std::string data = Pattern(2048);
  CMd5Context context;
  context.Init();
  // The pieces are 1, 3, 7, 15 and so on up to 1023 bytes, which sums to 2036; the next step of
  // 2047 is clipped by min to the last 12 bytes.
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 2 + 1)
    context.Update(data.data() + at, std::min(step, data.size() - at));
  context.Final();
  EXPECT_EQ(context.GetHexDigest(), "23398bb02c75378fb86bf1b62d860dee");
  // Init drops the finished digest, so a context that is used again reports no digest until Final
  // is called.
  context.Init();
  EXPECT_FALSE(context.HasDigest());
  EXPECT_EQ(context.GetHexDigest(), "");
}

TEST(FileDigest, UnreadableFilesHaveNoDigest) {
  TempFolder folder;
  // A missing file and the folder itself both must fail in the same way.
  for (const std::string& path : {folder / "missing.bin", folder.Path().string()}) {
    CMd5Context context;
    EXPECT_EQ(ComputeFileMd5(path, context), 0u) << path;
    EXPECT_FALSE(context.HasDigest()) << path;
    EXPECT_EQ(CFunctions::GetInstance().GetFileHash(path), "") << path;
    EXPECT_EQ(FileSha256Hex(path), "") << path;
  }
}

}  // namespace

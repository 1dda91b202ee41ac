#include <gtest/gtest.h>

#include <string>

#include "foundation/Functions.h"
#include "foundation/Md5.h"
#include "support/TempFolder.h"

namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

TEST(Md5, FileDigestsMatchReferenceVectors) {
  TempFolder folder;
  struct SCase {
    std::string contents;
    const char* digest;
  };
  const SCase cases[] = {
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {Pattern(2048), "23398bb02c75378fb86bf1b62d860dee"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const SCase& c : cases) {
    const std::string path = folder.Write("file.bin", c.contents);
    CMd5Context context;
    EXPECT_EQ(ComputeFileMd5(path, context), c.contents.size());
    ASSERT_TRUE(context.HasDigest());
    EXPECT_EQ(context.GetHexDigest(), c.digest) << c.contents.size() << " bytes";
    EXPECT_EQ(CFunctions::GetInstance().GetFileHash(path), c.digest);
  }
}

TEST(Md5, RunsFedInPiecesGiveTheSameDigest) {
  const std::string data = Pattern(2048);
  CMd5Context context;
  context.Init();
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 2 + 1)
    context.Update(data.data() + at, std::min(step, data.size() - at));
  context.Final();
  EXPECT_EQ(context.GetHexDigest(), "23398bb02c75378fb86bf1b62d860dee");
  context.Init();
  EXPECT_FALSE(context.HasDigest());
  EXPECT_EQ(context.GetHexDigest(), "");
}

TEST(Md5, UnreadableFilesHaveNoDigest) {
  TempFolder folder;
  for (const std::string& path : {folder / "missing.bin", folder.Path().string()}) {
    CMd5Context context;
    EXPECT_EQ(ComputeFileMd5(path, context), 0u) << path;
    EXPECT_FALSE(context.HasDigest()) << path;
    EXPECT_EQ(CFunctions::GetInstance().GetFileHash(path), "") << path;
  }
}

}  // namespace

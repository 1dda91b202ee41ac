/*
 * Checks the file and folder helpers of CFunctions on a temporary folder: dates, sizes, hashes and
 * versions of files, and of pipes and folders. It checks file counts and sizes over trees that
 * hold dot names and links, folder creation, and tree deletion. Each fixture test sets TZ to UTC
 * first, so the expected dates are fixed. Deletion must remove links without following them, and
 * it must refuse the root, an empty path, or a relative path.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "foundation/Functions.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

CFunctions& Functions() {
  return CFunctions::GetInstance();
}

void SetModificationTime(const std::string& path, time_t when) {
  // Both the access time and the modification time are set to the same second.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FunctionsFiles : public ::testing::Test {
 protected:
  void SetUp() override { m_env.Set("TZ", "UTC"); }
  ScopedEnvironment m_env;
  TempFolder m_folder;
};

TEST_F(FunctionsFiles, DatesAreTheModificationTimeOrTheFixedNoDate) {
  const std::string file = m_folder.Write("a.txt", "x");
  SetModificationTime(file, 1709211909);  // 2024-02-29 13:05:09 UTC
  EXPECT_EQ(Functions().GetFileDate(file), "2024-02-29");
  EXPECT_EQ(Functions().GetFileDateTime(file), "2024-02-29/13:05:09");
  SetModificationTime(file, 946684798);  // 1999-12-31 23:59:58 UTC
  EXPECT_EQ(Functions().GetFileDateTime(file), "1999-12-31/23:59:58");

  // "CET-1" is one hour east of UTC, so 23:59:58 on the last day of 1999 reads as 00:59:58 on the
  // next day.
  m_env.Set("TZ", "CET-1");
  EXPECT_EQ(Functions().GetFileDateTime(file), "2000-01-01/00:59:58");

  // A missing file gets the epoch date, not an empty text.
  EXPECT_EQ(Functions().GetFileDate(m_folder / "missing"), "1970-01-01");
  EXPECT_EQ(Functions().GetFileDateTime(m_folder / "missing"), "1970-01-01/00:00:00");
}

TEST_F(FunctionsFiles, FileSizesAre64BitAndMinusOneWhenMissing) {
  EXPECT_EQ(Functions().GetFileSize(m_folder.Write("five.txt", "12345")), 5);
  EXPECT_EQ(Functions().GetFileSize(m_folder.Write("empty.txt", "")), 0);
  EXPECT_EQ(Functions().GetFileSize(m_folder / "missing"), -1);
  // A folder counts as missing, not as a file of size zero.
  EXPECT_EQ(Functions().GetFileSize(m_folder.Path().string()), -1);
  // A sparse file beyond 4 GiB takes no disk space.
  const std::string big = m_folder.Write("big.bin", "");
  // Five billion bytes overflow 32 bits, so a size held in 32 bits would fail here.
  fs::resize_file(big, 5'000'000'000);
  EXPECT_EQ(Functions().GetFileSize(big), 5'000'000'000);
}

TEST_F(FunctionsFiles, PipesAndFoldersHaveNoSizeHashOrVersion) {
  const std::string fifo = m_folder / "pipe";
  // The pipe has no writer, so any open that waits for one would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, m_folder.Path().string()}) {
    // Nothing writes to the pipe: reading it must neither block nor count as a file.
    EXPECT_EQ(Functions().GetFileSize(path), -1) << path;
    EXPECT_EQ(Functions().GetFileHash(path), "") << path;
    EXPECT_EQ(Functions().GetFileVersion(path), "0.0.0.0") << path;
  }
}

TEST_F(FunctionsFiles, CountsAndSizesSkipDotNamesAndNeverLoopOnLinks) {
  const fs::path root = m_folder.Path() / "tree";
  m_folder.Write("tree/a.txt", "abc");
  m_folder.Write("tree/.hidden", "0123456789");
  m_folder.Write("tree/.git/d", "0123456789");
  m_folder.Write("tree/sub/b.bin", std::string(100, 'b'));
  m_folder.Write("tree/sub/deeper/c", std::string(1000, 'c'));
  fs::create_directory_symlink(root, root / "loop");
  fs::create_directory_symlink("..", root / "sub" / "up");
  fs::create_symlink("sub/b.bin", root / "linked.bin");
  fs::create_symlink("nowhere", root / "dangling");

  const std::string folder = root.string() + "/";
  // Without recursion only the top level counts: a.txt (3 bytes) and linked.bin, which counts with
  // its target's 100 bytes, giving 103. The dot names, the dangling link and the loop link are
  // skipped.
  EXPECT_EQ(Functions().CountFiles(folder, false), 2);  // a.txt and the link to b.bin
  EXPECT_EQ(Functions().GetFolderSize(folder, false), 103);
  // With recursion the files are a.txt, linked.bin, sub/b.bin and sub/deeper/c, giving 3 + 100 +
  // 100 + 1000 = 1203. The links loop and sub/up lead back into the tree and are not entered.
  EXPECT_EQ(Functions().CountFiles(folder, true), 4);
  EXPECT_EQ(Functions().GetFolderSize(folder, true), 1203);
  EXPECT_EQ(Functions().CountFiles(root.string(), true), 4);  // without the trailing "/"

  fs::resize_file(m_folder.Write("tree/sub/deeper/huge.bin", ""), 3'000'000'000);
  // 3'000'000'000 + 1203, so the folder sum must also be kept in 64 bits.
  EXPECT_EQ(Functions().GetFolderSize(folder, true), 3'000'001'203);

  EXPECT_EQ(Functions().CountFiles(m_folder / "missing/", true), 0);
  EXPECT_EQ(Functions().GetFolderSize(m_folder / "missing/", true), 0);
}

TEST_F(FunctionsFiles, CreateFolderPathTellsWhetherTheFolderExistsAfterwards) {
  m_folder.Write("file.txt", "x");
  const std::string base = m_folder.Path().string();
  // The result is whether the folder exists afterwards: existing folders and "/" give true, while
  // a path on or below a file, or an empty path, gives false.
  const std::pair<std::string, bool> cases[] = {
      {base + "/one/two/three", true},
      {base + "/four/five/", true},
      {base, true},
      {"/", true},
      {base + "/one", true},
      {base + "/file.txt", false},
      {base + "/file.txt/below", false},
      {"", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(Functions().CreateFolderPath(path), expected) << path;
    if (expected) {
      EXPECT_TRUE(fs::is_directory(path)) << path;
    }
  }

  // A parent without write permission makes the creation fail, and says so.
  const std::string locked = base + "/locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0500);
  // A process that may write anyway, as root may, cannot show the failure, so the check is skipped
  // then.
  if (::access((locked + "/").c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_FALSE(Functions().CreateFolderPath(locked + "/inner/deep"));
  }
}

TEST_F(FunctionsFiles, DeleteFolderTreeRemovesLinksButNotWhatTheyPointTo) {
  const fs::path root = m_folder.Path() / "tree";
  m_folder.Write("tree/a.txt", "a");
  m_folder.Write("tree/.dot", "d");
  m_folder.Write("tree/sub/b.txt", "b");
  m_folder.Write("tree/readonly/c.txt", "c");
  const std::string keep = m_folder.Write("outside/keep.txt", "keep");
  fs::create_directory_symlink(m_folder.Path() / "outside", root / "sub" / "outside");
  fs::create_directory_symlink(root, root / "loop");
  fs::create_symlink(keep, root / "keep-link.txt");
  ::chmod((root / "readonly").c_str(), 0500);
  ::chmod((root / "a.txt").c_str(), 0400);

  // With false, the tree's contents go but its root folder stays. A read-only folder and a
  // read-only file inside must not stop the deletion, and the file the link pointed to stays.
  EXPECT_TRUE(Functions().DeleteFolderTree(root.string() + "/", false));
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_TRUE(fs::exists(keep));

  m_folder.Write("tree/again.txt", "x");
  // With true, the root folder goes as well.
  EXPECT_TRUE(Functions().DeleteFolderTree(root.string() + "/", true));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_TRUE(fs::exists(keep));
}

TEST_F(FunctionsFiles, DeleteFolderTreeOfALinkRemovesOnlyTheLink) {
  const std::string keep = m_folder.Write("target/keep.txt", "keep");
  const fs::path link = m_folder.Path() / "link";
  fs::create_directory_symlink(m_folder.Path() / "target", link);
  // A trailing "/" on a link must not make the deletion enter the target folder.
  EXPECT_TRUE(Functions().DeleteFolderTree(link.string() + "/", false));
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_TRUE(Functions().DeleteFolderTree(link.string() + "/", true));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(keep));
}

TEST(FunctionsFolders, RefusesToDeleteTheRootAnEmptyOrARelativePath) {
  // Each spelling of the root counts as the root: "/tmp/.." resolves to "/". Empty and relative
  // paths are refused. An absolute path with "./" inside it, as in "/tmp/./x", is allowed.
  const std::pair<std::string, bool> cases[] = {
      {"", true},    {"/", true},       {"//", true},       {"/.", true},        {"/tmp/..", true},
      {"/./", true}, {"/tmp", false},   {"/tmp/x/", false}, {"relative", true},  {".", true},
      {"./", true},  {"sub/dir", true}, {"../x", true},     {"/tmp/./x", false},
  };
  for (const auto& [path, refused] : cases)
    EXPECT_EQ(CFunctions::IsRefusedFolder(path), refused) << '"' << path << '"';
  EXPECT_FALSE(CFunctions::GetInstance().DeleteFolderTree("", true));
}

TEST(FunctionsFolders, ARelativeTreeIsNotDeletedFromTheCurrentFolder) {
  TempFolder temp;
  temp.Write("sub/dir/keep.txt", "x");
  ScopedEnvironment env;
  env.ChangeFolder(temp.Path());
  // A relative path is refused even when it names an existing folder below the current folder.
  for (const char* path : {"sub/dir", "."}) {
    EXPECT_FALSE(CFunctions::GetInstance().DeleteFolderTree(path, true)) << path;
    EXPECT_TRUE(fs::exists(temp.Path() / "sub/dir/keep.txt")) << path;
  }
}

}  // namespace

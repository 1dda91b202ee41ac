/*
 * Tests WriteFileSafely and CSafeFileWriter, which write new text into a hidden temporary file
 * beside the target and put it in the target's place on Commit, leaving no temporary file behind.
 * A CSafeFileWriter is used as Open, Write, then Commit; Write and Commit fail on one never
 * opened. The cases cover links followed to the file they name, a private 0600 temporary file for
 * each writer, syncs recorded by SyncRecorder in order, owner, group and mode kept, the umask
 * applied to new files, names up to the folder's limit, and the errno values given when a path
 * cannot be written.
 */
#include "platform/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SyncRecorder.h"
#include "support/FileText.h"
#include "support/LongFileNames.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::CSafeFileWriter;

// Sorted names directly in dir, so whole listings can be compared.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Permission and special bits of the path itself, not of what a link points to; 0 when lstat
// fails.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SafeFileWriter, ReplacesTheLinkedFileAndKeepsTheLink) {
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> plant;  // makes "save.ini" in the folder
    const char* written;                           // the file that gets the new text
  };
  const Case cases[] = {
      {"absolute link",
       [](const TempFolder& f) {
         f.Write("real/data.ini", "old");
         fs::create_symlink(f.Path() / "real/data.ini", f.Path() / "save.ini");
       },
       "real/data.ini"},
      {"relative link",
       [](const TempFolder& f) {
         f.Write("real/data.ini", "old");
         fs::create_symlink("real/data.ini", f.Path() / "save.ini");
       },
       "real/data.ini"},
      {"chain of links, the second relative to the first",
       [](const TempFolder& f) {
         f.Write("real/data.ini", "old");
         // hop.ini's target "data.ini" is taken relative to real/, the link's own folder, not the
         // test folder.
         fs::create_symlink("data.ini", f.Path() / "real/hop.ini");
         fs::create_symlink("real/hop.ini", f.Path() / "save.ini");
       },
       "real/data.ini"},
      {"link to a file not made yet",
       [](const TempFolder& f) {
         // The link points at a file not made yet: the write must create real/data.ini rather than
         // replace the link.
         fs::create_directories(f.Path() / "real");
         fs::create_symlink("real/data.ini", f.Path() / "save.ini");
       },
       "real/data.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    c.plant(folder);
    std::error_code error;
    ASSERT_TRUE(platform::WriteFileSafely(folder.Path() / "save.ini", "new", &error)) << error;
    // save.ini stays a link, so the new text went to the file at the end of the chain.
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "save.ini"));
    EXPECT_EQ(ReadFileText(folder / c.written), "new");
    EXPECT_EQ(ReadFileText(folder / "save.ini"), "new");
    // No temporary file, whose name holds ".tmp", is left anywhere under the folder.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST(SafeFileWriter, WritersOfOneFileEachHaveAPrivateTemporaryFile) {
  TempFolder folder;
  const fs::path target = folder.Write("sections.xml", "old");
  fs::permissions(target, fs::perms(0644));
  // Two writers are open on one target at the same time.
  CSafeFileWriter first, second;
  ASSERT_TRUE(first.Open(target));
  ASSERT_TRUE(second.Open(target));
  ASSERT_TRUE(first.Write("first writer's text"));
  ASSERT_TRUE(second.Write("second"));
  const std::vector<std::string> names = NamesIn(folder.Path());
  // The target plus one temporary file for each writer makes three names.
  ASSERT_EQ(names.size(), 3u);
  for (const std::string& name : names) {
    if (name != "sections.xml") {
      // Each temporary file is 0600 whatever the target's 0644.
      EXPECT_EQ(ModeOf(folder.Path() / name), 0600u) << name;
    }
  }
  ASSERT_TRUE(first.Commit());
  ASSERT_TRUE(second.Commit());
  // The last commit wins whole; no mixture of both texts.
  EXPECT_EQ(ReadFileText(target), "second");
  // The committed file has the replaced file's 0644, not the temporary file's 0600.
  EXPECT_EQ(ModeOf(target), 0644u);
  EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"sections.xml"});
}

TEST(SafeFileWriter, SyncsTheFileThenItsFolderAndFailsWhenTheFileCannotBeSynced) {
  TempFolder folder;
  const fs::path target = folder.Write("restore.xml", "old");
  const std::string canonical = fs::weakly_canonical(target);
  {
    SyncRecorder recorder;
    ASSERT_TRUE(platform::WriteFileSafely(target, "new"));
    const std::vector<std::string> synced = recorder.Synced();
    // Exactly two syncs: first the temporary file in the target's folder, then that folder itself.
    ASSERT_EQ(synced.size(), 2u);
    const fs::path temp = synced[0];
    EXPECT_EQ(temp.parent_path(), fs::weakly_canonical(folder.Path()));
    EXPECT_TRUE(platform::IsTemporaryName(temp.filename().string(), "restore.xml")) << temp;
    EXPECT_EQ(synced[1], fs::weakly_canonical(folder.Path()).string());
  }
  SyncRecorder failing;
  // Every sync of a path starting with the temporary prefix now fails; the write must report EIO,
  // keep the text "new" and leave no temporary file.
  failing.FailPathsStartingWith(
      (fs::weakly_canonical(folder.Path()) / platform::TemporaryNamePrefix("restore.xml"))
          .string());
  std::error_code error;
  EXPECT_FALSE(platform::WriteFileSafely(target, "lost", &error));
  EXPECT_EQ(error.value(), EIO);
  EXPECT_EQ(ReadFileText(target), "new");
  EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"restore.xml"});
}

TEST(SafeFileWriter, KeepsTheOwnerGroupAndModeOfTheReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  TempFolder folder;
  const fs::path target = folder.Write("Settings.ini", "old");
  ASSERT_EQ(::chown(target.c_str(), 1234, 2345), 0);
  // 02640 includes the setgid bit, so special bits must be kept as well.
  ASSERT_EQ(::chmod(target.c_str(), 02640), 0);
  ASSERT_TRUE(platform::WriteFileSafely(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 2345u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(ReadFileText(target), "new");
}

TEST(SafeFileWriter, NewFileTakesTheRequestedModeLessTheUmask) {
  struct MaskGuard {
    // The mask is 027 for this test and is set back when MaskGuard is destroyed.
    mode_t old = ::umask(027);
    ~MaskGuard() { ::umask(old); }
  } mask;
  EXPECT_EQ(platform::CurrentUmask(), 027u);
  TempFolder folder;
  ASSERT_TRUE(platform::WriteFileSafely(folder / "shared.txt", "x"));
  // The default requested mode less 027 gives 0640.
  EXPECT_EQ(ModeOf(folder / "shared.txt"), 0640u);
  ASSERT_TRUE(platform::WriteFileSafely(folder / "key", "x", nullptr, 0600));
  // An explicit 0600 stays 0600, since 027 clears none of its bits.
  EXPECT_EQ(ModeOf(folder / "key"), 0600u);
}

// Every name the folder takes can be written, new or over an old file, up to
// the longest: the temporary file's name is short whatever the target's.
TEST(SafeFileWriter, WritesEveryNameTheFolderTakes) {
  // LongFileNames gives names ending in ".tvn", up to the longest the folder takes.
  for (const SLongFileName& c : LongFileNames(".tvn")) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path target = folder.Path() / c.name;
    std::error_code error;
    ASSERT_TRUE(platform::WriteFileSafely(target, "first", &error)) << error.message();
    EXPECT_EQ(ReadFileText(target), "first");
    CSafeFileWriter writer;
    ASSERT_TRUE(writer.Open(target)) << writer.GetError().message();
    ASSERT_TRUE(writer.Write("second"));
    // While open: one hidden, short temporary file beside the target.
    const std::vector<std::string> names = NamesIn(folder.Path());
    ASSERT_EQ(names.size(), 2u);
    // Of the two names, the one that is not the target is the temporary file.
    const std::string& temp = names[0] == c.name ? names[1] : names[0];
    EXPECT_EQ(temp[0], '.');
    // The temporary name stays within 64 bytes even when the target's name is at the folder's
    // limit.
    EXPECT_LE(temp.size(), 64u);
    EXPECT_TRUE(platform::IsTemporaryName(temp, c.name)) << temp;
    ASSERT_TRUE(writer.Commit()) << writer.GetError().message();
    EXPECT_EQ(ReadFileText(target), "second");
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{c.name});
  }
  // A name the folder refuses is refused whole, and nothing is left.
  TempFolder folder;
  std::error_code error;
  EXPECT_FALSE(
      platform::WriteFileSafely(folder.Path() / FileNameOfBytes(256, ".tvn", false), "x", &error));
  EXPECT_EQ(error.value(), ENAMETOOLONG) << error.message();
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// The temporary names keep the start of the target's name, whole characters
// only, and are told apart from the files a user keeps.
TEST(SafeFileWriter, TemporaryNamesAreShortHiddenAndKnownForTheirTarget) {
  // The prefix is a dot, the target's name and ".tmp".
  EXPECT_EQ(platform::TemporaryNamePrefix("sections.xml"), ".sections.xml.tmp");
  // The 32nd byte is the first of a "€": the cut comes before it.
  const std::string utf8 =
      std::string(31, 'a') + "\xE2\x82\xAC" + FileNameOfBytes(200, ".tvn", true);
  // At most 32 bytes of the name are kept; the 32nd byte starts a three-byte character, so only
  // the 31 'a's stay.
  const std::string prefix = platform::TemporaryNamePrefix(utf8);
  EXPECT_EQ(prefix, "." + std::string(31, 'a') + ".tmp");
  // With 32 'a's the cut falls just before the "€", so all 32 stay.
  EXPECT_EQ(platform::TemporaryNamePrefix(std::string(32, 'a') + "\xE2\x82\xAC"),
            "." + std::string(32, 'a') + ".tmp");
  // A temporary name is the prefix and six more characters: five, or a '-' among them, do not
  // count, nor does a name without the leading dot, and an empty target accepts the prefix of any
  // target.
  const struct {
    const char* name;
    const char* target;
    bool temporary;
  } cases[] = {
      {".sections.xml.tmpA1b2C3", "sections.xml", true},
      {".sections.xml.tmpA1b2C3", "", true},
      {".sections.xml.tmpA1b2C3", "other.xml", false},
      {".sections.xml.tmpA1b2C", "sections.xml", false},
      {".sections.xml.tmpA1b2C-", "sections.xml", false},
      {"sections.xml.tmpA1b2C3", "sections.xml", false},
      {"sections.xml", "", false},
      {".tmpA1b2C3", "", false},
      {".hidden", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsTemporaryName(c.name, c.target), c.temporary)
        << c.name << " for " << c.target;
  }
  EXPECT_TRUE(platform::IsTemporaryName(prefix + "zzzzzz", utf8));
  EXPECT_TRUE(platform::IsTemporaryName(prefix + "zzzzzz"));
}

TEST(SafeFileWriter, SaysWhyItCannotWrite) {
  TempFolder folder;
  // Two links that point at each other: resolving loop-a fails with ELOOP.
  fs::create_symlink("loop-b", folder.Path() / "loop-a");
  fs::create_symlink("loop-a", folder.Path() / "loop-b");
  fs::create_directories(folder.Path() / "folder");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"missing/file.txt", ENOENT}, {"loop-a", ELOOP}, {"folder", EISDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    EXPECT_FALSE(platform::WriteFileSafely(folder.Path() / c.name, "x", &error));
    EXPECT_EQ(error.value(), c.error) << error.message();
  }
  // The failed writes left no temporary file beside the links or inside the folder.
  EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"folder", "loop-a", "loop-b"}));
  EXPECT_TRUE(fs::is_empty(folder.Path() / "folder"));
  CSafeFileWriter unopened;
  EXPECT_FALSE(unopened.Write("x"));
  EXPECT_FALSE(unopened.Commit());
}

}  // namespace

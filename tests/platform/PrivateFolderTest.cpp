// A folder of this account's that no other account can change: made for it
// alone where there is none, taken where it is this account's real folder,
// refused (and nothing made) where another account could change it.
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrivateFolder, MadeForThisAccountAloneOrRefused) {
  TempFolder temp;
  const bool bRoot = ::geteuid() == 0;
  const struct {
    const char* pszWhat;
    // Prepares the row's folder (the parent of the one asked for).
    std::function<void(const std::string& parent, const std::string& path)> prepare;
    mode_t umask;
    const char* pszRefusal;  // the end of the reason, empty when the folder is had
  } rows[] = {
      {"none there", [](const std::string&, const std::string&) {}, 022, ""},
      {"made under a mask that keeps even its owner out",
       [](const std::string&, const std::string&) {}, 0777, ""},
      {"this account's, open to every account",
       [](const std::string&, const std::string& path) {
         fs::create_directory(path);
         ::chmod(path.c_str(), 0777);
       },
       022, ""},
      {"in a folder open to every account, with the sticky bit",
       [](const std::string& parent, const std::string&) { ::chmod(parent.c_str(), 01777); }, 022,
       ""},
      {"in a folder open to every account, without the sticky bit",
       [](const std::string& parent, const std::string&) { ::chmod(parent.c_str(), 0777); }, 022,
       " is writable by group or others"},
      {"a link to a folder of this account's",
       [](const std::string& parent, const std::string& path) {
         fs::create_directory(parent + "/mine");
         ::chmod((parent + "/mine").c_str(), 0755);
         fs::create_directory_symlink(parent + "/mine", path);
       },
       022, " is a symbolic link"},
      {"a file", [](const std::string&, const std::string& path) { std::ofstream(path) << "x"; },
       022, " is not a folder"},
      {"another account's",
       [](const std::string&, const std::string& path) {
         fs::create_directory(path);
         ::chmod(path.c_str(), 0755);
         [[maybe_unused]] const int result = ::chown(path.c_str(), 65534, 65534);
       },
       022, " is owned by another user (uid 65534)"},
  };
  int nRow = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pszWhat);
    const std::string parent = temp / ("row" + std::to_string(++nRow));
    const std::string path = parent + "/torvane-" + std::to_string(::getuid());
    if (!bRoot && std::string(row.pszWhat) == "another account's") {
      std::printf("skipped \"%s\": only root can give a folder to another account\n", row.pszWhat);
      continue;
    }
    fs::create_directory(parent);
    row.prepare(parent, path);
    const mode_t before = ModeOf(path);
    std::string why;
    const mode_t saved = ::umask(row.umask);
    const std::string made = platform::MakePrivateFolder(path, &why);
    ::umask(saved);
    if (*row.pszRefusal == '\0') {
      EXPECT_EQ(made, path) << why;
      EXPECT_EQ(ModeOf(path), 0700u);
      EXPECT_EQ(platform::FindFolderOthersMayChange(path), "");
    } else {
      EXPECT_EQ(made, "");
      EXPECT_TRUE(why.ends_with(row.pszRefusal)) << why;
      // What is refused is left as it was, and nothing is made.
      EXPECT_EQ(ModeOf(path), before);
      EXPECT_NE(platform::FindFolderOthersMayChange(path), "");
    }
  }
  // Only a plain absolute path is judged.
  for (const std::string& path : {std::string("relative/folder"), temp / "row1/../row1"})
    EXPECT_NE(platform::FindFolderOthersMayChange(path), "") << path;
}

}  // namespace

#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

namespace {

// Restores the current folder however the test ends.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() : m_saved(std::filesystem::current_path()) {}
  ~CurrentFolderGuard() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

TEST(ProgramFolder, IsTheExecutablesFolderWhateverTheCurrentFolder) {
  CurrentFolderGuard guard;
  const std::string before = GetExecutableFolder();
  std::filesystem::current_path("/");
  const std::string folder = GetExecutableFolder();
  EXPECT_EQ(folder, before);
  // The test programs are built into TORVANE_BIN_DIR's sibling "tests".
  const auto expected = std::filesystem::path(TORVANE_BIN_DIR).parent_path() / "tests";
  EXPECT_TRUE(std::filesystem::equivalent(folder, expected)) << folder;
  EXPECT_NE(folder.back(), '/');
  EXPECT_EQ(GetExecutablePath(), folder + "/platform_tests");
}

}  // namespace

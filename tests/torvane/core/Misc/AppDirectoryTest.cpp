/*
 * Checks that the application directory starts as the executable's folder, follows
 * SetAppDirectory, and is restored so that later tests see the original value.
 */
#include "Misc/AppDirectory.h"

#include <gtest/gtest.h>

#include "platform/ProgramFolder.h"

namespace {

TEST(AppDirectory, StartsAsTheProgramFolderAndCanBeRepointed) {
  const std::string original = GetAppDirectory();
  EXPECT_EQ(original, GetExecutableFolder());
  SetAppDirectory("/opt/fixtures");
  EXPECT_EQ(GetAppDirectory(), "/opt/fixtures");
  SetAppDirectory(original);
  EXPECT_EQ(GetAppDirectory(), original);
}

}  // namespace

/*
 * Checks that CDiskSpace::Query reports free bytes and a file-system id equal to stat's st_dev,
 * measures a path not yet made at its nearest existing folder, and gives no answer for an empty
 * path.
 */
#include "platform/DiskSpace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"

namespace {

TEST(DiskSpace, AMissingPathIsMeasuredAtItsNearestExistingParent) {
  TempFolder folder;
  const platform::CDiskSpace& disks = platform::CDiskSpace::GetInstance();
  const auto existing = disks.Query(folder.Path().string());
  ASSERT_TRUE(existing);
  EXPECT_GT(existing->freeBytes, 0u);
  struct stat st {};
  ASSERT_EQ(::stat(folder.Path().c_str(), &st), 0);
  EXPECT_EQ(existing->fileSystem, static_cast<uint64_t>(st.st_dev));

  // Four missing levels below the folder still report the folder's own device.
  const auto missing = disks.Query(folder / "not/made/yet/file.bin");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->fileSystem, existing->fileSystem);

  // /proc is a file system of its own.
  const auto proc = disks.Query("/proc/self/missing");
  ASSERT_TRUE(proc);
  EXPECT_NE(proc->fileSystem, existing->fileSystem);
  EXPECT_FALSE(disks.Query(""));
}

}  // namespace

/*
 * Answers CDiskSpace::Query by climbing from a normalized absolute path toward the root until stat
 * succeeds. It then reads free space and block size from statvfs and checks statfs for a memory
 * file system. GetInstance returns a single function-local static object.
 */
#include "platform/DiskSpace.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <filesystem>

namespace platform {

CDiskSpace& CDiskSpace::GetInstance() {
  static CDiskSpace instance;
  return instance;
}

std::optional<SDiskSpace> CDiskSpace::Query(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  std::filesystem::path at = std::filesystem::path(path).lexically_normal();
  if (at.is_relative()) at = std::filesystem::current_path() / at;
  for (;;) {
    struct stat st {};
    struct statvfs vfs {};
    if (::stat(at.c_str(), &st) == 0) {
      if (::statvfs(at.c_str(), &vfs) != 0) return std::nullopt;
      struct statfs fs {};
      // A failing statfs counts as not a memory file system, so metadataInBlocks stays true.
      const bool memory =
          ::statfs(at.c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
      return SDiskSpace{static_cast<uint64_t>(st.st_dev),
                        static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize),
                        static_cast<uint64_t>(vfs.f_frsize), !memory};
    }
    // Once "/" itself fails there is no parent left, so the walk ends instead of looping.
    if (!at.has_relative_path()) return std::nullopt;
    at = at.parent_path();
  }
}

}  // namespace platform

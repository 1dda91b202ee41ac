// How much room a file system has left, asked by path. A path that does not
// exist yet (a download's folder still to be made) is measured at its
// nearest existing parent. Tasks take the service as an object, so tests can
// set the free bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct SDiskSpace {
  uint64_t fileSystem = 0;  // the device the path lies on (st_dev)
  uint64_t freeBytes = 0;   // what an unprivileged user may still write
  uint64_t blockSize = 0;   // the unit a file takes room in (0: not known)
  // Whether folders and the maps of a file's blocks take blocks of their
  // own (not on a memory file system).
  bool metadataInBlocks = true;
};

class CDiskSpace {
 public:
  virtual ~CDiskSpace() = default;
  static CDiskSpace& GetInstance();
  // None when neither the path nor any parent can be examined.
  virtual std::optional<SDiskSpace> Query(const std::string& path) const;
};

}  // namespace platform

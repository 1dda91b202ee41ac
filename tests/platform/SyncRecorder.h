// Records which files and folders the code under test syncs, and can make
// the sync of chosen paths fail with EIO. The suite's own fsync (in
// SyncRecorder.cpp) stands in for the C library's; it records and forwards
// to the kernel.
#pragma once

#include <string>
#include <vector>

class SyncRecorder {
 public:
  SyncRecorder();   // starts recording, with nothing failing
  ~SyncRecorder();  // stops recording and failing
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;

  // The canonical paths synced so far, in order.
  std::vector<std::string> Synced() const;
  // Syncs of paths that start with the prefix fail with EIO from now on.
  void FailPathsStartingWith(const std::string& prefix);
};

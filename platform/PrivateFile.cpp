/*
 * Creates a file of mode 0600 holding the given bytes, whole or not at all. Missing parent folders
 * are made first, each with mode 0700. The bytes go into a temporary file beside the target, which
 * is synced and closed. It is then linked to the target name, or renamed over it when replacing is
 * allowed, and the folder is synced last.
 */
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/SafeFileWriter.h"

namespace platform {
namespace {

bool CreateParentFolders(const std::string& file) {
  // The search starts at index 1, so a leading "/" gives no empty folder: "/a/b/f" makes "/a",
  // then "/a/b". A folder that already exists (EEXIST) is accepted.
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (const int error = MakeOwnFolder(folder, 0700); error != 0 && error != EEXIST) return false;
  }
  return true;
}

}  // namespace

EPrivateFile CreatePrivateFile(const std::string& file, std::string_view bytes, bool bReplace) {
  if (file.empty() || !CreateParentFolders(file)) return EPrivateFile::Failed;
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return EPrivateFile::Failed;
  bool bWritten = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; bWritten && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write of zero bytes ends the loop as a failure, so it cannot spin.
    if (n < 0 && errno == EINTR) continue;
    bWritten = n > 0;
    if (n > 0) done += static_cast<size_t>(n);
  }
  bWritten = bWritten && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is never leaked.
  bWritten = ::close(fd) == 0 && bWritten;
  const bool bLinked = bWritten && (bReplace ? ::rename(temp.c_str(), file.c_str()) == 0
                                             : ::link(temp.c_str(), file.c_str()) == 0);
  // errno is read before unlink can change it. Only link gives EEXIST, for a target that already
  // exists, and that case is reported as Exists.
  const bool bExists = bWritten && !bLinked && !bReplace && errno == EEXIST;
  ::unlink(temp.c_str());
  if (bExists) return EPrivateFile::Exists;
  if (!bLinked) return EPrivateFile::Failed;
  // The new name must be on disk before anything relies on the file.
  if (!SyncFolder(std::filesystem::path(file).parent_path())) return EPrivateFile::Failed;
  return EPrivateFile::Created;
}

}  // namespace platform

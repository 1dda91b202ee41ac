/*
 * Recognizes program files by their first bytes, an ELF header or "#!". It makes such a file
 * executable for whoever may read it, within the umask.
 */
#include "platform/ProgramFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SafeFileWriter.h"

namespace platform {

bool HasProgramHeader(std::string_view firstBytes) {
  return firstBytes.starts_with(
             "\x7f"
             "ELF") ||
         firstBytes.starts_with("#!");
}

bool IsProgramFile(int fd) {
  char bytes[4] = {};
  // pread at offset 0 leaves the offset alone; a file shorter than four bytes that starts with
  // "#!" still counts.
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
  return n > 0 && HasProgramHeader(std::string_view(bytes, static_cast<size_t>(n)));
}

mode_t RunnableMode(mode_t mode) {
  const mode_t permissions = mode & 07777;
  // Shifting the read bits right by two yields the matching execute bits. For 0644, that gives
  // 0644 | 0111 = 0755; a umask of 077 then leaves 0700.
  return (permissions | ((permissions & 0444) >> 2)) & ~CurrentUmask();
}

bool MakeProgramRunnable(const std::string& path) {
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from hanging on a FIFO. fstat then
  // accepts only a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool runnable = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // access checks against the real user; the mode changes only when that check fails.
    runnable = ::access(path.c_str(), X_OK) == 0;
    if (!runnable && IsProgramFile(fd)) {
      // Only what it may be read by gains execution; set bits stay.
      const mode_t mode = (st.st_mode & 07777) | (RunnableMode(st.st_mode) & 0111);
      runnable = ::fchmod(fd, mode) == 0 && ::access(path.c_str(), X_OK) == 0;
    }
  }
  ::close(fd);
  return runnable;
}

}  // namespace platform

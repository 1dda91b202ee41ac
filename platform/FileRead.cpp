/*
 * Implements ReadWholeFile with open and a loop of 64 KiB read calls that appends each chunk until
 * read returns zero.
 */
#include "platform/FileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::error_code* error) {
  bytes.clear();
  // Empties bytes again, so a partly read file is never handed back as content.
  auto fail = [&](int err) {
    bytes.clear();
    if (error) *error = std::error_code(err, std::generic_category());
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than taken as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (error) error->clear();
  return true;
}

}  // namespace platform

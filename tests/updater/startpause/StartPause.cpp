// Loaded into a program before it starts (LD_PRELOAD), this holds it at the
// first of its libraries' initialisers, after the loader has run the
// program's own earliest ones: it opens the FIFO that
// TORVANE_TEST_START_PAUSE names for reading, which waits for the test to
// open it for writing, and reads it until the test closes it. Without the
// variable it does nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void PauseAtStart() {
  const char* fifo = std::getenv("TORVANE_TEST_START_PAUSE");
  if (fifo == nullptr) return;
  const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte = 0;
  while (::read(fd, &byte, 1) > 0) {
  }
  ::close(fd);
}

}  // namespace

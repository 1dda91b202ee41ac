// A library with the registration entry point that a register action calls:
// it notes each call in the file that REGISTER_TEST_MARK names and reports
// success (failure when it cannot note it).
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
  const char* mark = std::getenv("REGISTER_TEST_MARK");
  if (!mark) return -1;
  std::FILE* file = std::fopen(mark, "a");
  if (!file) return -1;
  const bool noted = std::fputs("registered\n", file) >= 0;
  return std::fclose(file) == 0 && noted ? 0 : -1;
}

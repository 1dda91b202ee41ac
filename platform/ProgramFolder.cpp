/*
 * Reads /proc/self/exe to find this program's path and its folder. Both are empty when the link
 * cannot be read.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

std::string GetExecutablePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string GetExecutableFolder() {
  const std::string exe = GetExecutablePath();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  // "/usr/bin/app" gives "/usr/bin", but "/app" gives an empty string.
  return exe.substr(0, slash);
}

/*
 * Keeps the program folder for the run and finds a folder the program may write into, trying the
 * program folder first and then the user's data folder.
 */
#include "Misc/AppDirectory.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/ProgramFolder.h"
#include "platform/SpecialFolders.h"

namespace {

// Filled from GetExecutableFolder on the first call, so SetAppDirectory still runs that lookup
// once before replacing the result.
std::string& Folder() {
  static std::string folder = GetExecutableFolder();
  return folder;
}

}  // namespace

const std::string& GetAppDirectory() {
  return Folder();
}

void SetAppDirectory(const std::string& folder) {
  Folder() = folder;
}

bool MakeWritableFolder(const std::string& folder) {
  std::error_code error;
  // The error_code overloads do not throw; the creation result is ignored, and the directory and
  // write checks decide, which also accepts a folder that already existed.
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

std::string GetWritableDataFolder(const std::string& name) {
  const std::string& program = GetAppDirectory();
  if (!program.empty() && MakeWritableFolder(program + "/" + name)) return program + "/" + name;
  const std::string data = platform::GetSpecialFolderPath(platform::SpecialFolder::AppData);
  if (data.empty()) return std::string();
  const std::string own = (std::filesystem::path(data) / "Torvane" / name).string();
  return MakeWritableFolder(own) ? own : std::string();
}

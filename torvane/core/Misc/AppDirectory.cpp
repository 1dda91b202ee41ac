#include "Misc/AppDirectory.h"

#include "platform/ProgramFolder.h"

namespace {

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

// A zip archive through CUnzipFile: every entry's information, then every
// entry unpacked into a folder of its own, emptied after each input. Nothing
// may appear outside that folder, whatever names, links or sizes the
// archive claims, and no link left in it may lead out of it, followed
// through the other links to its end.
#include "FoundationSupport.h"
#include "engine/UnzipFile.h"
#include "tests/support/LinkEnd.h"

#include <set>

namespace {

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Every path below the scratch folder, except inside the unpack folder.
std::set<std::string> Outside(const std::filesystem::path& unpack) {
  std::set<std::string> paths;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(fuzz::ScratchFolder(), error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path() == unpack) {
      it.disable_recursion_pending();
      continue;
    }
    paths.insert(it->path().string());
  }
  return paths;
}

// The first link below unpack that leads out of it; empty when none does.
std::string LinkLeaving(const std::filesystem::path& unpack) {
  const std::string root = LinkEnd(unpack);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(unpack, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code linkError;
    if (!it->is_symlink(linkError)) continue;
    const std::string end = LinkEnd(it->path());
    if (!end.empty() && !IsWithin(end, root)) return it->path().string() + " -> " + end;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::filesystem::path unpack = fuzz::ScratchFolder() / "unpack";
  std::error_code error;
  std::filesystem::remove_all(unpack, error);
  std::filesystem::create_directories(unpack);
  const std::string path = fuzz::ScratchFile("archive.zip", data, size);
  const std::set<std::string> before = Outside(unpack);

  {
    CUnzipFile archive;
    if (!archive.Open(path)) return 0;
    (void)archive.GetFileCount();
    int entries = 0;
    for (bool more = archive.GotoFile(); more && entries < 256; more = archive.GotoNextFile()) {
      ++entries;
      SUnzipEntryInfo info;
      if (!archive.GetFileInfo(info)) continue;
      (void)archive.ExtractFile(unpack.string(), entries % 2 == 0);
    }
    archive.Close();
  }

  const std::string leaving = LinkLeaving(unpack);
  if (!leaving.empty()) Finding("a link leads out of the unpack folder: " + leaving);
  for (const std::string& added : Outside(unpack)) {
    if (!before.count(added)) Finding("unpacking wrote outside its folder: " + added);
  }
  std::filesystem::remove_all(unpack, error);
  return 0;
}

// A zip archive through CUnzipFile: every entry's information, then every
// entry unpacked into a folder of its own, emptied after each input, which
// holds a link "out" to a folder beside it (as an administrator may keep a
// log folder). Nothing may appear outside that folder, whatever names,
// links or sizes the archive claims; no link left in it but "out" may lead
// out of it, followed through the other links to its end; no path with a
// NUL byte may be announced; and an entry unpacked holds exactly the bytes
// its central record gives (size and CRC-32).
#include <unistd.h>
#include <zlib.h>

#include <set>

#include "FoundationSupport.h"
#include "engine/UnzipFile.h"
#include "tests/support/LinkEnd.h"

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

constexpr const char* kPlantedLink = "../outside";

// The first link below unpack that leads out of it, but for the planted
// one; empty when none does.
std::string LinkLeaving(const std::filesystem::path& unpack) {
  const std::string root = LinkEnd(unpack);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(unpack, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code linkError;
    if (!it->is_symlink(linkError)) continue;
    if (it->path() == unpack / "out" &&
        std::filesystem::read_symlink(it->path(), linkError) == kPlantedLink) {
      continue;
    }
    const std::string end = LinkEnd(it->path());
    if (!end.empty() && !IsWithin(end, root)) return it->path().string() + " -> " + end;
  }
  return {};
}

// Where an entry unpacked into unpack stands; empty for a name with no part.
std::filesystem::path Target(const std::filesystem::path& unpack, const std::string& name,
                             bool dropFolders) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += name[i];
    }
  }
  if (parts.empty()) return {};
  if (dropFolders) parts.erase(parts.begin(), parts.end() - 1);
  std::filesystem::path target = unpack;
  for (const std::string& each : parts) target /= each;
  return target;
}

// An unpacked file or link whose bytes are not the entry's.
void CheckUnpacked(const std::filesystem::path& target, const SUnzipEntryInfo& info) {
  std::string bytes;
  std::error_code error;
  if (info.isLink) {
    bytes = std::filesystem::read_symlink(target, error).string();
  } else {
    bytes = fuzz::ReadText(target);
  }
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  if (bytes.size() != info.uncompressedSize || crc != info.crc) {
    Finding("entry " + info.name + " was unpacked as " + std::to_string(bytes.size()) +
            " bytes other than the " + std::to_string(info.uncompressedSize) + " it records");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::filesystem::path unpack = fuzz::ScratchFolder() / "unpack";
  std::error_code error;
  std::filesystem::remove_all(unpack, error);
  std::filesystem::create_directories(unpack);
  const std::filesystem::path outside = fuzz::ScratchFolder() / "outside";
  std::filesystem::remove_all(outside, error);
  std::filesystem::create_directories(outside);
  if (::symlink(kPlantedLink, (unpack / "out").c_str()) != 0) Finding("cannot plant the link");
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
      const bool dropFolders = entries % 2 == 0;
      const auto announce = [](const std::string& announced) {
        if (announced.find('\0') != std::string::npos)
          Finding("a path with a NUL byte was announced: " +
                  announced.substr(0, announced.find('\0')));
        return true;
      };
      if (archive.ExtractFile(unpack.string(), dropFolders, announce, announce) && !info.isFolder)
        CheckUnpacked(Target(unpack, info.name, dropFolders), info);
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

#include "engine/UnzipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/CopyFile.h"
#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"

namespace {

constexpr uint64_t kDosFolderAttribute = 0x10;
constexpr uint64_t kDosReadOnlyAttribute = 0x01;
constexpr uint64_t kUnixHost = 3;

unzFile Handle(void* archive) {
  return static_cast<unzFile>(archive);
}

// The entry's name split at "/" and "\"; false for an absolute name, a
// drive name or a ".." part.
bool SplitEntryName(const std::string& name, std::vector<std::string>& parts) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (part == "..") return false;
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += name[i];
    }
  }
  return !parts.empty();
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return {};
  return resolved;
}

bool IsInside(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  if (path == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Creates the folders from root down along parts, telling the hook of each
// new one; false when a level cannot be made or lies outside root.
bool MakeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count,
                 const CUnzipFile::CreateHook& beforeCreate, const std::string& realRoot) {
  std::string path = root;
  for (size_t i = 0; i < count; ++i) {
    path += "/" + parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (beforeCreate && !beforeCreate(path)) return false;
      if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  const std::string real = RealPath(path);
  struct stat st {};
  return IsInside(real, realRoot) && ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

time_t DosTimeToLocal(uint64_t dosDate) {
  const unsigned date = static_cast<unsigned>(dosDate >> 16);
  const unsigned time = static_cast<unsigned>(dosDate & 0xFFFF);
  std::tm tm{};
  tm.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((time & 0x1F) * 2);
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// An archive that is nothing but its end record with no entries.
bool IsEmptyArchive(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes) || bytes.size() < 22 || bytes.size() > 22 + 65535) {
    return false;
  }
  const auto byte = [&](size_t at) {
    return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]));
  };
  const unsigned commentLength = byte(20) | (byte(21) << 8);
  return bytes.compare(0, 4, "PK\x05\x06") == 0 && (byte(10) | byte(8)) == 0 &&
         bytes.size() == 22 + commentLength;
}

}  // namespace

bool CUnzipFile::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return false;
  unzFile archive = unzOpen64(full.c_str());
  if (!archive) {
    if (!IsEmptyArchive(full.string())) return false;
    m_empty = true;
  }
  m_archive = archive;
  std::filesystem::path folder = full;
  m_defaultFolder = folder.replace_extension().string();
  return true;
}

bool CUnzipFile::Close() {
  m_empty = false;
  m_defaultFolder.clear();
  if (!m_archive) return true;
  unzCloseCurrentFile(Handle(m_archive));
  const bool closed = unzClose(Handle(m_archive)) == UNZ_OK;
  m_archive = nullptr;
  m_defaultFolder.clear();
  return closed;
}

int64_t CUnzipFile::GetFileCount() const {
  if (!m_archive) return 0;
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(Handle(m_archive), &info) != UNZ_OK) return 0;
  return static_cast<int64_t>(info.number_entry);
}

bool CUnzipFile::GotoFile() {
  return m_archive && unzGoToFirstFile(Handle(m_archive)) == UNZ_OK;
}

bool CUnzipFile::GotoNextFile() {
  return m_archive && unzGoToNextFile(Handle(m_archive)) == UNZ_OK;
}

bool CUnzipFile::GetFileInfo(SUnzipEntryInfo& out) const {
  if (!m_archive) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(Handle(m_archive), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  std::vector<char> name(info.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(Handle(m_archive), &info, name.data(),
                              static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  out = {};
  out.versionMadeBy = info.version;
  out.flags = info.flag;
  out.compressionMethod = info.compression_method;
  out.dosDate = info.dosDate;
  out.crc = info.crc;
  out.compressedSize = info.compressed_size;
  out.uncompressedSize = info.uncompressed_size;
  out.externalAttributes = info.external_fa;
  out.name.assign(name.data(), info.size_filename);
  if ((info.version >> 8) == kUnixHost)
    out.unixMode = static_cast<uint32_t>(info.external_fa >> 16);
  out.isLink = out.unixMode != 0 && S_ISLNK(out.unixMode);
  out.isFolder = (info.external_fa & kDosFolderAttribute) != 0 ||
                 (out.unixMode != 0 && S_ISDIR(out.unixMode)) ||
                 (!out.name.empty() && (out.name.back() == '/' || out.name.back() == '\\'));
  return true;
}

bool CUnzipFile::ExtractFile(const std::string& folderIn, bool dropFolders,
                             const CreateHook& beforeCreate) {
  if (!m_archive) return false;
  std::string folder = folderIn.empty() ? m_defaultFolder : folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0) {
    if (beforeCreate && !beforeCreate(folder)) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  }
  const std::string realRoot = RealPath(folder);
  if (realRoot.empty()) return false;

  SUnzipEntryInfo info;
  if (!GetFileInfo(info)) return false;
  std::vector<std::string> parts;
  if (!SplitEntryName(info.name, parts)) return false;
  if (info.isFolder) return MakeFolders(folder, parts, parts.size(), beforeCreate, realRoot);
  if (dropFolders) parts.erase(parts.begin(), parts.end() - 1);
  if (!MakeFolders(folder, parts, parts.size() - 1, beforeCreate, realRoot)) return false;

  std::string target = folder;
  for (const std::string& part : parts) target += "/" + part;
  struct stat targetStat {};
  const bool exists = ::lstat(target.c_str(), &targetStat) == 0;
  if (exists && S_ISDIR(targetStat.st_mode)) return false;
  if (!exists && beforeCreate && !beforeCreate(target)) return false;

  if (unzOpenCurrentFile(Handle(m_archive)) != UNZ_OK) return false;
  std::string content;
  platform::CSafeFileWriter writer;
  const bool writeFile = !info.isLink;
  if (writeFile) {
    // A link already at the target is replaced, never written through.
    if (exists && S_ISLNK(targetStat.st_mode) && ::unlink(target.c_str()) != 0) {
      unzCloseCurrentFile(Handle(m_archive));
      return false;
    }
    mode_t mode = 0666;
    if (info.unixMode != 0) {
      mode = info.unixMode & 0777;
    } else if (info.externalAttributes & kDosReadOnlyAttribute) {
      mode = 0444;
    }
    writer.SetDurable(false);
    if (!writer.Open(target, mode)) {
      unzCloseCurrentFile(Handle(m_archive));
      return false;
    }
  }
  std::vector<char> buffer(64 * 1024);
  int64_t done = 0;
  bool ok = true;
  for (;;) {
    const int n =
        unzReadCurrentFile(Handle(m_archive), buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (writeFile) {
      if (!WriteCopyBlock(writer, buffer.data(), static_cast<size_t>(n), done)) {
        ok = false;
        break;
      }
    } else {
      content.append(buffer.data(), static_cast<size_t>(n));
      if (content.size() > 4096) ok = false;
      if (!ok) break;
    }
    done += n;
  }
  // The close checks the CRC of an entry read to its end.
  if (unzCloseCurrentFile(Handle(m_archive)) != UNZ_OK) ok = false;
  if (!ok) return false;

  const std::string written = writeFile ? writer.GetTarget().string() : target;
  if (info.isLink) {
    // The link must lead to a place inside the folder, judged from where
    // it stands, whatever exists there now.
    if (content.empty() || content[0] == '/') return false;
    const std::filesystem::path at = std::filesystem::path(target).parent_path() / content;
    const std::string normal = at.lexically_normal().string();
    std::string rootNormal = std::filesystem::path(folder).lexically_normal().string();
    if (!IsInside(normal, rootNormal) && !IsInside(normal, realRoot)) return false;
    if (exists && ::unlink(target.c_str()) != 0) return false;
    if (::symlink(content.c_str(), target.c_str()) != 0) return false;
  } else {
    if (!writer.Commit()) return false;
    if (exists) {
      struct stat now {};
      if (::stat(written.c_str(), &now) == 0 && !(now.st_mode & S_IWUSR)) {
        ::chmod(written.c_str(), (now.st_mode & 07777) | S_IWUSR);
      }
    }
  }
  const time_t modified = DosTimeToLocal(info.dosDate);
  if (modified != static_cast<time_t>(-1)) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = modified;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, written.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  return true;
}

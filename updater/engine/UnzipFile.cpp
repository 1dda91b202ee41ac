#include "engine/UnzipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/CopyFile.h"
#include "engine/SpaceLedger.h"
#include "foundation/Functions.h"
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

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool ReadLink(const std::string& path, std::string& text) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return false;
  text.assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

constexpr int kMaxLinkHops = 40;

// Follows a link's text from the real folder `at` as the system would,
// through the links there now, and leaves `at` where it ends. False when it
// leaves root or loops, and when it climbs ("..") after a link or after a
// name that is not a folder (yet): a later entry may replace that link or
// make that name a link, and the climb would then start somewhere else.
// Climbing inside real folders and going down through links stays sound,
// since every link this unpacking makes has to end inside root too.
bool FollowLink(const std::string& root, std::string& at, const std::string& text, int& hops) {
  if (text.empty()) return false;
  if (text[0] == '/') at = "/";
  bool firm = true;  // reached through real folders only
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!firm) return false;
      at = Parent(at);
      if (!IsInside(at, root)) return false;
      continue;
    }
    const std::string next = Child(at, part);
    struct stat st {};
    if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      std::string linked;
      if (++hops > kMaxLinkHops || !ReadLink(next, linked)) return false;
      if (!FollowLink(root, at, linked, hops)) return false;
      firm = false;
      continue;
    }
    at = next;
    if (!firm || ::lstat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) firm = false;
  }
  return IsInside(at, root);
}

// Creates the folders from root down along parts, telling the hook of each
// new one; false when a level cannot be made, lies outside realRoot or is
// a link this unpacking made (no entry is written through one). A level is
// made only in a folder found inside realRoot, so nothing is made outside
// it even for an entry that is then refused.
bool MakeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count,
                 const CUnzipFile::CreateHook& beforeCreate, const std::string& realRoot,
                 const std::unordered_set<std::string>& madeLinks, bool& outside) {
  outside = false;
  std::string path = root;
  for (size_t i = 0; i < count; ++i) {
    const std::string parent = path;
    path += "/" + parts[i];
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (i > 0 && !IsInside(RealPath(parent), realRoot)) {
        outside = true;
        return false;
      }
      if (beforeCreate && !beforeCreate(path)) return false;
      // The run's folder mode, not the archive's nor what the umask leaves.
      if (const int made = CFunctions::MakeFolder(path); made != 0 && made != EEXIST) return false;
    } else if (S_ISLNK(st.st_mode) && !madeLinks.empty()) {
      const std::string realParent = RealPath(parent);
      if (realParent.empty() || madeLinks.count(Child(realParent, parts[i])) != 0) return false;
    }
  }
  const std::string real = RealPath(path);
  struct stat st {};
  if (!IsInside(real, realRoot)) {
    outside = !real.empty();
    return false;
  }
  return ::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An entry's name as a message shows it: a NUL byte as \0, another
// control character as \x and two hex digits.
std::string ShownName(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      shown += "\\0";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

// The methods whose data is decompressed here; minizip would hand any other
// one over raw.
bool IsMethodUnpacked(uint64_t method) {
  return method == 0 || method == Z_DEFLATED;
}

// The sizes an entry records when its true ones stand in a zip64 extra
// field. The minizip here does not read that field on this platform, and
// reading such an entry would fail or run past its data: it is refused.
constexpr uint64_t kZip64Size = 0xFFFFFFFF;

std::string FolderKey(const std::vector<std::string>& parts, size_t count) {
  std::string key;
  for (size_t i = 0; i < count; ++i) key += "/" + parts[i];
  return key;
}

// The entry's time read as local time, as mktime would, without its
// look at the time zone file for every entry.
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
  const time_t asUtc = ::timegm(&tm);
  if (asUtc == static_cast<time_t>(-1)) return asUtc;
  // The zone's offset at that moment, taken again once the first guess is
  // known, for a time near a change of the offset.
  std::tm local{};
  if (!::localtime_r(&asUtc, &local)) return static_cast<time_t>(-1);
  time_t guess = asUtc - local.tm_gmtoff;
  if (!::localtime_r(&guess, &local)) return static_cast<time_t>(-1);
  return asUtc - local.tm_gmtoff;
}

// Reads the archive for minizip through two windows of the file, one for
// its directory and one for the entry being read, so that moving between
// them costs no system call; larger reads go straight to the file.
class CArchiveReader {
 public:
  static constexpr size_t kWindow = 64 * 1024;

  explicit CArchiveReader(int fd) : m_fd(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) m_size = static_cast<uint64_t>(st.st_size);
  }
  ~CArchiveReader() { ::close(m_fd); }

  uLong Read(void* out, uLong size) {
    char* to = static_cast<char*>(out);
    uLong done = 0;
    while (done < size) {
      const size_t left = size - done;
      SWindow* window = Find(m_pos);
      if (!window) {
        if (left >= kWindow) {
          const ssize_t n = ::pread(m_fd, to + done, left, static_cast<off_t>(m_pos));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            m_failed = n < 0;
            break;
          }
          done += static_cast<uLong>(n);
          m_pos += static_cast<uint64_t>(n);
          continue;
        }
        window = Load(m_pos);
        if (!window) break;
      }
      const size_t offset = static_cast<size_t>(m_pos - window->start);
      const size_t count = std::min(left, window->length - offset);
      std::memcpy(to + done, window->data.data() + offset, count);
      done += static_cast<uLong>(count);
      m_pos += count;
    }
    return done;
  }

  long Seek(ZPOS64_T offset, int origin) {
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = m_pos;
    if (origin == ZLIB_FILEFUNC_SEEK_END) base = m_size;
    m_pos = base + offset;
    return 0;
  }
  ZPOS64_T Tell() const { return m_pos; }
  bool Failed() const { return m_failed; }

 private:
  struct SWindow {
    uint64_t start = 0;
    size_t length = 0;
    uint64_t used = 0;
    std::vector<char> data;
  };

  SWindow* Find(uint64_t at) {
    for (SWindow& window : m_windows) {
      if (window.length != 0 && at >= window.start && at - window.start < window.length) {
        window.used = ++m_clock;
        return &window;
      }
    }
    return nullptr;
  }

  SWindow* Load(uint64_t at) {
    SWindow& window = m_windows[0].used <= m_windows[1].used ? m_windows[0] : m_windows[1];
    window.data.resize(kWindow);
    window.length = 0;
    ssize_t n;
    do n = ::pread(m_fd, window.data.data(), kWindow, static_cast<off_t>(at));
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      m_failed = n < 0;
      return nullptr;
    }
    window.start = at;
    window.length = static_cast<size_t>(n);
    window.used = ++m_clock;
    return &window;
  }

  const int m_fd;
  uint64_t m_size = 0;
  uint64_t m_pos = 0;
  uint64_t m_clock = 0;
  bool m_failed = false;
  SWindow m_windows[2];
};

CArchiveReader* Reader(voidpf stream) {
  return static_cast<CArchiveReader*>(stream);
}

zlib_filefunc64_def ArchiveFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = [](voidpf, const void* path, int mode) -> voidpf {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    const int fd = ::open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : new CArchiveReader(fd);
  };
  functions.zread_file = [](voidpf, voidpf stream, void* buffer, uLong size) -> uLong {
    return Reader(stream)->Read(buffer, size);
  };
  functions.zwrite_file = [](voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
  functions.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return Reader(stream)->Tell(); };
  functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
    return Reader(stream)->Seek(offset, origin);
  };
  functions.zclose_file = [](voidpf, voidpf stream) -> int {
    delete Reader(stream);
    return 0;
  };
  functions.zerror_file = [](voidpf, voidpf stream) -> int {
    return Reader(stream)->Failed() ? 1 : 0;
  };
  return functions;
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
  zlib_filefunc64_def functions = ArchiveFunctions();
  unzFile archive = unzOpen2_64(full.c_str(), &functions);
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
  m_folder.clear();
  m_realFolder.clear();
  m_checkedFolders.clear();
  m_madeLinks.clear();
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

bool CUnzipFile::PrepareFolder(const std::string& folder, const CreateHook& beforeCreate) {
  if (folder == m_folder && !m_realFolder.empty()) return true;
  m_folder.clear();
  m_realFolder.clear();
  m_checkedFolders.clear();
  m_madeLinks.clear();
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) != 0) {
    if (beforeCreate && !beforeCreate(folder)) return false;
    CFunctions::GetInstance().CreateFolderPath(folder);
  }
  m_realFolder = RealPath(folder);
  if (m_realFolder.empty()) return false;
  m_folder = folder;
  return true;
}

bool CUnzipFile::MakeEntryFolder(const std::vector<std::string>& parts, size_t count,
                                 const CreateHook& beforeCreate, bool& outside) {
  // A folder found inside once stays so until this unpacking makes or
  // removes a link, which is when the cache is dropped.
  outside = false;
  std::string key = FolderKey(parts, count);
  if (m_checkedFolders.count(key) != 0) return true;
  if (!MakeFolders(m_folder, parts, count, beforeCreate, m_realFolder, m_madeLinks, outside))
    return false;
  m_checkedFolders.insert(std::move(key));
  return true;
}

bool CUnzipFile::FitsFileSystem(const SUnzipEntryInfo& info, const std::string& folder,
                                const std::vector<std::string>& parts) {
  size_t length = folder.size();
  for (const std::string& part : parts) {
    if (part.size() > NAME_MAX) {
      return Refuse(info, "a name in its path is " + std::to_string(part.size()) +
                              " bytes long, longer than the " + std::to_string(NAME_MAX) +
                              " bytes a file system takes");
    }
    length += 1 + part.size();
  }
  // PATH_MAX counts the path's closing NUL.
  if (length >= PATH_MAX) {
    return Refuse(info, "its path is longer than the " + std::to_string(PATH_MAX - 1) +
                            " bytes the system takes");
  }
  return true;
}

bool CUnzipFile::Refuse(const SUnzipEntryInfo& info, const std::string& why) {
  m_error = "entry " + ShownName(info.name) + ": " + why;
  return false;
}

std::vector<std::string> CUnzipFile::GetEntryFolders(const std::string& folderIn) {
  std::string folder = folderIn.empty() ? m_defaultFolder : folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return {};
  std::unordered_set<std::string> seen{folder};
  std::vector<std::string> folders{folder};
  for (bool more = m_archive && GotoFile(); more; more = GotoNextFile()) {
    SUnzipEntryInfo info;
    std::vector<std::string> parts;
    // A name refused when it is unpacked writes nothing.
    if (!GetFileInfo(info) || !SplitEntryName(info.name, parts)) continue;
    std::string path = folder;
    for (size_t i = 0; i + (info.isFolder ? 0 : 1) < parts.size(); ++i) path += "/" + parts[i];
    if (seen.insert(path).second) folders.push_back(path);
  }
  if (m_archive) GotoFile();
  return folders;
}

bool CUnzipFile::RefuseForLackOfRoom(const SUnzipEntryInfo& info, const std::string& target,
                                     int error) {
  return Refuse(info, "it cannot be written: " + std::string(std::strerror(error)) + "; " +
                          CSpaceLedger::DescribeLack(target));
}

bool CUnzipFile::ExtractFile(const std::string& folder, bool dropFolders,
                             const CreateHook& beforeCreate, const CreateHook& beforeReplace) {
  m_error.clear();
  SUnzipEntryInfo info;
  if (!m_archive || !GetFileInfo(info)) {
    m_error = "no entry to unpack";
    return false;
  }
  if (Extract(info, folder, dropFolders, beforeCreate, beforeReplace)) return true;
  if (m_error.empty()) Refuse(info, "cannot be unpacked");
  return false;
}

bool CUnzipFile::Extract(const SUnzipEntryInfo& info, const std::string& folderIn, bool dropFolders,
                         const CreateHook& beforeCreate, const CreateHook& beforeReplace) {
  std::string folder = folderIn.empty() ? m_defaultFolder : folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  // The file system cannot hold such a name: it would make a shorter one
  // than the hooks were told of.
  if (info.name.find('\0') != std::string::npos) {
    return Refuse(info, "the name holds a NUL byte");
  }
  if (!info.isFolder && !IsMethodUnpacked(info.compressionMethod)) {
    return Refuse(
        info, "compression method " + std::to_string(info.compressionMethod) + " is not supported");
  }
  if (!info.isFolder &&
      (info.compressedSize == kZip64Size || info.uncompressedSize == kZip64Size)) {
    return Refuse(info, "zip64 entries are not supported");
  }
  std::vector<std::string> parts;
  if (!SplitEntryName(info.name, parts)) return Refuse(info, "the name leads out of the folder");
  if (dropFolders && !info.isFolder) parts.erase(parts.begin(), parts.end() - 1);
  // Whether the entry fits the file system is known before anything of it
  // is made: a path the system cannot take would fail only after its
  // folders, and for a reason that is not the real one.
  if (!FitsFileSystem(info, folder, parts)) return false;
  if (!PrepareFolder(folder, beforeCreate)) return false;
  if (!FitsFileSystem(info, m_realFolder, parts)) return false;

  bool outside = false;
  const auto refuseOutside = [&] {
    return outside ? Refuse(info, "its folder lies outside the destination") : false;
  };
  if (info.isFolder) {
    return MakeEntryFolder(parts, parts.size(), beforeCreate, outside) || refuseOutside();
  }
  if (!MakeEntryFolder(parts, parts.size() - 1, beforeCreate, outside)) return refuseOutside();

  std::string target = folder;
  for (const std::string& part : parts) target += "/" + part;
  struct stat targetStat {};
  const bool exists = ::lstat(target.c_str(), &targetStat) == 0;
  if (exists && S_ISDIR(targetStat.st_mode)) return false;
  if (!exists && beforeCreate && !beforeCreate(target)) return false;
  const bool replacesLink = exists && S_ISLNK(targetStat.st_mode);

  const time_t modified = DosTimeToLocal(info.dosDate);
  if (unzOpenCurrentFile(Handle(m_archive)) != UNZ_OK) return false;
  std::string content;
  platform::CSafeFileWriter writer;
  const bool writeFile = !info.isLink;
  if (writeFile) {
    // A link at the target is replaced by the file, never written through,
    // and only once the entry has proved whole.
    mode_t mode = 0666;
    if (info.unixMode != 0) {
      mode = info.unixMode & 0777;
    } else if (info.externalAttributes & kDosReadOnlyAttribute) {
      mode = 0444;
    }
    writer.SetDurable(false);
    writer.SetReplaceLinks(true);
    if (!writer.Open(target, mode)) {
      unzCloseCurrentFile(Handle(m_archive));
      const int error = writer.GetError().value();
      return CSpaceLedger::IsLackOfRoom(error) ? RefuseForLackOfRoom(info, target, error) : false;
    }
    writer.SetOwnerWritable(true);
    if (modified != static_cast<time_t>(-1)) {
      struct timespec accessed {};
      accessed.tv_nsec = UTIME_OMIT;
      struct timespec changed {};
      changed.tv_sec = modified;
      writer.SetTimes(accessed, changed);
    }
  }
  if (m_buffer.empty()) m_buffer.resize(64 * 1024);
  // The bytes are counted here. minizip takes their CRC-32 as it reads and
  // checks it against the central record when the entry is closed, but only
  // of an entry read to the size that record gives (it never reads past
  // it): so the count must be that size, and then its check is the one.
  int64_t done = 0;
  bool ok = true;
  bool unreadable = false;
  for (;;) {
    const int n = unzReadCurrentFile(Handle(m_archive), m_buffer.data(),
                                     static_cast<unsigned>(m_buffer.size()));
    if (n < 0) {
      ok = false;
      unreadable = true;
      break;
    }
    if (n == 0) break;
    if (writeFile) {
      if (!WriteCopyBlock(writer, m_buffer.data(), static_cast<size_t>(n), done)) {
        const int error = writer.GetError() ? writer.GetError().value() : errno;
        if (CSpaceLedger::IsLackOfRoom(error)) {
          unzCloseCurrentFile(Handle(m_archive));
          return RefuseForLackOfRoom(info, target, error);
        }
        ok = false;
        break;
      }
    } else {
      content.append(m_buffer.data(), static_cast<size_t>(n));
      if (content.size() > 4096) ok = false;
      if (!ok) break;
    }
    done += n;
  }
  const int closed = unzCloseCurrentFile(Handle(m_archive));
  if (unreadable) return Refuse(info, "its data is damaged");
  if (!ok) return false;
  if (static_cast<uint64_t>(done) != info.uncompressedSize) {
    return Refuse(info, std::to_string(done) + " bytes where the archive records " +
                            std::to_string(info.uncompressedSize));
  }
  if (closed == UNZ_CRCERROR) return Refuse(info, "the CRC-32 is not the one the archive records");
  if (closed != UNZ_OK) return false;
  const auto mayReplace = [&] { return !exists || !beforeReplace || beforeReplace(target); };

  // The made links are known by where they really stand: the entry's
  // folder may be reached through a link that was there before.
  if (writeFile) {
    if (!mayReplace()) return false;
    if (!writer.Commit()) {
      const int error = writer.GetError() ? writer.GetError().value() : errno;
      return CSpaceLedger::IsLackOfRoom(error) ? RefuseForLackOfRoom(info, target, error) : false;
    }
    if (replacesLink) {
      m_checkedFolders.clear();
      m_madeLinks.erase(Child(RealPath(Parent(target)), parts.back()));
    }
    return true;
  }
  const std::string realParent = RealPath(Parent(target));
  if (realParent.empty()) return false;

  // The link must lead to a place inside the folder, judged from where it
  // really stands and through the links there now. An absolute link never
  // does: the folder may be moved.
  if (content.find('\0') != std::string::npos) {
    return Refuse(info, "the link text holds a NUL byte");
  }
  if (content.empty() || content[0] == '/') return false;
  std::string end = realParent;
  int hops = 0;
  if (!FollowLink(m_realFolder, end, content, hops) || !mayReplace()) return false;
  // Made beside the target and renamed over it, so that what stood there
  // stays until the link is in place.
  std::string temp;
  if (!platform::CreateTemporaryLink(target, content, temp)) return false;
  if (modified != static_cast<time_t>(-1)) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = modified;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  m_checkedFolders.clear();
  m_madeLinks.insert(Child(realParent, parts.back()));
  return true;
}

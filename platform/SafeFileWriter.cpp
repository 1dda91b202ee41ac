#include "platform/SafeFileWriter.h"

#include "platform/FileRead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

namespace platform {
namespace {

constexpr size_t kTemporaryStemBytes = 32;
constexpr size_t kTemporaryLetters = 6;
constexpr std::string_view kTemporaryEnd = ".tmp";

// Follows the links as ResolveLinkChain does; found tells whether the file
// finally named exists, and st is its lstat then.
bool ResolveLinks(std::filesystem::path& path, std::error_code& error, bool& found,
                  struct stat& st) {
  error.clear();
  for (int hop = 0; hop < 40; ++hop) {
    if (::lstat(path.c_str(), &st) != 0) {
      found = false;  // creating the file will tell why, if it cannot be made
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      found = true;
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
    if (static_cast<size_t>(n) == link.size()) continue;  // the link grew meanwhile: read again
    link.resize(static_cast<size_t>(n));
    const std::filesystem::path to = link;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return false;
}

// Makes something under a free name beginning with prefix: make is called
// with each name tried and answers like open or symlink (-1 and errno EEXIST
// when the name is taken, so the next is tried).
template <typename Make>
int MakeUnderFreeName(const std::string& prefix, std::string& made, Make make) {
  thread_local std::minstd_rand random(static_cast<unsigned>(std::random_device()()));
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = prefix;
    for (size_t i = 0; i < kTemporaryLetters; ++i)
      made += kLetters[random() % (sizeof kLetters - 1)];
    const int result = make(made);
    if (result >= 0 || errno != EEXIST) return result;
  }
  errno = EEXIST;
  return -1;
}

// Creates a file of a free name beginning with prefix, never through
// anything already there.
int CreateUniqueFile(const std::string& prefix, mode_t mode, std::string& made) {
  const int fd = MakeUnderFreeName(prefix, made, [mode](const std::string& name) {
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
  if (fd >= 0) KeepOwnersBits(fd, mode);
  return fd;
}

}  // namespace

std::string TemporaryNamePrefix(std::string_view name) {
  size_t n = std::min(name.size(), kTemporaryStemBytes);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::string prefix = ".";
  prefix += name.substr(0, n);
  prefix += kTemporaryEnd;
  return prefix;
}

bool IsTemporaryName(std::string_view name, std::string_view target) {
  if (name.size() <= kTemporaryLetters) return false;
  const std::string_view letters = name.substr(name.size() - kTemporaryLetters);
  const std::string_view prefix = name.substr(0, name.size() - kTemporaryLetters);
  if (!std::all_of(letters.begin(), letters.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      }))
    return false;
  if (!target.empty()) return prefix == TemporaryNamePrefix(target);
  return prefix.size() > 1 + kTemporaryEnd.size() &&
         prefix.size() <= 1 + kTemporaryStemBytes + kTemporaryEnd.size() && prefix.front() == '.' &&
         prefix.ends_with(kTemporaryEnd);
}

std::vector<std::filesystem::path> RemoveLeftTemporaryFiles(const std::filesystem::path& target) {
  std::vector<std::filesystem::path> removed;
  const std::filesystem::path folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string name = target.filename().string();
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return removed;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return removed;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryName(entry->d_name, name)) found.emplace_back(entry->d_name);
  }
  for (const std::string& left : found) {
    struct stat status {};
    // Looked at and removed through the folder's descriptor: unlinkat
    // removes a name, never what a link swapped in since leads to.
    if (::fstatat(dirFd, left.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
      continue;
    if (::unlinkat(dirFd, left.c_str(), 0) == 0) removed.push_back(folder / left);
  }
  ::closedir(dir);  // closes dirFd
  return removed;
}

bool CreateTemporaryLink(const std::filesystem::path& target, const std::string& content,
                         std::string& temp) {
  const std::filesystem::path prefix =
      target.parent_path() / TemporaryNamePrefix(target.filename().string());
  const int made = MakeUnderFreeName(prefix.string(), temp, [&content](const std::string& name) {
    return ::symlink(content.c_str(), name.c_str());
  });
  if (made < 0) temp.clear();
  return made >= 0;
}

bool ResolveLinkChain(std::filesystem::path& path, std::error_code& error) {
  bool found = false;
  struct stat st {};
  return ResolveLinks(path, error, found, st);
}

int MakeOwnFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) return errno;
  const mode_t owners = mode & S_IRWXU;
  // Looked at and changed through a descriptor that follows no link; one
  // without the owner's read bit opens only as a path, which chmod reaches
  // through its name under /proc.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & owners) != owners) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    (void)::chmod(self.c_str(), (st.st_mode & 07777) | owners);
  }
  ::close(fd);
  return 0;
}

void KeepOwnersBits(int fd, mode_t mode) {
  const mode_t owners = mode & S_IRWXU;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & owners) != owners)
    (void)::fchmod(fd, (st.st_mode & 07777) | owners);
}

mode_t CurrentUmask() {
  std::string status;
  if (ReadWholeFile("/proc/self/status", status)) {
    const size_t at = status.find("\nUmask:");
    if (at != std::string::npos) {
      return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

bool SyncFolder(const std::filesystem::path& folder, std::error_code* error) {
  if (error) error->clear();
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a folder we may write but not read: nothing to sync through
  bool ok = true;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) {
    if (error) *error = std::error_code(errno, std::generic_category());
    ok = false;
  }
  ::close(fd);
  return ok;
}

bool SyncFileSystem(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

CSafeFileWriter::~CSafeFileWriter() {
  Discard();
}

void CSafeFileWriter::Discard() {
  if (m_fp) {
    std::fclose(m_fp);
    m_fp = nullptr;
  } else if (m_fd >= 0) {
    ::close(m_fd);
  }
  m_fd = -1;
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

bool CSafeFileWriter::Fail(int err) {
  m_error = std::error_code(err ? err : EIO, std::generic_category());
  Discard();
  return false;
}

bool CSafeFileWriter::Open(const std::filesystem::path& target, mode_t newFileMode) {
  Discard();
  m_error.clear();
  m_setTimes = false;
  m_exactOwnerAndMode = false;
  m_target = target;
  std::error_code error;
  if (m_replaceLinks) {
    m_replaces = ::lstat(m_target.c_str(), &m_old) == 0 && !S_ISLNK(m_old.st_mode);
  } else if (!ResolveLinks(m_target, error, m_replaces, m_old)) {
    return Fail(error.value());
  }
  std::string temp;
  // Beside the target, so the rename stays within one file system.
  const std::filesystem::path prefix =
      m_target.parent_path() / TemporaryNamePrefix(m_target.filename().string());
  const int fd = CreateUniqueFile(prefix.string(), m_replaces ? 0600 : (newFileMode & 0777), temp);
  if (fd < 0) return Fail(errno);
  m_temp = temp;
  m_fd = fd;
  return true;
}

FILE* CSafeFileWriter::Get() const {
  if (!m_fp && m_fd >= 0) m_fp = ::fdopen(m_fd, "wb");
  return m_fp;
}

void CSafeFileWriter::SetOwnerAndMode(uid_t owner, gid_t group, mode_t mode) {
  m_exactOwnerAndMode = true;
  m_owner = owner;
  m_group = group;
  m_mode = mode & 07777;
}

void CSafeFileWriter::SetTimes(const struct timespec& accessed, const struct timespec& modified) {
  m_times[0] = accessed;
  m_times[1] = modified;
  m_setTimes = true;
}

bool CSafeFileWriter::Write(std::string_view bytes) {
  if (m_fd < 0) return false;
  if (bytes.empty()) return true;
  if (m_fp) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_fp) == bytes.size()) return true;
    m_error = std::error_code(errno ? errno : EIO, std::generic_category());
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error = std::error_code(n < 0 ? errno : EIO, std::generic_category());
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CSafeFileWriter::Commit() {
  if (m_fd < 0) return false;
  if (m_error) return Fail(m_error.value());  // a write failed before
  if (m_fp) {
    if (std::fflush(m_fp) != 0) return Fail(errno);
    if (std::ferror(m_fp)) return Fail(EIO);  // a write through Get() failed
  }
  const int fd = m_fd;

  if (m_exactOwnerAndMode) {
    // Owner first here too; a change of owner clears the set-id bits, so the
    // mode is set again after one.
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return Fail(errno);
    bool owned = mine.st_uid == m_owner && mine.st_gid == m_group;
    const bool chowned = !owned && ::fchown(fd, m_owner, m_group) == 0;
    owned = owned || chowned;
    const mode_t mode = m_mode & (owned ? 07777 : 0777);
    if (chowned || (mine.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
  } else if (m_replaces) {
    // Owner first: a change of owner clears the set-id bits that the mode
    // then puts back. Those bits are kept only with the owner and group they
    // belong to.
    bool sameOwner = true;
    struct stat mine {};
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != m_old.st_uid || mine.st_gid != m_old.st_gid)) {
      if (::fchown(fd, m_old.st_uid, m_old.st_gid) != 0) {
        sameOwner = false;
        (void)::fchown(fd, static_cast<uid_t>(-1),
                       m_old.st_gid);  // the group at least, if we are in it
      }
    }
    mode_t mode = m_old.st_mode & (sameOwner ? 07777 : 0777);
    if (m_ownerWritable) mode |= S_IWUSR;
    if (::fchmod(fd, mode) != 0) return Fail(errno);
  }
  if (m_setTimes && ::futimens(fd, m_times) != 0) return Fail(errno);

  if (m_durable && ::fsync(fd) != 0) return Fail(errno);
  const int closed = m_fp ? std::fclose(m_fp) : ::close(fd);
  m_fp = nullptr;
  m_fd = -1;
  if (closed != 0) return Fail(errno);
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return Fail(errno);
  m_temp.clear();
  if (!m_durable || !m_syncFolder) return true;
  std::error_code error;
  if (!SyncFolder(m_target.parent_path(), &error)) {
    m_error = error;  // the new file is in place, but may not outlive a power loss
    return false;
  }
  return true;
}

bool WriteFileSafely(const std::filesystem::path& path, std::string_view text,
                     std::error_code* error, mode_t newFileMode) {
  CSafeFileWriter writer;
  const bool ok = writer.Open(path, newFileMode) && writer.Write(text) && writer.Commit();
  if (error) *error = writer.GetError();
  return ok;
}

}  // namespace platform

#include "engine/CopyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/ProgressWeight.h"
#include "engine/SpaceLedger.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "platform/ProgramFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/Shell.h"

namespace {

std::atomic<int64_t> g_writeFaultAfter{-1};

// Bigger than a disk block so that copying a tree keeps up with cp; the
// progress is posted only when its units change, whatever the block size.
constexpr size_t kBlockSize = 256 * 1024;

class CFd {
 public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int Get() const { return m_fd; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A link is copied as a link: made under a free name beside the target and
// renamed over it.
int CopyLink(const std::string& source, const std::string& target) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(source.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return UPDATE_ERROR_COPY_FILE;
  const std::string to(buffer.data(), static_cast<size_t>(n));
  std::string temp;
  if (!platform::CreateTemporaryLink(target, to, temp)) return UPDATE_ERROR_COPY_FILE;
  if (::rename(temp.c_str(), target.c_str()) == 0) return -1;
  ::unlink(temp.c_str());
  return UPDATE_ERROR_COPY_FILE;
}

// Logs why the target's folder is not there, with the way out where
// something else stands in its place (the install does not remove what it
// was not told to: it may be the application's).
int FolderError(const std::string& target, const std::string& why) {
  std::string text = "Copy error: " + target + ": " + why;
  static constexpr std::string_view kFolder = "the folder ";
  const size_t end = why.find(" cannot be made: a ");
  if (why.starts_with(kFolder) && end != std::string::npos && why.ends_with(" is in its place")) {
    const std::string folder = why.substr(kFolder.size(), end - kFolder.size());
    text += "; the way out: move it away if the application no longer needs it (mv " +
            platform::ShellWord(folder) + " " + platform::ShellWord(folder + ".old") +
            "), and run again";
  }
  CLog::GetInstance().WriteOwn(text);
  return UPDATE_ERROR_WRITE_FILE;
}

// The copy of a link gets the link's own times.
int CopyLinkWithTimes(const std::string& source, const std::string& target,
                      const struct stat& sourceStat) {
  int result = CopyLink(source, target);
  if (result >= 0) {
    const std::string folder = ParentOf(target);
    std::string why = "it has no folder";
    if (folder.empty() || !CFunctions::GetInstance().CreateFolderPath(folder, &why))
      return FolderError(target, why);
    result = CopyLink(source, target);
  }
  if (result < 0) {
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  return result;
}

// Logs why the target could not be written; a lack of room with what the
// run needs there and the way out, which *noSpace receives.
int CopyError(const std::string& target, const std::string& reason, int error = 0,
              std::string* noSpace = nullptr) {
  std::string text = "Copy error: " + target + ": " + reason;
  if (CSpaceLedger::IsLackOfRoom(error)) {
    const std::string lack = CSpaceLedger::DescribeLack(target);
    text += "; " + lack;
    if (noSpace) *noSpace = lack;
  }
  CLog::GetInstance().WriteOwn(text);
  return UPDATE_ERROR_COPY_FILE;
}

// False (errno ENOSPC) when the write fault covers these bytes.
bool PassesWriteFault(int64_t offset, size_t length) {
  const int64_t fault = g_writeFaultAfter.load();
  if (fault >= 0 && offset + static_cast<int64_t>(length) > fault) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// Moves the bytes of in to the writer's file: in the kernel where the file
// systems allow it, else through a buffer made once per thread. Calls
// progress with the bytes done after each block.
bool CopyBytes(int in, platform::CSafeFileWriter& writer, int64_t length,
               const std::function<void(int64_t done)>& progress) {
  int64_t done = 0;
  bool inKernel = true;
  const int out = writer.GetDescriptor();
  for (;;) {
    if (inKernel) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kBlockSize, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Another file system, or one that cannot: copy through memory
        // from where the kernel stopped.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM) {
          return false;
        }
        inKernel = false;
        continue;
      }
      if (n == 0 && done == 0 && length > 0) {
        inKernel = false;  // a file system that reports no bytes to move: read them
        continue;
      }
      if (n == 0) return true;
      if (!PassesWriteFault(done, static_cast<size_t>(n))) return false;
      done += n;
      progress(done);
      continue;
    }
    thread_local const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    const ssize_t n = ::read(in, buffer.get(), kBlockSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!WriteCopyBlock(writer, buffer.get(), static_cast<size_t>(n), done)) return false;
    done += n;
    progress(done);
  }
}

// Gives the file left as it was, open as fd (*now as fstat found it), the
// source's owner and group, where the process may, its mode (the set-id
// bits only with the owner they belong to) and its times; what is so
// already is left alone. Only through the descriptor: a name may lead
// elsewhere by the time it is looked up again.
void ApplyOwnerAndMode(int fd, const struct stat& now, const struct stat& source) {
  bool owned = now.st_uid == source.st_uid && now.st_gid == source.st_gid;
  const bool chowned = !owned && ::fchown(fd, source.st_uid, source.st_gid) == 0;
  owned = owned || chowned;
  const mode_t mode = source.st_mode & (owned ? 07777 : 0777);
  if (chowned || (now.st_mode & 07777) != mode) ::fchmod(fd, mode);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  ::futimens(fd, times);
}

// The regular file at target, opened without following a link, when it
// holds exactly the bytes of in and has no other name (a second hard link
// may be anyone's file: its owner and mode are not to follow the source);
// -1 otherwise. *found is its fstat. in is read from its start and left at
// its start.
int OpenWhenSameBytes(int in, const struct stat& source, const std::string& target,
                      struct stat* found) {
  struct stat& st = *found;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != source.st_size)
    return -1;
  CFd other(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (other.Get() < 0 || ::fstat(other.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_nlink != 1 || st.st_size != source.st_size)
    return -1;
  std::vector<char> mine(64 * 1024);
  std::vector<char> theirs(mine.size());
  bool same = true;
  for (;;) {
    const ssize_t n = ::read(in, mine.data(), mine.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && ::read(other.Get(), theirs.data(), 1) == 0;
      break;
    }
    ssize_t got = 0;
    while (got < n) {
      const ssize_t m = ::read(other.Get(), theirs.data() + got, static_cast<size_t>(n - got));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) break;
      got += m;
    }
    if (got != n || std::memcmp(mine.data(), theirs.data(), static_cast<size_t>(n)) != 0) {
      same = false;
      break;
    }
  }
  ::lseek(in, 0, SEEK_SET);
  return same ? other.Release() : -1;
}

bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string text = path.string();
  std::string base = folder.string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return text == base || (text.size() > base.size() && text.starts_with(base) &&
                          (base == "/" || text[base.size()] == '/'));
}

}  // namespace

std::string FindWriteOutsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return {};
  std::error_code error;
  const std::filesystem::path named = std::filesystem::path(path).lexically_normal();
  const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path realBase = std::filesystem::weakly_canonical(base, error);
  if (error) return {};
  if (!IsWithin(named, base) && !IsWithin(named, realBase)) return {};
  // The folders' links first, then a chain of links at the end, which may
  // name a file that does not exist yet; then its folders once more.
  std::filesystem::path lands = std::filesystem::weakly_canonical(named, error);
  if (error) return {};
  if (!platform::ResolveLinkChain(lands, error)) return {};
  lands = std::filesystem::weakly_canonical(lands, error);
  if (error || IsWithin(lands, realBase)) return {};
  return lands.string();
}

void SetWriteFaultAfter(int64_t bytes) {
  g_writeFaultAfter = bytes;
}

bool WriteCopyBlock(platform::CSafeFileWriter& writer, const char* data, size_t length,
                    int64_t offset) {
  if (!PassesWriteFault(offset, length)) return false;
  return writer.Write(std::string_view(data, length));
}

int CopyOneFile(const std::string& source, const std::string& target, bool skipWhenExists,
                const CopyProgress& progress, ECopySync sync, bool newProgramsRunnable, bool exact,
                std::string* noSpace) {
  struct stat st {};
  if (skipWhenExists && ::lstat(target.c_str(), &st) == 0) return -1;

  // Opened without following a link and without waiting on a pipe; what
  // it is shows once it is open.
  const CFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (in.Get() < 0) {
    if (::lstat(source.c_str(), &st) != 0) return UPDATE_ERROR_FILE_NOT_FOUND;
    if (S_ISLNK(st.st_mode)) return CopyLinkWithTimes(source, target, st);
    return UPDATE_ERROR_COPY_FILE;
  }
  if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return UPDATE_ERROR_COPY_FILE;
  const mode_t newMode = newProgramsRunnable && platform::IsProgramFile(in.Get())
                             ? platform::RunnableMode(st.st_mode)
                             : st.st_mode & 07777;
  struct stat found {};
  if (exact) {
    const CFd same(OpenWhenSameBytes(in.Get(), st, target, &found));
    if (same.Get() >= 0) {
      // Unchanged: nothing is written, so a file that cannot be written but
      // was never changed is no failure.
      ApplyOwnerAndMode(same.Get(), found, st);
      return -1;
    }
  }

  // The target's folder is made only when the target cannot be opened for
  // want of it.
  platform::CSafeFileWriter writer;
  writer.SetDurable(sync != ECopySync::None);
  writer.SetSyncFolder(sync == ECopySync::FileAndFolder);
  // An exact copy puts back a file where a link may stand now.
  writer.SetReplaceLinks(exact);
  if (!writer.Open(target, newMode)) {
    const std::error_code error = writer.GetError();
    if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      return CopyError(target, error.message(), error.value(), noSpace);
    }
    const std::string folder = ParentOf(target);
    std::string why = "it has no folder";
    if (folder.empty() || !CFunctions::GetInstance().CreateFolderPath(folder, &why))
      return FolderError(target, why);
    if (!writer.Open(target, newMode))
      return CopyError(target, writer.GetError().message(), writer.GetError().value(), noSpace);
  }
  // An existing target keeps its mode, made writable so that the next
  // update can replace it again.
  writer.SetOwnerWritable(true);
  writer.SetTimes(st.st_atim, st.st_mtim);
  if (exact) writer.SetOwnerAndMode(st.st_uid, st.st_gid, st.st_mode);

  const int64_t length = st.st_size;
  const int weight = GetProgressWeight(length);
  int lastUnits = 0;
  const bool copied = CopyBytes(in.Get(), writer, length, [&](int64_t done) {
    const int units = GetProgressUnits(done, length, weight);
    if (units != lastUnits) {
      lastUnits = units;
      if (progress) progress(units, weight);
    }
  });
  const int copyErrno = errno;
  if (!copied || !writer.Commit()) {
    const std::error_code error = writer.GetError();
    const int number = error ? error.value() : copied ? errno : copyErrno;
    return CopyError(target, error ? error.message() : std::strerror(number), number, noSpace);
  }
  return -1;
}

bool StartTransfer(CThread* worker, const CThreadRef& owner) {
  if (!worker) return false;
  SMessage setOwner = SMessage::Make(WM_SET_OWNER);
  setOwner.m_value = owner;
  worker->Post(std::move(setOwner));
  worker->Post(WM_START_TRANSFER);
  return true;
}

CCopyFile::CCopyFile(std::string source, std::string target, bool skipWhenExists,
                     bool newProgramsRunnable, bool exact, ECopySync sync)
    : CThread("CCopyFile"),
      m_source(std::move(source)),
      m_target(std::move(target)),
      m_skip(skipWhenExists),
      m_newProgramsRunnable(newProgramsRunnable),
      m_exact(exact),
      m_sync(sync) {}

bool CCopyFile::InitInstance() {
  CLog::GetInstance().WriteOwn("CCopyFile::InitInstance");
  return true;
}

int CCopyFile::ExitInstance() {
  CLog::GetInstance().WriteOwn("CCopyFile::ExitInstance");
  return CThread::ExitInstance();
}

void CCopyFile::OnMessage(const SMessage& message) {
  if (message.m_id != WM_START_TRANSFER) return;
  std::string noSpace;
  const int result = CopyOneFile(
      m_source, m_target, m_skip,
      [this](int units, int weight) { PostToOwner(WM_TRANSFER_PROGRESS, units, weight); }, m_sync,
      m_newProgramsRunnable, m_exact, &noSpace);
  if (result < 0) {
    PostToOwner(WM_TRANSFER_DONE);
  } else {
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, result, noSpace));
  }
  PostQuit();
}

#include "engine/CopyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/ProgressWeight.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "platform/SafeFileWriter.h"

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
  std::random_device random;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string temp = target + ".tmp" + std::to_string(random() % 1000000);
    if (::symlink(to.c_str(), temp.c_str()) == 0) {
      if (::rename(temp.c_str(), target.c_str()) == 0) return -1;
      ::unlink(temp.c_str());
      return UPDATE_ERROR_COPY_FILE;
    }
    if (errno != EEXIST) return UPDATE_ERROR_COPY_FILE;
  }
  return UPDATE_ERROR_COPY_FILE;
}

}  // namespace

void SetWriteFaultAfter(int64_t bytes) {
  g_writeFaultAfter = bytes;
}

bool WriteCopyBlock(platform::CSafeFileWriter& writer, const char* data, size_t length,
                    int64_t offset) {
  const int64_t fault = g_writeFaultAfter.load();
  if (fault >= 0 && offset + static_cast<int64_t>(length) > fault) {
    errno = ENOSPC;
    return false;
  }
  return writer.Write(std::string_view(data, length));
}

int CopyOneFile(const std::string& source, const std::string& target, bool skipWhenExists,
                const CopyProgress& progress, bool durable) {
  struct stat targetStat {};
  const bool targetExists = ::lstat(target.c_str(), &targetStat) == 0;
  if (skipWhenExists && targetExists) return -1;

  struct stat sourceStat {};
  if (::lstat(source.c_str(), &sourceStat) != 0) return UPDATE_ERROR_FILE_NOT_FOUND;
  const std::string folder = ParentOf(target);
  if (!folder.empty() && !CFunctions::GetInstance().CreateFolderPath(folder)) {
    return UPDATE_ERROR_WRITE_FILE;
  }

  if (S_ISLNK(sourceStat.st_mode)) {
    const int result = CopyLink(source, target);
    if (result < 0) {
      const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
      ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return result;
  }
  if (!S_ISREG(sourceStat.st_mode)) return UPDATE_ERROR_COPY_FILE;

  const CFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return UPDATE_ERROR_COPY_FILE;
  struct stat openStat {};
  if (::fstat(in.Get(), &openStat) != 0) return UPDATE_ERROR_COPY_FILE;

  platform::CSafeFileWriter writer;
  if (!writer.Open(target, openStat.st_mode & 07777)) return UPDATE_ERROR_COPY_FILE;
  writer.SetDurable(durable);

  const int64_t length = openStat.st_size;
  const int weight = GetProgressWeight(length);
  int lastUnits = 0;
  std::vector<char> buffer(kBlockSize);
  int64_t done = 0;
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return UPDATE_ERROR_COPY_FILE;
    }
    if (n == 0) break;
    if (!WriteCopyBlock(writer, buffer.data(), static_cast<size_t>(n), done)) {
      return UPDATE_ERROR_COPY_FILE;
    }
    done += n;
    const int units = GetProgressUnits(done, length, weight);
    if (units != lastUnits) {
      lastUnits = units;
      if (progress) progress(units, weight);
    }
  }
  if (!writer.Commit()) return UPDATE_ERROR_COPY_FILE;

  const std::filesystem::path& written = writer.GetTarget();
  // An existing target kept its mode; it is made writable, so the next
  // update can replace it again.
  if (targetExists) {
    struct stat now {};
    if (::stat(written.c_str(), &now) == 0 && !(now.st_mode & S_IWUSR)) {
      ::chmod(written.c_str(), (now.st_mode & 07777) | S_IWUSR);
    }
  }
  const struct timespec times[2] = {openStat.st_atim, openStat.st_mtim};
  ::utimensat(AT_FDCWD, written.c_str(), times, 0);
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

CCopyFile::CCopyFile(std::string source, std::string target, bool skipWhenExists)
    : CThread("CCopyFile"),
      m_source(std::move(source)),
      m_target(std::move(target)),
      m_skip(skipWhenExists) {}

bool CCopyFile::InitInstance() {
  CLog::GetInstance().Write("CCopyFile::InitInstance");
  return true;
}

int CCopyFile::ExitInstance() {
  CLog::GetInstance().Write("CCopyFile::ExitInstance");
  return CThread::ExitInstance();
}

void CCopyFile::OnMessage(const SMessage& message) {
  if (message.m_id != WM_START_TRANSFER) return;
  const int result = CopyOneFile(m_source, m_target, m_skip, [this](int units, int weight) {
    PostToOwner(WM_TRANSFER_PROGRESS, units, weight);
  });
  if (result < 0) {
    PostToOwner(WM_TRANSFER_DONE);
  } else {
    PostToOwner(WM_TASK_ERROR, result);
  }
  PostQuit();
}

#include "engine/ResumeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"

namespace {

bool ToLocal(RemoteTime time, struct tm& local) {
  const time_t t = static_cast<time_t>(time);
  return ::localtime_r(&t, &local) != nullptr;
}

constexpr const char* kTimeZeroStamp = "19700101000000";

}  // namespace

std::string RenderRemoteDate(RemoteTime time) {
  struct tm local {};
  char text[64];
  if (!ToLocal(time, local)) return "0000-00-00";
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

std::string RenderRemoteDateTime(RemoteTime time) {
  struct tm local {};
  char text[96];
  if (!ToLocal(time, local)) return "0000-00-00/-1:-1:-1";
  std::snprintf(text, sizeof text, "%04d-%02d-%02d/%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string RenderResumeStamp(RemoteTime time) {
  struct tm local {};
  if (!ToLocal(time, local)) return {};
  char text[64];
  if (::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) == 0) return {};
  return text;
}

std::string GetResumeFilePath(const std::string& localPath) {
  return localPath + ".rsm";
}

namespace {

// The stamp and the count of failed resumes of a resume file's text.
std::string StampOf(const std::string& text) {
  return text.substr(0, std::min(text.find('\0'), text.find('\n')));
}

int FailedResumesOf(const std::string& text) {
  const size_t line = text.find('\n');
  if (line == std::string::npos) return 0;
  int runs = 0;
  const char* first = text.data() + line + 1;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), runs);
  return error == std::errc() && end != first && runs > 0 ? runs : 0;
}

}  // namespace

int GetFailedResumes(const std::string& localPath) {
  std::string text;
  if (!platform::ReadWholeFile(GetResumeFilePath(localPath), text)) return 0;
  return FailedResumesOf(text);
}

void NoteFailedResumes(const std::string& localPath, int runs) {
  std::string text;
  if (!platform::ReadWholeFile(GetResumeFilePath(localPath), text)) return;
  const std::string stamp = StampOf(text);
  if (stamp.empty()) return;
  platform::CSafeFileWriter writer;
  // Lost in a power loss, it costs a whole download, never a wrong file:
  // the file is checked against its SHA-256 all the same.
  writer.SetDurable(false);
  if (!writer.Open(GetResumeFilePath(localPath), 0644)) return;
  if (!writer.Write(runs > 0 ? stamp + "\n" + std::to_string(runs) : stamp)) return;
  writer.Commit();
}

bool ResumeCheckPasses(const std::string& localPath, std::optional<RemoteTime> remoteTime) {
  std::error_code error;
  const std::string resumePath = GetResumeFilePath(localPath);
  if (!std::filesystem::is_regular_file(localPath, error) ||
      !std::filesystem::is_regular_file(resumePath, error))
    return false;
  std::string stamp;
  if (!platform::ReadWholeFile(resumePath, stamp)) return false;
  stamp = StampOf(stamp);
  if (stamp.empty() || stamp == kTimeZeroStamp || !remoteTime || *remoteTime <= 0) return false;
  return RenderResumeStamp(*remoteTime) == stamp;
}

void WriteResumeFile(const std::string& localPath, std::optional<RemoteTime> remoteTime) {
  platform::CSafeFileWriter writer;
  // Lost in a power loss, it costs a whole download, never a wrong file:
  // the file is checked against its SHA-256 all the same.
  writer.SetDurable(false);
  if (!writer.Open(GetResumeFilePath(localPath), 0644)) return;
  if (remoteTime && *remoteTime > 0 && !writer.Write(RenderResumeStamp(*remoteTime))) return;
  writer.Commit();
}

int ResumeIntoNewFile(int partialFd, const std::string& localPath) {
  struct stat partial {};
  if (::fstat(partialFd, &partial) != 0) return -1;
  const std::filesystem::path target(localPath);
  // The safe writer's kind of temporary name, so that a run cut off here
  // leaves a file the cleanups know.
  std::string temp = (target.parent_path() /
                      (platform::TemporaryNamePrefix(target.filename().string()) + "XXXXXX"))
                         .string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  const auto fail = [&] {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = error;
    return -1;
  };
  if (::fchmod(fd, partial.st_mode & 0777) != 0) return fail();
  // The bytes it has now, no more: a writer that goes on adding never holds
  // the copy up. Whatever the bytes are, they are checked with the rest.
  const loff_t size = partial.st_size;
  loff_t from = 0;
  while (from < size) {
    const ssize_t copied =
        ::copy_file_range(partialFd, &from, fd, nullptr,
                          static_cast<size_t>(std::min<loff_t>(size - from, 1 << 20)), 0);
    if (copied == 0) break;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return fail();
    // A file system without it: read and write.
    char block[64 * 1024];
    while (from < size) {
      const ssize_t got = ::pread(
          partialFd, block, static_cast<size_t>(std::min<loff_t>(size - from, sizeof block)), from);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail();
      if (got == 0) break;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(fd, block + done, static_cast<size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail();
        done += put;
      }
      from += got;
    }
    break;
  }
  if (::rename(temp.c_str(), localPath.c_str()) != 0) return fail();
  return fd;
}

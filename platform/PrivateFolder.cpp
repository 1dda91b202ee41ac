#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// The fault of one part of the walk, or empty. Only the last part must be
// this account's alone; a part above it may let others write where its
// sticky bit keeps them to their own names (the part below it is then
// judged as root's or this account's).
std::string JudgePart(const std::string& path, bool bLast) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path + " cannot be checked: " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  const uid_t self = ::geteuid();
  if (st.st_uid != self && (bLast || st.st_uid != 0))
    return path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  const bool bOthersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (bOthersWrite && (bLast || (st.st_mode & S_ISVTX) == 0))
    return path + " is writable by group or others";
  return {};
}

// Walks the parts of folder from "/", the last one judged as the folder
// itself unless bAboveOnly.
std::string Walk(const std::string& folder, bool bAboveOnly) {
  if (folder.empty() || folder.front() != '/') return folder + " is not an absolute path";
  std::vector<std::string> paths{"/"};
  for (size_t start = 1; start <= folder.size();) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string part = folder.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return folder + " is not a plain path";
    paths.push_back(folder.substr(0, end));
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const bool bLast = !bAboveOnly && i + 1 == paths.size();
    if (std::string fault = JudgePart(paths[i], bLast); !fault.empty()) return fault;
  }
  return {};
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::string FindFolderOthersMayChange(const std::string& folder) {
  return Walk(folder, false);
}

std::string MakePrivateFolder(const std::string& path, std::string* why) {
  const auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return std::string();
  };
  if (path.empty() || path.front() != '/' || path == "/")
    return refuse(path + " is not an absolute path");
  // Nothing is made where another account could take it away.
  if (std::string fault = Walk(ParentOf(path), true); !fault.empty()) return refuse(fault);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return refuse(path + " cannot be made: " + std::strerror(errno));
  // What is judged and closed is what is there, never what a link leads
  // to; the folder is held by a descriptor that needs no right to read it
  // (a mask may have made it without one).
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::string fault = JudgePart(path, true);  // a link, no folder
    return refuse(fault.empty() ? path + " cannot be checked: " + std::strerror(error) : fault);
  }
  struct stat st {};
  std::string fault;
  if (::fstat(fd, &st) != 0) {
    fault = path + " cannot be checked: " + std::strerror(errno);
  } else if (st.st_uid != ::geteuid()) {
    fault = path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & 07777) != 0700) {
    // No other account can exchange the folder in a parent judged above, so
    // the mode set by name lands on the folder held; the descriptor shows it.
    if (::chmod(path.c_str(), 0700) != 0) {
      fault = path + " cannot be closed to others: " + std::strerror(errno);
    } else if (::fstat(fd, &st) != 0 || (st.st_mode & 07777) != 0700) {
      fault = path + " changed while it was closed to others";
    }
  }
  ::close(fd);
  if (fault.empty()) fault = Walk(path, false);
  return fault.empty() ? path : refuse(fault);
}

}  // namespace platform

#include "platform/FileTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

std::string Judge(const struct stat& st, const std::string& path) {
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " is writable by group or others";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  return {};
}

}  // namespace

std::string FindChangeableByOthers(const std::string& path, bool mayBeMissing, bool refuseLinks) {
  struct stat st {};
  const int result = refuseLinks ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (result != 0) {
    if (mayBeMissing && errno == ENOENT) return {};
    return path + " cannot be checked: " + std::strerror(errno);
  }
  return Judge(st, path);
}

std::string FindChangeableByOthers(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return path + " cannot be checked: " + std::strerror(errno);
  return Judge(st, path);
}

}  // namespace platform

#include "platform/FileTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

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

namespace {

bool IsWithin(const std::string& real, const std::string& folder) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return real == folder || real.starts_with(prefix);
}

// Puts the parts of a path (without "" and ".") before those to come.
void PushFront(std::deque<std::string>& parts, const std::string& path) {
  std::deque<std::string> mine;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") mine.push_back(std::move(part));
    start = end + 1;
  }
  parts.insert(parts.begin(), mine.begin(), mine.end());
}

std::string Parent(const std::string& real) {
  const size_t slash = real.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
}

}  // namespace

std::string FindChangeableFolder(const std::string& folder, const std::vector<std::string>& roots,
                                 std::string* found) {
  const std::vector<SChangeable> all = FindChangeableFolders(folder, roots, true);
  if (all.empty()) return {};
  if (found) *found = all.front().path;
  return all.front().reason;
}

std::vector<SChangeable> FindChangeableFolders(const std::string& folder,
                                               const std::vector<std::string>& roots,
                                               bool firstOnly) {
  std::vector<SChangeable> all;
  const auto refuse = [&all](const std::string& path, std::string reason) {
    all.push_back({path, std::move(reason), SChangeable::EKind::Unchecked});
    return all;
  };
  std::vector<std::string> realRoots;
  for (const std::string& root : roots) {
    char resolved[PATH_MAX];
    if (!root.empty() && ::realpath(root.c_str(), resolved)) realRoots.emplace_back(resolved);
  }
  const auto judged = [&realRoots](const std::string& real) {
    for (const std::string& root : realRoots)
      if (IsWithin(real, root)) return true;
    return false;
  };
  std::string at = "/";
  if (folder.empty() || folder.front() != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
      return refuse(folder, folder + " cannot be checked: " + std::strerror(errno));
    at = cwd;
  }
  std::deque<std::string> parts;
  PushFront(parts, folder);
  int hops = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == "..") {
      at = Parent(at);  // at has no links, so its parent is where ".." leads
      continue;
    }
    const std::string next = at == "/" ? "/" + part : at + "/" + part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return all;  // made by the caller, or no folder
      if (!judged(next)) return all;
      return refuse(next, next + " cannot be checked: " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) {
      std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = ::readlink(next.c_str(), text.data(), text.size());
      if (n < 0 || static_cast<size_t>(n) >= text.size() || ++hops > 40)
        return refuse(next, next + " cannot be followed");
      text.resize(static_cast<size_t>(n));
      if (text.front() == '/') at = "/";
      PushFront(parts, text);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return all;  // the write fails there
    if (judged(next)) {
      // The walk goes on past a folder refused, so that every one on the
      // way is named.
      std::string reason = FindChangeableByOthers(next, false, true);
      if (!reason.empty()) {
        all.push_back({next, std::move(reason),
                       (st.st_mode & (S_IWGRP | S_IWOTH)) != 0
                           ? SChangeable::EKind::WritableByOthers
                           : SChangeable::EKind::OtherOwner});
        if (firstOnly) return all;
      }
    }
    at = next;
  }
  return all;
}

}  // namespace platform

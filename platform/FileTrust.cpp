/*
 * Judges paths by their stat data: a symbolic link, group or other write bits, or an owner that is
 * neither the effective user nor root each give a reason text, and KindOf classifies the same
 * checks in the same order. FindChangeableFolders resolves a folder part by part, following links
 * through a deque of parts still to walk. It judges only folders that lie within the real paths of
 * the roots. DescribeWayOut groups the findings by kind into chmod, chown and rm commands.
 */
#include "platform/FileTrust.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/Shell.h"

namespace platform {

namespace {

// The checks run in a fixed order and the first that fails gives the reason; the text is empty
// when all pass.
std::string Judge(const struct stat& st, const std::string& path) {
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " is writable by group or others";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  return {};
}

// The kind of what Judge finds wrong.
SChangeable::EKind KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return SChangeable::EKind::Link;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return SChangeable::EKind::WritableByOthers;
  // Also reached when Judge found nothing, so the empty reason, not the kind, says whether
  // anything is wrong.
  return SChangeable::EKind::OtherOwner;
}

// Strictly below: "/a/b" is below "/a", but "/ab" is not, because path[2] is 'b'; a folder ending
// in '/' needs no further check.
bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

// One command for the folders, each named once: a folder with others of
// the list below it is mended with them (-R).
std::string Command(const std::string& program, const std::string& change,
                    const std::vector<std::string>& folders) {
  if (folders.empty()) return {};
  std::string words;
  bool recursive = false;
  for (const std::string& folder : folders) {
    bool covered = false, above = false;
    for (const std::string& other : folders) {
      covered = covered || IsBelow(folder, other);
      above = above || IsBelow(other, folder);
    }
    // A folder below another in the list is reached by -R on that one. For {"/a", "/a/b"} the
    // result is "chmod -R go-w /a".
    if (covered) continue;
    recursive = recursive || above;
    words += " " + ShellWord(folder);
  }
  return program + (recursive ? " -R" : "") + (change.empty() ? "" : " " + change) + words;
}

// The account the updater runs as, by name.
std::string RunningAccount() {
  const uid_t uid = ::geteuid();
  // Falls back to the numeric uid when the account has no password entry.
  if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

}  // namespace

std::string DescribeWayOut(const std::vector<SChangeable>& found) {
  std::vector<std::string> writable, owned, links;
  for (const SChangeable& one : found) {
    switch (one.kind) {
      case SChangeable::EKind::WritableByOthers:
        writable.push_back(one.path);
        break;
      case SChangeable::EKind::OtherOwner:
        owned.push_back(one.path);
        break;
      case SChangeable::EKind::Link:
        links.push_back(one.path);
        break;
      // No command mends a path that could not be checked, so any such finding gives no way out at
      // all.
      case SChangeable::EKind::Unchecked:
        return {};
    }
  }
  if (found.empty()) return {};
  const std::string account = RunningAccount();
  const std::string owner = ::geteuid() == 0 ? account : "root or " + account;
  std::string commands = Command("chmod", "go-w", writable);
  for (const std::string& more : {Command("chown", account, owned), Command("rm", "", links)})
    if (!more.empty()) commands += (commands.empty() ? "" : "; ") + more;
  return "the way out: owner " + owner + ", no write for group or others: " + commands;
}

SChangeable JudgeChangeable(const std::string& path, bool mayBeMissing, bool refuseLinks) {
  struct stat st {};
  // With refuseLinks, lstat makes the link itself the thing judged, not its target.
  const int result = refuseLinks ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (result != 0) {
    if (mayBeMissing && errno == ENOENT) return {path, {}};
    return {path, path + " cannot be checked: " + std::strerror(errno)};
  }
  return {path, Judge(st, path), KindOf(st)};
}

SChangeable JudgeChangeable(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {path, path + " cannot be checked: " + std::strerror(errno)};
  return {path, Judge(st, path), KindOf(st)};
}

std::string FindChangeableByOthers(const std::string& path, bool mayBeMissing, bool refuseLinks) {
  return JudgeChangeable(path, mayBeMissing, refuseLinks).reason;
}

// fstat on the open descriptor judges the very file the caller holds, not whatever the path names
// now.
std::string FindChangeableByOthers(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return path + " cannot be checked: " + std::strerror(errno);
  return Judge(st, path);
}

namespace {

bool IsWithin(const std::string& real, const std::string& folder) {
  // Root "/" covers every path; otherwise "/opt/app" is within "/opt", but "/optx" is not.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return real == folder || real.starts_with(prefix);
}

// Puts the parts of a path (without "" and ".") before those to come.
void PushFront(std::deque<std::string>& parts, const std::string& path) {
  std::deque<std::string> mine;
  size_t start = 0;
  // Using <= takes the part after the last slash; empty parts from "//" or a trailing slash are
  // dropped, so "a//./b/" gives a and b.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") mine.push_back(std::move(part));
    start = end + 1;
  }
  // Inserted at the front, so a link's target parts are walked before the parts that followed the
  // link.
  parts.insert(parts.begin(), mine.begin(), mine.end());
}

std::string Parent(const std::string& real) {
  const size_t slash = real.find_last_of('/');
  // "/usr" has its slash at 0 and gives "/"; "/usr/lib" gives "/usr".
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
  // Records an Unchecked finding and returns the whole list, so the caller can end the walk in one
  // statement.
  const auto refuse = [&all](const std::string& path, std::string reason) {
    all.push_back({path, std::move(reason), SChangeable::EKind::Unchecked});
    return all;
  };
  std::vector<std::string> realRoots;
  for (const std::string& root : roots) {
    char resolved[PATH_MAX];
    // Roots that cannot be resolved are dropped, so nothing is judged against them.
    if (!root.empty() && ::realpath(root.c_str(), resolved)) realRoots.emplace_back(resolved);
  }
  const auto judged = [&realRoots](const std::string& real) {
    for (const std::string& root : realRoots)
      if (IsWithin(real, root)) return true;
    return false;
  };
  std::string at = "/";
  // A relative folder is walked from the working directory, an absolute one from "/".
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
      // Outside the roots, a part that cannot be examined ends the walk without a finding.
      if (!judged(next)) return all;
      return refuse(next, next + " cannot be checked: " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) {
      // One byte more than st_size (or PATH_MAX when the size is 0) lets a truncated read show as
      // n filling the buffer. Past 40 links, a loop such as a→b→a is refused.
      std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = ::readlink(next.c_str(), text.data(), text.size());
      if (n < 0 || static_cast<size_t>(n) >= text.size() || ++hops > 40)
        return refuse(next, next + " cannot be followed");
      text.resize(static_cast<size_t>(n));
      // A relative target resolves from at, which is still the folder holding the link.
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
        all.push_back({next, std::move(reason), KindOf(st)});
        if (firstOnly) return all;
      }
    }
    // The walk advances only after this folder has been judged, so at never contains a link.
    at = next;
  }
  return all;
}

}  // namespace platform

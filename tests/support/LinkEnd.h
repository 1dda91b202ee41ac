// Where a path leads with every link on the way followed as the system
// would, also past a link whose target does not exist (yet): the rest is
// then taken as written. Unlike std::filesystem::weakly_canonical, a
// dangling link is followed too, so a link that leads out of a folder shows
// even while nothing exists where it leads.
#pragma once

#include <deque>
#include <filesystem>
#include <string>

// The absolute end of path; empty for a loop of links.
inline std::string LinkEnd(const std::filesystem::path& path) {
  std::deque<std::string> rest;
  for (const auto& part : std::filesystem::absolute(path)) rest.push_back(part.string());
  std::filesystem::path at = "/";
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    if (part.empty() || part == "/" || part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const std::filesystem::path next = at / part;
    std::error_code error;
    if (!std::filesystem::is_symlink(next, error)) {
      at = next;
      continue;
    }
    if (++hops > 40) return {};
    const std::filesystem::path target = std::filesystem::read_symlink(next, error);
    if (error) return {};
    if (target.is_absolute()) at = "/";
    std::deque<std::string> linked;
    for (const auto& item : target) linked.push_back(item.string());
    rest.insert(rest.begin(), linked.begin(), linked.end());
  }
  return at.string();
}

// The path is the folder or lies below it (both as the system names them).
inline bool IsWithin(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

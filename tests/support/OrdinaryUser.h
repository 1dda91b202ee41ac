// A step of a test run as an ordinary user. The test machines run as root,
// whom no permission stops; a fault that needs a read-only folder or a file
// of another account needs "nobody". Tests skip (with the reason) where the
// switch is impossible.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

struct SOrdinaryUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// In a child after fork, before exec: becomes the user for good.
inline bool BecomeUser(const SOrdinaryUser& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 &&
         ::getuid() == user.uid;
}

// "nobody", when this process runs as root and a child can become it; none
// otherwise, with the reason in *why.
inline std::optional<SOrdinaryUser> FindOrdinaryUser(std::string* why) {
  if (::geteuid() != 0) {
    *why = "the tests do not run as root, so they cannot switch to another user";
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam("nobody");
  if (!entry || entry->pw_uid == 0) {
    *why = "there is no user \"nobody\"";
    return std::nullopt;
  }
  const SOrdinaryUser user{entry->pw_uid, entry->pw_gid};
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(BecomeUser(user) ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "this process may not switch to \"nobody\"";
    return std::nullopt;
  }
  return user;
}

// Gives a folder and everything in it to the user (its folders above must
// let the user pass: a TempFolder's own folder is given with it).
inline void GiveTreeTo(const std::filesystem::path& folder, const SOrdinaryUser& user) {
  std::error_code ec;
  if (::lchown(folder.c_str(), user.uid, user.gid) != 0) return;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    [[maybe_unused]] const int result = ::lchown(it->path().c_str(), user.uid, user.gid);
  }
}

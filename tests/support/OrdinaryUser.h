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

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct SOrdinaryUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// In a child after fork, before exec: becomes the user for good (an
// ordinary account that already is that user stays as it is).
inline bool BecomeUser(const SOrdinaryUser& user) {
  if (user.uid != 0 && ::getuid() == user.uid && ::geteuid() == user.uid) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 &&
         ::getuid() == user.uid;
}

// Whether a child can become the user (named so in *why) and enter the
// system's temp folder, where the tests' installations lie; the reason in
// *why where not.
inline bool CanWorkAs(const SOrdinaryUser& user, std::string* why) {
  const std::string temp = std::filesystem::temp_directory_path().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!BecomeUser(user)) ::_exit(1);
    ::_exit(::access(temp.c_str(), X_OK) == 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 1) {
    *why = "this process may not switch to " + *why;
    return false;
  }
  if (WEXITSTATUS(status) != 0) {
    *why =
        *why + " may not enter the temp folder " + temp + ", where the tests install what it runs";
    return false;
  }
  return true;
}

// "nobody", when this process runs as root and a child can become it and
// enter the system's temp folder, where the tests' installations lie; none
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
  *why = "\"nobody\"";
  if (!CanWorkAs(user, why)) return std::nullopt;
  why->clear();
  return user;
}

// The account whose runs a test watches where it must be an ordinary one
// (root may look into every process, whatever it hides): this process's
// own when it is not root; as root, an account of the tests' own, a user id
// that no account of the system has (so no process of it runs but those the
// test starts), neither root's nor nobody's; none, with the reason in *why,
// where a child cannot become it.
inline std::optional<SOrdinaryUser> FindOrdinaryAccount(std::string* why) {
  if (::geteuid() != 0) return SOrdinaryUser{::getuid(), ::getgid()};
  uid_t id = 65533;
  while (id > 1000 && (::getpwuid(id) || ::getgrgid(id))) --id;
  const SOrdinaryUser user{id, static_cast<gid_t>(id)};
  *why = "the user id " + std::to_string(id);
  if (!CanWorkAs(user, why)) return std::nullopt;
  why->clear();
  return user;
}

// The build tree may lie where only its owner may enter (a home of mode
// 0700, a mktemp -d folder), so another user cannot start a program built
// there. Such a program is installed as a real installation would be: a
// copy in a folder of root's (mode 0755, so nobody else may change it)
// below the system's temp folder, made once per test process and removed
// when it ends. Returns the copy's path; a program outside the build tree
// (one a test installed itself) is returned as it is.
inline std::string ProgramForOtherUser(const std::string& program) {
#ifdef TORVANE_BIN_DIR
  const std::filesystem::path built = std::filesystem::path(TORVANE_BIN_DIR).lexically_normal();
  const std::filesystem::path wanted = std::filesystem::path(program).lexically_normal();
  if (wanted.parent_path() != built) return program;
  struct SInstalledPrograms {
    std::mutex lock;
    std::filesystem::path folder;
    std::map<std::string, std::string> copies;
    ~SInstalledPrograms() {
      std::error_code ec;
      if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
  };
  static SInstalledPrograms installed;
  const std::lock_guard<std::mutex> guard(installed.lock);
  if (const auto found = installed.copies.find(program); found != installed.copies.end())
    return found->second;
  if (installed.folder.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "torvane-programs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0)
      return program;
    installed.folder = pattern;
  }
  const std::filesystem::path copy = installed.folder / wanted.filename();
  std::error_code ec;
  std::filesystem::copy_file(wanted, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || ::chmod(copy.c_str(), 0755) != 0) return program;
  return installed.copies[program] = copy.string();
#else
  return program;
#endif
}

// The user a child becomes to act as the account FindOrdinaryAccount gave:
// none where that is this process's own.
inline const SOrdinaryUser* SwitchToAccount(const std::optional<SOrdinaryUser>& account) {
  return account && account->uid != ::geteuid() ? &*account : nullptr;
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

// Starts step in a child process of this one as the user (no program is
// run, so nothing needs installing): the child ends with step's result as
// its exit code, or 126 when it cannot become the user. Returns its pid,
// -1 when it cannot start. The step may only make system calls (the child
// of a process with threads).
inline pid_t StartAsUser(const SOrdinaryUser& user, const std::function<int()>& step) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(BecomeUser(user) ? step() : 126);
  return pid;
}

// Runs step as the user to its end: its result, or -1 when it did not end
// by itself.
inline int RunAsUser(const SOrdinaryUser& user, const std::function<int()>& step) {
  const pid_t pid = StartAsUser(user, step);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run of the built updater in a mount namespace of its own, so that a
// test may give it a small or read-only file system where its folder is
// without touching the machine's. Needs root and a kernel that allows it:
// the callers skip, saying why, where it cannot be made.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Shell.h"

// Runs the built updater in a mount namespace of its own, after prepare (in
// the child, as root) has mounted there what the case needs; its stderr goes
// to the errors file. The exit code, or 125 when no namespace or mount could
// be made.
inline int RunInMountsOfItsOwn(const std::function<bool()>& prepare, const std::string& folder,
                               const std::vector<std::string>& arguments,
                               const std::string& errors) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !prepare())
      ::_exit(125);
    if (!std::freopen(errors.c_str(), "w", stderr) || ::chdir(folder.c_str()) != 0) ::_exit(126);
    std::string program = TORVANE_BIN_DIR "/updater";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A small file system of its own at the updater folder, holding the settings.
inline bool MountUpdaterFolder(const std::string& folder, const std::string& settings,
                               const std::string& size = "256k") {
  const std::string options = "size=" + size + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  std::ofstream(folder + "/updatersettings.ini") << settings;
  return true;
}

// An ext4 image of its own (made in the test's folder, before the child):
// size as truncate takes it, this many inodes, blocks of 4096 bytes and
// none kept for root (-m 0), so that every free block is anyone's. False
// where mkfs.ext4 is missing.
inline bool MakeExt4Image(const std::string& image, const std::string& size, int inodes) {
  const std::string command = "truncate -s " + size + " " + platform::ShellWord(image) +
                              " && mkfs.ext4 -q -F -m 0 -b 4096 -N " + std::to_string(inodes) +
                              " " + platform::ShellWord(image) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Mounts the image at folder through a loop device (in the child, as
// root); the device goes with the mount when the namespace ends.
inline bool MountExt4Image(const std::string& image, const std::string& folder) {
  const std::string command =
      "mount -o loop " + platform::ShellWord(image) + " " + platform::ShellWord(folder) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && ::chmod(folder.c_str(), 0755) == 0;
}

// Runs body in a child process in a mount namespace of its own, after
// prepare (in the child, as root) has mounted there what the case needs:
// for a case of several runs on one small file system, each ending what the
// one before it said. The body reports through files outside the mounts.
// The child's exit code: 0 once body has run, 125 when no namespace or
// mount could be made.
inline int InMountsOfItsOwn(const std::function<bool()>& prepare,
                            const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !prepare())
      ::_exit(125);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

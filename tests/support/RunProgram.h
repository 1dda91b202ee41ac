// Runs one of the built programs as a second process, in a folder, with
// some environment variables removed (and as another user, when one is
// given: from a copy that user may start, see ProgramForOtherUser), and
// reads back its exit code and what it wrote on stderr.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/OrdinaryUser.h"

struct SProgramResult {
  int exitCode = -100;
  std::string errors;
};

// Starts the program in the folder without waiting for it; its stderr goes
// to the errors file. The process id.
inline pid_t StartBuiltProgram(const std::string& program, const std::string& folder,
                               const std::vector<std::string>& arguments, const std::string& errors,
                               const std::vector<std::string>& unsetVariables = {},
                               const SOrdinaryUser* user = nullptr) {
  const std::string started = user ? ProgramForOtherUser(program) : program;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const std::string& name : unsetVariables) ::unsetenv(name.c_str());
    FILE* out = std::freopen(errors.c_str(), "w", stderr);
    if (!out) ::_exit(126);
    // The errors file is the test's own: made before the switch.
    if (user && !BecomeUser(*user)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(started.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(started.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for a started program; its exit code (-100 when a signal ended it)
// and its stderr, whose file goes.
inline SProgramResult WaitForBuiltProgram(pid_t pid, const std::string& errors) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  SProgramResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.errors = ReadFileText(errors);
  std::filesystem::remove(errors);
  return result;
}

inline SProgramResult RunBuiltProgram(const std::string& program, const std::string& folder,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& unsetVariables = {},
                                      const SOrdinaryUser* user = nullptr) {
  const std::string errors = folder + "/stderr.txt";
  return WaitForBuiltProgram(
      StartBuiltProgram(program, folder, arguments, errors, unsetVariables, user), errors);
}

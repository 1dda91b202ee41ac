// The built updater program run as a second process in a folder of the
// test's, with its exit code and what it wrote on stderr.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileText.h"

struct ProgramResult {
  int exitCode = -100;
  std::string errors;
};

inline ProgramResult RunProgram(const std::string& folder,
                                const std::vector<std::string>& arguments) {
  const std::string program = TORVANE_BIN_DIR "/updater";
  const std::string errors = folder + "/stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    FILE* out = std::freopen(errors.c_str(), "w", stderr);
    if (!out) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.errors = ReadFileText(errors);
  std::filesystem::remove(errors);
  return result;
}

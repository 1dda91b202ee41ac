// The curl command line as the reference a download is measured against:
// silent, failing on an HTTP error, past any proxy of the environment.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Runs curl with these arguments after the common ones; true when it ended 0.
inline bool RunCurl(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"curl", "-s", "-f", "--noproxy", "*"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  return ::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) == 0 &&
         ::waitpid(pid, &status, 0) == pid && status == 0;
}

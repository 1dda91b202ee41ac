// Everything below a folder as one text, to compare before and after a run:
// each entry's path, mode and owner, and a file's bytes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/FileText.h"

inline std::string TreeState(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISREG(st.st_mode)) state += " " + ReadFileText(it->path());
    entries[it->path().string()] = state;
  }
  std::string text;
  for (const auto& [path, state] : entries) text += path + ": " + state + "\n";
  return text;
}

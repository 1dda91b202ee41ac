// The README's table of Updater's exit codes, read by the tests that check
// each run's code against it.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/FileText.h"

// The rows of the README's table of exit codes: the run (its first column,
// carried down) and the code, with the meaning.
inline std::map<std::pair<std::string, std::string>, std::string> ReadmeExitCodes() {
  std::istringstream readme(ReadFileText(TORVANE_SOURCE_DIR "/README.md"));
  std::map<std::pair<std::string, std::string>, std::string> rows;
  bool table = false;
  std::string run;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) table = line == "## Updater's exit codes";
    if (!table || !line.starts_with("|") || line.starts_with("|---")) continue;
    std::vector<std::string> cells;
    std::istringstream cellText(line.substr(1));
    for (std::string cell; std::getline(cellText, cell, '|');) {
      const size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos
                          ? std::string()
                          : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    if (cells.size() < 3 || cells[0] == "Run") continue;
    if (!cells[0].empty()) run = cells[0];
    rows[{run, cells[1]}] = cells[2];
  }
  return rows;
}

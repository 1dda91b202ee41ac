// The README's table of Updater's exit codes, read by the tests that check
// each run's code against it.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/FileText.h"
#include "support/MarkdownTable.h"

// The rows of the README's table of exit codes: the run (its first column,
// carried down) and the code, with the meaning. A code has a row for each of
// its causes: their meanings are joined, one line each.
inline std::map<std::pair<std::string, std::string>, std::string> ReadmeExitCodes() {
  std::istringstream readme(ReadFileText(TORVANE_SOURCE_DIR "/README.md"));
  std::map<std::pair<std::string, std::string>, std::string> rows;
  bool table = false;
  std::string run;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) table = line == "## Updater's exit codes";
    if (!table || !line.starts_with("|") || line.starts_with("|---")) continue;
    const std::vector<std::string> cells = MarkdownCells(line);
    if (cells.size() < 3 || cells[0] == "Run") continue;
    if (!cells[0].empty()) run = cells[0];
    std::string& meaning = rows[{run, cells[1]}];
    meaning += (meaning.empty() ? "" : "\n") + cells[2];
  }
  return rows;
}

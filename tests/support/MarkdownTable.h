// The cells of a Markdown table row ("| a | b |"), each trimmed of blanks,
// for the tests that hold the README and the guide to what they say.
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> MarkdownCells(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream cellText(line.substr(line.starts_with("|") ? 1 : 0));
  for (std::string cell; std::getline(cellText, cell, '|');) {
    const size_t first = cell.find_first_not_of(' ');
    cells.push_back(first == std::string::npos
                        ? std::string()
                        : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
  }
  return cells;
}

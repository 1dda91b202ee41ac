// The texts of the error dialog for an error of a run or a restore: the
// code's title as the caption, its explanation and its more text, filled
// with the file name of the detail or the application name.
#pragma once

#include <string>

struct SUpdateErrorTexts {
  std::string caption;
  std::string explanation;
  std::string more;  // empty: the More button is disabled
};

SUpdateErrorTexts GetUpdateErrorTexts(int error, const std::string& detail);

// The texts of the error dialog for an error of a run or a restore: the
// code's title as the caption, its explanation and its more text, filled
// with the file name of the detail or the application name.
#pragma once

#include <cstdint>
#include <string>

class CFunctions;

struct SUpdateErrorTexts {
  std::string caption;
  std::string explanation;
  std::string more;  // empty: the More button is disabled
};

// neededBytes: the bytes a full disk lacks, as the error's number gives
// them; 0 reads them from the detail text.
SUpdateErrorTexts GetUpdateErrorTexts(int error, const std::string& detail, int64_t neededBytes,
                                      const std::string& application, const CFunctions& functions);

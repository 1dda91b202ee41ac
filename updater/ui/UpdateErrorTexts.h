// The texts of the error dialog for an error of a run or a restore: the
// code's title as the caption, its explanation and its more text, filled
// with the file name of the detail or the application name. A file that was
// refused (its signature, key, version, size or hash) is named with the
// reason the log gives, not as a corrupt file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CFunctions;

struct SUpdateErrorTexts {
  std::string caption;
  std::string explanation;
  std::string more;  // empty: the More button is disabled
};

// number: what the error's message carries beside its detail: the bytes a
// full disk lacks (0 reads them from the detail text), or the FileRefusal of
// a refused file.
SUpdateErrorTexts GetUpdateErrorTexts(int error, const std::string& detail, int64_t number,
                                      const std::string& application, const CFunctions& functions);

// A refusal that says why (the text stderr and the log give: what is
// refused, the folders, why and the way out) is shown as it stands, in place
// of the code's explanation and its more text, which guess at another cause
// ("Probably this file is in use"). Nothing changes for an empty reason.
void UseRefusalReason(SUpdateErrorTexts& texts, const std::string& reason);

// The short text of a refused file for a notice ("Update refused: ..."), with
// the file name filled in; none for an error that is no refusal.
std::optional<std::string> GetRefusalNoticeText(int error, int64_t number, const std::string& file);

// Files that only their user may read: key files of the data protection and
// the signing tool's private keys. They are created whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class EPrivateFile { Created, Exists, Failed };

// Writes the bytes into a new file of mode 0600, creating missing folders
// (mode 0700): a temporary file beside it is written and synced, then linked
// into place, so a file of that name is never overwritten (Exists), or with
// bReplace renamed over it. The folder is synced after a new name appeared.
EPrivateFile CreatePrivateFile(const std::string& file, std::string_view bytes, bool bReplace);

}  // namespace platform

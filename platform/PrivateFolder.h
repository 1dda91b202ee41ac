// Folders of this account that no other account can change: where a program
// keeps what only its own other starts may reach (the hand-over socket).
// Whatever lies in such a folder was put there by this account or root.
#pragma once

#include <string>

namespace platform {

// Why another account could put, rename or remove something in folder, or
// empty when none can. folder is an absolute path whose every part is a real
// folder (no symbolic link) of root or this account (the effective user);
// the folders above it may be writable by others only where their sticky
// bit keeps others from what is not theirs (as in the system's temp folder),
// and folder itself is this account's, with no write for group or others.
// The reasons read "PATH is a symbolic link", "PATH is owned by another user
// (uid N)", "PATH is writable by group or others", "PATH is not a folder",
// "PATH cannot be checked: REASON".
std::string FindFolderOthersMayChange(const std::string& folder);

// The folder at path, made for this account alone (mode 0700) where there
// is none, or the one there when it is a real folder of this account's
// (access for group or others is then taken away). Empty, with the reason in
// *why, when another account could change it (FindFolderOthersMayChange) or
// it cannot be made.
std::string MakePrivateFolder(const std::string& path, std::string* why);

}  // namespace platform

// Whether a file or folder could be changed by a local account other than
// the one running this program (or root). The updater uses nothing from its
// own folders that another account could have written: not its settings, not
// the journals a cut-off run left.
#pragma once

#include <string>

namespace platform {

// Why another account could change what is at path, or empty when it is owned
// by this process's effective user or root and writable by its owner alone:
// "PATH is writable by group or others", "PATH is owned by another user (uid
// N)", "PATH cannot be checked: REASON". A missing path is empty text when
// mayBeMissing. A symbolic link is judged by what it leads to, or, with
// refuseLinks, refused ("PATH is a symbolic link").
std::string FindChangeableByOthers(const std::string& path, bool mayBeMissing = false,
                                   bool refuseLinks = false);
// The same for the file open at fd (named path in the reason), so that what
// is judged is what the caller goes on to use.
std::string FindChangeableByOthers(int fd, const std::string& path);

}  // namespace platform

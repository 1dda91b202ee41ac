// Whether a file or folder could be changed by a local account other than
// the one running this program (or root). The updater uses nothing from its
// own folders that another account could have written: not its settings, not
// the journals a cut-off run left.
#pragma once

#include <string>
#include <vector>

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

// Why another account could change where a write into folder lands, or
// empty when none can. The folder is followed as the system follows it,
// part by part through the links there now; each folder it passes through
// that is one of roots or lies below one (by its real path) is judged as
// FindChangeableByOthers judges it, so that a folder that another account
// may rename, exchange or fill never lies between a root and the write.
// Folders outside the roots are not judged, and neither are those not
// there yet (the caller makes them, so they are its own): the walk ends at
// the first part that is missing or no folder. A path that loops through
// links is refused. *found (when given) is then the folder the reason names.
std::string FindChangeableFolder(const std::string& folder, const std::vector<std::string>& roots,
                                 std::string* found = nullptr);

struct SChangeable {
  // What is wrong, and so what mends it.
  enum class EKind { WritableByOthers, OtherOwner, Link, Unchecked };
  std::string path;    // the folder
  std::string reason;  // as FindChangeableByOthers gives it
  EKind kind = EKind::Unchecked;
};
// The same walk, naming every folder on it that another account could
// change (only the first with firstOnly); a folder refused is still passed
// through, a part that cannot be checked or followed ends the walk.
std::vector<SChangeable> FindChangeableFolders(const std::string& folder,
                                               const std::vector<std::string>& roots,
                                               bool firstOnly = false);

// The owner and mode those paths need and the commands that give them, in a
// few words: "the way out: owner root, no write for group or others: chmod
// -R go-w PATH; chown root PATH; rm LINK" (-R where paths below one named are
// named too; as another account the owner is "root or NAME"). Empty when
// one of them cannot be checked, which no command mends.
std::string DescribeWayOut(const std::vector<SChangeable>& found);
// The kind of what FindChangeableByOthers(path, mayBeMissing, refuseLinks)
// finds wrong, with its reason; an empty reason when nothing is.
SChangeable JudgeChangeable(const std::string& path, bool mayBeMissing = false,
                            bool refuseLinks = false);
// The same for the file open at fd (named path).
SChangeable JudgeChangeable(int fd, const std::string& path);

}  // namespace platform

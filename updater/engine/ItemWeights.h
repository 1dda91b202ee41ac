// The units that a path, a file action of the install and a backup action
// of the rollback are worth (the progress weights of ProgressWeight.h,
// summed over what they move).
#pragma once

#include <cstdint>
#include <string>

class CFileAction;
class CBackupAction;

// 0 when nothing exists at the path; a file weighs by its size, a folder
// by the total size of its tree.
int GetPathProgressWeight(const std::string& path);
// "run", "register", "setfileattr", "delete": 1; "copy": the path weight of
// its source; "unzip": the entries of its archive (0 when it cannot be
// opened); any other: 0.
int GetInstallItemWeight(const CFileAction& action);
// Copy: the path weight of the saved copy; delete, registry, unregister: 1.
int GetRollbackActionWeight(const CBackupAction& action);

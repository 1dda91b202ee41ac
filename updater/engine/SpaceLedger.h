// The room a run's writes take, counted as file systems hold them, so that
// "free N bytes" is enough when freed as printed. Each file takes whole
// blocks of its file system (statvfs f_frsize), and, where the file system
// keeps them in blocks, the blocks that map a larger file; each name a
// write adds (its own and that of the temporary file it is written
// through) takes room in its folder, a folder the run makes takes blocks of
// its own, and a folder that gets names may grow by blocks. Memory file
// systems (tmpfs) keep folders and maps outside their blocks.
//
// The bounds are those of the most a file system of the ext family needs:
// a file written in as many pieces as it has blocks, a folder whose blocks
// are split half full. They cost little beside the files themselves, and
// hold on every file system whose folders and maps take no more.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DiskSpace.h"

class CSpaceLedger {
 public:
  // What the room is for, as the run's last line names it.
  enum EPart { kDownloads, kInstall, kBackups, kOwn, kPartCount };

  explicit CSpaceLedger(const platform::CDiskSpace& disks);

  // A file of bytes written at path; beside: through a temporary file in
  // its folder, renamed into place.
  void AddFile(EPart part, const std::string& path, int64_t bytes, bool beside = true);
  // A symbolic link at path to a target of targetBytes.
  void AddLink(EPart part, const std::string& path, int64_t targetBytes);
  // A folder the run makes, with the folders above it that are missing.
  void AddFolder(EPart part, const std::string& folder);
  // A copy of what a folder holds below target, as a folder backup makes
  // it: its files and links, names beginning with "." and the excluded
  // paths left out, their folders made as they are needed.
  void AddFolderCopy(EPart part, const std::string& source, const std::string& target,
                     const std::vector<std::string>& excluded);
  // Bytes a file in folder grows by (the log), in whole blocks.
  void AddGrowth(EPart part, const std::string& folder, int64_t bytes);

  // One file system's need: bytes by part, all in whole blocks.
  struct STotal {
    uint64_t fileSystem = 0;
    uint64_t freeBytes = 0;
    uint64_t blockSize = 1;
    std::string folder;  // the first folder the run writes to there
    int64_t parts[kPartCount] = {0, 0, 0, 0};
    int64_t Bytes() const;
  };
  // Per file system, in the order first written; none when the free space
  // of a path cannot be read (*unknown then names its folder).
  std::optional<std::vector<STotal>> Totals(std::string* unknown = nullptr) const;

  // What the run's check found it needs on each file system, kept for
  // what a write that finds no room says.
  static void RememberNeeds(const std::vector<STotal>& totals);
  // For a write at path that found no room left: where, what the run
  // needs there, and the way out ("free N bytes or more there (df ...),
  // and run again"), N what lacks now with a block more.
  static std::string DescribeLack(const std::string& path);
  // Whether an error is the lack of room (a full disk, a quota reached).
  static bool IsLackOfRoom(int error);

  // The blocks a file of bytes takes, with those that map it.
  static int64_t FileBlocks(int64_t bytes, uint64_t blockSize, bool mapInBlocks);
  // The blocks a folder holding names of entryBytes (as folder entries
  // count them) takes when new, and grows by at most when it exists.
  static int64_t NewFolderBlocks(int64_t entryBytes, uint64_t blockSize);
  static int64_t FolderGrowthBlocks(int64_t entryBytes, uint64_t blockSize);
  // What a name of nameBytes takes in a folder's entries.
  static int64_t EntryBytes(size_t nameBytes);

 private:
  struct SFolder {
    EPart part = kOwn;
    bool exists = false;
    int64_t entryBytes = 0;
  };
  // The space of the file system a path (or its nearest existing folder)
  // lies on; null when it cannot be read.
  const platform::SDiskSpace* SpaceOf(const std::string& path) const;
  STotal* TotalOf(const std::string& path);
  void AddEntry(EPart part, const std::string& folder, size_t nameBytes);

  const platform::CDiskSpace& m_disks;
  mutable std::map<std::string, std::optional<platform::SDiskSpace>> m_spaces;
  std::map<std::string, SFolder> m_folders;
  std::vector<STotal> m_totals;
  std::string m_unknown;
};

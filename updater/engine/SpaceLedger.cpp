/*
 * Adds up, per file system, the whole blocks that a run's files, links, new folders and growth
 * will take, and turns a later lack of room into a message. Each Add call finds its folder's file
 * system through SpaceOf, which queries once per path and caches the answer, then charges bytes to
 * that file system's STotal under the given part. Names are recorded per folder in m_folders
 * through AddEntry. Totals copies the sums and only then adds folder blocks. RememberNeeds keeps
 * the result in a mutex-guarded global that the static DescribeLack reads when a write fails for
 * lack of room.
 */
#include "engine/SpaceLedger.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "platform/Shell.h"

namespace {

// Rounds up, and a unit of zero or less leaves the bytes as they are; DivideUp(5, 4) is 2.
int64_t DivideUp(int64_t bytes, int64_t unit) {
  return unit <= 0 ? bytes : (bytes + unit - 1) / unit;
}

// The longest name a temporary file beside a target gets: its prefix, six
// letters and ".tmp".
constexpr size_t kTemporaryNameBytes = 1 + 32 + 1 + 6 + 4;

// A folder's entry header, and its block's tail (a checksum).
constexpr int64_t kEntryHeaderBytes = 8;
constexpr int64_t kBlockTailBytes = 12;
// "." and "..", which every folder holds.
constexpr int64_t kDotEntriesBytes = 24;
// A link whose target is this long or longer takes a block.
constexpr int64_t kLinkInInodeBytes = 60;

std::string ParentOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string NameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Normalizes lexically and strips trailing slashes, so "a/b/" and "a/./b" become one key in
// m_folders, while "/" stays "/".
std::string Normal(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

// The sum of all parts, each already rounded to whole blocks.
int64_t CSpaceLedger::STotal::Bytes() const {
  int64_t bytes = 0;
  for (const int64_t part : parts) bytes += part;
  return bytes;
}

CSpaceLedger::CSpaceLedger(const platform::CDiskSpace& disks) : m_disks(disks) {}

int64_t CSpaceLedger::FileBlocks(int64_t bytes, uint64_t blockSize, bool mapInBlocks) {
  // The block is kept at least 1 so nothing divides by zero, and negative bytes count as none.
  const auto block = static_cast<int64_t>(std::max<uint64_t>(blockSize, 1));
  int64_t blocks = DivideUp(std::max<int64_t>(bytes, 0), block);
  // An inode maps four pieces itself; past that each map block holds
  // (block - 12) / 12 pieces, and one more level maps the map blocks.
  if (mapInBlocks && blocks > 4) {
    // With 4096-byte blocks, 1,000,000 bytes take 245 data blocks; perBlock is (4096 - 12) / 12 =
    // 340, so 1 map block and 1 above it are added, 247 in all.
    const int64_t perBlock = std::max<int64_t>((block - kBlockTailBytes) / 12, 1);
    const int64_t maps = DivideUp(blocks, perBlock);
    blocks += maps + DivideUp(maps, perBlock);
  }
  return blocks;
}

int64_t CSpaceLedger::EntryBytes(size_t nameBytes) {
  // An 8-byte header plus the name padded to four: a 5-byte name takes 8 + 8 = 16, and a temporary
  // name of kTemporaryNameBytes takes 8 + 44 = 52.
  return kEntryHeaderBytes + DivideUp(static_cast<int64_t>(nameBytes), 4) * 4;
}

int64_t CSpaceLedger::FolderGrowthBlocks(int64_t entryBytes, uint64_t blockSize) {
  const auto block = static_cast<int64_t>(std::max<uint64_t>(blockSize, 1));
  const int64_t usable = std::max<int64_t>(block - kBlockTailBytes, 1);
  // Split blocks are left half full; a folder of one full block becomes
  // an indexed one (its root and two halves), and the index itself grows
  // by a block for each block of index entries.
  const int64_t leaves = DivideUp(2 * std::max<int64_t>(entryBytes, 0), usable);
  // For 100 entry bytes in 4096-byte blocks, leaves is ceil(200 / 4084) = 1 and the index adds
  // ceil(1 / 511) = 1, so the result is 3 + 1 + 1 = 5 blocks.
  return 3 + leaves + DivideUp(leaves, std::max<int64_t>(block / 8 - 1, 1));
}

int64_t CSpaceLedger::NewFolderBlocks(int64_t entryBytes, uint64_t blockSize) {
  // The dot entries are counted because a new folder holds them. If everything fits a block's
  // usable part, it takes one block; for example, 100 entry bytes give 124, which is 1 block at
  // 4096.
  const int64_t bytes = entryBytes + kDotEntriesBytes;
  const auto block = static_cast<int64_t>(std::max<uint64_t>(blockSize, 1));
  return bytes <= block - kBlockTailBytes ? 1 : FolderGrowthBlocks(bytes, blockSize);
}

const platform::SDiskSpace* CSpaceLedger::SpaceOf(const std::string& path) const {
  // A failed query is cached as empty too, so the same path is never asked twice. The map is
  // mutable so that the const Totals can fill it.
  auto [found, added] = m_spaces.try_emplace(path);
  if (added) found->second = m_disks.Query(path);
  return found->second ? &*found->second : nullptr;
}

CSpaceLedger::STotal* CSpaceLedger::TotalOf(const std::string& path) {
  const platform::SDiskSpace* space = SpaceOf(path);
  if (!space) {
    // Only the first path whose space cannot be read is kept, and that makes Totals give none.
    if (m_unknown.empty()) m_unknown = path;
    return nullptr;
  }
  // File systems are told apart by their id, so two folders on one file system share a total, and
  // totals stay in the order first reached.
  for (STotal& total : m_totals)
    if (total.fileSystem == space->fileSystem) return &total;
  STotal total;
  total.fileSystem = space->fileSystem;
  total.freeBytes = space->freeBytes;
  // Kept at least 1, so the block arithmetic in AddFile, AddLink and AddGrowth still works in
  // bytes when the query reports no block size.
  total.blockSize = std::max<uint64_t>(space->blockSize, 1);
  total.folder = path;
  m_totals.push_back(total);
  return &m_totals.back();
}

void CSpaceLedger::AddEntry(EPart part, const std::string& folder, size_t nameBytes) {
  if (folder.empty()) return;
  const auto [found, added] = m_folders.try_emplace(folder);
  // Only a folder's first naming records its part and whether it exists; with lstat, a link to a
  // folder does not count as an existing folder.
  if (added) {
    struct stat st {};
    found->second.part = part;
    found->second.exists = ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A folder made takes its name in the folder above it.
    const std::string parent = ParentOf(folder);
    // A missing folder charges its own name in its parent, recursing up until a folder exists or
    // the root is reached, whose parent is itself.
    if (!found->second.exists && parent != folder) AddEntry(part, parent, NameOf(folder).size());
  }
  // Every naming adds its EntryBytes, so a name added twice is counted twice.
  m_folders[folder].entryBytes += EntryBytes(nameBytes);
}

void CSpaceLedger::AddFile(EPart part, const std::string& path, int64_t bytes, bool beside) {
  const std::string file = Normal(path);
  const std::string folder = ParentOf(file);
  STotal* total = TotalOf(folder);
  if (!total) return;
  // Not null here: TotalOf succeeded on this same folder and SpaceOf cached the answer.
  const platform::SDiskSpace& space = *SpaceOf(folder);
  // Blocks follow this folder's own block size and map rule, then are priced at the total's block
  // size.
  total->parts[part] += FileBlocks(bytes, space.blockSize, space.metadataInBlocks) *
                        static_cast<int64_t>(total->blockSize);
  AddEntry(part, folder, NameOf(file).size());
  // The temporary file written beside the target takes a name of its own in the folder.
  if (beside) AddEntry(part, folder, kTemporaryNameBytes);
}

void CSpaceLedger::AddLink(EPart part, const std::string& path, int64_t targetBytes) {
  const std::string link = Normal(path);
  const std::string folder = ParentOf(link);
  STotal* total = TotalOf(folder);
  if (!total) return;
  // A shorter target fits in the inode and costs no block. The link is always written through a
  // temporary name, so both names are charged.
  if (targetBytes >= kLinkInInodeBytes)
    total->parts[part] += static_cast<int64_t>(total->blockSize);
  AddEntry(part, folder, NameOf(link).size());
  AddEntry(part, folder, kTemporaryNameBytes);
}

void CSpaceLedger::AddFolder(EPart part, const std::string& folder) {
  const std::string normal = Normal(folder);
  // This also enters the folder's file system into the totals; an unreadable space stops here and
  // shows up in Totals.
  if (!TotalOf(normal)) return;
  const std::string parent = ParentOf(normal);
  struct stat st {};
  // Anything already at the path, folder or not, means nothing will be made.
  if (::lstat(normal.c_str(), &st) == 0) return;
  AddEntry(part, parent, NameOf(normal).size());
  // Made, though nothing may go into it.
  m_folders.try_emplace(normal, SFolder{part, false, 0});
}

void CSpaceLedger::AddFolderCopy(EPart part, const std::string& source, const std::string& target,
                                 const std::vector<std::string>& excluded) {
  const std::string from = Normal(source);
  const std::string to = Normal(target);
  DIR* dir = ::opendir(from.c_str());
  if (!dir) return;
  // Names are read first and the stream is closed before recursing, so only one directory stream
  // is open at a time.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = from + "/" + name;
    const std::string copy = to + "/" + name;
    // An entry is left out when a normalized excluded path equals its source path or its copy
    // path.
    if (std::any_of(excluded.begin(), excluded.end(), [&](const std::string& left) {
          return Normal(left) == path || Normal(left) == copy;
        }))
      continue;
    struct stat st {};
    // An entry that cannot be read is skipped, not charged.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Subfolders cost nothing here. Their names and blocks are charged when AddFile or AddLink
      // names the missing folder, so an empty subfolder adds nothing.
      AddFolderCopy(part, path, copy, excluded);
    } else if (S_ISLNK(st.st_mode)) {
      // For a link, the size from lstat is the length of its target.
      AddLink(part, copy, st.st_size);
    } else {
      AddFile(part, copy, st.st_size);
    }
  }
}

void CSpaceLedger::AddGrowth(EPart part, const std::string& folder, int64_t bytes) {
  STotal* total = TotalOf(Normal(folder));
  if (!total) return;
  // For example, 5000 bytes at 4096-byte blocks charge 8192.
  total->parts[part] += DivideUp(bytes, static_cast<int64_t>(total->blockSize)) *
                        static_cast<int64_t>(total->blockSize);
}

std::optional<std::vector<CSpaceLedger::STotal>> CSpaceLedger::Totals(std::string* unknown) const {
  if (!m_unknown.empty()) {
    if (unknown) *unknown = m_unknown;
    return std::nullopt;
  }
  // Folder blocks are added to a copy, so calling Totals again does not count them twice.
  std::vector<STotal> totals = m_totals;
  for (const auto& [folder, entries] : m_folders) {
    const platform::SDiskSpace* space = SpaceOf(folder);
    // A file system that keeps folders outside its blocks, or whose space is unknown, gets no
    // folder charge.
    if (!space || !space->metadataInBlocks) continue;
    const auto at = std::find_if(totals.begin(), totals.end(), [&](const STotal& total) {
      return total.fileSystem == space->fileSystem;
    });
    // A folder on a file system that no write was charged to, such as a missing parent beyond a
    // mount, is skipped.
    if (at == totals.end()) continue;
    const int64_t blocks = entries.exists ? FolderGrowthBlocks(entries.entryBytes, at->blockSize)
                                          : NewFolderBlocks(entries.entryBytes, at->blockSize);
    at->parts[entries.part] += blocks * static_cast<int64_t>(at->blockSize);
  }
  return totals;
}

namespace {

// Shared between RememberNeeds and the static DescribeLack; every read and write of g_needs holds
// this lock.
std::mutex g_needsLock;
std::vector<CSpaceLedger::STotal> g_needs;

}  // namespace

void CSpaceLedger::RememberNeeds(const std::vector<STotal>& totals) {
  const std::lock_guard<std::mutex> guard(g_needsLock);
  g_needs = totals;
}

bool CSpaceLedger::IsLackOfRoom(int error) {
  return error == ENOSPC || error == EDQUOT;
}

std::string CSpaceLedger::DescribeLack(const std::string& path) {
  const std::string folder = ParentOf(Normal(path));
  // The disk is asked again, so the free figure is the current one rather than the one the check
  // saw.
  const std::optional<platform::SDiskSpace> space =
      platform::CDiskSpace::GetInstance().Query(folder);
  const std::string where = platform::ShellWord(folder);
  std::string text = "no disk space is left for the update on the file system of " + folder;
  int64_t need = -1;
  if (space) {
    const std::lock_guard<std::mutex> guard(g_needsLock);
    for (const STotal& total : g_needs)
      if (total.fileSystem == space->fileSystem) need = total.Bytes();
  }
  // Without the space or a remembered need for this file system, only the folder and the df hint
  // are given.
  if (!space || need < 0)
    return text + "; the way out: free space there (df " + where +
           " shows its space), and run again";
  // What lacks now (something else took room after the check, the run's
  // own writes still there are given back by the rollback), and a block.
  const auto block = static_cast<int64_t>(std::max<uint64_t>(space->blockSize, 1));
  // The min keeps a huge free figure from overflowing the cast. A need of 10,000,000 with
  // 9,000,000 free and 4096-byte blocks gives 1,004,096.
  const int64_t lacking =
      std::max<int64_t>(
          need - static_cast<int64_t>(std::min<uint64_t>(space->freeBytes, INT64_MAX)), 0) +
      block;
  return text + " (the update needs " + std::to_string(need) + " bytes there, which has " +
         std::to_string(space->freeBytes) + " bytes free); the way out: free " +
         std::to_string(lacking) + " bytes or more there (df " + where +
         " shows its space), and run again";
}

// The one way the programs write a file: through a temporary file beside the
// target that replaces it only on Commit, so a failed or abandoned write never
// destroys the previous file and a reader never sees half of one.
//
// - The temporary file is made with O_CREAT | O_EXCL (never through a file
//   or link someone else put there) in the target's own folder, under a
//   short hidden name (TemporaryNamePrefix), so that a target may have any
//   name its folder takes, up to the longest: mode 0600
//   while it replaces an existing file, else the new file's mode, which the
//   kernel gives less the umask, as open(2) creates any file.
// - A target that is a symbolic link is resolved: the linked file is replaced
//   and the link stays a link (unless SetReplaceLinks).
// - The replacement gets the replaced file's mode and, where the process may
//   give them, its owner and group; a new file gets the given mode less the
//   umask, as open(2) would create it.
// - Commit flushes and fsyncs the file, renames it into place and syncs the
//   folder, so the new name survives a power loss.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

class CSafeFileWriter {
 public:
  CSafeFileWriter() = default;
  CSafeFileWriter(const CSafeFileWriter&) = delete;
  CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;
  ~CSafeFileWriter();  // removes the temporary file unless committed

  // Creates the temporary file; false (GetError says why) when that is
  // impossible. newFileMode is used only when the target does not exist yet.
  bool Open(const std::filesystem::path& target, mode_t newFileMode = 0666);
  // The temporary file, buffered; null unless open. Write and Get may be
  // mixed.
  FILE* Get() const;
  // The temporary file's descriptor, for writes of the caller's own (such
  // as copy_file_range); -1 unless open. Not to be mixed with Get().
  int GetDescriptor() const { return m_fd; }
  // Writes the bytes as they are; false unless all were accepted.
  bool Write(std::string_view bytes);
  // Flushes, syncs, renames into place and syncs the folder; false (target
  // untouched unless only the folder sync failed) when any of that fails.
  bool Commit();
  // Off: Commit renames without syncing the file and its folder, for bulk
  // writers (unpacking, tree copies) that sync the file system once when
  // done. On by default.
  void SetDurable(bool durable) { m_durable = durable; }
  // Off (with durable on): Commit syncs the file before the rename but not
  // its folder, for writers of many files into few folders that sync each
  // folder once (SyncFolder) before anything counts on the new names.
  void SetSyncFolder(bool sync) { m_syncFolder = sync; }
  // The times Commit gives the file (as utimensat(2) takes them, UTIME_OMIT
  // to leave one alone); by default those of the write.
  void SetTimes(const struct timespec& accessed, const struct timespec& modified);
  // On: a replaced file's mode is kept with write permission for its owner
  // added, so the next replacement by its owner needs no change of mode.
  void SetOwnerWritable(bool writable) { m_ownerWritable = writable; }

  // On (set before Open): a link at the target is itself replaced by the new
  // file, as a new file, and what it leads to is left alone.
  void SetReplaceLinks(bool replace) { m_replaceLinks = replace; }

  // For an exact copy: Commit gives the file this owner and group where the
  // process may, and this mode (its set-id bits only with that owner and
  // group), in place of the replaced file's or the new file's; through the
  // open file, and only what is not so already. A mode that cannot be set
  // is no failure.
  void SetOwnerAndMode(uid_t owner, gid_t group, mode_t mode);

  // The file that Commit replaces (a link's target when a link was given).
  const std::filesystem::path& GetTarget() const { return m_target; }
  // Why the last Open, Write or Commit failed; empty after success.
  std::error_code GetError() const { return m_error; }

 private:
  void Discard();
  bool Fail(int err);
  int m_fd = -1;
  mutable FILE* m_fp = nullptr;  // made by the first Get()
  bool m_durable = true;
  bool m_syncFolder = true;
  bool m_ownerWritable = false;
  bool m_replaceLinks = false;
  bool m_setTimes = false;
  bool m_exactOwnerAndMode = false;
  uid_t m_owner = 0;
  gid_t m_group = 0;
  mode_t m_mode = 0;
  bool m_replaces = false;  // the target existed when the writer was opened
  struct stat m_old {};     // the replaced file, when m_replaces
  struct timespec m_times[2]{};
  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  std::error_code m_error;
};

// Writes the whole text to path through a CSafeFileWriter. False when it could
// not be written; error (when given) then says why.
bool WriteFileSafely(const std::filesystem::path& path, std::string_view text,
                     std::error_code* error = nullptr, mode_t newFileMode = 0666);

// The temporary files that a writer makes for a target of this file name are
// named this prefix and six letters or digits: a dot, the name's first 32
// bytes (never half of a UTF-8 character) and ".tmp". The prefix is short
// whatever the name, and tells whose a left-over file was.
std::string TemporaryNamePrefix(std::string_view name);
// Whether a file name is one that a writer gives its temporary file for a
// target of the file name target (empty: for any target).
bool IsTemporaryName(std::string_view name, std::string_view target = {});
// The temporary files that writers of target left beside it (a run cut off
// while it wrote): each regular file of this account's that bears a
// writer's temporary name for target is removed. A link or a folder of that
// name, or a file of another account's, is left alone, and no link is
// followed. The paths removed.
std::vector<std::filesystem::path> RemoveLeftTemporaryFiles(const std::filesystem::path& target);
// Makes a symbolic link holding content beside target under a fresh
// temporary name of the same form, for a caller that then renames it over
// target. False with errno set when it cannot be made (temp is then empty).
bool CreateTemporaryLink(const std::filesystem::path& target, const std::string& content,
                         std::string& temp);

// Follows a chain of symbolic links at the end of the path (not the folders
// above it) to the file they finally name, which need not exist yet. False
// (error says why) for a loop of links or a link that cannot be read.
bool ResolveLinkChain(std::filesystem::path& path, std::error_code& error);

// Syncs a folder, so that files just created, renamed or linked in it keep
// their names through a power loss. File systems that cannot sync a folder
// are no error; an input/output error is.
bool SyncFolder(const std::filesystem::path& folder, std::error_code* error = nullptr);

// Makes the folder as mkdir(2) does, with mode less the umask, but keeping
// the owner's bits of mode whatever the umask takes: what the programs make
// is theirs to use (a umask of 0200 or 0400 would leave a folder only root
// can fill or list). The group's and others' bits stay as the umask leaves
// them. 0 or mkdir's errno (EEXIST when something is there: left alone).
int MakeOwnFolder(const std::string& path, mode_t mode);
// The same for a file just made, open as fd: the owner's bits of mode that
// the umask took are given back (only to a file of this account).
void KeepOwnersBits(int fd, mode_t mode);

// The process's file-creation mask, read without changing it (umask(2) can
// only be read by setting it, which races other threads creating files).
mode_t CurrentUmask();

// Syncs the file system that holds path (after writes that were not made
// durable one by one). False when that fails.
bool SyncFileSystem(const std::filesystem::path& path);

}  // namespace platform

// Reading a zip archive and unpacking its entries, over minizip and zlib.
//
// Unpacking never writes outside the folder it is given: an entry whose
// name is absolute or climbs with ".." (with "/" or "\" as separator) is
// refused, as is a link entry whose target leads out of the folder (judged
// from where the link really stands, through the links there now), any
// entry whose folder turns out to lie outside it (through a link already
// there) and any entry whose folder path goes through a link the same
// unpacking made. A file or link at an entry's target is replaced, never
// written through. Each file is written to a temporary file beside its target and
// renamed into place only once its bytes have been counted here and their
// count and CRC-32 (taken once, by minizip as it reads) match the entry's
// central record, so a bad or short entry leaves the target as it was. Only stored
// and deflated entries are unpacked; zip64 sizes are read. An entry named
// with a NUL byte, or a link whose text holds one, is refused (the archive
// is damaged: the file system cannot hold such a name), as is one whose path
// would be longer than the system takes (a name past NAME_MAX bytes, the
// whole path past PATH_MAX), before anything of it is made; and no folder is
// made before the levels above it have been found inside the folder. A new file takes the entry's
// Unix mode (without setuid, setgid and sticky bits) when it has one; an
// existing target keeps its mode, made writable. The file's modification
// time is the entry's MS-DOS time read as local time. Files are not synced
// to disk one by one: the caller syncs once when the archive is unpacked
// (platform::SyncFileSystem).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

struct SUnzipEntryInfo {
  uint64_t versionMadeBy = 0;
  uint64_t flags = 0;
  uint64_t compressionMethod = 0;
  uint64_t dosDate = 0;  // MS-DOS date (high 16 bits) and time (low 16 bits)
  uint64_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t externalAttributes = 0;
  std::string name;  // as stored, "/" separated
  bool isFolder = false;
  bool isLink = false;
  uint32_t unixMode = 0;  // 0 when the archive gives none
};

class CUnzipFile {
 public:
  CUnzipFile() = default;
  explicit CUnzipFile(const std::string& path) { Open(path); }
  ~CUnzipFile() { Close(); }
  CUnzipFile(const CUnzipFile&) = delete;
  CUnzipFile& operator=(const CUnzipFile&) = delete;

  // Closes an open archive first; false for an empty path or an archive
  // that cannot be opened.
  bool Open(const std::string& path);
  bool Close();
  bool IsOpen() const { return m_archive != nullptr || m_empty; }

  // Entries of the archive; 0 when not open.
  int64_t GetFileCount() const;
  bool GotoFile();      // the first entry; false when there is none
  bool GotoNextFile();  // false after the last
  bool GetFileInfo(SUnzipEntryInfo& info) const;

  // Called with each path below the folder before unpacking creates it
  // (folders and files that did not exist); returning false refuses the
  // entry. The backup uses it to record what a rollback must remove.
  using CreateHook = std::function<bool(const std::string& path)>;
  // Unpacks the current entry into folder (the archive's path without its
  // extension when empty), keeping its folder path unless dropFolders.
  // beforeReplace is called with the path of a file or link the entry is
  // about to replace, once the entry has been read whole and its CRC
  // checked, before the target changes; returning false refuses the entry
  // and leaves the target as it was (the backup saves it there).
  bool ExtractFile(const std::string& folder, bool dropFolders = false,
                   const CreateHook& beforeCreate = {}, const CreateHook& beforeReplace = {});

  // The folders that unpacking every entry into folder (as ExtractFile
  // takes it) writes into: folder itself and each entry's folder path, for
  // a check before anything is unpacked. Leaves the first entry current.
  std::vector<std::string> GetEntryFolders(const std::string& folder);

  const std::string& GetDefaultFolder() const { return m_defaultFolder; }
  // Why the last ExtractFile refused its entry, naming it ("entry a.txt:
  // compression method 12 is not supported"); empty after one that succeeded.
  const std::string& GetError() const { return m_error; }

 private:
  // Makes the folder when it is new and learns where it really lies.
  bool PrepareFolder(const std::string& folder, const CreateHook& beforeCreate);
  // Makes the first count parts below the folder; false when they cannot
  // be made or lead outside it (outside then says so).
  bool MakeEntryFolder(const std::vector<std::string>& parts, size_t count,
                       const CreateHook& beforeCreate, bool& outside);
  bool Extract(const SUnzipEntryInfo& info, const std::string& folder, bool dropFolders,
               const CreateHook& beforeCreate, const CreateHook& beforeReplace);
  // Whether the entry's path below folder is one the file system takes (each
  // name at most NAME_MAX bytes, the whole below PATH_MAX); refuses it
  // otherwise.
  bool FitsFileSystem(const SUnzipEntryInfo& info, const std::string& folder,
                      const std::vector<std::string>& parts);
  // Keeps why the entry is refused; false.
  bool Refuse(const SUnzipEntryInfo& info, const std::string& why);
  // An entry that finds no room left: the lack, with the way out.
  bool RefuseForLackOfRoom(const SUnzipEntryInfo& info, const std::string& target, int error);

  void* m_archive = nullptr;
  // minizip refuses an archive without entries; it is open all the same.
  bool m_empty = false;
  std::string m_defaultFolder;
  // The folder of the last ExtractFile, where it really lies, and the
  // folders below it found to lie inside.
  std::string m_folder;
  std::string m_realFolder;
  std::unordered_set<std::string> m_checkedFolders;
  // Where the links this unpacking made really stand; no later entry is
  // written through one.
  std::unordered_set<std::string> m_madeLinks;
  std::vector<char> m_buffer;
  std::string m_error;
};

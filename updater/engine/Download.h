// The task thread of TASK_DOWNLOAD: collects every download of the FILE
// records chosen for the update, makes sure each answers on one of its
// locations, checks that every file system the run writes to has room for
// what it needs there (CountSpace), and fetches them one after the
// other through the network manager, with resume when the description
// allows it. It reports the current file's and the whole task's progress to
// its owner, then WM_TASK_DONE (TASK_DOWNLOAD) or one WM_TASK_ERROR. Each
// file is fetched to its staging path (PayloadCheck.h) and checked against
// the SHA256 of its download action before the next is fetched: one
// without it, or that differs, is
// deleted with its resume file and fails the task (UPDATE_ERROR_FILE_CORRUPT,
// its file name). A checked file whose destination lies in the updater temp
// folder is moved there; any other stays staged for the install, so this
// task never writes outside the updater temp folder. Files already fetched
// stay; a partial file that can be resumed stays with its resume file, so a
// later run goes on with it (the transfer deletes any other).
//
// No file may grow past the size its SHA256 gives: a transfer that passes it
// is cut at once, its partial file deleted, and the task fails as for a
// wrong SHA-256. A file without a signed size may take the free space of its
// file system less what the later downloads need and a margin for the
// install (UPDATE_ERROR_NO_DISK_SPACE when it passes that). Once all are
// fetched the room is checked again, now with what the archives fetched
// unpack to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/SpaceLedger.h"
#include "engine/TaskContext.h"
#include "engine/Thread.h"

class CFileDownloadAction;

class CDownload : public CThread {
 public:
  struct SItem {
    std::string name;          // the FILE record's name
    std::string fileLocation;  // the installed file's path
    std::string location;      // the location that answered
    std::string destination;   // where the download goes
    std::string staging;       // where it is fetched to and checked
    int64_t size = 0;          // as the location answered
    const CFileDownloadAction* action = nullptr;
    // The size it needs room for: the signed one, else the answered one.
    int64_t NeededBytes() const;
  };

  explicit CDownload(STaskContext context = STaskContext::Singletons());

  // False with the failing record's name in the item text.
  bool BuildDownloadList();
  // What the run needs room for, each on the file system of its path
  // (SpaceLedger.h): the downloads staged in the temp folder (with a resume
  // file each when downloads resume), those the install places elsewhere,
  // the copies the install writes (a download's size, or the size of the
  // file copied), what archives already there unpack to, entry by entry,
  // and, with rollback, the backup of each file or folder the install
  // replaces or deletes, file by file; and the run's own files: the log's
  // lines, the journals, the restore information, the sections and the
  // settings the finish writes, and Handover with self-update on.
  // downloadsDone: the downloads are there already and count no more.
  CSpaceLedger CountSpace(bool downloadsDone = false) const;
  // Room kept for the log's lines: this, and kOwnBytesPerAction for each
  // action of the chosen files.
  static constexpr int64_t kOwnBytes = 64 * 1024;
  static constexpr int64_t kOwnBytesPerAction = 1024;

  // The first file system that lacks room for what the run needs there (its
  // free bytes are not greater than that), or none.
  struct SMissingSpace {
    int64_t bytes = 0;                // what the run needs there
    uint64_t freeBytes = 0;           // what it has
    std::string folder;               // a folder of it the run writes to
    bool unknown = false;             // its free space cannot be read
    int64_t parts[4] = {0, 0, 0, 0};  // bytes by CSpaceLedger::EPart
    uint64_t blockSize = 1;           // its unit of room
  };
  std::optional<SMissingSpace> FindMissingSpace(bool downloadsDone = false) const;
  // The most bytes item index may have: its signed size, or else what the
  // free space leaves it (GetFreeSpaceLimit); -1 for no bound.
  int64_t GetByteLimit(size_t index) const;
  // Of the free space on the item's file system: what it may take, keeping
  // the room the later downloads need and a tenth for the install, but at
  // least the size its location answered (which the space check let in); -1
  // when the free space is not known.
  int64_t GetFreeSpaceLimit(size_t index) const;

  const std::vector<SItem>& GetItems() const { return m_items; }
  int64_t GetTotalBytes() const { return m_totalBytes; }
  const std::string& GetItemText() const { return m_itemText; }

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void Start();
  void StartItem(size_t index);
  void OnTransferProgress(const SMessage& message);
  void OnTransferDone();
  void OnTransferError(const SMessage& message);
  // Renames a checked download from its staging path to its destination.
  bool MoveIntoPlace(const SItem& item) const;
  void Finish();
  // Removes the staging folders that are empty now, up to the updater temp
  // folder; when the task ends (done, failed or cut off).
  void RemoveEmptyStagingFolders();
  // Logs why the room is lacking, with the way out, and fails the task.
  void FailForSpace(const SMissingSpace& missing, const char* nothingDone);
  // reason: the refusal's own text, which the windows show.
  void Fail(int32_t error, std::string detail, int64_t number = 0, std::string reason = {});

  STaskContext m_context;
  std::vector<SItem> m_items;
  int64_t m_totalBytes = 0;
  int64_t m_totalWeight = 0;
  int64_t m_unitsDone = 0;
  int64_t m_itemUnits = 0;
  size_t m_currentItem = 0;
  int64_t m_currentLimit = -1;  // the byte limit of the current item's transfer
  int m_lastFilePercent = -1;
  int m_lastTotalPercent = -1;
  std::string m_itemText;
};

// The task thread of TASK_DOWNLOAD: collects every download of the FILE
// records chosen for the update, makes sure each answers on one of its
// locations, checks that every file system the downloads go to has room for
// them, and fetches them one after the other through the network manager,
// with resume when the description allows it. It reports the current file's
// and the whole task's progress to its owner, then WM_TASK_DONE
// (TASK_DOWNLOAD) or one WM_TASK_ERROR. Each file is fetched to its staging
// path (PayloadCheck.h) and checked against the SHA256 of its download
// action before the next is fetched: one without it, or that differs, is
// deleted with its resume file and fails the task (UPDATE_ERROR_FILE_CORRUPT,
// its file name). A checked file whose destination lies in the updater temp
// folder is moved there; any other stays staged for the install, so this
// task never writes outside the updater temp folder. Files already fetched
// stay; a partial file stays with its resume file, so a later run goes on
// with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    int64_t size = 0;
    const CFileDownloadAction* action = nullptr;
  };

  explicit CDownload(STaskContext context = STaskContext::Singletons());

  // False with the failing record's name in the item text.
  bool BuildDownloadList();
  // The bytes still needed on the first file system that lacks room for
  // its downloads (its free bytes are not greater than them), or none.
  std::optional<int64_t> FindMissingSpace() const;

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
  // Renames a checked download from its staging path to its destination.
  static bool MoveIntoPlace(const SItem& item);
  void Finish();
  void Fail(int32_t error, std::string detail, int64_t number = 0);

  STaskContext m_context;
  std::vector<SItem> m_items;
  int64_t m_totalBytes = 0;
  int64_t m_totalWeight = 0;
  int64_t m_unitsDone = 0;
  int64_t m_itemUnits = 0;
  size_t m_currentItem = 0;
  int m_lastFilePercent = -1;
  int m_lastTotalPercent = -1;
  std::string m_itemText;
};

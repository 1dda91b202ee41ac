// Copying a folder tree for the backup and the rollback: one worker thread
// copies every file of the tree, a batch of files of a few milliseconds per
// message, so that a quit from its owner takes effect soon. The tree is listed when the
// worker is made, before anything is copied; names that begin with "." are
// neither copied nor counted, links are copied as links and never entered,
// and the excluded paths (the updater's own files, which may lie inside the
// tree) are left out, whether the tree is copied from or onto them. Folders are made as their files
// need them, so an empty folder is not copied.
//
// Reports to its owner as CCopyFile does: WM_TRANSFER_PROGRESS(weight of the
// tree scaled by the share of files copied, weight of the tree), then exactly
// one WM_TRANSFER_DONE or WM_TASK_ERROR (that of the first file that failed).
//
// With exact the files are copied as CopyOneFile does it for a backup or a
// replay (the source's mode and owner; a file already equal is not written).
// With keepGoing (a replay) a file that fails is logged and the copy goes on
// with the others; the final WM_TASK_ERROR then carries, as its text, the
// targets that could not be written, one a line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Thread.h"

class CCopyFolder : public CThread {
 public:
  CCopyFolder(const std::string& source, const std::string& target, bool skipWhenExists,
              const std::vector<std::string>& excluded = {}, bool exact = false,
              bool keepGoing = false);

  const std::vector<std::pair<std::string, std::string>>& GetPairs() const { return m_pairs; }
  int GetWeight() const { return m_weight; }

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void List(const std::string& source, const std::string& target,
            const std::vector<std::string>& excluded);

  const bool m_skip;
  const bool m_exact;
  const bool m_keepGoing;
  const std::string m_target;
  int m_firstError = -1;
  std::string m_failed;  // the targets that failed, one a line
  std::vector<std::pair<std::string, std::string>> m_pairs;
  int m_weight = 0;
  size_t m_copied = 0;
  int64_t m_reportedShare = 0;
};

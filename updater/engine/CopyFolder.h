// Copying a folder tree for the backup and the rollback: one worker thread
// copies every file of the tree, a batch of files of a few milliseconds per
// message, so that a quit from its owner takes effect soon. The tree is listed when the
// worker is made, before anything is copied; names that begin with "." are
// neither copied nor counted, links are copied as links and never entered,
// and the excluded paths (the updater's own files, which may lie inside the
// tree) are left out, whether the tree is copied from or onto them. Folders are made as their files need them,
// so an empty folder is not copied.
//
// Reports to its owner as CCopyFile does: WM_TRANSFER_PROGRESS(weight of the
// tree scaled by the share of files copied, weight of the tree), then exactly
// one WM_TRANSFER_DONE or WM_TASK_ERROR (that of the first file that failed).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Thread.h"

class CCopyFolder : public CThread {
 public:
  CCopyFolder(const std::string& source, const std::string& target, bool skipWhenExists,
              const std::vector<std::string>& excluded = {});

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
  const std::string m_target;
  std::vector<std::pair<std::string, std::string>> m_pairs;
  int m_weight = 0;
  size_t m_copied = 0;
  int64_t m_reportedShare = 0;
};

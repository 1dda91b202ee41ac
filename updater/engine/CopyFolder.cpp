/*
 * Copies a folder tree on a worker thread. The constructor lists every file under the source into
 * m_pairs, entering real folders only, and OnMessage copies those pairs through CopyOneFile
 * without syncing each file. Each WM_START_TRANSFER carries in m_wParam the index to resume from.
 * A batch runs until kBatchTime has passed, and then the worker posts itself the next index. After
 * the last pair, one SyncFileSystem on the target covers the whole tree, and the owner gets one
 * final message.
 */
#include "engine/CopyFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "engine/CopyFile.h"
#include "engine/ItemWeights.h"
#include "engine/TaskProtocol.h"
#include "foundation/Log.h"
#include "platform/SafeFileWriter.h"

namespace {

constexpr std::chrono::milliseconds kBatchTime{20};

// Gives the lexically normal form without trailing slashes, so that paths compare as plain
// strings; "a/./b/" becomes "a/b", and "/" stays "/".
std::string Normal(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

CCopyFolder::CCopyFolder(const std::string& source, const std::string& target, bool skipWhenExists,
                         const std::vector<std::string>& excluded, bool exact, bool keepGoing)
    : CThread("CCopyFolder"),
      m_skip(skipWhenExists),
      m_exact(exact),
      m_keepGoing(keepGoing),
      m_target(target) {
  m_weight = GetPathProgressWeight(source);
  std::vector<std::string> normalExcluded;
  for (const std::string& path : excluded) normalExcluded.push_back(Normal(path));
  List(Normal(source), target, normalExcluded);
}

void CCopyFolder::List(const std::string& source, const std::string& target,
                       const std::vector<std::string>& excluded) {
  DIR* dir = ::opendir(source.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    // Skips ".", ".." and every other name that begins with a dot alike.
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string from = source + "/" + name;
    const std::string to = target + "/" + name;
    const std::string normalTo = Normal(to);
    bool skip = false;
    // Only exact matches count, on the source path or the normalized target path; an excluded
    // folder drops its whole subtree because List never enters it.
    for (const std::string& path : excluded) skip = skip || path == from || path == normalTo;
    if (skip) continue;
    struct stat st {};
    // lstat does not follow links, so a link to a folder is listed as a file; an entry gone since
    // readdir is passed over.
    if (::lstat(from.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      List(from, to, excluded);
    } else {
      m_pairs.emplace_back(from, to);
    }
  }
}

bool CCopyFolder::InitInstance() {
  CLog::GetInstance().WriteOwn("CCopyFolder::InitInstance");
  return true;
}

int CCopyFolder::ExitInstance() {
  CLog::GetInstance().WriteOwn("CCopyFolder::ExitInstance");
  return CThread::ExitInstance();
}

void CCopyFolder::OnMessage(const SMessage& message) {
  if (message.m_id != WM_START_TRANSFER) return;
  // Files are copied in batches of a few milliseconds, one message each, so
  // that a quit from the owner, queued behind the batch, is seen soon.
  size_t index = static_cast<size_t>(message.m_wParam);
  const auto until = std::chrono::steady_clock::now() + kBatchTime;
  while (index < m_pairs.size()) {
    std::string noSpace;
    const int result = CopyOneFile(m_pairs[index].first, m_pairs[index].second, m_skip, {},
                                   ECopySync::None, false, m_exact, &noSpace);
    // Without keepGoing the first failure ends the copy at once; its text is the lack-of-room
    // description, empty for other errors.
    if (result >= 0 && !m_keepGoing) {
      PostToOwner(SMessage::WithText(WM_TASK_ERROR, result, noSpace));
      PostQuit();
      return;
    }
    if (result >= 0) {
      CLog::GetInstance().WriteOwn("COPY: cannot copy " + m_pairs[index].first + " to " +
                                   m_pairs[index].second);
      if (m_firstError < 0) m_firstError = result;
      m_failed += m_pairs[index].second + "\n";
    }
    ++m_copied;
    ++index;
    if (std::chrono::steady_clock::now() >= until) break;
  }
  if (index < m_pairs.size()) {
    // The share is the percentage of files done; with a weight of 50, 37 of 200 files gives 18,
    // posted as 50*18/100 = 9 units. Only a changed percentage is posted.
    const int64_t share =
        static_cast<int64_t>(m_copied) * 100 / static_cast<int64_t>(m_pairs.size());
    if (share != m_reportedShare) {
      m_reportedShare = share;
      PostToOwner(WM_TRANSFER_PROGRESS, m_weight * share / 100, m_weight);
    }
    Post(WM_START_TRANSFER, static_cast<int64_t>(index));
    return;
  }
  // An empty tree wrote nothing, so it needs no sync.
  if (!m_pairs.empty() && !platform::SyncFileSystem(m_target)) {
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_COPY_FILE);
    PostQuit();
    return;
  }
  if (m_firstError >= 0) {
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, m_firstError, m_failed));
    PostQuit();
    return;
  }
  PostToOwner(WM_TRANSFER_DONE);
  PostQuit();
}

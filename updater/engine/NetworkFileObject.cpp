/*
 * Serves a location that is a plain file path. Open checks and opens the file and records its size
 * and times; the getters answer from those, and StartTransfer hands the local side to the base
 * class, whose thread then runs RunTransfer to copy block by block. Close puts the descriptor back
 * to -1, which every getter reads as not open.
 */
#include "engine/NetworkFileObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/Functions.h"
#include "foundation/Log.h"

CNetworkFileObject::CNetworkFileObject(std::shared_ptr<CTransferControl> control, CLog& log)
    : CTransferObject("CNetworkFileObject", std::move(control), log) {}

CNetworkFileObject::~CNetworkFileObject() {
  // The thread is ended before Close, so the copy does not read from a descriptor being closed.
  EndThread();
  Close();
}

bool CNetworkFileObject::Open(const std::string& path) {
  // Any previous file is closed first; m_path is set even when this open then fails.
  Close();
  m_path = path;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  m_source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_source < 0) return false;
  // Size and times come from the open descriptor, so they describe the file actually opened even
  // if the path changed after the first stat.
  if (::fstat(m_source, &status) != 0) {
    Close();
    return false;
  }
  m_size = status.st_size;
  m_times.modified = status.st_mtim.tv_sec;
  m_times.accessed = status.st_atim.tv_sec;
  return true;
}

bool CNetworkFileObject::StartTransfer(const std::string& localPath, bool resume) {
  if (m_source < 0) return false;
  return StartLocalFile(localPath, resume, m_times.modified);
}

int64_t CNetworkFileObject::GetRemoteSize() const {
  return m_source < 0 ? -1 : m_size;
}

std::string CNetworkFileObject::GetRemoteDate() const {
  return m_source < 0 ? CFunctions::kNoDate : RenderRemoteDate(m_times.modified);
}

std::string CNetworkFileObject::GetRemoteDateTime() const {
  return m_source < 0 ? CFunctions::kNoDateTime : RenderRemoteDateTime(m_times.modified);
}

void CNetworkFileObject::Close() {
  if (m_source >= 0) ::close(m_source);
  m_source = -1;
  m_size = -1;
  m_times = {};
}

int CNetworkFileObject::ExitInstance() {
  const int code = CTransferObject::ExitInstance();
  Close();
  return code;
}

void CNetworkFileObject::RunTransfer() {
  BeginProgress(m_size);
  if (m_source < 0) {
    PostError();
    return;
  }
  // A local file longer than the source cannot be a part of it.
  if (!CheckSizeLimit(m_size) || (GetResumeOffset() > m_size && !RestartLocalFile())) {
    PostLocalError();
    return;
  }
  int64_t done = GetResumeOffset();
  std::vector<char> block(kBlockSize);
  // The m_size == 0 test lets an empty file enter once; pread then returns 0 and the break ends
  // the loop.
  while (done != m_size || m_size == 0) {
    const ssize_t got = ::pread(m_source, block.data(), block.size(), done);
    // An interrupted read is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      GetLog().WriteOwn(std::string("Downloading error: the file cannot be read: ") +
                        std::strerror(errno));
      PostError();
      return;
    }
    if (got == 0) break;
    if (!WriteLocal(block.data(), static_cast<size_t>(got))) {
      PostLocalError();
      return;
    }
    done += got;
    ReportProgress(done);
    if (IsStopped()) return;
  }
  // A source that shrank while it was copied gave less than its length.
  if (done < m_size) {
    GetLog().WriteOwn("Downloading error: the file shrank while it was copied");
    PostError();
    return;
  }
  // Times are set only after the local file is closed, and the done message is posted last.
  if (!CloseLocalFile()) {
    PostLocalError();
    return;
  }
  SetLocalFileTimes(m_times);
  PostDone();
}

#include "platform/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/SpecialFolders.h"

namespace platform {

std::string CInstanceLock::GetLockPath(const std::string& name) {
  return GetSpecialFolderPath(SpecialFolder::ConfigHome) + "torvane/locks/" + name + ".lock";
}

CInstanceLock::EResult CInstanceLock::Acquire(const std::string& name,
                                              std::optional<CInstanceLock>& lock) {
  lock.reset();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      GetSpecialFolderPath(SpecialFolder::ConfigHome).empty()) {
    return EResult::Failed;
  }
  const std::string path = GetLockPath(name);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return EResult::Failed;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? EResult::HeldElsewhere : EResult::Failed;
  }
  lock.emplace(CInstanceLock(fd));
  return EResult::Acquired;
}

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform

// A lock that one process at a time holds under a name, in place of a named
// mutex: a file in the user's config folder ("torvane/locks/<name>.lock",
// outside any temp folder that a cleanup may empty) held with flock for as
// long as the object lives. The system lets go of it when the process ends,
// however it ends; programs that the holder starts do not inherit it.
#pragma once

#include <optional>
#include <string>

namespace platform {

class CInstanceLock {
 public:
  enum class EResult { Acquired, HeldElsewhere, Failed };

  // Takes the lock without waiting. The name must be a plain file name (no
  // "/", not "." or ".."), else Failed.
  static EResult Acquire(const std::string& name, std::optional<CInstanceLock>& lock);
  // Where the lock file of a name lies.
  static std::string GetLockPath(const std::string& name);

  CInstanceLock(CInstanceLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  CInstanceLock& operator=(CInstanceLock&&) = delete;
  CInstanceLock(const CInstanceLock&) = delete;
  ~CInstanceLock();

 private:
  explicit CInstanceLock(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

}  // namespace platform

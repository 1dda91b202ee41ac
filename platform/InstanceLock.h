// A lock that one process at a time holds, in place of a named mutex: a
// file held with flock for as long as the object lives. The caller chooses
// where the file lies, so that every process that must exclude the others
// meets the same file (the updater puts it beside its settings, which every
// account running that installation shares). The system lets go of it when
// the process ends, however it ends; programs that the holder starts do not
// inherit it. The file stays when the lock is let go (removing it would let
// a third process lock a new file while a second one still holds the old).
// The file follows the rule of every lock file (platform/LockFile.h).
#pragma once

#include <optional>
#include <string>

#include "platform/LockFile.h"

namespace platform {

class CInstanceLock {
 public:
  // ReadOnly: this account may not write the lock file (or its folder, or
  // the file system is read-only): it takes no lock, so that it never shuts
  // out an account that may change what the lock guards.
  // Refused: the file is owned by another account (not this one, not
  // root), or, for a run of another account, it is root's and writable by
  // group or others; nothing is locked.
  using EResult = SLockFile::EResult;

  // Takes the lock of the file at path without waiting, as TakeLockFile
  // does: a lock that is not this account's own is replaced once its
  // holders are read, and a run of this account holding it (also one of an
  // earlier version, whose lock others could open) keeps it: a caller that
  // finds the lock held gets in *holder the process of this account found
  // holding it. ReadOnly and Failed set *error to the errno, Refused
  // *refusal to the reason and the way out ("PATH is owned by another user
  // (uid N); the way out: ..."), and for a lock held whose holders cannot
  // be told (*holder 0) what DescribeLockFailure says of it.
  static EResult Acquire(const std::string& path, std::optional<CInstanceLock>& lock,
                         int* error = nullptr, int* holder = nullptr,
                         std::string* refusal = nullptr);

  CInstanceLock(CInstanceLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  CInstanceLock& operator=(CInstanceLock&&) = delete;
  CInstanceLock(const CInstanceLock&) = delete;
  ~CInstanceLock();

 private:
  explicit CInstanceLock(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

}  // namespace platform

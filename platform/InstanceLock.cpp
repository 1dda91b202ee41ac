/*
 * Wraps TakeLockFile in an owning object: Acquire takes the lock once, copies the attempt's error,
 * holder and refusal to whichever pointers are given, and builds the lock only on success; the
 * destructor closes the descriptor, which lets the flock go.
 */
#include "platform/InstanceLock.h"

#include <unistd.h>

#include <utility>

namespace platform {

CInstanceLock::EResult CInstanceLock::Acquire(const std::string& path,
                                              std::optional<CInstanceLock>& lock, int* error,
                                              int* holder, std::string* refusal) {
  // Emptied first, so that lock holds nothing on any result but Acquired.
  lock.reset();
  SLockFile attempt = TakeLockFile(path);
  if (error)
    *error = attempt.result == EResult::ReadOnly || attempt.result == EResult::Failed
                 ? attempt.error
                 : 0;
  if (holder) *holder = attempt.result == EResult::HeldElsewhere ? attempt.holder : 0;
  if (refusal) *refusal = std::move(attempt.refusal);
  // Held, but by whom cannot be told: the words say why.
  if (refusal && attempt.result == EResult::HeldElsewhere && attempt.holder <= 0)
    *refusal = DescribeLockFailure(path, attempt);
  if (attempt.result == EResult::Acquired) lock.emplace(CInstanceLock(attempt.fd));
  return attempt.result;
}

CInstanceLock::~CInstanceLock() {
  // A moved-from lock has -1, so only the last owner closes.
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform

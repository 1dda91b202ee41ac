// The one rule every lock file a run takes follows (the instance lock, the
// settings' and the registry's locks, an INI file's lock): flock needs only
// a descriptor, so whoever may open a lock may hold it, and a lock is
// therefore a file of this account's own that no other account can open
// (a regular file owned by this account, mode 0600 whatever the umask).
// Any other file at its path (one an earlier version made readable by
// others, a link, one a umask left short of 0600) is replaced by a new one,
// made beside it as "PATH.new" and renamed over it, but only after its
// holders are read: a process whose real user id is this account's holding
// it is another run of this account, which keeps it (the new run neither
// replaces it nor runs beside it); processes of other accounts alone (also
// one that became root by a setuid program: its real user id stays its
// own) never keep this run out, and neither do processes of this account
// that the system keeps from it (undumpable ones, as agents and password
// prompts are, and setuid or setgid programs): a run hides nothing from its
// own account, so only such a process whose id the lock holds, which no
// other account could have written there, may be a run (its holders then
// cannot be told, and the way out is to end it). A lock this account owns
// is its own to replace whatever its mode; one of another account is
// refused, with the way out. Its holders are told by this account's
// processes' own descriptors (the system shows with each the locks its open
// file holds): a process is named only once one of its descriptors shows
// the lock, and nothing other accounts hold (their processes' descriptors,
// the machine's list of locks) is read, so the answer is the same on a busy
// machine as on an idle one. The look reads a bounded number of descriptors, never against
// the clock; where it cannot tell who holds a lock (this account's
// processes hold more descriptors than that, or the process whose id the
// lock holds may not be looked into), the lock counts as held, and the
// words say that its holders cannot be told. A wait for a lock is bounded,
// and StopLockWaits (a signal that ends the run) ends every wait, and every
// look for holders, at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

struct SLockFile {
  // ReadOnly: this account may not write the lock file (or its folder, or
  // the file system is read-only). Refused: another account owns the lock
  // (or, for a run of another account, root owns it and others may write it).
  enum class EResult { Acquired, HeldElsewhere, ReadOnly, Failed, Refused };
  EResult result = EResult::Failed;
  int fd = -1;      // Acquired: the descriptor that holds it, the caller's to close
  int error = 0;    // ReadOnly, Failed: the errno; after a wait EINTR (stopped), ETIMEDOUT
  // HeldElsewhere: a process of this account whose own descriptors show the
  // lock (another run); 0 when its holders could not be told.
  int holder = 0;
  // HeldElsewhere, holder 0: why its holders could not be told: EINTR (a
  // signal ended the look), E2BIG (this account's processes hold more
  // descriptors than a look reads), or why the descriptors of the process
  // unreadProcess (whose id the lock holds; when it is 0, /proc) could not
  // be read.
  int unreadHolders = 0;
  int unreadProcess = 0;
  std::string refusal;  // Refused: the reason and the way out
};

// Takes the lock of the file at path without waiting, exclusive (the taker
// then writes its process id into it) or shared with other readers.
SLockFile TakeLockFile(const std::string& path, bool shared = false);

// As TakeLockFile, trying again while another run of this account holds
// the lock, for at most limit. While it waits it keeps the lock file open
// (so that fuser or /proc show it waiting). After StopLockWaits it tries
// once and waits no more.
SLockFile WaitForLockFile(const std::string& path, bool shared, std::chrono::milliseconds limit);

// In words, why the lock at path was not taken and the way out: "the lock
// PATH is held by process N (NAME) of this account: waited 5 s; the way
// out: end it (kill N), or wait until it ends, and run again", "a signal
// ended the wait for the lock PATH ...", "the lock PATH is held, and who
// holds it cannot be told: WHY; the way out: wait until the process that
// holds it ends (fuser -v PATH names ...), and run again", "the lock PATH
// is held, and who holds it cannot be told: process N (NAME) of this
// account, whose id the lock holds, may hold it, but its descriptors cannot
// be read (REASON); the way out: end it (kill N) or wait until it ends, and
// run again", "the lock PATH is refused: ...",
// "cannot take the lock PATH: REASON". Empty for an acquired lock.
std::string DescribeLockFailure(const std::string& path, const SLockFile& attempt,
                                std::chrono::milliseconds limit = {});

// How many descriptors of this account's processes one look for a lock's
// holders reads at most (1048576 unless set); returns the bound before.
size_t SetHolderSearchBound(size_t descriptors);

// Ends every wait for a lock of this process, now and until AllowLockWaits.
// Safe from any thread.
void StopLockWaits();
void AllowLockWaits();

}  // namespace platform

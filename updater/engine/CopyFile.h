// Copying one file on disk for the install, the backup, the rollback and the
// restore. A copy goes to a temporary file beside the target that replaces
// it only once complete, so a failure (a full disk) never leaves a truncated
// target and a running program can be replaced. An existing target keeps its
// mode, made writable for its owner; a new one takes the source's mode. The
// target gets the source's times. A symbolic link is copied as a link.
//
// CCopyFile is the worker thread around one such copy: its owner starts it,
// gives it its owner with WM_SET_OWNER and WM_START_TRANSFER starts the copy.
// It reports WM_TRANSFER_PROGRESS(units done, units of the file) while it
// copies and exactly one final report, WM_TRANSFER_DONE or WM_TASK_ERROR
// (UPDATE_ERROR_FILE_NOT_FOUND, _COPY_FILE or _WRITE_FILE), then ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/TaskProtocol.h"
#include "engine/Thread.h"

// Called while a file is copied with the units done so far and the file's
// weight.
using CopyProgress = std::function<void(int units, int weight)>;

// How a copy reaches the disk: synced with its folder; the file synced
// before it replaces the target, the folder left to the caller (who syncs
// it once for many copies); or not synced (a tree copy syncs once at its
// end).
enum class ECopySync { FileAndFolder, FileOnly, None };

// Copies source to target. Returns -1 on success (also when skipWhenExists
// is set and something exists at the target, which stays untouched), else
// the UpdateError of the failure; the target is then as it was. sync says
// how it is synced to disk. With newProgramsRunnable a new target whose first bytes are a
// program's (an ELF header, "#!") is made executable as far as the umask
// allows (platform::RunnableMode); an existing target keeps its mode all the
// same. With exact (the saved copies of a backup and what a rollback or a
// restore puts back) the target gets the source's mode and, where the
// process may give it, its owner and group, and a target that already holds
// the source's bytes is not written again (only its mode, owner and times
// follow, set through the file opened for the comparison); a target with a
// second hard link is replaced all the same, so that another name's file
// keeps its own owner and mode.
// A copy that finds no room left logs so in the words of the run's space
// check, with the way out (CSpaceLedger::DescribeLack), which *noSpace
// then receives.
int CopyOneFile(const std::string& source, const std::string& target, bool skipWhenExists,
                const CopyProgress& progress = {}, ECopySync sync = ECopySync::FileAndFolder,
                bool newProgramsRunnable = false, bool exact = false,
                std::string* noSpace = nullptr);

// Where a write to path lands once its links are followed (those of its
// folders and a chain at its end, which may lead to a file not there yet),
// when path is named inside folder and that place lies outside it; empty
// otherwise. No action of the install writes through such a link.
std::string FindWriteOutsideFolder(const std::string& path, const std::string& folder);

// Writes a block to a file being copied or unpacked, through the write
// fault when one is set. False when the block was not accepted.
namespace platform {
class CSafeFileWriter;
}
bool WriteCopyBlock(platform::CSafeFileWriter& writer, const char* data, size_t length,
                    int64_t offset);

// A stand-in for a full disk, for tests: while set, every block written at
// or after `bytes` into a copied or unpacked file fails with ENOSPC.
// A negative value clears it.
void SetWriteFaultAfter(int64_t bytes);

class CCopyFile : public CThread {
 public:
  // newProgramsRunnable as for CopyOneFile: the install's copy action.
  // exact as for CopyOneFile: a backup's or a replay's copy.
  // sync as for CopyOneFile. A copy that finds no room left reports its
  // error with the text of the lack.
  CCopyFile(std::string source, std::string target, bool skipWhenExists,
            bool newProgramsRunnable = false, bool exact = false,
            ECopySync sync = ECopySync::FileAndFolder);

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  const std::string m_source;
  const std::string m_target;
  const bool m_skip;
  const bool m_newProgramsRunnable;
  const bool m_exact;
  const ECopySync m_sync;
};

// Gives a started worker its owner and starts its work (WM_SET_OWNER, then
// WM_START_TRANSFER). False for a worker that could not be started.
bool StartTransfer(CThread* worker, const CThreadRef& owner);

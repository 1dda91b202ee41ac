/*
 * Checks a hand-over request, then replaces one program file with another once no process runs it.
 * Main compares the target argument with the parent's program file and forks, so the parent gets
 * exit status 0 at once. The child, in a session of its own, runs Finish: WaitForProgramEnd, then
 * ReplaceProgram, then removal of the source. Run takes the same path in the calling process, with
 * the asking program passed in. ExeOf reads /proc/<pid>/exe for both the parent check and the
 * wait, and m_waitLimit is the only state, read by Finish.
 */
#include "HandoverApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform/FileRead.h"
#include "platform/Processes.h"
#include "platform/SafeFileWriter.h"

namespace {

// An unreadable link sets error and gives an empty string. Linux appends " (deleted)" to the link
// once the file was removed or renamed over, so "/opt/x/up (deleted)" becomes "/opt/x/up", and a
// process still running a replaced file keeps matching its path.
std::string ExeOf(pid_t pid) {
  std::error_code error;
  std::string exe =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  const std::string deleted = " (deleted)";
  if (exe.size() > deleted.size() && exe.ends_with(deleted))
    exe.resize(exe.size() - deleted.size());
  return exe;
}

}  // namespace

bool CHandoverApp::ReadCommandLine(const std::vector<std::string>& arguments, std::string& source,
                                   std::string& target) {
  // Both outputs are cleared first, so a refused command line leaves them empty.
  source.clear();
  target.clear();
  if (arguments.size() != 2 || arguments[0].empty() || arguments[1].empty()) return false;
  source = arguments[0];
  target = arguments[1];
  return true;
}

std::string CHandoverApp::ParentProgram() {
  return ExeOf(::getppid());
}

bool CHandoverApp::IsAskedFor(const std::string& target, const std::string& askingProgram) {
  // canonical needs both files to exist and resolves links and "..", so "bin/../bin/up" and its
  // absolute form compare equal; a missing file refuses.
  if (target.empty() || askingProgram.empty()) return false;
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(target, error);
  if (error) return false;
  const std::filesystem::path asking = std::filesystem::canonical(askingProgram, error);
  return !error && wanted == asking;
}

bool CHandoverApp::WaitForProgramEnd(const std::string& path, std::chrono::milliseconds limit) {
  std::error_code error;
  const std::string wanted = std::filesystem::weakly_canonical(path, error).string();
  const std::string name = std::filesystem::path(path).filename().string();
  // One deadline covers every match, so with a 60 s limit a first process that ends after 45 s
  // leaves about 15 s for the next. A failed process listing returns false.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto processes = platform::ListProcesses();
  if (!processes) return false;
  for (const platform::SProcessEntry& entry : *processes) {
    // Processes are matched by name first, then by their resolved program file, and this process
    // is skipped.
    if (entry.pid == ::getpid() || entry.name != name || ExeOf(entry.pid) != wanted) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !platform::WaitForProcessEnd(entry.pid, left, platform::RealSleep)) {
      return false;
    }
  }
  return true;
}

bool CHandoverApp::ReplaceProgram(const std::string& source, const std::string& target) {
  struct stat sourceStat {};
  struct stat targetStat {};
  if (source.empty() || target.empty() || ::stat(source.c_str(), &sourceStat) != 0 ||
      !S_ISREG(sourceStat.st_mode)) {
    return false;
  }
  // A target that is the source file itself (same device and inode, as with a hard link) is
  // refused, because Finish removes the source after a success and would then delete the program.
  if (::stat(target.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
      targetStat.st_ino == sourceStat.st_ino) {
    return false;  // one file: nothing to hand over
  }
  std::string bytes;
  if (!platform::ReadWholeFile(source, bytes)) return false;
  // An existing program keeps its mode; a new one is made runnable.
  return platform::WriteFileSafely(target, bytes, nullptr, 0755);
}

bool CHandoverApp::Accepts(const std::vector<std::string>& arguments,
                           const std::string& askingProgram, std::string& source,
                           std::string& target) {
  // The arguments are checked first, since IsAskedFor needs the parsed target.
  return ReadCommandLine(arguments, source, target) && IsAskedFor(target, askingProgram);
}

int CHandoverApp::Finish(const std::string& source, const std::string& target) const {
  // The copy starts only after the wait succeeded, and the source is removed only after both; a
  // failed removal is ignored.
  if (!WaitForProgramEnd(target, m_waitLimit) || !ReplaceProgram(source, target)) {
    std::cerr << kErrorText << std::endl;
    return 1;
  }
  // Handed over: the staged program has done its part. One left behind
  // tells the next start of the updater that a hand-over was cut off.
  std::error_code error;
  std::filesystem::remove(source, error);
  return 0;
}

int CHandoverApp::Run(const std::vector<std::string>& arguments, const std::string& askingProgram) {
  std::string source;
  std::string target;
  if (!Accepts(arguments, askingProgram, source, target)) {
    std::cerr << kErrorText << std::endl;
    return 1;
  }
  return Finish(source, target);
}

int CHandoverApp::Main(const std::vector<std::string>& arguments) {
  std::string source;
  std::string target;
  // The asking program is read before the fork, while the process that started this one is still
  // its parent.
  if (!Accepts(arguments, ParentProgram(), source, target)) {
    std::cerr << kErrorText << std::endl;
    return 1;
  }
  // The program that asked waits for this answer; the copy waits for that
  // program to end, so it goes on in a process of its own.
  const pid_t child = ::fork();
  if (child < 0) {
    std::cerr << kErrorText << std::endl;
    return 1;
  }
  // The parent returns 0 as the answer; only the child goes on.
  if (child > 0) return 0;
  ::setsid();
  // The child, now in a new session through setsid, does the waiting and copying.
  return Finish(source, target);
}

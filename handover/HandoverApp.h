// Handover finishes a self-update of Updater: a running program's file is
// replaced only after the program has ended, so Updater starts Handover just
// before it exits, with the staged new program and Updater's own program as
// its two arguments, and waits for its answer. Handover accepts exactly two
// arguments, and a target that is the program of the process that started
// it (any other target is refused at once, exit status 1). It then answers
// 0 and goes on in a process of its own: it waits for every process of the
// target program to end (at most a minute), copies the source to a
// temporary file beside the target with the old program's mode and renames
// it into place, then removes the source. On any failure the old program
// stays (and so does the source, which the next start of the updater takes
// up).
#pragma once

#include <chrono>
#include <string>
#include <vector>

class CHandoverApp {
 public:
  static constexpr const char* kErrorText = "An error occurred when updating Updater!";
  static constexpr std::chrono::seconds kWaitForUpdater{60};

  // The two paths, each one argument as the program received it; false
  // (both empty) unless there are exactly two and neither is empty.
  static bool ReadCommandLine(const std::vector<std::string>& arguments, std::string& source,
                              std::string& target);
  // True when target names the same file as the asking program.
  static bool IsAskedFor(const std::string& target, const std::string& askingProgram);
  // The program file of the process that started this one.
  static std::string ParentProgram();

  // The whole job for the program's arguments (without the program name),
  // asked for by the process running askingProgram, in this process; the
  // exit status.
  int Run(const std::vector<std::string>& arguments, const std::string& askingProgram);
  // The program's flow: the arguments checked against the parent process,
  // the answer as the exit status, and the copy in a process of its own.
  int Main(const std::vector<std::string>& arguments);

  void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

  // Waits until no process runs the program at path, at most `limit`;
  // false when one still does.
  static bool WaitForProgramEnd(const std::string& path, std::chrono::milliseconds limit);
  // Replaces target by a copy of source; false when the target stays.
  static bool ReplaceProgram(const std::string& source, const std::string& target);

 private:
  static bool Accepts(const std::vector<std::string>& arguments, const std::string& askingProgram,
                      std::string& source, std::string& target);
  // Waits for the target's processes to end and replaces it; the exit status.
  int Finish(const std::string& source, const std::string& target) const;

  std::chrono::milliseconds m_waitLimit = kWaitForUpdater;
};

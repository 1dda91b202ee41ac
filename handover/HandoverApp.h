// Handover finishes a self-update of Updater: a running program's file is
// replaced only after the program has ended, so Updater starts Handover just
// before it exits, with the staged new program and Updater's own program as
// its two arguments. Handover waits for every process of the target program
// to end (at most a minute), copies the source to a temporary file beside
// the target with the old program's mode and renames it into place. On any
// failure the old program stays and the exit status is 1.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

class CHandoverApp {
 public:
  static constexpr const char* kErrorText = "An error occurred when updating Updater!";
  static constexpr std::chrono::seconds kWaitForUpdater{60};

  // Splits the command-line text into the two paths: each either in double
  // quotes (and may then hold blanks) or ending at the first blank;
  // whatever follows the second path is ignored. A token whose closing
  // quote is missing runs to the end of the text, quote included.
  static void ReadCommandLine(std::string_view commandLine, std::string& source,
                              std::string& target);

  // The whole job for the program's arguments (without the program name);
  // the exit status.
  int Run(const std::vector<std::string>& arguments);

  void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

  // Waits until no process runs the program at path, at most `limit`;
  // false when one still does.
  static bool WaitForProgramEnd(const std::string& path, std::chrono::milliseconds limit);
  // Replaces target by a copy of source; false when the target stays.
  static bool ReplaceProgram(const std::string& source, const std::string& target);

 private:
  std::chrono::milliseconds m_waitLimit = kWaitForUpdater;
};

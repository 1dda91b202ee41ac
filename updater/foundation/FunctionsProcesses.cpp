// The running-process part of CFunctions.
#include <unistd.h>

#include "foundation/Functions.h"
#include "foundation/Paths.h"
#include "platform/AsciiText.h"

namespace {

// The searched name: the program path's file name, lower-cased.
std::string ProgramName(const std::string& programPath) {
  return platform::AsciiLower(GetTextAfterLast(programPath));
}

std::optional<std::vector<pid_t>> MatchingProcesses(const std::string& programPath) {
  const auto processes = platform::ListProcesses();
  if (!processes) return std::nullopt;
  std::vector<pid_t> matches;
  const std::string wanted = ProgramName(programPath);
  if (wanted.empty()) return matches;
  const pid_t self = ::getpid();
  for (const platform::SProcessEntry& process : *processes) {
    if (process.pid != self && platform::AsciiEqualNoCase(process.name, wanted))
      matches.push_back(process.pid);
  }
  return matches;
}

}  // namespace

bool CFunctions::IsProcessRunning(const std::string& programPath) const {
  const auto matches = MatchingProcesses(programPath);
  return matches && !matches->empty();
}

bool CFunctions::CloseProcess(const std::string& programPath) const {
  const auto matches = MatchingProcesses(programPath);
  if (!matches) return false;
  for (pid_t pid : *matches) platform::EndProcess(pid, kTermGrace, kCloseTimeout, m_sleeper);
  return true;
}

void CFunctions::SetSleeper(platform::Sleeper sleeper) {
  m_sleeper = std::move(sleeper);
}

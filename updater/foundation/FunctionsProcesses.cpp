// The running-process part of CFunctions.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "foundation/Functions.h"
#include "foundation/Paths.h"
#include "platform/AsciiText.h"

namespace {

// The searched name: the program path's file name, lower-cased.
std::string ProgramName(const std::string& programPath) {
  return platform::AsciiLower(GetTextAfterLast(programPath));
}

// The folder as the kernel resolves executables, ending with "/"; empty
// when there is none.
std::string ResolvedFolder(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  std::string resolved = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec || resolved.empty()) return {};
  if (resolved.back() != '/') resolved += '/';
  return resolved;
}

std::optional<std::vector<platform::SProcessEntry>> MatchingProcesses(
    const std::string& programPath, const std::string& applicationFolder) {
  const auto processes = platform::ListProcesses();
  if (!processes) return std::nullopt;
  std::vector<platform::SProcessEntry> matches;
  const std::string wanted = ProgramName(programPath);
  const std::string folder = ResolvedFolder(applicationFolder);
  if (wanted.empty() || folder.empty()) return matches;
  const pid_t self = ::getpid();
  for (const platform::SProcessEntry& process : *processes) {
    if (process.pid == self || !platform::AsciiEqualNoCase(process.name, wanted)) continue;
    // A program that cannot be placed (another user's) is not this
    // installation's.
    if (platform::GetProcessExecutable(process.pid).starts_with(folder)) matches.push_back(process);
  }
  return matches;
}

}  // namespace

bool CFunctions::IsProcessRunning(const std::string& programPath,
                                  const std::string& applicationFolder) const {
  const auto matches = MatchingProcesses(programPath, applicationFolder);
  return matches && !matches->empty();
}

bool CFunctions::CloseProcess(const std::string& programPath,
                              const std::string& applicationFolder) const {
  const auto matches = MatchingProcesses(programPath, applicationFolder);
  if (!matches) return false;
  // Every match is held from now on, so a pid that is freed and taken by
  // another process while an earlier match is being ended gets no signal.
  std::vector<std::unique_ptr<platform::CProcessHandle>> handles;
  for (const platform::SProcessEntry& process : *matches) {
    auto handle = std::make_unique<platform::CProcessHandle>();
    if (handle->Open(process)) handles.push_back(std::move(handle));
  }
  for (const auto& handle : handles)
    platform::EndProcess(*handle, kTermGrace, kCloseTimeout, m_sleeper);
  return true;
}

void CFunctions::SetSleeper(platform::Sleeper sleeper) {
  m_sleeper = std::move(sleeper);
}

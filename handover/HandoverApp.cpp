#include "HandoverApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "foundation/CmdLineParser.h"
#include "platform/FileRead.h"
#include "platform/Processes.h"
#include "platform/SafeFileWriter.h"

namespace {

// The first token of text, by the rule of ReadCommandLine; text keeps what
// follows it, without leading white space.
std::string TakeToken(std::string& text) {
  if (text.empty()) return {};
  const char delimiter = text[0] == '"' ? '"' : ' ';
  const size_t at = text.find(delimiter, 1);
  if (at == std::string::npos) {
    std::string token = text;
    text.clear();
    return token;
  }
  std::string token;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] != '"') token += text[i];
  }
  text.erase(0, at + 1);
  const size_t first = text.find_first_not_of(" \t\r\n");
  text.erase(0, first == std::string::npos ? text.size() : first);
  return token;
}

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

void CHandoverApp::ReadCommandLine(std::string_view commandLine, std::string& source,
                                   std::string& target) {
  std::string text(commandLine);
  source = TakeToken(text);
  target = TakeToken(text);
}

bool CHandoverApp::WaitForProgramEnd(const std::string& path, std::chrono::milliseconds limit) {
  std::error_code error;
  const std::string wanted = std::filesystem::weakly_canonical(path, error).string();
  const std::string name = std::filesystem::path(path).filename().string();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto processes = platform::ListProcesses();
  if (!processes) return false;
  for (const platform::SProcessEntry& entry : *processes) {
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
  if (::stat(target.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
      targetStat.st_ino == sourceStat.st_ino) {
    return false;  // one file: nothing to hand over
  }
  std::string bytes;
  if (!platform::ReadWholeFile(source, bytes)) return false;
  // An existing program keeps its mode; a new one is made runnable.
  return platform::WriteFileSafely(target, bytes, nullptr, 0755);
}

int CHandoverApp::Run(const std::vector<std::string>& arguments) {
  std::string source;
  std::string target;
  ReadCommandLine(CCmdLineParser::JoinArguments(arguments), source, target);
  const bool done =
      !target.empty() && WaitForProgramEnd(target, m_waitLimit) && ReplaceProgram(source, target);
  if (!done) {
    std::cerr << kErrorText << std::endl;
    return 1;
  }
  return 0;
}

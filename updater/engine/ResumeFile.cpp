#include "engine/ResumeFile.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"

namespace {

bool ToLocal(RemoteTime time, struct tm& local) {
  const time_t t = static_cast<time_t>(time);
  return ::localtime_r(&t, &local) != nullptr;
}

constexpr const char* kTimeZeroStamp = "19700101000000";

}  // namespace

std::string RenderRemoteDate(RemoteTime time) {
  struct tm local {};
  char text[64];
  if (!ToLocal(time, local)) return "0000-00-00";
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

std::string RenderRemoteDateTime(RemoteTime time) {
  struct tm local {};
  char text[96];
  if (!ToLocal(time, local)) return "0000-00-00/-1:-1:-1";
  std::snprintf(text, sizeof text, "%04d-%02d-%02d/%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string RenderResumeStamp(RemoteTime time) {
  struct tm local {};
  if (!ToLocal(time, local)) return {};
  char text[64];
  if (::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) == 0) return {};
  return text;
}

std::string GetResumeFilePath(const std::string& localPath) {
  return localPath + ".rsm";
}

namespace {

// The stamp and the count of failed resumes of a resume file's text.
std::string StampOf(const std::string& text) {
  return text.substr(0, std::min(text.find('\0'), text.find('\n')));
}

int FailedResumesOf(const std::string& text) {
  const size_t line = text.find('\n');
  if (line == std::string::npos) return 0;
  int runs = 0;
  const char* first = text.data() + line + 1;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), runs);
  return error == std::errc() && end != first && runs > 0 ? runs : 0;
}

}  // namespace

int GetFailedResumes(const std::string& localPath) {
  std::string text;
  if (!platform::ReadWholeFile(GetResumeFilePath(localPath), text)) return 0;
  return FailedResumesOf(text);
}

void NoteFailedResumes(const std::string& localPath, int runs) {
  std::string text;
  if (!platform::ReadWholeFile(GetResumeFilePath(localPath), text)) return;
  const std::string stamp = StampOf(text);
  if (stamp.empty()) return;
  platform::CSafeFileWriter writer;
  // Lost in a power loss, it costs a whole download, never a wrong file:
  // the file is checked against its SHA-256 all the same.
  writer.SetDurable(false);
  if (!writer.Open(GetResumeFilePath(localPath), 0644)) return;
  if (!writer.Write(runs > 0 ? stamp + "\n" + std::to_string(runs) : stamp)) return;
  writer.Commit();
}

bool ResumeCheckPasses(const std::string& localPath, std::optional<RemoteTime> remoteTime) {
  std::error_code error;
  const std::string resumePath = GetResumeFilePath(localPath);
  if (!std::filesystem::is_regular_file(localPath, error) ||
      !std::filesystem::is_regular_file(resumePath, error))
    return false;
  std::string stamp;
  if (!platform::ReadWholeFile(resumePath, stamp)) return false;
  stamp = StampOf(stamp);
  if (stamp.empty() || stamp == kTimeZeroStamp || !remoteTime || *remoteTime <= 0) return false;
  return RenderResumeStamp(*remoteTime) == stamp;
}

void WriteResumeFile(const std::string& localPath, std::optional<RemoteTime> remoteTime) {
  platform::CSafeFileWriter writer;
  // Lost in a power loss, it costs a whole download, never a wrong file:
  // the file is checked against its SHA-256 all the same.
  writer.SetDurable(false);
  if (!writer.Open(GetResumeFilePath(localPath), 0644)) return;
  if (remoteTime && *remoteTime > 0 && !writer.Write(RenderResumeStamp(*remoteTime))) return;
  writer.Commit();
}

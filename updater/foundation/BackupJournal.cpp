#include "foundation/BackupJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/RestoreInfo.h"
#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"

bool CBackupJournal::Open(const std::string& path) {
  Close();
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (!existed &&
      (::fsync(fd) != 0 || !platform::SyncFolder(std::filesystem::path(path).parent_path()))) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_path = path;
  return true;
}

bool CBackupJournal::Record(const CBackupAction& action) {
  if (m_fd < 0) return false;
  const std::string line = MakeRestoreAction(action)->FormatLine();
  const off_t size = ::lseek(m_fd, 0, SEEK_END);
  if (size < 0) return false;
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A piece of a line would join the next one: it goes again.
      if (::ftruncate(m_fd, size) != 0) {
        // Nothing more can be recorded safely.
        Close();
      }
      return false;
    }
    written += static_cast<size_t>(n);
  }
  if (::fdatasync(m_fd) != 0) {
    if (::ftruncate(m_fd, size) != 0) Close();
    return false;
  }
  return true;
}

void CBackupJournal::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CBackupJournal::Clear(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
  if (!std::filesystem::remove(path, ec)) return false;
  platform::SyncFolder(std::filesystem::path(path).parent_path());
  return true;
}

std::optional<std::vector<CBackupAction>> CBackupJournal::Read(const std::string& path) {
  std::string text;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  if (!platform::ReadWholeFile(path, text)) return std::nullopt;
  std::vector<CBackupAction> actions;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    CRestoreInfo line;
    if (!line.ReadText("<RESTOREINFO><ACTIONS>" + text.substr(start, end - start) +
                       "</ACTIONS></RESTOREINFO>"))
      continue;
    for (int i = 0; i < line.GetActionCount(); ++i)
      actions.push_back(ToBackupAction(*line.GetAction(i)));
  }
  return actions;
}

/*
 * Base of the transfer threads: it owns the local file a download writes and the transfer number
 * that download reports under, and its loop runs one transfer for each WM_START_TRANSFER.
 * StartLocalFile or StartWithoutLocalFile runs on the caller's thread: it takes a new number from
 * the shared control, prepares the file and posts the start to this thread. OnMessage then calls
 * RunTransfer and, however that ends, closes the file, calls OnTransferEnded and ends the number.
 * Writes go through WriteLocal, which enforces the size limit; progress, done and error messages
 * reach the owner tagged with the number.
 */
#include "engine/TransferObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/ProgressWeight.h"
#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/UpdateInfo.h"
#include "foundation/UrlOrigin.h"
#include "platform/SafeFileWriter.h"
#include "platform/Shell.h"

CTransferObject::CTransferObject(std::string name, std::shared_ptr<CTransferControl> control,
                                 CLog& log)
    : CThread(std::move(name)), m_control(std::move(control)), m_log(log) {}

bool CTransferObject::MayHaveLogin(const std::string& url, bool afterHttps) {
  return CUpdateInfo::IsCredentialHost(url, afterHttps);
}

void CTransferObject::LogWithheldLogin(const std::string& protocol, const std::string& url,
                                       bool afterHttps) {
  const std::string entry = CUpdateInfo::GetCredentialHostEntry(url);
  const std::string login = "The " + protocol + " login (CONNECTION " + protocol +
                            "USERNAME) is not given to the host " + entry;
  // No entry lets a plain request after https have it.
  const std::optional<SUrlOrigin> origin = GetUrlOrigin(url);
  if (afterHttps && origin && origin->scheme == "http") {
    m_loginFault = login +
                   ", which asks for one over plain http after a redirect from https; the way out: "
                   "let the redirect lead to https";
  } else {
    m_loginFault = login + ", which asks for one; the way out: add " + entry +
                   " to CONNECTION CREDENTIALHOSTS, if it is meant to have it";
  }
  // The text stays in m_loginFault for whoever reports the failure, and goes to the log at once.
  m_log.WriteOwn(m_loginFault);
}

void CTransferObject::LogAskedLogin(const std::string& protocol, const std::string& url,
                                    const std::string& userName, bool afterHttps) {
  const std::string entry = CUpdateInfo::GetCredentialHostEntry(url);
  const std::string keys = "CONNECTION " + protocol + "USERNAME and " + protocol + "PASSWORD";
  // An empty user name means no login was set, so the text lists every step the login needs; a
  // given one was refused by the host.
  if (userName.empty()) {
    // Every step the login needs, so that the next run has it: a host the
    // rule of the logins leaves out is allowed as well.
    std::string also;
    const std::optional<SUrlOrigin> origin = GetUrlOrigin(url);
    if (afterHttps && origin && origin->scheme == "http") {
      also = ", let the redirect lead to https";
    } else if (!MayHaveLogin(url, afterHttps)) {
      also = ", add " + entry + " to CONNECTION CREDENTIALHOSTS";
    }
    m_loginFault = "The host " + entry + " asks for an " + protocol +
                   " login, and none is set; the way out: set " + keys + " to the login it takes" +
                   also + ", and run again";
  } else {
    m_loginFault = "The host " + entry + " refused the " + protocol + " login of user " + userName +
                   "; the way out: set " + keys + " to the login it takes, and run again";
  }
  m_log.WriteOwn(m_loginFault);
}

void CTransferObject::SetLoginFault(const std::string& text) {
  m_loginFault = text;
  m_log.WriteOwn(text);
}

std::string CTransferObject::DescribeWriteFailure(int error) const {
  std::string text = std::string("the local file cannot be written: ") + std::strerror(error);
  // A full disk is what the run's last line names, with where and the way out.
  if (error == ENOSPC || error == EDQUOT) {
    const std::string folder =
        platform::ShellWord(std::filesystem::path(m_localPath).parent_path().string());
    text += " (" + m_localPath + "); the way out: free space on the file system of " + folder +
            " (df " + folder + " shows its space), and run again";
  }
  return text;
}

CTransferObject::~CTransferObject() {
  // The destructor only closes the descriptor; removing a partial file is left to EndLocalFile,
  // which ExitInstance calls.
  if (m_fd >= 0) ::close(m_fd);
}

// Stop is set before the quit, so a running transfer, which polls it after each block, returns and
// lets the loop take the quit; Resume lets a paused loop get there.
void CTransferObject::EndThread() {
  m_control->GetStopEvent().Set();
  Resume();
  PostQuit();
  Join();
}

bool CTransferObject::StartLocalFile(const std::string& localPath, bool resume,
                                     std::optional<RemoteTime> stampTime) {
  EndLocalFile();
  m_localPath = localPath;
  m_resumeOffset = 0;
  m_written = 0;
  m_localError.clear();
  m_resume = resume;
  // Resumable only when resume is asked and the remote time is known, positive and renders to a
  // stamp; a non-resumable partial file is removed when its transfer ends.
  m_resumable = resume && stampTime && *stampTime > 0 && !RenderResumeStamp(*stampTime).empty();
  m_pastLimit = false;
  m_complete = false;
  // The new number makes the messages of any earlier transfer stale at once.
  m_number = m_control->BeginTransfer();

  const std::string folder = std::filesystem::path(localPath).parent_path().string();
  if (!folder.empty()) CFunctions::GetInstance().CreateFolderPath(folder);
  // A partial file is resumed only when it is this run's own (see
  // OpenOwnPartialFile); anything else there goes and the file is made new,
  // so that no inode another account holds open or links to is written.
  const bool resuming = resume && ResumeCheckPasses(localPath, stampTime) &&
                        (m_fd = OpenOwnPartialFile(localPath)) >= 0;
  if (!resuming) {
    struct stat found {};
    const bool exists = ::lstat(localPath.c_str(), &found) == 0;
    if (exists && !S_ISREG(found.st_mode) && !S_ISLNK(found.st_mode)) {
      // A device given as the local path is written as it is, never removed.
      m_fd = ::open(localPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    } else {
      // A regular file or link is removed, and O_EXCL with O_NOFOLLOW then refuse anything that
      // appears at the path in between.
      if (exists) ::unlink(localPath.c_str());
      if (resume) WriteResumeFile(localPath, stampTime);
      m_fd = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (m_fd >= 0) platform::KeepOwnersBits(m_fd, 0644);
    }
  }
  // m_active marks a file this transfer opened, so that EndLocalFile may remove it later.
  if (m_fd >= 0) m_active = true;
  if (m_fd < 0) {
    m_localError = std::string("the local file cannot be created: ") + std::strerror(errno);
    PostLocalError();
    // Every failure path ends the number it began; otherwise IsRunning would stay true and
    // WaitIdle would block.
    m_control->EndTransfer(m_number);
    return false;
  }
  if (resuming) {
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    // The partial file's length is where the download goes on; a failed lseek (-1) counts as 0.
    m_resumeOffset = end > 0 ? end : 0;
    // A negative maxBytes means no limit. Example: with a limit of 1000 and a partial file of 1200
    // bytes, the file is truncated to 0 and fetched whole.
    if (m_limits.maxBytes >= 0 && m_resumeOffset > m_limits.maxBytes) {
      // Never a part of the file the description names.
      m_log.WriteOwn("Download: the partial file " + localPath + " (" +
                     std::to_string(m_resumeOffset) + " bytes) is larger than the " +
                     std::to_string(m_limits.maxBytes) +
                     " bytes the file has: it is dropped and the file is fetched whole");
      if (!RestartLocalFile()) {
        PostLocalError();
        EndLocalFile();
        m_control->EndTransfer(m_number);
        return false;
      }
    }
  }
  SMessage start = SMessage::Make(WM_START_TRANSFER);
  start.m_value = m_number;
  // Posting to its own mailbox fails once this thread has ended.
  if (!Post(std::move(start))) {
    PostError();
    EndLocalFile();
    m_control->EndTransfer(m_number);
    return false;
  }
  return true;
}

int CTransferObject::OpenOwnPartialFile(const std::string& localPath) {
  // O_NONBLOCK keeps the open from hanging on a FIFO placed at the path; fstat then refuses
  // anything but a regular file.
  const int fd = ::open(localPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // A regular file of this account's, with no other name and no write for
  // anyone else: one that no other account can have made or linked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_nlink != 1 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    m_log.WriteOwn("Download: the partial file " + localPath +
                   " is not this account's own file: it is dropped and the file is fetched whole");
    ::close(fd);
    return -1;
  }
  // Its mode says nothing of a descriptor opened while it was open to
  // more: its bytes go on in a file made new, which no such descriptor
  // reaches.
  const int resumed = ResumeIntoNewFile(fd, localPath);
  // errno is saved before close, which may change it.
  const int error = errno;
  ::close(fd);
  if (resumed < 0) {
    m_log.WriteOwn("Download: the partial file " + localPath +
                   " cannot be copied for its resume (" + std::strerror(error) +
                   "): it is dropped and the file is fetched whole");
  }
  return resumed;
}

// For a transfer that writes no local file: the same counters and number as StartLocalFile, with
// no file prepared.
bool CTransferObject::StartWithoutLocalFile() {
  EndLocalFile();
  m_localError.clear();
  m_resumeOffset = 0;
  m_written = 0;
  m_pastLimit = false;
  m_complete = false;
  m_number = m_control->BeginTransfer();
  SMessage start = SMessage::Make(WM_START_TRANSFER);
  start.m_value = m_number;
  if (Post(std::move(start))) return true;
  PostError();
  m_control->EndTransfer(m_number);
  return false;
}

void CTransferObject::OnMessage(const SMessage& message) {
  if (message.m_id != WM_START_TRANSFER) return;
  const uint64_t number = CTransferControl::GetNumber(message);
  // A start whose number has since been replaced by a newer transfer is skipped.
  if (number != m_number) return;
  try {
    RunTransfer();
  } catch (...) {
    EndLocalFile();
    OnTransferEnded();
    m_control->EndTransfer(number);
    throw;
  }
  EndLocalFile();
  OnTransferEnded();
  m_control->EndTransfer(number);
}

// When the thread ends, the last number is ended and the local file handled, whatever state the
// last transfer left.
int CTransferObject::ExitInstance() {
  EndLocalFile();
  OnTransferEnded();
  m_control->EndTransfer(m_number);
  return CThread::ExitInstance();
}

void CTransferObject::BeginProgress(int64_t remoteSize) {
  m_remoteSize = remoteSize;
  m_weight = GetProgressWeight(remoteSize);
  m_lastUnits = 0;
}

void CTransferObject::ReportProgress(int64_t bytesDone) {
  const int units = GetProgressUnits(bytesDone, m_remoteSize, m_weight);
  // Posts only when the unit count changes, so per-block calls do not flood the owner.
  if (units == m_lastUnits) return;
  m_lastUnits = units;
  m_control->Post(m_number, SMessage::Make(WM_TRANSFER_PROGRESS, units, m_weight));
}

bool CTransferObject::CheckSizeLimit(int64_t remoteSize) {
  // Example with a limit of 1000: a size of 1000 passes; 1001 fails and marks the transfer past
  // its limit, which makes EndLocalFile delete the file.
  if (m_limits.maxBytes < 0 || remoteSize <= m_limits.maxBytes) return true;
  m_localError = "the file is larger than " + std::to_string(m_limits.maxBytes) +
                 " bytes, the most it may have";
  m_pastLimit = true;
  return false;
}

bool CTransferObject::WriteLocal(const char* data, size_t size) {
  // The limit counts the resumed part too: 600 resumed, 300 written and a 200-byte block give 1100
  // against the limit.
  if (!CheckSizeLimit(m_resumeOffset + m_written + static_cast<int64_t>(size))) return false;
  m_written += static_cast<int64_t>(size);
  while (size > 0) {
    const ssize_t written = ::write(m_fd, data, size);
    if (written < 0) {
      // A write interrupted by a signal is retried; short writes go on from where they stopped.
      if (errno == EINTR) continue;
      m_localError = DescribeWriteFailure(errno);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CTransferObject::RestartLocalFile() {
  m_resumeOffset = 0;
  m_written = 0;
  // Truncate, then seek back, so the next write lands at offset 0; the counters are reset first.
  if (::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0) return true;
  m_localError = DescribeWriteFailure(errno);
  return false;
}

bool CTransferObject::DropPartialFile(std::optional<RemoteTime> stampTime) {
  if (!RestartLocalFile()) return false;
  if (m_resume) WriteResumeFile(m_localPath, stampTime);
  // Resumability is worked out again for the new stamp, as in StartLocalFile.
  m_resumable = m_resume && stampTime && *stampTime > 0 && !RenderResumeStamp(*stampTime).empty();
  return true;
}

void CTransferObject::EndLocalFile() {
  // The descriptor closes on every call; the removal below runs only once, for a file this
  // transfer opened.
  AbandonLocalFile();
  if (!m_active) return;
  m_active = false;
  // Kept when complete, or when a resume can take it up and it did not pass its limit; a
  // past-limit file is never kept for a resume.
  if (m_complete || (m_resumable && !m_pastLimit)) return;
  // Only a file of its own: never a device or a link given as the local path.
  struct stat status {};
  if (::lstat(m_localPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  std::error_code error;
  const bool removed = std::filesystem::remove(m_localPath, error);
  // The resume file goes with it; an error here is ignored.
  std::filesystem::remove(GetResumeFilePath(m_localPath), error);
  if (removed) {
    m_log.WriteOwn(
        "Download: the partial file " + m_localPath +
        (m_pastLimit ? " passed its limit: deleted" : " is deleted: no resume takes it up"));
  }
}

bool CTransferObject::CloseLocalFile() {
  if (m_fd < 0) return true;
  const int fd = m_fd;
  // m_fd is cleared before close, so a failed close is never retried on the same descriptor.
  m_fd = -1;
  if (::close(fd) == 0) return true;
  m_localError = DescribeWriteFailure(errno);
  return false;
}

void CTransferObject::AbandonLocalFile() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CTransferObject::SetLocalFileTimes(const SFileTimes& times) {
  // A zero modified time means none is known, and the times are left alone; a zero access time is
  // kept as it is through UTIME_OMIT.
  if (times.modified == 0) return true;
  struct timespec values[2] = {};
  values[0].tv_sec = times.accessed;
  if (times.accessed == 0) values[0].tv_nsec = UTIME_OMIT;
  values[1].tv_sec = times.modified;
  // AT_SYMLINK_NOFOLLOW sets a link's own times, never those of its target.
  return ::utimensat(AT_FDCWD, m_localPath.c_str(), values, AT_SYMLINK_NOFOLLOW) == 0;
}

void CTransferObject::PostDone() {
  // Marked complete before the post, so EndLocalFile keeps the file.
  m_complete = true;
  m_control->Post(m_number, SMessage::Make(WM_TRANSFER_DONE));
}

void CTransferObject::PostLocalError() {
  m_log.WriteOwn("Downloading error: " + m_localError);
  PostError();
}

void CTransferObject::PostError() {
  // Before the owner hears of it: what it finds then is what stays.
  EndLocalFile();
  // The lParam tells a download past its size limit from any other failure.
  m_control->Post(m_number, SMessage::Make(WM_TASK_ERROR, UPDATE_ERROR_COPY_FILE,
                                           m_pastLimit ? TRANSFER_PAST_LIMIT : TRANSFER_FAILED));
}

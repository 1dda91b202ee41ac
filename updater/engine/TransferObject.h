// The part that the three transfer threads share: the local file with its
// resume decision, the progress in units, the stop event, the times of the
// finished file and the reports to the owner.
//
// A transfer is opened on the caller's thread, started there (the local
// file is opened and the resume decided), and copied on the object's own
// thread (WM_START_TRANSFER), which reports exactly one of WM_TRANSFER_DONE
// and WM_TASK_ERROR (UPDATE_ERROR_COPY_FILE, with an ETransferFailure as
// lParam), or nothing when stopped.
//
// A transfer that ends without its file complete keeps the partial file
// only when a later run can resume it: resume was asked for and its resume
// file holds the remote file's time. Otherwise (no resume, a remote file
// without a time, a file that passed its limit) the partial file and its
// resume file are deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/ResumeFile.h"
#include "engine/Thread.h"
#include "engine/TransferControl.h"

class CLog;

// The size of a remote file that answered without saying it.
constexpr int64_t kUnknownRemoteSize = -2;

// Why a transfer failed, in the lParam of its WM_TASK_ERROR.
enum ETransferFailure : int64_t {
  TRANSFER_FAILED = 0,      // the server, the network or the local file
  TRANSFER_PAST_LIMIT = 1,  // the file passed STransferLimits::maxBytes
};

// What one download may take at most; the defaults bound nothing.
struct STransferLimits {
  int64_t maxBytes = -1;        // the whole file; -1: any size
  int32_t maxMilliseconds = 0;  // the whole transfer, open included; 0: no bound
};

class CTransferObject : public CThread {
 public:
  // Copy blocks; large enough that copying costs little beside the disk.
  static constexpr size_t kBlockSize = 256 * 1024;
  // Until SetTimeout: 3000 ms.
  static constexpr int32_t kDefaultTimeout = 3000;

  CTransferObject(std::string name, std::shared_ptr<CTransferControl> control, CLog& log);
  ~CTransferObject() override;

  void SetTimeout(int32_t milliseconds) { m_timeout = milliseconds; }
  int32_t GetTimeout() const { return m_timeout; }
  // For the next open and transfer, until set again.
  void SetLimits(const STransferLimits& limits) { m_limits = limits; }
  const STransferLimits& GetLimits() const { return m_limits; }
  // What LogWithheldLogin or LogAskedLogin said since the last open began;
  // empty when no login was held back, missing or refused.
  const std::string& LoginFault() const { return m_loginFault; }

 protected:
  // The file-times to give the finished file; none for a remote file.
  struct SFileTimes {
    RemoteTime modified = 0;
    RemoteTime accessed = 0;
  };

  // Opens the local file as the start of a transfer decides and posts
  // WM_START_TRANSFER to this thread. With resume and a valid resume file
  // the file is kept and its length becomes the resume offset; otherwise it
  // is created anew (with resume, after a new resume file with the stamp of
  // stampTime). False after reporting UPDATE_ERROR_COPY_FILE when the local
  // file cannot be opened.
  bool StartLocalFile(const std::string& localPath, bool resume,
                      std::optional<RemoteTime> stampTime);

  // Posts WM_START_TRANSFER without opening the local file, for a transfer
  // that will only report its failure; false as StartLocalFile.
  bool StartWithoutLocalFile();

  // On the own thread: runs the copy of the transfer started last.
  virtual void RunTransfer() = 0;
  // Called when a transfer ends on the own thread, to release what it held.
  virtual void OnTransferEnded() {}

  // Ends the own thread and waits for it; each transfer's destructor calls
  // it first, so the thread never runs on a half-destroyed object.
  void EndThread();

  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

  // Progress against the remote size (unknown: -1, no units).
  void BeginProgress(int64_t remoteSize);
  void ReportProgress(int64_t bytesDone);
  bool IsStopped() const { return m_control->GetStopEvent().IsSet(); }

  // Appends to the local file; false on a write error, or when the file
  // would grow past the limit, with the reason in GetLocalError.
  bool WriteLocal(const char* data, size_t size);
  // A known remote size above the limit; false with the reason set.
  bool CheckSizeLimit(int64_t remoteSize);
  // Why the local file failed, with the system's reason, or the limit.
  const std::string& GetLocalError() const { return m_localError; }
  // Empties the local file and resets the resume offset (a server that
  // sends the whole file again).
  bool RestartLocalFile();
  // The partial file at localPath, when it is this account's own (a regular
  // file it owns, with one name and no write for group or others; no link
  // followed), taken over into a file made new (ResumeIntoNewFile) and
  // opened for writing; -1 (and a log line when there is one) else.
  int OpenOwnPartialFile(const std::string& localPath);
  // Drops the partial file for a fetch of the whole file: empties it and,
  // when resume was asked for, writes its resume file anew with the stamp of
  // stampTime. False (the reason in GetLocalError) when it cannot be emptied.
  bool DropPartialFile(std::optional<RemoteTime> stampTime);
  // Closes the local file; false when closing fails.
  bool CloseLocalFile();
  // Closes the local file after a stop or an error; the partial file stays.
  void AbandonLocalFile();
  // After the transfer: closes the local file and, unless it is complete or
  // can be resumed, deletes it with its resume file.
  void EndLocalFile();
  // Gives the closed local file the times (nothing when modified is 0);
  // false when that fails.
  bool SetLocalFileTimes(const SFileTimes& times);

  // The rule of the logins (CUpdateInfo::IsCredentialHost) for the URL a
  // request goes to (after the redirects curl followed), judged by curl's
  // own reading of it; afterHttps: the way there passed https. A proxy's
  // login is the proxy's own and is not judged by it.
  static bool MayHaveLogin(const std::string& url, bool afterHttps = false);
  // Logs that the host of the URL, which asks for a login, gets none of the
  // settings' (protocol: "HTTP" or "FTP", whose CONNECTION ...USERNAME it
  // names), and how to allow it: the CREDENTIALHOSTS entry to add or, for
  // plain http after https, a redirect to https.
  // The transfer's failure then says so (LoginFault).
  void LogWithheldLogin(const std::string& protocol, const std::string& url,
                        bool afterHttps = false);
  // Logs that the host of the URL asks for a login and none is set
  // (userName empty), or that it refused the one given, naming the settings
  // that give it (CONNECTION ...USERNAME and ...PASSWORD) as the way out;
  // with none set, the way out also allows a host the rule of the logins
  // leaves out (its CREDENTIALHOSTS entry, or for plain http after https a
  // redirect to https), so that it is done in one step.
  void LogAskedLogin(const std::string& protocol, const std::string& url,
                     const std::string& userName, bool afterHttps = false);
  void ForgetLoginFault() { m_loginFault.clear(); }
  // Logs a login fault of another kind (a proxy's) for the failure to say.
  void SetLoginFault(const std::string& text);
  // Why the local file could not be written, for the system's error.
  std::string DescribeWriteFailure(int error) const;

  void PostDone();
  void PostError();
  // Logs GetLocalError and reports the failure.
  void PostLocalError();

  int64_t GetResumeOffset() const { return m_resumeOffset; }
  const std::string& GetLocalPath() const { return m_localPath; }
  CLog& GetLog() const { return m_log; }
  CTransferControl& GetControl() const { return *m_control; }

 private:
  std::shared_ptr<CTransferControl> m_control;
  CLog& m_log;
  int32_t m_timeout = kDefaultTimeout;
  STransferLimits m_limits;
  std::string m_localError;
  std::string m_loginFault;
  std::string m_localPath;
  int m_fd = -1;
  int64_t m_resumeOffset = 0;
  bool m_active = false;     // a local file was opened for the transfer started last
  bool m_resume = false;     // resume was asked for
  bool m_resumable = false;  // its resume file lets a later run resume it
  bool m_pastLimit = false;
  bool m_complete = false;
  int64_t m_written = 0;  // bytes written since the start or a restart
  uint64_t m_number = 0;
  int64_t m_remoteSize = -1;
  int m_weight = 0;
  int m_lastUnits = 0;
};

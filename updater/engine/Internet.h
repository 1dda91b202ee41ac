// The network manager: the one way Updater fetches anything, over HTTP,
// HTTPS, FTP or from a file path. It owns the three transfer threads
// (created on first use, ended by StopAll), runs one transfer at a time,
// and answers size and date questions without transferring.
//
// Opening a location (connection, login, request, a proxy's credentials)
// runs on the calling task thread and first waits for a previous transfer
// to end; the copy runs on the transfer's thread, which reports to the
// owner with WM_TRANSFER_PROGRESS (units done, units of the file; at most
// 50 a file), WM_TRANSFER_DONE or WM_TASK_ERROR (UPDATE_ERROR_COPY_FILE).
// Each such message carries its transfer number (GetTransferNumber); a
// message of an earlier transfer never reaches the owner.
//
// The credentials live in memory only and are never logged.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Message.h"
#include "engine/NetworkManager.h"
#include "engine/Thread.h"
#include "engine/TransferObject.h"

class CFtpFileObject;
class CHttpFileObject;
class CLog;
class CNetworkFileObject;
class CProxyInfo;
class CSettings;
class CTransferControl;
class IProxyCredentialsRequest;

class CInternet : public INetworkManager {
 public:
  enum ServiceType {
    SERVICE_FILE = 0,
    SERVICE_FTP = 1,
    SERVICE_HTTP = 2,
    SERVICE_HTTPS = 3,
    SERVICE_UNKNOWN = 4,  // a scheme no transfer serves
  };

  static CInternet& GetInstance();
  CInternet(CSettings& settings, CLog& log, CProxyInfo& proxyInfo);
  ~CInternet() override;  // StopAll
  CInternet(const CInternet&) = delete;
  CInternet& operator=(const CInternet&) = delete;

  void SetOwnerThread(const CThreadRef& owner);
  // Connect and idle time-out of the transfers (until set: 3000 ms).
  void SetTimeout(int32_t milliseconds) override;
  void SetProxyCredentials(const std::string& userName, const std::string& password) override;
  void SetHttpCredentials(const std::string& userName, const std::string& password) override;
  void SetFtpCredentials(const std::string& userName, const std::string& password) override;
  void SetOwner(const CThreadRef& owner) override { SetOwnerThread(owner); }
  void StopAllTransfers() override { StopAll(); }
  void CancelTransfers() override;
  // Who asks the user for a proxy's credentials; null: nobody.
  void SetProxyCredentialsRequest(IProxyCredentialsRequest* request);
  // Certificate authorities to trust instead of the system's (tests).
  void SetCaFile(const std::string& path);

  // An existing file or folder, or a text that is no URL, is a file path.
  ServiceType GetServiceType(const std::string& location) const;

  // Size in bytes, asked without transferring the file; kUnknownRemoteSize
  // when the location answers without one; -1 when it cannot be opened, is
  // not served, or answers with an HTTP error.
  int64_t GetFileSize(const std::string& location);
  // True when the transfer was started; false when the location cannot be
  // opened or is not served. A transfer past a limit fails.
  bool DownloadFile(const std::string& location, const std::string& localPath, bool resume,
                    const STransferLimits& limits = {});
  // "%04d-%02d-%02d" (and "/%02d:%02d:%02d") of the remote time;
  // "1970-01-01" ("1970-01-01/00:00:00") in the same cases as GetFileSize.
  std::string GetRemoteDate(const std::string& location);
  std::string GetRemoteDateTime(const std::string& location);

  // The running transfer ends after its current block, reporting nothing.
  void StopTransfer();
  // The same, and returns once the transfer has ended (and has removed a
  // partial file it does not keep).
  void StopTransferAndWait();
  // Stops, then ends the three transfer threads and waits for them; a
  // cancel ends with them.
  void StopAll();

  // The transfer a message of a transfer belongs to (0 for another message).
  static uint64_t GetTransferNumber(const SMessage& message);
  // The number of the transfer started last.
  uint64_t GetCurrentTransferNumber() const;

 private:
  enum class EQuery { Size, Date, DateTime };
  void EnsureThreads();
  std::string Query(const std::string& location, EQuery query);

  CSettings& m_settings;
  CLog& m_log;
  CProxyInfo& m_proxyInfo;
  std::shared_ptr<CTransferControl> m_control;
  std::unique_ptr<CHttpFileObject> m_http;
  std::unique_ptr<CFtpFileObject> m_ftp;
  std::unique_ptr<CNetworkFileObject> m_file;

  // One caller at a time.
  std::recursive_mutex m_mutex;
  int32_t m_timeout = 0;  // 0: not set
  IProxyCredentialsRequest* m_credentialsRequest = nullptr;
  std::string m_caFile;
  std::string m_proxyUserName;
  std::string m_proxyPassword;
  std::string m_httpUserName;
  std::string m_httpPassword;
  std::string m_ftpUserName;
  std::string m_ftpPassword;
};

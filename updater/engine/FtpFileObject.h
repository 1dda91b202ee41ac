// The transfer of an FTP address. Open logs in, enters the file's folder
// and asks for the file's size (SIZE) and time (MDTM) on the caller's
// thread; the file itself (RETR, from the resume offset with REST) follows
// on this object's thread. The data connection is made in active mode;
// when a server or a network refuses that, passive mode is used instead.
// The FTP login goes only where the rule of the logins allows (the origin
// of the update and those CONNECTION CREDENTIALHOSTS names); another host
// or port gets the anonymous login, and when it refuses that, the log says
// so.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/CurlRequest.h"
#include "engine/TransferObject.h"

class CProxyInfo;

class CFtpFileObject : public CTransferObject {
 public:
  CFtpFileObject(std::shared_ptr<CTransferControl> control, CLog& log, CProxyInfo& proxyInfo);
  ~CFtpFileObject() override;

  // True when the file was found in its folder.
  bool Open(const std::string& url, const std::string& proxyUserName,
            const std::string& proxyPassword, const std::string& ftpUserName,
            const std::string& ftpPassword);
  bool StartTransfer(const std::string& localPath, bool resume);
  // From the server's answers; -1, "1970-01-01" and "1970-01-01/00:00:00"
  // when not known.
  int64_t GetRemoteSize() const { return m_size; }
  std::string GetRemoteDate() const;
  std::string GetRemoteDateTime() const;
  // True when the last file came over a passive data connection.
  bool UsedPassiveMode() const { return m_passive; }
  void Close();

 protected:
  void RunTransfer() override;
  int ExitInstance() override;

 private:
  std::string m_url;
  std::string m_proxyUserName;  // as handed over; kept, not used
  std::string m_proxyPassword;
  // The login of the connection: the settings' one where it may go.
  std::string m_ftpUserName;
  std::string m_ftpPassword;
  CProxyInfo& m_proxyInfo;

  std::unique_ptr<CCurlRequest> m_request;
  int64_t m_size = -1;
  std::optional<RemoteTime> m_modified;
  bool m_passive = false;
};

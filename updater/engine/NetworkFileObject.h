// The transfer of a local or network file path: our own copy of the file,
// with resume, progress and stop, and the source's times on the copy.
#pragma once

#include <sys/types.h>

#include <string>

#include "engine/TransferObject.h"

class CNetworkFileObject : public CTransferObject {
 public:
  CNetworkFileObject(std::shared_ptr<CTransferControl> control, CLog& log);
  ~CNetworkFileObject() override;

  // True when a file exists at the path and is open for reading. Quiet
  // when it fails: the caller reports a location that cannot be opened.
  bool Open(const std::string& path);
  // False (after UPDATE_ERROR_COPY_FILE when the local file cannot be
  // opened) unless the copy was started.
  bool StartTransfer(const std::string& localPath, bool resume);
  // Length of the source; -1 without one.
  int64_t GetRemoteSize() const;
  std::string GetRemoteDate() const;
  std::string GetRemoteDateTime() const;
  void Close();

 protected:
  void RunTransfer() override;
  int ExitInstance() override;

 private:
  std::string m_path;
  int m_source = -1;
  int64_t m_size = -1;
  SFileTimes m_times;
};

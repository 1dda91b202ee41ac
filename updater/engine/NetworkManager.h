// The transfers' manager as the processes see it: the process hands it the
// credentials and the time-out at its start, makes itself the owner, and
// ends every transfer at its end. CInternet is the program's; tests put a
// double in its place.
#pragma once

#include <cstdint>
#include <string>

class CThreadRef;

class INetworkManager {
 public:
  virtual ~INetworkManager() = default;
  virtual void SetProxyCredentials(const std::string& userName, const std::string& password) = 0;
  virtual void SetHttpCredentials(const std::string& userName, const std::string& password) = 0;
  virtual void SetFtpCredentials(const std::string& userName, const std::string& password) = 0;
  // The settings' SERVERTIMEOUT, in milliseconds.
  virtual void SetTimeout(int32_t milliseconds) = 0;
  virtual void SetOwner(const CThreadRef& owner) = 0;
  virtual void StopAllTransfers() = 0;
  // The run is cancelled: the transfer and any request under way end at
  // once, and none starts until StopAllTransfers has ended the run.
  virtual void CancelTransfers() = 0;
};

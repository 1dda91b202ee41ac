// How a transfer asks the user for a proxy's credentials when the proxy
// wants them (HTTP 407) and the settings hold none. The windows of the run
// implement it with the proxy credentials dialog; without one (the hidden
// and check-only runs) nobody is asked.
#pragma once

#include <string>

class CStopEvent;

class IProxyCredentialsRequest {
 public:
  virtual ~IProxyCredentialsRequest() = default;
  // Asks on behalf of the calling thread and waits for the answer. True
  // when the user entered credentials, which are then in the settings
  // (CSettings::SetProxyUserName, SetProxyPassword); false for no
  // credentials: cancelled, the stop event signalled, or nobody to ask.
  virtual bool RequestProxyCredentials(const std::string& proxyServer, const CStopEvent& stop) = 0;
};

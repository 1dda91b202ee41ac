// Whether this computer can reach the internet at all: a TCP connection to
// each probe host (CONNECTION PROBEHOSTS, port PROBEPORT). Every host is
// tried; a connect that fails is logged, a name that does not resolve is
// not.
#pragma once

class CLog;
class CSettings;

// True when at least one probe host accepted a connection. Each connect
// waits at most the settings' server time-out.
bool CheckInternetConnection(const CSettings& settings, CLog& log);
bool CheckInternetConnection();

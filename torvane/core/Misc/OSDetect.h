// The system version code that start-up uses to choose its splash screen.
#pragma once

enum OSVersionCode {
  OSV_UNKNOWN = 0,
  OSV_WIN32S = 1,
  OSV_WIN95 = 2,
  OSV_WIN98 = 3,
  OSV_WINME = 4,
  OSV_WIN2000 = 5,
  OSV_WINNT_OLD = 6,
  OSV_WINXP = 7,
  OSV_LATER = 8,
};

// The code of the running system; any system here counts as a later one.
int GetOSVersionCode();

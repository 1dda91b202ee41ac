#include "Misc/OSDetect.h"

// The choice only matters between Windows XP and everything else; no system
// this program runs on is XP.
int GetOSVersionCode() {
  return OSV_LATER;
}

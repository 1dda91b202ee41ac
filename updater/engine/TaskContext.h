// The shared objects that the version check, the download and the check-only
// process work with: those of the update process, the network manager and
// the disk-space query. The program uses its singletons; tests give objects
// of their own where they need them (a network manager with test settings, a
// disk-space query with set free bytes).
#pragma once

#include "engine/UpdateProcess.h"

class CInternet;
namespace platform {
class CDiskSpace;
}

struct STaskContext : SUpdateProcessContext {
  CInternet* internet = nullptr;
  platform::CDiskSpace* disks = nullptr;

  static STaskContext Singletons();
};

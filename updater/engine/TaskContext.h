// The shared objects that the version check, the download and the check-only
// process work with. The program uses its singletons; tests give objects of
// their own where they need them (a network manager with test settings, a
// disk-space query with set free bytes).
#pragma once

class CFunctions;
class CInstalledSections;
class CInternet;
class CLog;
class CPaths;
class CSettings;
class CUpdateInfo;
class CEventActionTable;
class CBackupActionList;
namespace platform {
class CDiskSpace;
}

struct STaskContext {
  CSettings* settings = nullptr;
  CPaths* paths = nullptr;
  CLog* log = nullptr;
  CFunctions* functions = nullptr;
  CUpdateInfo* info = nullptr;
  CInstalledSections* sections = nullptr;
  CInternet* internet = nullptr;
  platform::CDiskSpace* disks = nullptr;
  CEventActionTable* events = nullptr;
  CBackupActionList* backups = nullptr;

  static STaskContext Singletons();
};

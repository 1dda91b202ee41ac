#include "engine/TaskContext.h"

#include "engine/Internet.h"
#include "foundation/BackupActions.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "platform/DiskSpace.h"

STaskContext STaskContext::Singletons() {
  STaskContext context;
  context.settings = &CSettings::GetInstance();
  context.paths = &CPaths::GetInstance();
  context.log = &CLog::GetInstance();
  context.functions = &CFunctions::GetInstance();
  context.info = &CUpdateInfo::GetInstance();
  context.sections = &CInstalledSections::GetInstance();
  context.internet = &CInternet::GetInstance();
  context.disks = &platform::CDiskSpace::GetInstance();
  context.events = &CEventActionTable::GetInstance();
  context.backups = &CBackupActionList::GetInstance();
  return context;
}

/*
 * Builds the context the program runs with: the update process's singletons, plus the network
 * manager and disk-space query instances.
 */
#include "engine/TaskContext.h"

#include "engine/Internet.h"
#include "platform/DiskSpace.h"

STaskContext STaskContext::Singletons() {
  STaskContext context;
  static_cast<SUpdateProcessContext&>(context) = SUpdateProcessContext::Singletons();
  context.internet = &CInternet::GetInstance();
  context.disks = &platform::CDiskSpace::GetInstance();
  return context;
}

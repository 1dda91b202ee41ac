// The task threads the update run is given in the program: the version
// check, the download, the install and the rollback, all on the process's
// shared objects (the install and the rollback on its backup list).
#pragma once

#include <memory>

#include "engine/TaskContext.h"

class CEngineTasks : public ITaskFactory {
 public:
  explicit CEngineTasks(STaskContext context = STaskContext::Singletons()) : m_context(context) {}
  std::unique_ptr<CThread> CreateTask(int32_t task) override;

 private:
  STaskContext m_context;
};

// The task threads the update run is given in the program: the version
// check, the download and the install. The rollback is not built yet: its
// task cannot be made, which ends the run (named on stderr).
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

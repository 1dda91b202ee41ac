#include "engine/EngineTasks.h"

#include "engine/CheckVersion.h"
#include "engine/Download.h"
#include "engine/Install.h"
#include "engine/UpdaterPresenter.h"

std::unique_ptr<CThread> CEngineTasks::CreateTask(int32_t task) {
  switch (task) {
    case TASK_CHECKVERSION:
      return std::make_unique<CCheckVersion>(m_context);
    case TASK_DOWNLOAD:
      return std::make_unique<CDownload>(m_context);
    case TASK_INSTALL: {
      CInstall::SContext install = CInstall::Singletons();
      if (m_context.info) install.info = m_context.info;
      return std::make_unique<CInstall>(std::move(install));
    }
    default:
      ReportNotBuilt(std::string("the task thread of ") + std::string(GetTaskName(task)));
      return nullptr;
  }
}

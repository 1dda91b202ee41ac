/*
 * Turns a task number into a new task thread on the factory's context. The install starts from its
 * own shared objects and takes the context's info and backups only where set. The rollback takes
 * the context's backup list, else the process's one. Any other task is reported as not built and
 * yields null.
 */
#include "engine/EngineTasks.h"

#include "engine/CheckVersion.h"
#include "engine/Download.h"
#include "engine/Install.h"
#include "engine/Rollback.h"
#include "engine/UpdaterPresenter.h"
#include "foundation/BackupActions.h"

std::unique_ptr<CThread> CEngineTasks::CreateTask(int32_t task) {
  switch (task) {
    case TASK_CHECKVERSION:
      return std::make_unique<CCheckVersion>(m_context);
    case TASK_DOWNLOAD:
      return std::make_unique<CDownload>(m_context);
    case TASK_INSTALL: {
      CInstall::SContext install = CInstall::Singletons();
      if (m_context.info) install.info = m_context.info;
      if (m_context.backups) install.backups = m_context.backups;
      return std::make_unique<CInstall>(std::move(install));
    }
    case TASK_ROLLBACK:
      return std::make_unique<CRollback>(m_context.backups ? *m_context.backups
                                                           : CBackupActionList::GetInstance());
    default:
      ReportNotBuilt(std::string("the task thread of ") + std::string(GetTaskName(task)));
      return nullptr;
  }
}

// What an update process under test works with: the program's singletons,
// but the test's own description, event actions, installed sections and
// backups, and the windows, task threads and presenter the test puts in
// place of the program's. The objects are the test's; they must outlive the
// process. Each member has a type of its own, so the parts can be given in
// order: {info, events, sections, backups, windows, tasks, presenter}.
#pragma once

#include <chrono>

#include "engine/UpdateProcess.h"

struct UpdateProcessParts {
  CUpdateInfo* info = nullptr;
  CEventActionTable* events = nullptr;
  CInstalledSections* sections = nullptr;
  CBackupActionList* backups = nullptr;
  IRunModeFactory* windows = nullptr;
  ITaskFactory* tasks = nullptr;
  IUpdaterPresenter* presenter = nullptr;

  SUpdateProcessContext Context() const {
    SUpdateProcessContext context = SUpdateProcessContext::Singletons();
    context.info = info;
    context.events = events;
    context.sections = sections;
    context.backups = backups;
    return context;
  }

  // The rest of the services as the process defaults them: an installed
  // run is made permanent for real.
  SUpdateProcessServices Services() const {
    SUpdateProcessServices services;
    services.windows = windows;
    services.tasks = tasks;
    services.presenter = presenter;
    return services;
  }

  // An installed run only counted in `finishCalls`, and the waits for a
  // task thread's end in rounds of `waitRound`.
  SUpdateProcessServices CountingServices(int& finishCalls,
                                          std::chrono::milliseconds waitRound) const {
    SUpdateProcessServices services = Services();
    services.finishUpdate = [&finishCalls](CUpdateProcess&) { ++finishCalls; };
    services.waitRound = waitRound;
    return services;
  }
};

// Drives a kernel thread's loop on the calling thread, as the Qt main loop
// does for the update process in the windowed modes: dispatch what is due,
// then sleep until a post wakes the loop or the next due time comes.
#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/Thread.h"

inline void PumpOnThisThread(CThread& thread) {
  std::mutex mutex;
  std::condition_variable wake;
  bool woken = false;
  thread.SetWakeHandler([&] {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    wake.notify_all();
  });
  if (thread.Begin()) {
    while (thread.DispatchPending()) {
      std::unique_lock lock(mutex);
      if (const auto due = thread.GetNextDueTime()) {
        wake.wait_until(lock, *due, [&] { return woken; });
      } else {
        wake.wait(lock, [&] { return woken; });
      }
      woken = false;
    }
  }
  thread.SetWakeHandler({});
}

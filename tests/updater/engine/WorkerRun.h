// Runs a worker thread (a copy, an unzip, a backup) to its end, owned by the
// test, and gives back everything it posted.
#pragma once

#include <memory>
#include <vector>

#include "KernelTestInbox.h"
#include "engine/CopyFile.h"

inline std::vector<SMessage> RunWorker(std::unique_ptr<CThread> worker) {
  TestInbox inbox;
  EXPECT_TRUE(worker->Start());
  StartTransfer(worker.get(), inbox.Ref());
  worker->Join();
  std::vector<SMessage> posted;
  while (auto message = inbox.Next(std::chrono::milliseconds(0))) posted.push_back(*message);
  return posted;
}

inline int CountOf(const std::vector<SMessage>& messages, uint32_t id) {
  int count = 0;
  for (const SMessage& message : messages) count += message.m_id == id;
  return count;
}

// A test step that needs a state another process or thread makes waits for
// it: the condition is asked again until it holds or the limit has passed on
// the clock, however busy the machine.
#pragma once

#include <chrono>
#include <thread>

template <class Condition>
bool WaitUntil(Condition holds, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

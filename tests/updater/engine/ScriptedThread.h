// A kernel thread whose message handler the test writes, with the kernel's
// protected services opened up for it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/TaskProtocol.h"
#include "engine/Thread.h"

// Each message goes to the test's handler along with the thread itself, so the handler can call
// the protected kernel services made public below.
class ScriptedThread : public CThread {
 public:
  using Handler = std::function<void(ScriptedThread&, const SMessage&)>;

  explicit ScriptedThread(Handler handler, std::function<void()> onExit = {})
      : CThread("ScriptedThread"), m_handler(std::move(handler)), m_onExit(std::move(onExit)) {}
  ~ScriptedThread() override {
    // A thread that has not ended is resumed and sent WM_QUIT first, so the Join below waits for
    // its loop to stop.
    if (!HasEnded()) {
      Resume();
      Post(WM_QUIT);
    }
    Join();
  }

  using CThread::FindChild;
  using CThread::GetOwner;
  using CThread::PostQuit;
  using CThread::PostToOwner;
  using CThread::QuitAndJoinChildren;
  using CThread::StartChild;
  using CThread::WaitForChildEnd;

 protected:
  void OnMessage(const SMessage& message) override {
    if (m_handler) m_handler(*this, message);
  }
  int ExitInstance() override {
    // The test's exit callback runs before the base exit, whose result is returned unchanged.
    if (m_onExit) m_onExit();
    return CThread::ExitInstance();
  }

 private:
  Handler m_handler;
  std::function<void()> m_onExit;
};

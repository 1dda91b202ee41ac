// Drives the update process's loop on the program's main thread. Until a
// window is needed it is a plain loop that sleeps between messages; once
// the Qt application exists (a windowed run mode, a box) the process's
// mailbox is drained from the Qt event loop, so the process and its windows
// share one loop, and a modal dialog's nested loop goes on draining it in
// order. A "setmode" that turns a hidden run into a windowed one switches
// the loop over on the way.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class CThread;
class QDialog;

// Runs `process` to its end on the calling thread (the main thread).
void RunProcessPumped(CThread& process);

// Dialogs that another thread asks for: each runs on the main thread and its
// result goes back to the thread that asked, which waits for it. A request
// that is cancelled (CancelAll, or its own predicate) is answered with its
// fallback at once, and its dialog, when it shows, is closed.
class CMainThreadRequests : public QObject {
  Q_OBJECT
 public:
  static CMainThreadRequests& GetInstance();

  // Makes the dialog, runs it modally and reads the answer from it and its
  // result. On the main thread it runs at once; without the Qt application
  // (no display) nobody is asked and the answer is `fallback`. `cancelled`
  // is polled while the request waits.
  int Ask(std::function<std::unique_ptr<QDialog>()> make,
          std::function<int(QDialog& dialog, int result)> answer, int fallback,
          std::function<bool()> cancelled = {});
  // Answers every open request with its fallback (a cancelled run).
  void CancelAll();

 private:
  struct SRequest {
    std::function<std::unique_ptr<QDialog>()> make;
    std::function<int(QDialog&, int)> answer;
    int fallback = 0;
    int result = 0;
    bool done = false;
    bool cancelled = false;
    QPointer<QDialog> dialog;
  };
  CMainThreadRequests() = default;
  void Run(const std::shared_ptr<SRequest>& request);
  void Finish(SRequest& request, int result);

  std::mutex m_mutex;
  std::condition_variable m_answered;
  std::list<std::shared_ptr<SRequest>> m_open;
};

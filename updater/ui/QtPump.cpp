/*
 * Runs the update process's mailbox loop on the main thread and serves dialog requests from other
 * threads. RunProcessPumped first sleeps on a condition variable between messages; when the Qt
 * application appears, its hook creates a CQtDrain, and from then on the process is drained from
 * the Qt event loop by queued calls and a single-shot timer for the next due message. The
 * process's wake handler signals both, so a wake is heard whichever loop is active.
 * CMainThreadRequests queues each request's dialog to the application's thread and keeps the
 * asking thread waiting until it is answered or cancelled.
 */
#include "ui/QtPump.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "engine/Thread.h"
#include "ui/DeferredDelete.h"
#include "ui/QtApplication.h"

namespace {

// Drains the process from the Qt event loop: on every wake and whenever the
// next delayed message becomes due.
class CQtDrain : public QObject {
 public:
  explicit CQtDrain(CThread& process) : m_process(process) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Drain(); });
  }

  // From any thread: one queued drain at a time.
  void Wake() {
    // m_queued is cleared at the start of Drain, so a wake during dispatch queues one more drain
    // rather than being lost.
    if (m_queued.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
  }

  void Drain() {
    m_queued = false;
    if (m_ended) return;
    // False from DispatchPending is the end of the process; the drain is then dead for good and
    // later wakes do nothing.
    if (!m_process.DispatchPending()) {
      m_ended = true;
      m_timer.stop();
      // The run may end inside a box's loop (a signal, a cancel heard while
      // the box shows): what the run opened goes with it, so that the loops
      // unwind and the program ends, not when someone clicks.
      CloseModalWindows();
      m_loop.quit();
      return;
    }
    if (const auto due = m_process.GetNextDueTime()) {
      // Rounded up so the timer never fires before the message is due: a message 2.3 ms away gives
      // a 3 ms timer; an overdue one gives 0.
      const auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
      m_timer.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
    } else {
      m_timer.stop();
    }
  }

  void Run() {
    // Run drains at once and enters the loop only if the process is still going, since quit()
    // before exec() would not end the loop.
    if (m_ended) return;
    Drain();
    if (!m_ended) m_loop.exec();
  }

  bool HasEnded() const { return m_ended; }

 private:
  CThread& m_process;
  QTimer m_timer;
  QEventLoop m_loop;
  std::atomic<bool> m_queued{false};
  bool m_ended = false;
};

}  // namespace

void RunProcessPumped(CThread& process) {
  struct SPump {
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    std::unique_ptr<CQtDrain> drain;
    std::atomic<CQtDrain*> qtDrain{nullptr};
  };
  const auto pump = std::make_shared<SPump>();

  // Runs on any thread: it wakes the Qt drain when one exists and always wakes the plain loop's
  // wait.
  process.SetWakeHandler([pump] {
    if (CQtDrain* target = pump->qtDrain.load()) target->Wake();
    {
      std::lock_guard lock(pump->mutex);
      pump->woken = true;
    }
    pump->wake.notify_all();
  });
  // From the moment a window makes the application, the Qt loop drains,
  // nested dialog loops included.
  CQtApplication::WhenCreated([weak = std::weak_ptr<SPump>(pump), &process] {
    const auto pump = weak.lock();
    if (!pump || pump->drain) return;
    pump->drain = std::make_unique<CQtDrain>(process);
    pump->qtDrain = pump->drain.get();
    pump->drain->Wake();
  });

  if (process.Begin()) {
    for (;;) {
      {
        // woken is cleared before dispatching, so a wake that arrives during DispatchPending makes
        // the following wait return at once.
        std::lock_guard lock(pump->mutex);
        pump->woken = false;
      }
      // Once the application exists, the Qt loop takes over for the rest of the run and this loop
      // is left.
      if (pump->drain) {
        pump->drain->Run();
        break;
      }
      if (!process.DispatchPending()) break;
      // The application may have been made during the dispatch; the loop then goes round to switch
      // to the Qt loop instead of sleeping.
      if (pump->drain) continue;
      std::unique_lock lock(pump->mutex);
      if (const auto due = process.GetNextDueTime()) {
        pump->wake.wait_until(lock, *due, [&] { return pump->woken; });
      } else {
        pump->wake.wait(lock, [&] { return pump->woken; });
      }
    }
  }
  // The handler is cleared and the pointer nulled before the drain is deleted, in that order.
  process.SetWakeHandler({});
  pump->qtDrain = nullptr;
  pump->drain.reset();
}

CMainThreadRequests& CMainThreadRequests::GetInstance() {
  // The singleton is never deleted.
  static CMainThreadRequests* instance = new CMainThreadRequests;
  return *instance;
}

int CMainThreadRequests::Ask(std::function<std::unique_ptr<QDialog>()> make,
                             std::function<int(QDialog&, int)> answer, int fallback,
                             std::function<bool()> cancelled) {
  auto request = std::make_shared<SRequest>();
  request->make = std::move(make);
  request->answer = std::move(answer);
  request->fallback = fallback;
  // Without the application nobody can be asked, and the fallback is returned without queuing
  // anything.
  if (!CQtApplication::Exists()) return fallback;
  if (CQtApplication::IsMainThread()) {
    Run(request);
    return request->result;
  }
  {
    std::lock_guard lock(m_mutex);
    m_open.push_back(request);
  }
  // Queued to the application, which lives on the main thread whichever
  // thread first asked for this object.
  QObject* mainThread = QCoreApplication::instance();
  // The request was added to m_open first, so CancelAll can see it before the main thread has
  // started it.
  QMetaObject::invokeMethod(
      mainThread, [this, request] { Run(request); }, Qt::QueuedConnection);
  std::unique_lock lock(m_mutex);
  // Polls the cancel test every 50 ms while waiting for Run to finish the request.
  while (!request->done) {
    if (cancelled && cancelled()) {
      lock.unlock();
      // A cancel marks the request done, so Run shows nothing if it has not started, and Finish
      // closes the dialog if it is already showing.
      QMetaObject::invokeMethod(
          mainThread, [this, request] { Finish(*request, request->fallback); },
          Qt::QueuedConnection);
      lock.lock();
      request->cancelled = true;
      request->done = true;
      break;
    }
    m_answered.wait_for(lock, std::chrono::milliseconds(50));
  }
  m_open.remove(request);
  return request->cancelled ? request->fallback : request->result;
}

void CMainThreadRequests::Run(const std::shared_ptr<SRequest>& request) {
  {
    std::lock_guard lock(m_mutex);
    // A request cancelled before the main thread got to it is skipped, so its dialog is never
    // made.
    if (request->done) return;
  }
  std::unique_ptr<QDialog> dialog = request->make();
  request->dialog = dialog.get();
  int result = 0;
  {
    CModalLoopScope scope;
    result = dialog->exec();
  }
  const int answer = request->answer(*dialog, result);
  request->dialog = nullptr;
  {
    std::lock_guard lock(m_mutex);
    // A request cancelled while its dialog showed keeps its fallback; the dialog's answer is
    // dropped.
    if (!request->done) {
      request->result = answer;
      request->done = true;
    }
  }
  m_answered.notify_all();
}

void CMainThreadRequests::Finish(SRequest& request, int) {
  // The dialog pointer is guarded, so it is null once the dialog is gone; a request whose dialog
  // is not showing is left alone.
  if (request.dialog) request.dialog->reject();
}

// Marks every open request done and cancelled and wakes their waiters, so each Ask returns its
// fallback at once; the dialogs are then closed on the main thread. Each entry stays in m_open
// until its own Ask removes it.
void CMainThreadRequests::CancelAll() {
  std::list<std::shared_ptr<SRequest>> open;
  {
    std::lock_guard lock(m_mutex);
    open = m_open;
    for (const auto& request : open) {
      request->cancelled = true;
      request->done = true;
    }
  }
  m_answered.notify_all();
  for (const auto& request : open) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, request] { Finish(*request, 0); },
        Qt::QueuedConnection);
  }
}

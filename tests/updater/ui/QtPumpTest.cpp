// The process's loop on the Qt main thread: order inside nested dialog
// loops, dialogs asked for by other threads, windows dropped while a
// dialog runs.
#include "ui/QtPump.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/Thread.h"
#include "support/ModalWindows.h"
#include "ui/DeferredDelete.h"
#include "ui/MessageDlg.h"

namespace {

constexpr uint32_t kOpenDialog = 100;
constexpr uint32_t kEnd = 999;

// Records what it handles; one message opens a modal dialog while another
// thread posts behind it.
class CDialogThread : public CThread {
 public:
  CDialogThread() : CThread("dialogs") {}
  std::vector<std::string> m_seen;
  std::function<void()> m_inDialog;

 protected:
  void OnMessage(const SMessage& message) override {
    if (message.m_id == kEnd) {
      PostQuit();
      return;
    }
    if (message.m_id != kOpenDialog) {
      m_seen.push_back(std::to_string(message.m_id));
      if (m_inDialog) m_inDialog();
      return;
    }
    m_seen.push_back("open");
    const CThreadRef self = GetRef();
    std::thread poster([self] {
      for (uint32_t id : {101u, 102u, 103u}) self.Post(id);
    });
    CInfoDlg dialog("caption", "title", "explanation", "OK");
    WhenModal([this, &dialog](QWidget*) {
      // Closes once the nested loop has handled all three.
      auto* timer = new QTimer(&dialog);
      QObject::connect(timer, &QTimer::timeout, [this, &dialog] {
        if (m_seen.size() == 4) dialog.done(IDOK);
      });
      timer->start(5);
    });
    dialog.DoModal();
    poster.join();
    m_seen.push_back("closed");
    Post(104);
    Post(kEnd);
  }
};

TEST(QtPump, MessagesKeepTheirOrderInsideANestedDialogLoop) {
  CDialogThread process;
  process.Post(kOpenDialog);
  RunProcessPumped(process);
  EXPECT_TRUE(process.HasEnded());
  EXPECT_EQ(process.m_seen,
            (std::vector<std::string>{"open", "101", "102", "103", "closed", "104"}));
}

TEST(QtPump, AWindowDroppedInsideADialogLoopIsDeletedAfterItUnwinds) {
  QPointer<QWidget> window = new QWidget;
  window->show();
  bool aliveInLoop = false;
  CInfoDlg dialog("caption", "title", "explanation", "OK");
  WhenModal([&](QWidget*) {
    DeleteWhenUnwound(window);
    aliveInLoop = !window.isNull() && !window->isVisible();
    dialog.done(IDOK);
  });
  dialog.DoModal();
  EXPECT_TRUE(aliveInLoop) << "hidden, not deleted, while the loop runs";
  EXPECT_TRUE(window.isNull());
}

// A worker's question runs on the main thread; its answer comes back, and a
// cancel answers it with the fallback and closes the dialog.
TEST(QtPump, AWorkersDialogRunsOnTheMainThreadAndACancelAnswersIt) {
  CMainThreadRequests& requests = CMainThreadRequests::GetInstance();
  const auto make = [] {
    return std::make_unique<CConfirmDlg>("caption", "title", "Go on?", "Yes", "No");
  };
  const auto result = [](QDialog&, int code) { return code; };

  std::atomic<int> answer{0};
  std::atomic<bool> onMainThread{false};
  std::thread worker([&] { answer = requests.Ask(make, result, IDCANCEL); });
  WhenModal([&](QWidget* window) {
    onMainThread = window->thread() == QApplication::instance()->thread();
    window->findChild<QPushButton*>(QString::number(CMessageDlg::kYesId))->click();
  });
  ASSERT_TRUE(SpinUntil([&] { return answer != 0; }));
  worker.join();
  EXPECT_EQ(answer, IDYES);
  EXPECT_TRUE(onMainThread);

  answer = 0;
  std::atomic<bool> cancelled{false};
  std::thread asking(
      [&] { answer = requests.Ask(make, result, IDCANCEL, [&] { return cancelled.load(); }); });
  WhenModal([&](QWidget*) { cancelled = true; });
  ASSERT_TRUE(SpinUntil([&] { return answer != 0; }));
  asking.join();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_TRUE(SpinUntil([] { return QApplication::activeModalWidget() == nullptr; }));

  // CancelAll answers a waiting request too.
  answer = 0;
  std::thread third([&] { answer = requests.Ask(make, result, IDNO); });
  WhenModal([&](QWidget*) { requests.CancelAll(); });
  ASSERT_TRUE(SpinUntil([&] { return answer != 0; }));
  third.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(SpinUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

}  // namespace

/*
 * Tests the message kernel behind the updater's threads: mailboxes, owners, child threads and a
 * pump that drives a thread on the caller's thread. Each test builds ScriptedThread workers whose
 * handler lambda receives every message. It reads their reports back through TestInbox queues.
 * Messages are sent with Post, which can take a delay, and a delayed post holds back later posts
 * in the same mailbox until it is due. Most tests end a thread with WM_QUIT or PostQuit and join
 * it before reading the locals it wrote.
 */
#include "engine/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/TaskProtocol.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "updater/engine/KernelTestInbox.h"
#include "updater/engine/ScriptedThread.h"

namespace {

using namespace std::chrono_literals;

// Test-only message ids offset from WM_APP: kReport asks a worker for a report, kReported carries
// one back, and kWork is plain work.
constexpr uint32_t kReport = WM_APP + 0x200;
constexpr uint32_t kReported = WM_APP + 0x201;
constexpr uint32_t kWork = WM_APP + 0x202;

// Builds the WM_SET_OWNER message that names the thread PostToOwner reports go to; the owner's
// reference travels in m_value.
SMessage Owner(const CThreadRef& owner) {
  SMessage message = SMessage::Make(WM_SET_OWNER);
  message.m_value = owner;
  return message;
}

// A worker that passes every kReport on to its owner and tells the test
// whether the post was taken.
std::unique_ptr<ScriptedThread> MakeReporter(const CThreadRef& results) {
  // The handler runs on the reporter's own thread, and results is captured by value, so the
  // closure holds its own copy of the reference.
  return std::make_unique<ScriptedThread>([results](ScriptedThread& self, const SMessage& message) {
    if (message.m_id != kReport) return;
    const bool taken =
        self.PostToOwner(SMessage::WithText(kReported, message.m_wParam, "owned text"));
    // lParam is 1 when PostToOwner accepted the post and 0 when it refused it; the test reads this
    // back from results.
    results.Post(kReported, message.m_wParam, taken ? 1 : 0);
  });
}

TEST(ThreadKernel, ReportsBeforeAnOwnerIsSetOrAfterItEndedAreDropped) {
  TestInbox results;
  TestInbox owner;
  auto reporter = MakeReporter(results.Ref());
  ASSERT_TRUE(reporter->Start());

  // Report 1 is handled before any owner is set, so PostToOwner fails and lParam comes back 0.
  reporter->Post(kReport, 1);
  ASSERT_EQ(results.Next()->m_lParam, 0) << "no owner yet";
  // Posts from one thread keep their order, so the owner is set before report 2 is handled.
  reporter->Post(Owner(owner.Ref()));
  reporter->Post(kReport, 2);
  ASSERT_EQ(results.Next()->m_lParam, 1);
  // No wait is needed here: the reporter posted to the owner before it posted the result that was
  // just read.
  const auto report = owner.Next(0ms);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->m_wParam, 2);
  EXPECT_EQ(report->m_text, "owned text");
  // The expectation requires each post to carry the id of the thread that sent it.
  EXPECT_EQ(report->m_sender, reporter->GetId());
  // Closing the owner's mailbox makes it refuse posts, which the reporter sees as an owner that
  // has ended.
  owner.Box().Close();
  reporter->Post(kReport, 3);
  ASSERT_EQ(results.Next()->m_lParam, 0) << "the owner has ended";

  reporter->Post(WM_QUIT);
  reporter->Join();
  EXPECT_TRUE(reporter->HasEnded());
  // After Join, HasEnded is true and Post returns false instead of queueing the message.
  EXPECT_FALSE(reporter->Post(kReport, 4)) << "a thread that has ended takes nothing";
}

TEST(ThreadKernel, KeepsTheOrderOfEachSenderAndHoldsMessagesBehindADelayedPost) {
  constexpr int kSenders = 4;
  constexpr int kMessages = 2000;
  // Maps each sender (wParam) to the last sequence number (lParam) seen. Only the receiver's
  // handler touches it; the counters are atomics and are read after Join.
  std::map<int64_t, int64_t> last;
  std::atomic<int> outOfOrder{0};
  std::atomic<int> received{0};
  ScriptedThread receiver([&](ScriptedThread& self, const SMessage& message) {
    if (message.m_id != kWork) return;
    // A new sender starts at -1, so its first message must carry 0.
    auto [it, inserted] = last.try_emplace(message.m_wParam, -1);
    if (message.m_lParam != it->second + 1) ++outOfOrder;
    it->second = message.m_lParam;
    // The receiver quits itself once all 4 × 2000 = 8000 messages have arrived, which lets
    // receiver.Join return.
    if (++received == kSenders * kMessages) self.PostQuit();
  });
  ASSERT_TRUE(receiver.Start());

  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&, sender] {
      for (int i = 0; i < kMessages; ++i) {
        // One delayed post in the middle: the sender's later posts wait behind it.
        const auto delay = (sender == 0 && i == kMessages / 2) ? 20ms : 0ms;
        receiver.Post(SMessage::Make(kWork, sender, i), delay);
      }
    });
  }
  // The receiver quits only after the last message, so the senders are joined first and the
  // receiver afterwards.
  for (auto& sender : senders) sender.join();
  receiver.Join();
  EXPECT_EQ(received.load(), kSenders * kMessages);
  EXPECT_EQ(outOfOrder.load(), 0);
}

TEST(ThreadKernel, ADelayedPostHoldsWhatStandsBehindItUntilItIsDue) {
  // The mailbox is used bare, with explicit times passed to TakeDue, so the result does not depend
  // on how long the test takes.
  CMailbox box;
  const auto now = CMailbox::Clock::now();
  box.Post(SMessage::Make(kWork, 1), 1h);
  box.Post(SMessage::Make(kWork, 2));
  // At now + 59 min message 1 is not yet due, and message 2 behind it is held too, so TakeDue
  // returns nothing.
  EXPECT_FALSE(box.TakeDue(now + 59min)) << "the immediate post waits behind the delayed one";
  // TakeFirst picks by predicate, whatever delay stands ahead of the match.
  EXPECT_EQ(box.TakeFirst([](const SMessage& m) { return m.m_wParam == 2; })->m_wParam, 2)
      << "a message can still be taken out of turn";
  box.Post(SMessage::Make(kWork, 3));
  // At now + 61 min message 1 is due and comes first; message 3, posted later without a delay,
  // follows it.
  EXPECT_EQ(box.TakeDue(now + 61min)->m_wParam, 1);
  EXPECT_EQ(box.TakeDue(now + 61min)->m_wParam, 3);
  box.Close();
  // A closed mailbox refuses posts, as the owner test above relies on.
  EXPECT_FALSE(box.Post(SMessage::Make(kWork, 4)));
}

// A parent that, on kWork, starts a child and waits for its end; the child
// ends when told to (kReport) or never.
struct WaitOutcome {
  // Round numbers passed to the round callback, in the order they came.
  std::vector<int> rounds;
  // Set by the end callback: true if the child ended, false if the wait gave up. It stays empty if
  // the callback never ran.
  std::optional<bool> ended;
  // wParams of other kWork messages the parent handled. A message handled after the wait is over
  // records 0 instead of its wParam.
  std::vector<int64_t> handledWhileWaiting;
};

TEST(ThreadKernel, WaitsForAChildInRoundsAndGivesUpAfterTheLast) {
  struct Case {
    const char* what;
    int endsInRound;  // 0: the child never ends by itself
    int maxRounds;
    bool ended;
  };
  // Case 1 never ends the child, so it runs three rounds and then gives up. Case 2 ends the child
  // in round 2 of 5. Case 3 has maxRounds 0, meaning no limit, and the child ends in round 8.
  const Case cases[] = {
      {"a child that never ends: every round, then given up", 0, 3, false},
      {"a child that ends in the second round", 2, 5, true},
      {"without a limit the wait lasts until the end", 8, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestInbox results;
    WaitOutcome outcome;
    ScriptedThread parent([&](ScriptedThread& self, const SMessage& message) {
      if (message.m_id == kWork && message.m_wParam == 0) {
        auto child = std::make_unique<ScriptedThread>([](ScriptedThread& me, const SMessage& m) {
          if (m.m_id == kReport) me.PostQuit();
        });
        CThread* started = self.StartChild(std::move(child));
        self.Post(kWork, 7);  // must wait until the wait is over
        // The arguments are the child's id, the round limit, the length of a round, a callback for
        // each round and one for the end.
        self.WaitForChildEnd(
            started->GetId(), c.maxRounds, 10ms,
            [&, started](int round) {
              outcome.rounds.push_back(round);
              // The child ends within this round however slow the machine
              // is: the round waits until the child's thread is over, and
              // the wait sees its end before the next round is due.
              if (round == c.endsInRound) {
                started->Post(kReport);
                started->Join();
              }
            },
            [&, id = started->GetId()](bool ended) {
              outcome.ended = ended;
              if (ended) {
                EXPECT_EQ(self.FindChild(id), nullptr) << "joined and freed";
              } else {
                EXPECT_NE(self.FindChild(id), nullptr);
              }
              results.Ref().Post(kReported);
            });
      } else if (message.m_id == kWork) {
        // If message 7 were handled during the wait, ended would still be empty and 7 would be
        // recorded instead of 0.
        outcome.handledWhileWaiting.push_back(outcome.ended.has_value() ? 0 : message.m_wParam);
        self.PostQuit();
      }
    });
    ASSERT_TRUE(parent.Start());
    parent.Post(kWork, 0);
    ASSERT_TRUE(results.NextOf(kReported));
    parent.Join();  // the parent's end quits and joins a child still running
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(*outcome.ended, c.ended);
    EXPECT_EQ(outcome.handledWhileWaiting, std::vector<int64_t>{0}) << "nothing handled meanwhile";
    // Rounds expected are 1 to endsInRound when the child ends and 1 to maxRounds when it does
    // not: {1,2,3}, {1,2}, and 1 to 8.
    std::vector<int> expectedRounds(c.ended ? c.endsInRound : c.maxRounds);
    std::iota(expectedRounds.begin(), expectedRounds.end(), 1);
    EXPECT_EQ(outcome.rounds, expectedRounds) << "no round after the end, none beyond the last";
  }
}

TEST(ThreadKernel, AThreadHasEndedOnlyOnceItsWorkersHave) {
  TestInbox results;
  std::atomic<bool> workerEnded{false};
  std::atomic<bool> workerEndedFirst{false};
  ScriptedThread parent([&](ScriptedThread& self, const SMessage& message) {
    if (message.m_id != kWork) return;
    // A task with a worker that would run on; the task is told to quit.
    auto task = std::make_unique<ScriptedThread>(
        [&](ScriptedThread& me, const SMessage& m) {
          if (m.m_id != kWork) return;
          // The task starts a worker whose handler never quits; the worker's end callback sets
          // workerEnded once the worker is ended from outside.
          me.StartChild(std::make_unique<ScriptedThread>([](ScriptedThread&, const SMessage&) {},
                                                         [&] { workerEnded = true; }));
        },
        [&] {});
    CThread* started = self.StartChild(std::move(task));
    started->Post(kWork);
    // Quit follows work in the task's mailbox, so the worker already exists when the task is told
    // to quit.
    started->Post(WM_QUIT);
    // A round limit of 0 means no limit. The end callback records whether the worker had already
    // ended when the task was reported as ended.
    self.WaitForChildEnd(started->GetId(), 0, 1s, {}, [&](bool ended) {
      workerEndedFirst = ended && workerEnded.load();
      self.PostQuit();
    });
  });
  ASSERT_TRUE(parent.Start());
  parent.Post(kWork);
  parent.Join();
  EXPECT_TRUE(workerEndedFirst.load());
}

TEST(ThreadKernel, AnExceptionInAHandlerIsReportedAsUnknownErrorAndEndsOnlyThatThread) {
  TestInbox owner;
  ScriptedThread thrower([](ScriptedThread&, const SMessage& message) {
    if (message.m_id == kWork) throw std::runtime_error("broken record");
  });
  ASSERT_TRUE(thrower.Start(owner.Ref()));
  thrower.Post(Owner(owner.Ref()));
  thrower.Post(kWork);
  const auto error = owner.NextOf(WM_TASK_ERROR);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->m_wParam, UPDATE_ERROR_UNKNOWN);
  const auto ended = owner.NextOf(WM_THREAD_ENDED);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->m_sender, thrower.GetId());
  // The expectation requires the end report of a thread whose handler threw to carry -1 in wParam.
  EXPECT_EQ(ended->m_wParam, -1);
}

TEST(ThreadKernel, APausedThreadStopsBetweenMessagesWithoutHoldingTheLogOrLanguage) {
  TestInbox results;
  ScriptedThread worker([&](ScriptedThread&, const SMessage& message) {
    if (message.m_id != kWork) return;
    CLog::GetInstance().Write("work");
    LoadLanguageString(10001);
    results.Ref().Post(kReported, message.m_wParam);
  });
  ASSERT_TRUE(worker.Start());
  worker.Post(kWork, 1);
  ASSERT_TRUE(results.NextOf(kReported));
  worker.Suspend();
  for (int i = 2; i <= 50; ++i) worker.Post(kWork, i);
  // Whatever the worker was doing when paused, these never block.
  for (int i = 0; i < 20; ++i) {
    CLog::GetInstance().Write("main");
    LoadLanguageString(10001);
  }
  // Starts at 1 for the report already received; each report arriving within 20 ms while paused
  // adds one.
  int handled = 1;
  while (results.Next(20ms)) ++handled;
  // A count below 50 shows the pause took hold before all 49 queued messages were handled.
  EXPECT_LT(handled, 50) << "the gate holds the worker";
  worker.Resume();
  while (handled < 50 && results.NextOf(kReported)) ++handled;
  EXPECT_EQ(handled, 50);
}

TEST(ThreadKernel, APumpDrivesAThreadWithoutBlockingWhileItWaits) {
  std::atomic<int> wakes{0};
  std::vector<int64_t> handled;
  // Written and read only on the calling thread, because DispatchPending runs the handlers here.
  uint64_t childId = 0;
  ScriptedThread process([&](ScriptedThread& self, const SMessage& message) {
    if (message.m_id != kWork) return;
    handled.push_back(message.m_wParam);
    if (message.m_wParam == 1) {
      CThread* child = self.StartChild(
          std::make_unique<ScriptedThread>([](ScriptedThread& me, const SMessage& m) {
            if (m.m_id == kReport) me.PostQuit();
          }));
      childId = child->GetId();
      self.WaitForChildEnd(childId, 0, 1h, {}, [&](bool) { handled.push_back(100); });
    }
  });
  // The wake handler runs for each post, so an outer loop knows when to call DispatchPending; two
  // posts give two wakes.
  process.SetWakeHandler([&] { ++wakes; });
  ASSERT_TRUE(process.Begin());
  process.Post(kWork, 1);
  process.Post(kWork, 2);
  EXPECT_EQ(wakes.load(), 2);
  // Message 1 starts the wait, so message 2 stays queued behind it and only message 1 has been
  // handled.
  EXPECT_TRUE(process.DispatchPending()) << "returns while the wait goes on";
  EXPECT_EQ(handled, std::vector<int64_t>{1});
  ASSERT_TRUE(process.GetNextDueTime());
  // A round of the wait lasts 1 h, so the next due time lies more than half an hour ahead.
  EXPECT_GT(*process.GetNextDueTime(), CMailbox::Clock::now() + 30min) << "the round's end";

  ScriptedThread* child = static_cast<ScriptedThread*>(process.FindChild(childId));
  ASSERT_NE(child, nullptr);
  child->Post(kReport);
  // The child runs on its own thread; the pump is polled until the end callback (100) and then
  // message 2 have been handled.
  while (handled.size() < 3) {
    ASSERT_TRUE(process.DispatchPending());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(handled, (std::vector<int64_t>{1, 100, 2}));
  process.Post(WM_QUIT);
  // DispatchPending returns false once WM_QUIT has ended the thread.
  EXPECT_FALSE(process.DispatchPending());
  EXPECT_TRUE(process.HasEnded());
}

}  // namespace

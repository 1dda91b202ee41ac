// Stand-ins for the task threads of an update run: each does what its script
// says when started, and writes what happened to it into a shared journal,
// so a test sees the order of starts, cancels and ends across threads.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/TaskProtocol.h"
#include "engine/Thread.h"
#include "engine/UpdateProcess.h"

class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
  }
  bool Has(const std::string& entry) const {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries) {
      if (e == entry) return true;
    }
    return false;
  }
  // Waits (bounded) until the entry is there.
  bool WaitFor(const std::string& entry) const {
    for (int i = 0; i < 5000; ++i) {
      if (Has(entry)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

struct TaskScript {
  enum class EReport { Done, Error, Nothing };
  EReport report = EReport::Done;
  int32_t error = UPDATE_ERROR_UNKNOWN;
  std::string detail;
  // What the error carries beside its detail (a FileRefusal, the bytes).
  int64_t number = 0;
  // The refusal's text the error carries as its second text (what stderr
  // says), or none.
  std::string reason;
  // Stays alive after its report, until told to quit or cancelled.
  bool lingers = false;
  // Runs a worker that lives as long as the task.
  bool worker = false;
  // Reports its completion as it is cancelled (a completion that comes late).
  bool doneWhenCancelled = false;
  // Asks this question and waits for its answer before the report.
  int32_t question = 0;
  // Reports a file that could not be registered and waits for the
  // acknowledgement before the report.
  std::string unregistered;
  // Reports this percentage of its item and of the whole when started
  // (negative: no progress).
  int progress = -1;
};

inline TaskScript Script(TaskScript::EReport report, int32_t error = UPDATE_ERROR_UNKNOWN,
                         std::string detail = {}, bool lingers = false, bool worker = false,
                         bool doneWhenCancelled = false) {
  TaskScript script;
  script.report = report;
  script.error = error;
  script.detail = std::move(detail);
  script.lingers = lingers;
  script.worker = worker;
  script.doneWhenCancelled = doneWhenCancelled;
  return script;
}

constexpr uint32_t kTaskPing = WM_APP + 0x300;

class TaskDouble : public CThread {
 public:
  TaskDouble(int32_t task, TaskScript script, Journal& journal)
      : CThread("TaskDouble"), m_task(task), m_script(std::move(script)), m_journal(journal) {}
  ~TaskDouble() override { Join(); }

  std::string Name() const { return std::string(GetTaskName(m_task)).substr(5); }

 protected:
  void OnMessage(const SMessage& message) override {
    if (message.m_id == kTaskPing) {
      m_journal.Add("ping " + Name());
    } else if (message.m_id == WM_TASK_CONTROL && message.m_wParam == TASKCTL_START) {
      m_journal.Add("start " + Name());
      if (m_script.worker) StartWorker();
      if (m_script.progress >= 0) {
        PostToOwner(WM_FILE_PROGRESS, m_script.progress);
        PostToOwner(WM_TOTAL_PROGRESS, m_script.progress);
      }
      m_waits = (m_script.question ? 1 : 0) + (m_script.unregistered.empty() ? 0 : 1);
      if (m_script.question) {
        PostToOwner(SMessage::WithText(WM_QUESTION, m_script.question, "Demo"));
      }
      if (!m_script.unregistered.empty()) {
        PostToOwner(SMessage::WithText(WM_REGISTER_RESULT, 0, m_script.unregistered));
      }
      if (m_waits == 0) Report();
    } else if (message.m_id == WM_QUESTION_ANSWER || message.m_id == WM_REGISTER_ACK) {
      m_journal.Add(message.m_id == WM_REGISTER_ACK ? "ack " + Name()
                                                    : "answer " + std::to_string(message.m_wParam) +
                                                          " " + std::to_string(message.m_lParam));
      if (--m_waits == 0) Report();
    } else if (message.m_id == WM_TASK_CONTROL && message.m_wParam == TASKCTL_CANCEL) {
      m_journal.Add("cancel " + Name());
      if (m_script.doneWhenCancelled) PostToOwner(WM_TASK_DONE, m_task);
      PostQuit();
    }
  }
  int ExitInstance() override {
    m_journal.Add("end " + Name());
    return 0;
  }

 private:
  class Worker : public CThread {
   public:
    Worker(Journal& journal, std::string name)
        : CThread("Worker"), m_journal(journal), m_name(std::move(name)) {}
    ~Worker() override { Join(); }

   protected:
    void OnMessage(const SMessage&) override {}
    int ExitInstance() override {
      m_journal.Add("worker ended " + m_name);
      return 0;
    }

   private:
    Journal& m_journal;
    std::string m_name;
  };

  void StartWorker() { StartChild(std::make_unique<Worker>(m_journal, Name())); }
  void Report() {
    switch (m_script.report) {
      case TaskScript::EReport::Done:
        PostToOwner(WM_TASK_DONE, m_task);
        break;
      case TaskScript::EReport::Error: {
        SMessage error = SMessage::WithText(WM_TASK_ERROR, m_script.error, m_script.detail);
        error.m_lParam = m_script.number;
        error.m_text2 = m_script.reason;
        PostToOwner(std::move(error));
        break;
      }
      case TaskScript::EReport::Nothing:
        break;
    }
    if (!m_script.lingers) PostQuit();
  }

  int32_t m_task;
  TaskScript m_script;
  Journal& m_journal;
  int m_waits = 0;
};

class TaskFactoryDouble : public ITaskFactory {
 public:
  explicit TaskFactoryDouble(Journal& journal) : m_journal(journal) {}

  std::unique_ptr<CThread> CreateTask(int32_t task) override {
    if (m_throwFor == task) throw std::runtime_error("no task for you");
    auto double_ = std::make_unique<TaskDouble>(task, m_scripts[task], m_journal);
    m_created[task] = double_.get();
    return double_;
  }

  std::map<int32_t, TaskScript> m_scripts;
  // The last thread made for each task (owned by the process).
  std::map<int32_t, CThread*> m_created;
  int32_t m_throwFor = -1;

 private:
  Journal& m_journal;
};

class NetworkDouble : public INetworkManager {
 public:
  void SetProxyCredentials(const std::string& user, const std::string&) override {
    m_calls.push_back("proxy " + user);
  }
  void SetHttpCredentials(const std::string& user, const std::string&) override {
    m_calls.push_back("http " + user);
  }
  void SetFtpCredentials(const std::string& user, const std::string&) override {
    m_calls.push_back("ftp " + user);
  }
  void SetTimeout(int32_t seconds) override {
    m_calls.push_back("timeout " + std::to_string(seconds));
  }
  void SetOwner(const CThreadRef& owner) override { m_owner = owner.GetId(); }
  void StopAllTransfers() override { m_calls.push_back("stop"); }
  void CancelTransfers() override { m_calls.push_back("cancel"); }

  std::vector<std::string> m_calls;
  uint64_t m_owner = 0;
};

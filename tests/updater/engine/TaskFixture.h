// A version check or download task run against the loopback servers, with
// an updater start-up of its own (folders, settings, log), its own update
// description, installed sections and network manager, and a disk-space
// query whose free bytes the test may set. The task reports to the test's
// inbox.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Internet.h"
#include "engine/ProxyInfo.h"
#include "engine/TaskContext.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupActions.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/UpdateInfo.h"
#include "platform/DiskSpace.h"
#include "support/PublisherKey.h"
#include "support/UpdaterStart.h"
#include "updater/engine/KernelTestInbox.h"
#include "updater/transfer/TestServers.h"

// The real query, with the free bytes of chosen file systems replaced.
class SetDiskSpace : public platform::CDiskSpace {
 public:
  std::optional<platform::SDiskSpace> Query(const std::string& path) const override {
    auto space = platform::CDiskSpace::Query(path);
    if (!space) return space;
    m_asked.push_back(path);
    if (const auto it = m_free.find(space->fileSystem); it != m_free.end())
      space->freeBytes = it->second;
    return space;
  }
  void SetFree(const std::string& path, uint64_t freeBytes) {
    m_free[platform::CDiskSpace::Query(path)->fileSystem] = freeBytes;
  }
  std::map<uint64_t, uint64_t> m_free;
  mutable std::vector<std::string> m_asked;
};

// What a task reported, in order, up to its outcome.
struct STaskRun {
  std::vector<SMessage> messages;
  std::optional<SMessage> outcome;  // WM_TASK_DONE or WM_TASK_ERROR
  bool Done() const { return outcome && outcome->m_id == WM_TASK_DONE; }
  int64_t Error() const {
    return outcome && outcome->m_id == WM_TASK_ERROR ? outcome->m_wParam : -1;
  }
  std::string Detail() const { return outcome ? outcome->m_text : std::string("(none)"); }
  // What the outcome carries beside its detail (a FileRefusal of a refused file).
  int64_t Number() const { return outcome ? outcome->m_lParam : -1; }
};

class TaskTest : public ::testing::Test {
 protected:
  TaskTest() { m_env.UnsetProxies(); }
  ~TaskTest() override {
    m_internet.reset();
    CLog::GetInstance().SetSecrets({});
  }

  // The settings file: the application (Demo, the version) and the lines
  // given; the folders are formed and a fresh network manager made.
  // The test publisher's key is trusted unless the lines set PUBLICKEY.
  void Settings(const std::string& lines, const std::string& version = "1.0") {
    ASSERT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\nVERSION=" + version + "\r\n" +
                                 WithPublisherKey(lines)));
    m_internet.reset();
    m_proxyInfo = std::make_unique<CProxyInfo>(CSettings::GetInstance(), CLog::GetInstance());
    m_internet =
        std::make_unique<CInternet>(CSettings::GetInstance(), CLog::GetInstance(), *m_proxyInfo);
    m_internet->SetTimeout(2000);
  }

  STaskContext Context() {
    STaskContext context;
    context.settings = &CSettings::GetInstance();
    context.paths = &CPaths::GetInstance();
    context.log = &CLog::GetInstance();
    context.functions = &CFunctions::GetInstance();
    context.info = &m_info;
    context.sections = &m_sections;
    context.internet = m_internet.get();
    context.disks = &m_disks;
    context.events = &m_events;
    context.backups = &m_backups;
    return context;
  }

  // Starts the task, waits for its outcome and ends it.
  STaskRun RunTask(std::unique_ptr<CThread> task) {
    STaskRun run;
    EXPECT_TRUE(task->Start());
    SMessage owner = SMessage::Make(WM_SET_OWNER);
    owner.m_value = m_inbox.Ref();
    task->Post(std::move(owner));
    task->Post(WM_TASK_CONTROL, TASKCTL_START);
    while (auto message = m_inbox.Next(std::chrono::seconds(30))) {
      run.messages.push_back(*message);
      if (message->m_id == WM_TASK_DONE || message->m_id == WM_TASK_ERROR) {
        run.outcome = *message;
        break;
      }
    }
    EXPECT_TRUE(run.outcome) << "the task reported no outcome";
    task->Post(WM_TASK_CONTROL, TASKCTL_FINISH);
    task->Join();
    return run;
  }

  std::string Temp(const std::string& name) const {
    return CPaths::GetInstance().GetUpdaterTempFolder() + name;
  }
  static CTestServers& Servers() { return CTestServers::Get(); }
  // Publishes a file on the servers, signed by the test publisher
  // ("<name>.sig" beside it); its HTTP address.
  static std::string Publish(const std::string& name, const std::string& contents) {
    Servers().WriteDocument(name + ".sig", TestSignature(contents));
    return PublishUnsigned(name, contents);
  }
  static std::string PublishUnsigned(const std::string& name, const std::string& contents) {
    Servers().WriteDocument(name, contents);
    return Servers().HttpUrl() + "/" + name;
  }

  UpdaterStart m_start;
  ScopedEnvironment m_env;
  TestInbox m_inbox;
  CEventActionTable m_events{CPaths::GetInstance(), CFunctions::GetInstance()};
  CUpdateInfo m_info{CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(),
                     m_events};
  CInstalledSections m_sections;
  CBackupActionList m_backups;
  SetDiskSpace m_disks;
  std::unique_ptr<CProxyInfo> m_proxyInfo;
  std::unique_ptr<CInternet> m_internet;
};

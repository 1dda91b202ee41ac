// A network manager of its own for each test, reporting to the test's
// inbox, with settings and a log read from the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Internet.h"
#include "engine/ProxyInfo.h"
#include "engine/TaskProtocol.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "updater/engine/KernelTestInbox.h"
#include "updater/transfer/TestServers.h"

// What a started transfer reported.
struct STransferOutcome {
  bool started = false;
  bool done = false;
  bool error = false;
  int64_t failure = -1;                               // the ETransferFailure of an error
  std::vector<std::pair<int64_t, int64_t>> progress;  // units done, units of the file
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.UnsetProxies();
    LoadSettings("");
    CLog::GetInstance().Open(m_folder / "log.txt", false);
    MakeInternet();
  }
  void TearDown() override {
    m_internet.reset();
    CLog::GetInstance().Close();
    CLog::GetInstance().SetSecrets({});
  }

  // Settings of the test: the text of a settings file.
  void LoadSettings(const std::string& contents) {
    CSettings::GetInstance().Load(m_folder.Write("updatersettings.ini", contents));
  }
  void MakeInternet(int32_t timeout = 2000) {
    m_internet.reset();
    m_proxyInfo = std::make_unique<CProxyInfo>(CSettings::GetInstance(), CLog::GetInstance());
    m_internet =
        std::make_unique<CInternet>(CSettings::GetInstance(), CLog::GetInstance(), *m_proxyInfo);
    m_internet->SetTimeout(timeout);
    m_internet->SetCaFile(CTestServers::Get().GetCertificateFile());
    m_internet->SetOwnerThread(m_inbox.Ref());
  }

  // Starts the download and waits for its end (done or error).
  STransferOutcome Download(const std::string& location, const std::string& local,
                            bool resume = false, const STransferLimits& limits = {}) {
    STransferOutcome outcome;
    outcome.started = m_internet->DownloadFile(location, local, resume, limits);
    if (!outcome.started) return outcome;
    const uint64_t number = m_internet->GetCurrentTransferNumber();
    while (auto message = m_inbox.Next(std::chrono::seconds(30))) {
      EXPECT_EQ(CInternet::GetTransferNumber(*message), number)
          << "each message names its transfer";
      if (message->m_id == WM_TRANSFER_PROGRESS) {
        outcome.progress.emplace_back(message->m_wParam, message->m_lParam);
      } else if (message->m_id == WM_TRANSFER_DONE) {
        outcome.done = true;
        return outcome;
      } else if (message->m_id == WM_TASK_ERROR) {
        EXPECT_EQ(message->m_wParam, UPDATE_ERROR_COPY_FILE);
        outcome.error = true;
        outcome.failure = message->m_lParam;
        return outcome;
      }
    }
    ADD_FAILURE() << "no end of the transfer of " << location;
    return outcome;
  }

  std::string Log() const { return ReadFile(m_folder.Path() / "log.txt"); }

  CTestServers& Servers() { return CTestServers::Get(); }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  TestInbox m_inbox;
  std::unique_ptr<CProxyInfo> m_proxyInfo;
  std::unique_ptr<CInternet> m_internet;
};

// Whole runs of the update process with the wizard as its window, on the
// Qt pump of the main thread, the user pressing what the wizard offers.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "engine/EngineTasks.h"
#include "engine/Internet.h"
#include "engine/ProxyInfo.h"
#include "foundation/BackupActions.h"
#include "support/PublisherKey.h"
#include "support/UpdateProcessParts.h"
#include "ui/ModeFullSheet.h"
#include "ui/QtPump.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/engine/TaskDoubles.h"
#include "updater/transfer/TestServers.h"
#include "updater/ui/WizardFixture.h"

namespace {

using namespace std::chrono_literals;

class CFullModeOnly : public IRunModeFactory {
 public:
  std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                      CUpdateProcess& process,
                                                      int32_t currentTask) override {
    if (mode != "full") return nullptr;
    auto window = CreateModeFullWindow(process, currentTask);
    sheet = static_cast<CModeFullWindow&>(*window).GetSheet();
    return window;
  }
  QPointer<CModeFullSheet> sheet;
};

class ModeFullRun : public WizardTest {
 protected:
  // Runs the process to its end while `user` acts on the wizard every few
  // milliseconds.
  void Run(std::function<void(CModeFullSheet&)> user) {
    const UpdateProcessParts parts{&m_info,  &m_events, &m_sections, &m_backups,
                                   &m_modes, &m_tasks,  &m_presenter};
    CUpdateProcess process(parts.Context(), parts.CountingServices(m_finishCalls, 10ms));
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (m_modes.sheet && !QApplication::activeModalWidget()) user(*m_modes.sheet);
    });
    timer.start();
    RunProcessPumped(process);
    EXPECT_TRUE(process.HasEnded());
  }

  // Presses Finish when it shows, else Next when it is usable.
  static void GoOn(CModeFullSheet& sheet) {
    QAbstractButton* finish = sheet.button(QWizard::FinishButton);
    QAbstractButton* next = sheet.button(QWizard::NextButton);
    if (finish->isVisible() && finish->isEnabled()) {
      finish->click();
    } else if (next->isVisible() && next->isEnabled()) {
      next->click();
    }
  }

  CBackupActionList m_backups;
  Journal m_journal;
  TaskFactoryDouble m_tasks{m_journal};
  RecordingPresenter m_presenter;
  CFullModeOnly m_modes;
  int m_finishCalls = 0;
};

TEST_F(ModeFullRun, NextThroughEveryStepInstallsAndFinishes) {
  ASSERT_TRUE(Read(Description("<LICENSE>Terms</LICENSE>")));
  Run([](CModeFullSheet& sheet) {
    if (sheet.currentId() == TASK_LICENSE && !(sheet.GetWizardButtons() & 2))
      sheet.SetWizardButtons(CModeFullSheet::PSWIZB_NEXT);  // the user accepts
    GoOn(sheet);
  });
  EXPECT_EQ(m_journal.Entries(),
            (std::vector<std::string>{"start CHECKVERSION", "end CHECKVERSION", "start DOWNLOAD",
                                      "end DOWNLOAD", "start INSTALL", "end INSTALL"}));
  EXPECT_EQ(m_finishCalls, 1);
}

TEST_F(ModeFullRun, ACancelConfirmedDuringTheDownloadEndsTheRunWithoutInstalling) {
  ASSERT_TRUE(Read(Description("")));
  m_tasks.m_scripts[TASK_DOWNLOAD] = Script(TaskScript::EReport::Nothing, 0, {}, true);
  bool asked = false;
  Run([&asked](CModeFullSheet& sheet) {
    if (sheet.currentId() != TASK_DOWNLOAD) return GoOn(sheet);
    if (asked) return;
    asked = true;
    WhenModal([](QWidget* confirm) { ClickDialogButton(confirm, CMessageDlg::kYesId); });
    sheet.button(QWizard::CancelButton)->click();
  });
  EXPECT_TRUE(m_journal.Has("cancel DOWNLOAD"));
  EXPECT_FALSE(m_journal.Has("start INSTALL"));
  EXPECT_EQ(m_finishCalls, 0);
}

TEST_F(ModeFullRun, ACancelDuringARealDownloadThatNeverEndsClosesTheWizard) {
  // The real check and download, against a payload that never ends.
  CTestServers& servers = CTestServers::Get();
  const std::string description =
      Description("<SELFUPDATE>false</SELFUPDATE>",
                  "<FILES><FILE name=\"Payload\" location=\"" + m_start.Root() +
                      "payload.bin\"><ACTION type=\"download\"><LOCATION>" + servers.FaultUrl() +
                      "/drip/100000</LOCATION><SHA256>" + std::string(64, '0') +
                      "</SHA256></ACTION></FILE></FILES>");
  servers.WriteDocument("wizard-cancel.xml", description);
  servers.WriteDocument("wizard-cancel.xml.sig", TestSignature(description));
  ASSERT_TRUE(m_start.Settings(kWizardSettings +
                               WithPublisherKey("[UPDATEINFO]\r\nURL=" + servers.HttpUrl() +
                                                "/wizard-cancel.xml\r\nSERVERTIMEOUT=30000\r\n")));
  CProxyInfo proxyInfo(CSettings::GetInstance(), CLog::GetInstance());
  CInternet internet(CSettings::GetInstance(), CLog::GetInstance(), proxyInfo);
  const UpdateProcessParts parts{&m_info,  &m_events, &m_sections, &m_backups,
                                 &m_modes, nullptr,   &m_presenter};
  STaskContext context = STaskContext::Singletons();
  static_cast<SUpdateProcessContext&>(context) = parts.Context();
  context.internet = &internet;
  CEngineTasks tasks(context);
  SUpdateProcessServices services = parts.CountingServices(m_finishCalls, 10ms);
  services.tasks = &tasks;
  services.network = &internet;
  CUpdateProcess process(parts.Context(), services);

  bool asked = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!m_modes.sheet || QApplication::activeModalWidget() || asked) return;
    if (m_modes.sheet->currentId() != TASK_DOWNLOAD) return GoOn(*m_modes.sheet);
    // Once the transfer runs.
    if (!m_start.Logged("CInternet::DownloadFile -> 100000")) return;
    asked = true;
    WhenModal([](QWidget* confirm) { ClickDialogButton(confirm, CMessageDlg::kYesId); });
    m_modes.sheet->button(QWizard::CancelButton)->click();
  });
  timer.start();
  RunProcessPumped(process);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(process.HasEnded());
  EXPECT_TRUE(process.IsCancelled());
  EXPECT_TRUE(!m_modes.sheet || !m_modes.sheet->isVisible()) << "the wizard has closed";
  EXPECT_EQ(m_finishCalls, 0);
}

}  // namespace

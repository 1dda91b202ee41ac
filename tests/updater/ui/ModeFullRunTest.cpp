// Whole runs of the update process with the wizard as its window, on the
// Qt pump of the main thread, the user pressing what the wizard offers.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "foundation/BackupActions.h"
#include "support/UpdateProcessParts.h"
#include "ui/ModeFullSheet.h"
#include "ui/QtPump.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/engine/TaskDoubles.h"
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

}  // namespace

// A wizard under test: the updater's folders and settings of a test, an
// update description read from the test's own text, and a scripted process:
// a mailbox that takes every post of the wizard, while the test sends the
// steps and messages the process would.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "engine/UpdateProcess.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "support/ModalWindows.h"
#include "support/UpdaterStart.h"
#include "ui/MessageDlg.h"
#include "ui/ModeFullSheet.h"
#include "ui/WizardPages.h"
#include "updater/engine/KernelTestInbox.h"

inline const std::string kWizardSettings =
    "[APPLICATION]\nNAME=App\nVERSION=1.0\n"
    "[UPDATER]\nLINKCOLORLINK=R10,G20,B30\nLINKCOLORHOVER=R40,G50,B60\n";

// The description's GENERAL element around `general`, then `rest`.
inline std::string Description(const std::string& general, const std::string& rest = {}) {
  return "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION>" + general + "</GENERAL>" + rest +
         "</UPDATEINFO>";
}

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_start.Settings(kWizardSettings)); }
  void TearDown() override {
    m_sheet.reset();
    CSettings::GetInstance().Load(m_start.Root() + "none.ini");
  }

  // Reads the description; true when it parsed.
  bool Read(const std::string& xml) {
    m_info.Clear();
    return m_info.LoadUpdateFile(m_start.Folder().Write("updatefile.xml", xml));
  }

  CModeFullSheet& Make(int32_t initialStep = TASK_INIT) {
    m_sheet.reset();
    SUpdateProcessContext context = SUpdateProcessContext::Singletons();
    context.info = &m_info;
    context.sections = &m_sections;
    m_sheet = std::make_unique<CModeFullSheet>(context, m_process.Ref(), initialStep);
    m_sheet->Create();
    return *m_sheet;
  }

  // Everything the wizard has posted since the last look.
  std::vector<SMessage> Posts() {
    std::vector<SMessage> posts;
    while (auto message = m_process.Next(std::chrono::milliseconds(0)))
      posts.push_back(std::move(*message));
    return posts;
  }
  // The one post there must be.
  SMessage OnePost() {
    std::vector<SMessage> posts = Posts();
    EXPECT_EQ(posts.size(), 1u);
    return posts.empty() ? SMessage() : posts.front();
  }

  QAbstractButton* Button(QWizard::WizardButton which) { return m_sheet->button(which); }
  bool NextUsable() {
    return Button(QWizard::NextButton)->isVisible() && Button(QWizard::NextButton)->isEnabled();
  }
  bool FinishShown() { return Button(QWizard::FinishButton)->isVisible(); }
  bool CancelUsable() { return Button(QWizard::CancelButton)->isEnabled(); }
  QString LabelText(int page, int id) {
    return static_cast<QLabel*>(m_sheet->GetPage(page)->GetControl(id))->text();
  }

  UpdaterStart m_start;
  CEventActionTable m_events{CPaths::GetInstance(), CFunctions::GetInstance()};
  CUpdateInfo m_info{CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(),
                     m_events};
  CInstalledSections m_sections;
  TestInbox m_process;
  std::unique_ptr<CModeFullSheet> m_sheet;
};

// The message dialog that is open now: its texts, and its buttons by id.
inline QString DialogText(QWidget* dialog, int id) {
  return static_cast<QLabel*>(static_cast<CMessageDlg*>(dialog)->GetControl(id))->text();
}
inline void ClickDialogButton(QWidget* dialog, int id) {
  dialog->findChild<QPushButton*>(QString::number(id))->click();
}

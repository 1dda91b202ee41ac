// The boxes of the start-up and the process as windows, and the program's
// runs without a display.
#include "ui/QtUpdaterPresenter.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "engine/UpdateProcess.h"
#include "engine/UpdaterApp.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/MessageBox.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "support/FileText.h"
#include "support/ModalWindows.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "ui/HyperLink.h"
#include "ui/MessageDlg.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdaterAboutDlg.h"

namespace {

// Points the config and data folders into the temporary folder, sets LANG to C, and runs from
// updater/ beside a CRLF settings file for Demo 1.0 in hidden mode.
class QtUpdaterPresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    m_env.Set("LANG", "C");
    std::filesystem::create_directories(m_updater);
    // The folder is created on the line above because changing into it needs it to exist.
    m_env.ChangeFolder(m_updater);
    m_folder.Write("updater/updatersettings.ini",
                   "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\n"
                   "[UPDATER]\r\nRUNMODE=hidden\r\nLINKCOLORLINK=R10,G20,B30\r\n"
                   "LINKCOLORHOVER=R40,G50,B60\r\n");
  }
  // Unregisters the member presenter before it is destroyed and resets the log and language
  // singletons, so no state carries over into the next test.
  void TearDown() override {
    SetMessageBoxPresenter(nullptr);
    CLog::GetInstance().Close();
    CLanguage::GetInstance().Reset();
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  // Members initialise in declaration order, so m_folder exists before this path is built from it.
  std::string m_updater = m_folder / "updater";
  CQtUpdaterPresenter m_presenter;
};

TEST_F(QtUpdaterPresenter, TheRefusalBoxHasAStopIconOkAndNoParent) {
  SetMessageBoxPresenter(&m_presenter);
  QString text;
  bool critical = false, okOnly = false, noParent = false;
  // Records the box's state, then clicks OK to end its modal loop so ShowErrorMessageBox returns;
  // a failing ASSERT here returns only from the lambda.
  WhenModal([&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    text = box->text();
    critical = box->icon() == QMessageBox::Critical;
    okOnly = box->standardButtons() == QMessageBox::Ok;
    noParent = box->parentWidget() == nullptr;
    box->button(QMessageBox::Ok)->click();
  });
  ShowErrorMessageBox("The language file is refused.");
  EXPECT_EQ(text, "The language file is refused.");
  EXPECT_TRUE(critical);
  EXPECT_TRUE(okOnly);
  EXPECT_TRUE(noParent);
}

TEST_F(QtUpdaterPresenter, AParameterErrorShowsTheErrorDialogWithItsTexts) {
  QString caption, title, explanation, more;
  bool moreEnabled = false;
  WhenModal([&](QWidget* window) {
    auto* dialog = dynamic_cast<CErrorDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    caption = dialog->windowTitle();
    title = static_cast<CTransparentStatic*>(dialog->GetControl(CMessageDlg::kTitleId))->GetText();
    explanation = static_cast<QLabel*>(dialog->GetControl(CMessageDlg::kExplanationId))->text();
    more = static_cast<QLabel*>(dialog->GetControl(CMessageDlg::kMoreTextId))->text();
    moreEnabled = dialog->GetControl(CMessageDlg::kMoreId)->isEnabled();
    // Closing ends the dialog's modal loop so that Run can go on and return its result.
    dialog->close();
  });
  SUpdaterServices services;
  services.presenter = &m_presenter;
  CUpdaterApp app(services);
  // An unknown parameter makes the parameter parsing fail.
  EXPECT_EQ(app.Run({"-nosuch"}), RUN_RESULT_FAILED) << "a failed update run";
  EXPECT_EQ(caption, "Parameter parsing error");
  EXPECT_EQ(title, "Error");
  EXPECT_TRUE(
      explanation.startsWith("The following exception occurred when parsing parameters:\n\n\""));
  EXPECT_TRUE(more.contains(kUpdaterWebAddress));
  EXPECT_TRUE(moreEnabled);
}

TEST_F(QtUpdaterPresenter, TheAboutBoxShowsNoVersionWithoutABlockAndTheSettingsLinkColours) {
  // The paths are initialised before the settings are loaded, and those settings supply the link
  // colours checked below.
  CPaths::GetInstance().Init();
  CSettings::GetInstance().Load(m_updater + "/updatersettings.ini");
  CUpdaterAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "About Updater");
  EXPECT_EQ(static_cast<QLabel*>(about.GetControl(CUpdaterAboutDlg::kVersionLabelId))->text(),
            "Updater version:");
  // This suite embeds no version block.
  EXPECT_EQ(static_cast<QLineEdit*>(about.GetControl(CUpdaterAboutDlg::kVersionId))->text(), "");
  EXPECT_EQ(
      static_cast<QLabel*>(about.GetControl(CUpdaterAboutDlg::kMakerId))->text(),
      QString("Auto-Updater was developed by %1, %2.").arg(kUpdaterDeveloper, kUpdaterReleaseDate));
  auto* link = static_cast<CHyperLink*>(about.GetControl(CUpdaterAboutDlg::kWebLinkId));
  EXPECT_EQ(link->GetUrl(), kUpdaterWebAddress);
  // The link starts in the LINKCOLORLINK colour from the settings, R10 G20 B30, not in the hover
  // colour.
  EXPECT_EQ(link->GetCurrentColor(), MakeColorRef(10, 20, 30));
  // The callback clicks the button with this object name so that DoModal returns IDOK.
  WhenModal([](QWidget* w) { w->findChild<QPushButton*>("1020")->click(); });
  EXPECT_EQ(about.DoModal(), IDOK);
}

TEST_F(QtUpdaterPresenter, TheProgramRunsHiddenWithoutADisplayAndEndsAWindowedRun) {
  // Display and platform variables given to RunBuiltProgram for each of the three child runs
  // below.
  const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  // The macro is a string literal, so it joins the path text at compile time.
  const std::string program = TORVANE_BIN_DIR "/updater";
  // The log's file name carries the application name from the settings.
  const std::string log = m_updater + "/Updater log for Demo.txt";

  // Both runs fail (no address to check, no window to run in): exit code 3.
  const SProgramResult hidden = RunBuiltProgram(program, m_updater, {}, noDisplay);
  EXPECT_EQ(hidden.exitCode, 3);
  // Qt's own logging categories begin with "qt.", so none should show in the hidden run's stderr.
  EXPECT_EQ(hidden.errors.find("qt."), std::string::npos) << hidden.errors;
  EXPECT_NE(ReadFileText(log).find("create new user interface: HIDDEN MODE"), std::string::npos);

  const SProgramResult full = RunBuiltProgram(program, m_updater, {"-mode", "full"}, noDisplay);
  EXPECT_EQ(full.exitCode, 3);
  EXPECT_NE(full.errors.find("the run mode \"full\" needs a display"), std::string::npos)
      << full.errors;
  // The same log file is read again after the full run to find its cancellation line.
  EXPECT_NE(ReadFileText(log).find("the run is cancelled"), std::string::npos);

  // Boxes without a display go to stderr and leave no window waiting.
  const SProgramResult error = RunBuiltProgram(program, m_updater, {"-nosuch"}, noDisplay);
  // The parameter error ends the run with the failed-run result code.
  EXPECT_EQ(error.exitCode, RUN_RESULT_FAILED);
  EXPECT_NE(error.errors.find("Parameter parsing error"), std::string::npos) << error.errors;
}

}  // namespace

// The restore tool's dialog against the real restore worker: a clean
// restore, a failed action, a declined close of the running application, a
// restore information that cannot be read, and none at all.
#include "ui/RestoreDlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "foundation/InstalledSections.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "support/FileText.h"
#include "support/ModalWindows.h"
#include "support/SleeperProcess.h"
#include "support/UpdaterStart.h"
#include "support/WayOutOwner.h"
#include "ui/MessageDlg.h"
#include "ui/QtUpdaterPresenter.h"

namespace {

// Acts once the active modal window is a T (polled from the event loop);
// the returned timer is gone once it has acted.
template <typename T>
QPointer<QTimer> WhenShown(std::function<void(T&)> act) {
  // Has no parent and polls every 5 ms. It stops and schedules its own deletion before acting, so
  // an action that opens a nested modal loop cannot trigger it again. The returned QPointer turns
  // null once the deletion has run.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
    // A window can already be the active modal widget before it is visible; acting then would come
    // too early.
    if (!window || !window->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*window);
  });
  timer->start();
  return timer;
}

class RestoreDialog : public ::testing::Test {
 protected:
  // The saved copy of app/a, in the rollback folder of the version restored.
  static constexpr const char* kSaved = "updater/updater_temp_Demo/1.0/rollback/saved/a";
  // Every case starts from version 2.0, with LOCATION pointing at app/dlgdemo, the program that
  // the close case runs.
  RestoreDialog() { WriteSettings(); }
  void WriteSettings() {
    EXPECT_TRUE(m_start.Settings(
        "[APPLICATION]\r\nNAME=Demo\r\nVERSION=2.0\r\nLOCATION=" + Path("app/dlgdemo") + "\r\n"));
  }
  std::string Path(const std::string& name) const { return m_start.Root() + name; }
  void Write(const std::string& name, const std::string& text) const {
    m_start.Folder().Write(name, text);
  }
  void RestoreInfo(const std::string& text) const {
    Write("updater/updater_temp_Demo/1.0/restoreinfo.xml", text);
  }
  // Builds restore information for version 1.0 with the single section core at 1.0, wrapped around
  // the given actions.
  std::string Info(const std::string& actions) const {
    return "<RESTOREINFO version=\"1.0\"><SECTIONS><SECTION name=\"core\" version=\"1.0\"/>"
           "</SECTIONS><ACTIONS>" +
           actions + "</ACTIONS></RESTOREINFO>";
  }
  // Copies the saved "old" copy back over app/a.
  std::string CopyBack() const {
    return "<ACTION type=\"copy\" old=\"" + Path(kSaved) + "\" new=\"" + Path("app/a") + "\"/>";
  }
  // Reads back VERSION, or "" when it is missing: 1.0 after a restore, 2.0 when nothing was
  // written back.
  std::string StoredVersion() const {
    return platform::GetPrivateProfileText(Path("updater/updatersettings.ini"), "APPLICATION",
                                           "VERSION", "");
  }

  // Runs the dialog: presses Restore, checks that it stays busy against
  // Escape, lets `answer` handle the boxes that open, and closes it once
  // Close is enabled again.
  struct SRun {
    // The defaults are chosen so that checks fail if Run never reaches them: restoreEnabledAfter
    // must end false and progressAfter must become 100.
    bool busyWhileRestoring = false;
    bool ignoredEscape = false;
    bool restoreEnabledAfter = true;
    int progressAfter = -1;
    QString errorCaption;
    QString errorExplanation;
    bool closeDisabledAtError = false;
    QString question;
  };
  SRun Run(bool answerYes) {
    SRun run;
    // Watchers for the two boxes; one that never fires is still alive when the dialog ends and is
    // deleted below.
    QPointer<QTimer> question, error;
    CRestoreDlg dialog(m_presenter);
    WhenShown<CRestoreDlg>([&](CRestoreDlg& shown) {
      auto* restore = static_cast<QPushButton*>(shown.GetControl(CRestoreDlg::kRestoreId));
      auto* close = static_cast<QPushButton*>(shown.GetControl(CRestoreDlg::kCloseId));
      // The watchers are set up only once the dialog is shown, and each acts on at most one box.
      question = WhenShown<CConfirmDlg>([&](CConfirmDlg& box) {
        run.question = box.windowTitle();
        box.done(answerYes ? IDYES : IDNO);
      });
      error = WhenShown<CErrorDlg>([&](CErrorDlg& box) {
        run.errorCaption = box.windowTitle();
        run.errorExplanation =
            static_cast<QLabel*>(box.GetControl(CMessageDlg::kExplanationId))->text();
        // Read while the error box is open, to show that Close is still disabled before the
        // failure is dealt with.
        run.closeDisabledAtError = !close->isEnabled();
        box.done(IDOK);
      });
      restore->click();
      // Checked straight after the click, before the event loop runs again.
      run.busyWhileRestoring = shown.IsBusy() && !close->isEnabled() && !restore->isEnabled();
      // Rejecting, as Escape would, must neither close the dialog nor end the busy state.
      shown.reject();
      run.ignoredEscape = shown.isVisible() || !shown.IsBusy();
      // Waits until Close is enabled again and no message box is still the active modal window, so
      // both watchers have had their chance to answer.
      EXPECT_TRUE(SpinUntil(
          [&] {
            return close->isEnabled() &&
                   !dynamic_cast<CMessageDlg*>(QApplication::activeModalWidget());
          },
          30000));
      run.restoreEnabledAfter = restore->isEnabled();
      run.progressAfter =
          static_cast<QProgressBar*>(shown.GetControl(CRestoreDlg::kProgressId))->value();
      // Close ends the dialog, and DoModal then returns IDOK.
      close->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Deleting a null pointer does nothing, so a watcher that already acted and deleted itself is
    // skipped; one still polling is stopped so it cannot act on a later case's boxes.
    delete question.data();
    delete error.data();
    return run;
  }

  UpdaterStart m_start;
  CQtUpdaterPresenter m_presenter;
};

TEST_F(RestoreDialog, ACleanRestoreBringsTheFilesBackAndWritesTheVersionAndSections) {
  Write("updater/sections.xml", "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>");
  Write("app/a", "new");
  Write(kSaved, "old");
  RestoreInfo(Info(CopyBack()));
  {
    CRestoreDlg dialog(m_presenter);
    EXPECT_EQ(dialog.windowTitle(), "Updater - Restore");
    const QString text =
        static_cast<QLabel*>(dialog.GetControl(CRestoreDlg::kExplanationId))->text();
    EXPECT_TRUE(text.startsWith("You are about to restore the previous version of Demo."));
    EXPECT_TRUE(text.endsWith("Demo will be restored to version 1.0."));
  }
  const SRun run = Run(true);
  EXPECT_TRUE(run.busyWhileRestoring);
  EXPECT_TRUE(run.ignoredEscape);
  // After a restore, Restore stays disabled while Close is enabled again.
  EXPECT_FALSE(run.restoreEnabledAfter);
  EXPECT_EQ(run.progressAfter, 100);
  EXPECT_TRUE(run.errorCaption.isEmpty());
  EXPECT_EQ(ReadFileText(Path("app/a")), "old");
  EXPECT_EQ(StoredVersion(), "1.0");
  CInstalledSections sections;
  sections.Load(Path("updater/sections.xml"));
  EXPECT_EQ(sections.GetVersion("core"), "1.0");
}

TEST_F(RestoreDialog, AFailedOrDeclinedRestoreShowsTheErrorAndWritesNothingBack) {
  const std::string info = "updater/updater_temp_Demo/1.0/restoreinfo.xml";
  struct SCase {
    const char* what;
    std::string info;
    bool running;
    const char* question;
    const char* caption;
    const char* fileAfter;
    std::string openFolder = {};   // a folder made writable by everyone first
    std::string explanation = {};  // the error's explanation, when one is asked for
  };
  // In the "failed action" case the first copy succeeds and the second fails, since app/a is a
  // file, so the file ends "old" while the version stays 2.0. In the cut case, Info("") has the
  // same prefix, so its offset of <ACTIONS> is valid in Info(CopyBack()); the first "/>" after it
  // closes the first action, and +2 keeps those two characters.
  const SCase cases[] = {
      {"a failed action",
       Info(CopyBack() + "<ACTION type=\"copy\" old=\"" + Path(kSaved) + "\" new=\"" +
            Path("app/a/under-a-file") + "\"/>"),
       false, "", "Can't copy file", "old"},
      {"the close declined", Info(CopyBack()), true, "Close application", "Can't close application",
       "new"},
      {"unreadable restore information", "<RESTOREINFO", false, "", "File corrupt", "new"},
      {"restore information cut after its first action",
       Info(CopyBack()).substr(0, Info(CopyBack()).find("/>", Info("").find("<ACTIONS>")) + 2),
       false, "", "File corrupt", "new"},
      {"its backup missing",
       Info("<ACTION type=\"copy\" old=\"" +
            Path("updater/updater_temp_Demo/1.0/rollback/saved/gone") + "\" new=\"" +
            Path("app/a") + "\"/>" + CopyBack()),
       false, "", "File not found", "new"},
      // The window gives the reason and the way out, as stderr does, not
      // only "Can't write to file app.".
      {"a folder another account may change", Info(CopyBack()), false, "", "Can't write to file",
       "new", Path("app"),
       "The restore is refused, nothing was changed: " + Path("app") +
           " is writable by group or others, so another account could lead its writes out of the "
           "installation; the way out: " +
           WayOutOwner() + ", no write for group or others: chmod go-w " +
           platform::ShellWord(Path("app"))},
      {"restore information another account may change", Info(CopyBack()), false, "",
       "File corrupt", "new", Path(info),
       Path(info) + " is not taken up, nothing was restored: " + Path(info) +
           " is writable by group or others; the way out: " + WayOutOwner() +
           ", no write for group or "
           "others: chmod go-w " +
           platform::ShellWord(Path(info))},
      {"a path outside the installation",
       Info("<ACTION type=\"copy\" old=\"" + Path(kSaved) + "\" new=\"" + Path("outside/a") +
            "\"/>"),
       false,
       "",
       "File corrupt",
       "new",
       {},
       Path(info) + " is not taken up, nothing was restored: it names " + Path("outside/a") +
           ", which lies outside the application folder and the updater's folders; the way out, "
           "once what it names is put right by hand: mv " +
           platform::ShellWord(Path(info)) + " " +
           platform::ShellWord(Path(info) + ".left-alone")},
  };
  // Every input is written again for each case, because the case before it may have changed the
  // files or left the mode of app or restoreinfo.xml changed.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings();
    Write("updater/sections.xml", "<SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>");
    Write("app/a", "new");
    Write(kSaved, "old");
    RestoreInfo(c.info);
    std::optional<SleeperProcess> application;
    // Starts a program at the application's LOCATION, so the restore asks to close it and
    // Run(false) declines.
    if (c.running) application.emplace(Path("app/dlgdemo"));
    // Mode 0777 makes the path writable by group and others; 0755 afterwards puts it back for the
    // following cases.
    if (!c.openFolder.empty()) ::chmod(c.openFolder.c_str(), 0777);
    // Only the close case opens a question, and in every other case run.question must stay empty.
    const SRun run = Run(false);
    if (!c.openFolder.empty()) ::chmod(c.openFolder.c_str(), 0755);
    if (!c.explanation.empty()) {
      EXPECT_EQ(run.errorExplanation.toStdString(), c.explanation);
    }
    // Busy until the failure is reported, then closable.
    EXPECT_TRUE(run.closeDisabledAtError);
    EXPECT_FALSE(run.restoreEnabledAfter);
    EXPECT_EQ(run.question, c.question);
    EXPECT_EQ(run.errorCaption, c.caption);
    EXPECT_EQ(ReadFileText(Path("app/a")), c.fileAfter);
    // In every case the version and sections.xml keep 2.0.
    EXPECT_EQ(StoredVersion(), "2.0");
    EXPECT_NE(ReadFileText(Path("updater/sections.xml")).find("2.0"), std::string::npos);
  }
}

TEST_F(RestoreDialog, WithoutRestoreInformationTheDialogEndsBeforeItShows) {
  // The version folder exists but holds no restoreinfo.xml.
  Write("updater/updater_temp_Demo/1.0/rollback/.keep", "");
  CRestoreDlg dialog(m_presenter);
  // The dialog ends with IDCANCEL without ever showing, and the settings are left untouched.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(StoredVersion(), "2.0");
}

}  // namespace

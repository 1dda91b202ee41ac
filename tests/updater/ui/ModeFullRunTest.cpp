// Whole runs of the update process with the wizard as its window, on the
// Qt pump of the main thread, the user pressing what the wizard offers.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>

#include "engine/EngineTasks.h"
#include "engine/Internet.h"
#include "engine/ProxyInfo.h"
#include "foundation/BackupActions.h"
#include "foundation/FileDigest.h"
#include "foundation/Scrambler.h"
#include "platform/Shell.h"
#include "support/PublisherKey.h"
#include "support/UpdateProcessParts.h"
#include "support/WayOutOwner.h"
#include "ui/ModeFullSheet.h"
#include "ui/QtPump.h"
#include "updater/engine/RecordingPresenter.h"
#include "updater/engine/TaskDoubles.h"
#include "updater/transfer/TestServers.h"
#include "updater/ui/WizardFixture.h"

namespace {

using namespace std::chrono_literals;

// Run-mode factory that builds a window only for "full" and returns nullptr for any other mode. It
// keeps a QPointer to the built window's sheet so the user lambdas can reach it; the QPointer
// turns null when the sheet is deleted, which the tests check before use.
class CFullModeOnly : public IRunModeFactory {
 public:
  std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                      CUpdateProcess& process,
                                                      int32_t currentTask) override {
    if (mode != "full") return nullptr;
    auto window = CreateModeFullWindow(process, currentTask);
    // The static_cast relies on CreateModeFullWindow returning a CModeFullWindow, and each call
    // replaces the kept sheet pointer.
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
    // m_finishCalls is handed to the services built from these parts, and the tests read it
    // afterwards to see how often finishing was reached.
    CUpdateProcess process(parts.Context(), parts.CountingServices(m_finishCalls, 10ms));
    QTimer timer;
    timer.setInterval(5);
    // The timer fires every 5 ms while RunProcessPumped pumps Qt events. The user acts only while
    // no modal dialog is up, which leaves dialogs to the actions armed with WhenModal.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (m_modes.sheet && !QApplication::activeModalWidget()) user(*m_modes.sheet);
    });
    timer.start();
    RunProcessPumped(process);
    EXPECT_TRUE(process.HasEnded());
  }

  // Finish counts as shown only when it is both visible and enabled.
  static bool FinishShownOn(CModeFullSheet& sheet) {
    QAbstractButton* finish = sheet.button(QWizard::FinishButton);
    return finish->isVisible() && finish->isEnabled();
  }
  // Presses Finish when it shows, else Next when it is usable.
  static void GoOn(CModeFullSheet& sheet) {
    QAbstractButton* finish = sheet.button(QWizard::FinishButton);
    QAbstractButton* next = sheet.button(QWizard::NextButton);
    // Finish is tried first, so on the last page a press ends the run. If neither button is
    // usable, nothing is pressed and the next tick tries again.
    if (finish->isVisible() && finish->isEnabled()) {
      finish->click();
    } else if (next->isVisible() && next->isEnabled()) {
      next->click();
    }
  }

  // How a run with the real tasks ended.
  struct SRunEnd {
    bool ended = false;
    bool cancelled = false;
    // This stays -1 until the run's result is copied in at the end of RunWithRealTasks.
    int result = -1;
  };
  // Runs the process with the real check and download over the test servers
  // (the description at url, trusted keys as `keys` gives them: the test
  // publisher's unless it sets PUBLICKEY) while `user` acts on the wizard
  // every few milliseconds, also while a dialog of its own is open.
  SRunEnd RunWithRealTasks(const std::string& url, const std::string& keys,
                           const std::function<void(CModeFullSheet&)>& user) {
    // The INI text sets the URL, the case's key lines and SERVERTIMEOUT=30000 in one UPDATEINFO
    // section. A failing Settings call is reported, but the run still goes on.
    EXPECT_TRUE(
        m_start.Settings(kWizardSettings + WithPublisherKey("[UPDATEINFO]\r\nURL=" + url + "\r\n" +
                                                            keys + "SERVERTIMEOUT=30000\r\n")));
    // CProxyInfo and CInternet take the settings and log singletons, and they are built only after
    // the settings above are written.
    CProxyInfo proxyInfo(CSettings::GetInstance(), CLog::GetInstance());
    CInternet internet(CSettings::GetInstance(), CLog::GetInstance(), proxyInfo);
    // No task factory is passed here, because the tasks come from CEngineTasks below instead of
    // the scripted doubles.
    const UpdateProcessParts parts{&m_info,  &m_events, &m_sections, &m_backups,
                                   &m_modes, nullptr,   &m_presenter};
    STaskContext context = STaskContext::Singletons();
    // Assigning through the base reference copies only the SUpdateProcessContext part into the
    // singleton-filled STaskContext. internet is set after this copy, so it ends up as this run's
    // CInternet whatever the copied part held.
    static_cast<SUpdateProcessContext&>(context) = parts.Context();
    context.internet = &internet;
    CEngineTasks tasks(context);
    SUpdateProcessServices services = parts.CountingServices(m_finishCalls, 10ms);
    // The services keep the counting parts but use the real tasks and the real network of this
    // run.
    services.tasks = &tasks;
    services.network = &internet;
    CUpdateProcess process(parts.Context(), services);
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // Unlike Run, the user is called even while a modal dialog is open, so each lambda here
      // decides for itself what to do with one.
      if (m_modes.sheet) user(*m_modes.sheet);
    });
    timer.start();
    RunProcessPumped(process);
    // These are read after RunProcessPumped returns, so the three values belong to the ended run.
    return {process.HasEnded(), process.IsCancelled(), process.GetRunResult()};
  }

  CBackupActionList m_backups;
  Journal m_journal;
  // m_journal is declared before m_tasks, so it is constructed before the double that records into
  // it.
  TaskFactoryDouble m_tasks{m_journal};
  RecordingPresenter m_presenter;
  CFullModeOnly m_modes;
  int m_finishCalls = 0;
};

TEST_F(ModeFullRun, NextThroughEveryStepInstallsAndFinishes) {
  ASSERT_TRUE(Read(Description("<LICENSE>Terms</LICENSE>")));
  Run([](CModeFullSheet& sheet) {
    // On the license page, while bit 2 of the wizard buttons is clear, the user turns on Next as
    // accepting would, and GoOn then presses it.
    if (sheet.currentId() == TASK_LICENSE && !(sheet.GetWizardButtons() & 2))
      sheet.SetWizardButtons(CModeFullSheet::PSWIZB_NEXT);  // the user accepts
    GoOn(sheet);
  });
  // Each task is started and ended once, in this order, and finishing is reached exactly once.
  EXPECT_EQ(m_journal.Entries(),
            (std::vector<std::string>{"start CHECKVERSION", "end CHECKVERSION", "start DOWNLOAD",
                                      "end DOWNLOAD", "start INSTALL", "end INSTALL"}));
  EXPECT_EQ(m_finishCalls, 1);
}

TEST_F(ModeFullRun, ACancelConfirmedDuringTheDownloadEndsTheRunWithoutInstalling) {
  ASSERT_TRUE(Read(Description("")));
  // The download runs its own script here, and the test expects the journal to show that download
  // cancelled and no install started.
  m_tasks.m_scripts[TASK_DOWNLOAD] = Script(TaskScript::EReport::Nothing, 0, {}, true);
  bool asked = false;
  Run([&asked](CModeFullSheet& sheet) {
    if (sheet.currentId() != TASK_DOWNLOAD) return GoOn(sheet);
    // asked limits the run to one Cancel press; without it, the 5 ms timer would press Cancel on
    // every tick while the download page shows.
    if (asked) return;
    asked = true;
    // The confirmation is modal and opens on the click, so its Yes answer is armed before Cancel
    // is pressed.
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
  // The description and a signature made by TestSignature are both served, so the check passes and
  // the run reaches the download.
  servers.WriteDocument("wizard-cancel.xml", description);
  servers.WriteDocument("wizard-cancel.xml.sig", TestSignature(description));
  bool asked = false;
  const SRunEnd end =
      RunWithRealTasks(servers.HttpUrl() + "/wizard-cancel.xml", "", [&](CModeFullSheet& sheet) {
        // The lambda waits while any modal is up, the confirmation included, and does nothing more
        // after the one cancel.
        if (QApplication::activeModalWidget() || asked) return;
        if (sheet.currentId() != TASK_DOWNLOAD) return GoOn(sheet);
        // Once the transfer runs.
        if (!m_start.Logged("CInternet::DownloadFile -> 100000")) return;
        // This is reached only once the log shows DownloadFile called with the same 100000 as the
        // drip path, so the cancel hits a transfer in progress.
        asked = true;
        WhenModal([](QWidget* confirm) { ClickDialogButton(confirm, CMessageDlg::kYesId); });
        sheet.button(QWizard::CancelButton)->click();
      });
  EXPECT_TRUE(asked);
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(end.cancelled);
  // The sheet may already be deleted, shown by a null QPointer, or only hidden; either counts as
  // closed.
  EXPECT_TRUE(!m_modes.sheet || !m_modes.sheet->isVisible()) << "the wizard has closed";
  EXPECT_EQ(m_finishCalls, 0);
}

// Each refusal of the check or the download, served for real: the error
// dialog names the reason the log gives, and since nothing was installed
// the last page says that the update failed and nothing was changed.
TEST_F(ModeFullRun, ARefusedDescriptionOrDownloadIsNamedAndNothingIsRolledBack) {
  CTestServers& servers = CTestServers::Get();
  // A fresh key pair that the settings do not name, used for the Stranger signature.
  const auto stranger = platform::CreateSigningKeyPair();
  ASSERT_TRUE(stranger);
  // The payload is 1000 bytes, and the size case signs size="100", so the server sends 900 bytes
  // more than the signed size.
  const std::string payload(1000, 'p');
  // A description that downloads `name` with the SHA256 element given.
  const auto downloading = [&](const std::string& name, const std::string& sha256) {
    servers.WriteDocument(name, payload);
    return Description("<SELFUPDATE>false</SELFUPDATE>",
                       "<FILES><FILE name=\"Payload\" location=\"" + m_start.Root() + name +
                           "\"><ACTION type=\"download\"><LOCATION>" + servers.HttpUrl() + "/" +
                           name + "</LOCATION>" + sha256 + "</ACTION></FILE></FILES>");
  };
  const std::string plain = Description("<SELFUPDATE>false</SELFUPDATE>");
  // A download placed into a folder of the updater's that another account may change.
  const std::string shared = m_start.Root() + "updater/shared";
  servers.WriteDocument("refusal-folder.bin", payload);
  const std::string intoShared =
      Description("<SELFUPDATE>false</SELFUPDATE>",
                  "<FILES><FILE name=\"Payload\" location=\"" + shared +
                      "/refusal-folder.bin\"><ACTION type=\"download\"><LOCATION>" +
                      servers.HttpUrl() + "/refusal-folder.bin</LOCATION><DESTINATION>" + shared +
                      "/refusal-folder.bin</DESTINATION><SHA256>" + Sha256Hex(payload) +
                      "</SHA256></ACTION></FILE></FILES>");
  // The more text shared by the signature, replay and download refusals.
  const std::string more =
      "Updater installs only what the publisher of App has signed. Nothing was changed on your "
      "system; the reason is also written to the Updater log.\n\nPlease contact the developer of "
      "App to solve this problem.";
  const std::string keyMore =
      "The update description of App is signed by its publisher, but it cannot be read without "
      "the key phrase it was scrambled with, which the settings of Updater give. Nothing was "
      "changed on your system; the reason is also written to the Updater log.\n\nPlease "
      "contact the developer of App to solve this problem.";
  // Scrambles the text in place with the key phrase "phrase" and prefixes kScrambledMarker; the
  // cases then set another phrase or none at all.
  const auto scrambled = [](std::string text) {
    CScrambler().ScrambleString("phrase", text);
    return CUpdateInfo::kScrambledMarker + text;
  };
  // Publisher signs the exact description, None serves no .sig, Other signs the description plus a
  // space so the bytes differ, and Stranger signs with the key pair above.
  enum class ESignature { Publisher, None, Other, Stranger };
  struct SCase {
    const char* what;
    std::string description;
    ESignature signature;
    std::string keys;  // settings lines beside the URL
    const char* caption;
    std::string explanation;
    std::string more;
    std::string openFolder;  // made writable by group and others for the run
  } cases[] = {
      {"no signature on the server", plain, ESignature::None, "", "Update refused",
       "SERVED is not signed: its signature cannot be found on the server, so Updater "
       "cannot know who published it.",
       more},
      {"changed after it was signed", plain, ESignature::Other, "", "Update refused",
       "The signature of SERVED does not verify: the file was changed after it was "
       "signed, or it was signed with a key that Updater does not trust.",
       more},
      {"signed by a key the settings do not name", plain, ESignature::Stranger, "",
       "Update refused",
       "The signature of SERVED does not verify: the file was changed after it was "
       "signed, or it was signed with a key that Updater does not trust.",
       more},
      {"no publisher key in the settings", plain, ESignature::Publisher, "PUBLICKEY=\r\n",
       "Update refused",
       "No update can be checked: no publisher key is set, so Updater cannot verify "
       "SERVED.",
       "The settings of Updater name no publisher key (UPDATEINFO PUBLICKEY). Nothing was "
       "changed on your system.\n\nPlease contact the developer of App to solve this problem."},
      {"an older release replayed",
       "<UPDATEINFO><GENERAL><VERSION>0.5</VERSION><SELFUPDATE>false</SELFUPDATE></GENERAL>"
       "</UPDATEINFO>",
       ESignature::Publisher, "", "Update refused",
       "SERVED offers an older version than the one installed and does not withdraw the "
       "installed one: it may be an old release sent again.",
       more},
      {"a download larger than its signed size",
       downloading("refusal-size.bin", "<SHA256 size=\"100\">" + Sha256Hex(payload) + "</SHA256>"),
       ESignature::Publisher, "", "Update refused",
       "The server sent more of refusal-size.bin than the size the update description gives for "
       "it.",
       more},
      {"a download that is not the signed one",
       downloading("refusal-hash.bin", "<SHA256>" + Sha256Hex("another payload") + "</SHA256>"),
       ESignature::Publisher, "", "Update refused",
       "refusal-hash.bin is not the file the update description names: its SHA-256 does not "
       "match.",
       more},
      {"a download without a SHA-256", downloading("refusal-nohash.bin", ""), ESignature::Publisher,
       "", "Update refused",
       "The update description gives no SHA-256 for refusal-nohash.bin, so Updater cannot check "
       "it.",
       more},
      {"a scrambled description and another key phrase", scrambled(plain), ESignature::Publisher,
       "SCRAMBLEKEY=another phrase\r\n", "Update refused",
       "SERVED is scrambled, and the key phrase of Updater's settings (UPDATEINFO SCRAMBLEKEY) "
       "does not unscramble it: the key phrase is not the one it was scrambled with, or the file "
       "is damaged.",
       keyMore},
      {"a scrambled description and no key phrase", scrambled(plain), ESignature::Publisher, "",
       "Update refused",
       "SERVED is scrambled, and no key phrase to unscramble it is set (UPDATEINFO SCRAMBLEKEY), "
       "so Updater cannot read it.",
       keyMore},
      // The box says what stderr says: the folder, why and the way out,
      // not "Can't write to file shared." and a file in use.
      {"a folder another account may change", intoShared, ESignature::Publisher, "",
       "Can't write to file",
       "The install is refused, nothing was changed: " + shared +
           " is writable by group or others, so another account could lead its writes out of the "
           "installation; the way out: " +
           WayOutOwner() + ", no write for group or others: chmod go-w " +
           platform::ShellWord(shared),
       "", shared},
      // What cannot be read is still called corrupt.
      {"a signed description that is no update description", "<NOTANUPDATE/>",
       ESignature::Publisher, "", "File corrupt", "File SERVED is corrupt.",
       "Updater expects a specific file format for this file. This format can't be found in the "
       "file, so it is probably corrupt.\n\nPlease contact the developer of App to solve this "
       "problem."},
  };
  int row = 0;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own document, refusal-0.xml, refusal-1.xml and so on, so no case is
    // served another case's description or signature.
    const std::string name = "refusal-" + std::to_string(row++) + ".xml";
    servers.WriteDocument(name, c.description);
    const std::filesystem::path signature = servers.GetDocumentFolder() / (name + ".sig");
    // The .sig is removed first, so the None case finds no signature even if one was written under
    // this name before.
    std::filesystem::remove(signature);
    if (c.signature == ESignature::Publisher)
      servers.WriteDocument(name + ".sig", TestSignature(c.description));
    if (c.signature == ESignature::Other)
      servers.WriteDocument(name + ".sig", TestSignature(c.description + " "));
    if (c.signature == ESignature::Stranger)
      servers.WriteDocument(name + ".sig",
                            *platform::SignBytes(c.description, stranger->privateKey) + "\n");
    // m_info is cleared so that nothing read in the previous case carries into this run.
    m_info.Clear();
    if (!c.openFolder.empty()) {
      std::filesystem::create_directories(c.openFolder);
      // Mode 0777 gives write access to group and others, which is the condition this case expects
      // the install to refuse; ASSERT stops the test if chmod fails.
      ASSERT_EQ(0, ::chmod(c.openFolder.c_str(), 0777));
    }
    QString caption, explanation, moreText, pageTitle, pageText;
    // This starts true, so a run that never reaches the rollback page with Finish showing fails
    // the later check that progress is hidden.
    bool progressShown = true;
    int dialogs = 0;
    const SRunEnd end =
        RunWithRealTasks(servers.HttpUrl() + "/" + name, c.keys, [&](CModeFullSheet& sheet) {
          // Only a visible CErrorDlg is counted and answered with OK, and its texts are kept for
          // the checks after the run.
          if (auto* box = dynamic_cast<CErrorDlg*>(QApplication::activeModalWidget())) {
            if (!box->isVisible()) return;
            ++dialogs;
            caption = box->windowTitle();
            explanation = DialogText(box, CMessageDlg::kExplanationId);
            moreText = DialogText(box, CMessageDlg::kMoreTextId);
            ClickDialogButton(box, CMessageDlg::kOkId);
            return;
          }
          // Any other modal dialog is left alone until it closes.
          if (QApplication::activeModalWidget()) return;
          // The rollback page is read only once Finish shows there, after the refusal has been
          // handled; controls 1001 and 1014 are taken by their ids.
          if (sheet.currentId() == TASK_ROLLBACK && FinishShownOn(sheet)) {
            CModeFullPage& page = *sheet.GetPage(TASK_ROLLBACK);
            pageTitle = page.title();
            pageText = static_cast<QLabel*>(page.GetControl(1001))->text();
            progressShown = page.GetControl(1014)->isVisible();
          }
          GoOn(sheet);
        });
    // The mode is set back to 0755 before the folder is checked to be empty.
    if (!c.openFolder.empty()) {
      ::chmod(c.openFolder.c_str(), 0755);
      EXPECT_TRUE(std::filesystem::is_empty(c.openFolder)) << "nothing is placed there";
    }
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.result, RUN_RESULT_FAILED);
    // There is exactly one error dialog per refusal.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(caption.toStdString(), c.caption);
    // The description is named as it was served.
    std::string expected = c.explanation;
    // 6 is the length of "SERVED", so for row 3 the placeholder becomes refusal-3.xml.
    if (const size_t at = expected.find("SERVED"); at != std::string::npos)
      expected.replace(at, 6, name);
    EXPECT_EQ(explanation.toStdString(), expected);
    EXPECT_EQ(moreText.toStdString(), c.more);
    EXPECT_EQ(pageTitle, "Update failed");
    EXPECT_EQ(pageText.toStdString(),
              "The update of App failed before anything was changed: App is as it was before the "
              "update.\n\nThe error message gave the reason; it is also written to the Updater "
              "log. Please try to update again later.");
    EXPECT_FALSE(progressShown) << "nothing is rolled back";
    EXPECT_EQ(m_finishCalls, 0);
  }
}

}  // namespace

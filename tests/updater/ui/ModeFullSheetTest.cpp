// The wizard sheet driven by a scripted process: pages and buttons per step,
// what Next, Finish and Cancel post, errors, questions and warnings.
#include "ui/ModeFullSheet.h"

#include <QAction>
#include <QCloseEvent>
#include <QTest>

#include <atomic>
#include <thread>

#include "ui/HyperLink.h"
#include "ui/QtPump.h"
#include "ui/UpdaterBitmaps.h"
#include "updater/ui/WizardFixture.h"

namespace {

using Sheet = WizardTest;

// Checks a WM_TASK_CONTROL post by its command in m_wParam and its task in m_lParam; task defaults
// to 0 for commands that have none.
void ExpectControl(const SMessage& message, int64_t command, int64_t task = 0) {
  EXPECT_EQ(message.m_id, WM_TASK_CONTROL);
  EXPECT_EQ(message.m_wParam, command);
  EXPECT_EQ(message.m_lParam, task);
}

TEST_F(Sheet, SetsItselfUpWithTheTextsTheLinkAndTheFirstStep) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  EXPECT_EQ(sheet.windowTitle(), "Brackwell Auto-Updater - Update App");
  EXPECT_EQ(Button(QWizard::NextButton)->text(), "Next");
  EXPECT_EQ(Button(QWizard::FinishButton)->text(), "Finish");
  EXPECT_EQ(Button(QWizard::CancelButton)->text(), "Cancel");
  EXPECT_FALSE(Button(QWizard::BackButton)->isVisible());
  // Make() with no step starts the sheet on TASK_INIT, with Back hidden.
  EXPECT_EQ(sheet.currentId(), TASK_INIT);
  EXPECT_EQ(sheet.GetAboutAction()->text(), "About Updater...");

  CHyperLink* link = sheet.GetAboutLink();
  EXPECT_EQ(link->GetText(), "About Auto-Updater");
  EXPECT_EQ(link->font().pixelSize(), 13);
  EXPECT_EQ(link->GetCurrentColor(), MakeColorRef(10, 20, 30));
  EXPECT_EQ(link->x(), 10);
  // The link sits 10 px from the left and 30 px above the sheet's bottom edge, so its place
  // follows the sheet's height.
  EXPECT_EQ(link->y(), sheet.height() - 30);
  QTest::mouseClick(link, Qt::LeftButton);
  // Clicking the link only posts WM_SHOW_ABOUT, while the window menu's action below opens the box
  // in place.
  const SMessage about = OnePost();
  EXPECT_EQ(about.m_id, WM_SHOW_ABOUT);

  // The window menu's item shows the about box itself, asking nothing.
  WhenModal([](QWidget* box) { box->close(); });
  // The armed action closes the box as soon as it shows, so trigger() returns and the empty
  // Posts() check can run.
  sheet.GetAboutAction()->trigger();
  EXPECT_TRUE(Posts().empty());
}

// The forward path as the process shows it: page and buttons on each step,
// what each step's completion changes, and what Next posts there.
TEST_F(Sheet, FollowsTheStepsAndHandsNextToTheProcess) {
  ASSERT_TRUE(Read(Description("<LICENSE>Terms</LICENSE>",
                               "<HTMLMESSAGE><URL>http://127.0.0.1:9/</URL></HTMLMESSAGE>"
                               "<SECTIONS><SECTION name=\"a\" title=\"A\" version=\"2\"/>"
                               "</SECTIONS>")));
  CModeFullSheet& sheet = Make();
  // Posts() drains whatever setting up posted, so each OnePost below sees only the post of that
  // case's Next.
  Posts();
  struct SCase {
    int32_t step;
    bool nextAfterShow;
    bool nextAfterDone;
    uint32_t post;  // what Next posts once usable
    int64_t wParam;
  };
  // nextAfterShow says whether Next is usable as soon as a step shows, and nextAfterDone whether
  // it is usable after the step's WM_TASK_DONE. The license keeps Next off until the user accepts.
  const SCase cases[] = {
      {TASK_INIT, false, true, WM_TASK_CONTROL, TASKCTL_NEXT_TASK},
      {TASK_CHECKVERSION, false, true, WM_TASK_CONTROL, TASKCTL_NEXT_TASK},
      // The HTML message's Next comes without a countdown at once.
      {TASK_HTMLMESSAGE, true, true, WM_TASK_CONTROL, TASKCTL_NEXT_TASK},
      {TASK_LICENSE, false, false, WM_TASK_DONE, TASK_LICENSE},
      {TASK_SELECTUPDATE, true, true, WM_TASK_DONE, TASK_SELECTUPDATE},
      {TASK_DOWNLOAD, false, true, WM_TASK_CONTROL, TASKCTL_NEXT_TASK},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.step);
    // TASK_INIT is already current from Make(), so only the later steps are shown.
    if (c.step != TASK_INIT) sheet.OnShowStep(c.step);
    EXPECT_EQ(sheet.currentId(), c.step);
    EXPECT_EQ(sheet.GetCurrentStep(), c.step);
    if (c.step != TASK_INIT) {
      EXPECT_EQ(NextUsable(), c.nextAfterShow);
    }
    EXPECT_FALSE(FinishShown());
    EXPECT_TRUE(CancelUsable());
    sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, c.step));
    EXPECT_EQ(NextUsable(), c.nextAfterDone);
    // This plays the user accepting the license, which WM_TASK_DONE alone does not do.
    if (c.step == TASK_LICENSE) sheet.SetWizardButtons(CModeFullSheet::PSWIZB_NEXT);
    Button(QWizard::NextButton)->click();
    // Only the process changes the page.
    EXPECT_EQ(sheet.currentId(), c.step);
    const SMessage post = OnePost();
    // License and section choice post WM_TASK_DONE with their own step, while the other steps post
    // TASKCTL_NEXT_TASK.
    EXPECT_EQ(post.m_id, c.post);
    EXPECT_EQ(post.m_wParam, c.wParam);
  }

  // A step without a page of its own changes nothing.
  sheet.OnShowStep(TASK_END_OF_FORWARD_PATH);
  EXPECT_EQ(sheet.currentId(), TASK_DOWNLOAD);

  // After the install, Next shows the finish page itself and posts nothing
  // until Finish.
  sheet.OnShowStep(TASK_INSTALL);
  // Next stays off while the install runs and turns on only with the install's WM_TASK_DONE.
  EXPECT_FALSE(NextUsable());
  sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_INSTALL));
  EXPECT_TRUE(sheet.IsInstallDone());
  Button(QWizard::NextButton)->click();
  // kFinishPage is the sheet's own page; reaching it posts nothing, and only Finish does.
  EXPECT_EQ(sheet.currentId(), CModeFullSheet::kFinishPage);
  EXPECT_TRUE(FinishShown());
  EXPECT_FALSE(Button(QWizard::NextButton)->isVisible());
  EXPECT_FALSE(CancelUsable());
  EXPECT_TRUE(Posts().empty());
  Button(QWizard::FinishButton)->click();
  ExpectControl(OnePost(), TASKCTL_FINISH);
}

// Return goes on as soon as Next (or Finish) can be pressed: the focus,
// which sits on Cancel while Next is disabled, moves to it.
TEST_F(Sheet, ReturnGoesOnOnceNextOrFinishCanBePressed) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  Posts();
  struct SCase {
    const char* page;
    std::function<void()> reach;
    QWizard::WizardButton onward;
    int32_t control;
  };
  // On the welcome page, its step's WM_TASK_DONE alone makes Next usable and gives it the focus.
  const SCase cases[] = {
      {"welcome", [&] { sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_INIT)); },
       QWizard::NextButton, TASKCTL_NEXT_TASK},
      {"download",
       [&] {
         sheet.OnShowStep(TASK_DOWNLOAD);
         // Focus is put on Cancel by hand first, so the check shows that it moves to Next once the
         // download is done.
         Button(QWizard::CancelButton)->setFocus();
         sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_DOWNLOAD));
       },
       QWizard::NextButton, TASKCTL_NEXT_TASK},
      {"finish",
       [&] {
         sheet.OnShowStep(TASK_INSTALL);
         sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_INSTALL));
         // The finish page is reached through Next after the install is done, as in the
         // forward-path test.
         Button(QWizard::NextButton)->click();
       },
       QWizard::FinishButton, TASKCTL_FINISH},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.page);
    c.reach();
    // Return on Cancel would ask to stop the update instead.
    ASSERT_EQ(sheet.focusWidget(), Button(c.onward));
    // Return is sent to whatever has the focus, so the focus check above is what makes this key
    // press Next or Finish.
    QTest::keyClick(sheet.focusWidget(), Qt::Key_Return);
    ExpectControl(OnePost(), c.control);
  }
}

// A page that presses Next as it becomes active reports its own step.
TEST_F(Sheet, AnEmptySectionChoiceGoesOnByItself) {
  ASSERT_TRUE(Read(
      Description("", "<SECTIONS><SECTION name=\"a\" title=\"A\" version=\"1.0\"/></SECTIONS>")));
  // The installed version equals the offered 1.0, which leaves the section choice empty.
  m_sections.SetVersion("a", "1.0");
  CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
  Posts();
  sheet.OnShowStep(TASK_SELECTUPDATE);
  // The page reports TASK_SELECTUPDATE itself as it becomes active, with no press of Next in the
  // test.
  const SMessage post = OnePost();
  EXPECT_EQ(post.m_id, WM_TASK_DONE);
  EXPECT_EQ(post.m_wParam, TASK_SELECTUPDATE);
}

// Cancel, Escape and the close button all ask first; only Yes cancels.
TEST_F(Sheet, EveryWayOfClosingAsksAndOnlyYesCancels) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_CHECKVERSION);
  struct SCase {
    const char* way;
    std::function<void()> close;
    std::function<void(QWidget*)> answer;
    bool cancels;
  };
  const auto yes = [](QWidget* d) { ClickDialogButton(d, CMessageDlg::kYesId); };
  const auto no = [](QWidget* d) { ClickDialogButton(d, CMessageDlg::kNoId); };
  const auto closeBox = [](QWidget* d) { d->close(); };
  const auto cancelButton = [this] { Button(QWizard::CancelButton)->click(); };
  // Escape goes to the sheet and not to a dialog, and pairing it with the close box shows that
  // closing the question counts as No.
  const auto escape = [&sheet] { QTest::keyClick(&sheet, Qt::Key_Escape); };
  const auto closeButton = [&sheet] { sheet.close(); };
  const SCase cases[] = {
      {"cancel, yes", cancelButton, yes, true}, {"cancel, no", cancelButton, no, false},
      {"escape, yes", escape, yes, true},       {"escape, close box", escape, closeBox, false},
      {"close, yes", closeButton, yes, true},   {"close, no", closeButton, no, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.way);
    QString caption;
    QString text;
    // The answer is armed before each way of closing, because the question opens modally from it.
    WhenModal([&](QWidget* dialog) {
      caption = dialog->windowTitle();
      text = DialogText(dialog, CMessageDlg::kExplanationId);
      c.answer(dialog);
    });
    c.close();
    // Waits until the armed action has run and recorded the caption before the texts are checked.
    EXPECT_TRUE(SpinUntil([&] { return !caption.isEmpty(); }));
    EXPECT_EQ(caption, "Stop updating");
    EXPECT_EQ(text,
              "This update may be required for App. If you select yes, you can update App at a "
              "later time.\n\nDo you want to stop and cancel the update process for App?");
    // The sheet stays open in every case; a Yes only posts TASKCTL_CANCEL and does not close the
    // sheet itself.
    EXPECT_TRUE(sheet.isVisible());
    const std::vector<SMessage> posts = Posts();
    ASSERT_EQ(posts.size(), c.cancels ? 1u : 0u);
    if (c.cancels) ExpectControl(posts[0], TASKCTL_CANCEL);
  }
}

// A cancel answers the questions that other threads wait on, so a task
// that asked can end.
TEST_F(Sheet, ACancelAnswersTheDialogsOtherThreadsWaitOn) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_DOWNLOAD);
  std::atomic<int> answer{0};
  // The task thread blocks in Ask until the main thread answers; -7 is the value Ask is given
  // beside the dialog factory and the result mapper.
  std::thread task([&] {
    answer = CMainThreadRequests::GetInstance().Ask(
        [] { return std::make_unique<CInfoDlg>("Proxy", "t", "Credentials?", "OK"); },
        [](QDialog&, int result) { return result; }, -7);
  });
  // The outer action runs when the Proxy info dialog opens, and from inside it the cancel is
  // confirmed with Yes, as a second modal nested in the first.
  WhenModal([&](QWidget*) {
    WhenModal([](QWidget* confirm) { ClickDialogButton(confirm, CMessageDlg::kYesId); });
    sheet.ConfirmCancel();
  });
  // answer starts at 0, so any other value means Ask has returned, and only then is the thread
  // joined.
  ASSERT_TRUE(SpinUntil([&] { return answer != 0; }));
  task.join();
  // The thread receives the -7 given to Ask rather than a dialog result, and the cancel is still
  // posted.
  EXPECT_EQ(answer, -7);
  ExpectControl(OnePost(), TASKCTL_CANCEL);
}

TEST_F(Sheet, AForcedUpdateCannotBeCancelled) {
  ASSERT_TRUE(Read(Description("<FORCEUPDATE>true</FORCEUPDATE>")));
  CModeFullSheet& sheet = Make();
  // For a forced update, Cancel and closing stay off on each step, even after the step's
  // WM_TASK_DONE.
  for (int32_t step : {TASK_CHECKVERSION, TASK_DOWNLOAD, TASK_INSTALL}) {
    sheet.OnShowStep(step);
    sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, step));
    EXPECT_FALSE(CancelUsable()) << step;
    EXPECT_FALSE(sheet.IsCloseEnabled()) << step;
    // The close action of the window menu follows the same rule as the close box.
    EXPECT_FALSE(sheet.GetCloseAction()->isEnabled()) << step;
  }
  // Neither Escape nor the close button ask or post anything.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  sheet.close();
  // processEvents lets any question that Escape or close() could have opened appear before the
  // check that none did.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(Posts().empty());
  // Once Finish shows, closing is possible again, and finishes.
  Button(QWizard::NextButton)->click();
  // The last step shown was the install, and it was done, so the Next press above leads to the
  // finish page.
  EXPECT_TRUE(FinishShown());
  EXPECT_TRUE(sheet.IsCloseEnabled());
  EXPECT_TRUE(sheet.GetCloseAction()->isEnabled());
  // With Finish shown, close() posts TASKCTL_FINISH without a question.
  sheet.close();
  ExpectControl(OnePost(), TASKCTL_FINISH);
}

// The error dialog's texts per code, and what follows when it closes.
TEST_F(Sheet, ShowsEachErrorAndThenRollsBackOrQuits) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_DOWNLOAD);
  Posts();
  struct SCase {
    int32_t code;
    std::string detail;
    int64_t number;
    const char* caption;
    const char* explanation;
    const char* more;  // empty: the More button is disabled
    bool quits;
  };
  // Code 99 has no text of its own and falls back to the unknown error. For disk space, 5242879
  // bytes shows as 4 mb and 5242880 as 5, so the figure is divided by 1048576 and rounded down.
  // The row with an empty detail shows that the figure comes from m_lParam, where 5 << 40 gives
  // 5242880 mb. The missing file is named only as x.dll, without its path or the (unzip) suffix.
  const SCase cases[] = {
      {UPDATE_ERROR_UNKNOWN, "", 0, "Unknown error", "An unknown error has occurred.", "", false},
      {99, "", 0, "Unknown error", "An unknown error has occurred.", "", false},
      {UPDATE_ERROR_SERVER, "", 0, "Can't connect to server", "Can't connect to the server.",
       "Probably the server that is hosting the update information is offline or not reachable."
       "\n\nPlease try again at a later time.",
       true},
      {UPDATE_ERROR_NO_DISK_SPACE, "5242879", 5242879, "Insufficient diskspace",
       "Insufficient diskspace. There is 4 mb needed.",
       "Clean up some files on the hard-disk you don't use anymore to create some free space.",
       false},
      {UPDATE_ERROR_NO_DISK_SPACE, "5242880", 5242880, "Insufficient diskspace",
       "Insufficient diskspace. There is 5 mb needed.",
       "Clean up some files on the hard-disk you don't use anymore to create some free space.",
       false},
      {UPDATE_ERROR_NO_DISK_SPACE, "", int64_t{5} << 40, "Insufficient diskspace",
       "Insufficient diskspace. There is 5242880 mb needed.",
       "Clean up some files on the hard-disk you don't use anymore to create some free space.",
       false},
      {UPDATE_ERROR_FILE_NOT_FOUND, "/opt/app/lib/x.dll (unzip)", 0, "File not found",
       "File x.dll not found.",
       "The file is not available on the server.\n\nPlease contact the developer of App to "
       "solve this problem.",
       false},
      {UPDATE_ERROR_CLOSE_APP, "My App", 0, "Can't close application",
       "You need to close My App before installing the updates.\n\nPlease try again later",
       "Before installing, My App must be closed because Updater must overwrite the file.\n\n"
       "Close the application first and run Updater again.",
       false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.code);
    QString caption, title, explanation, more;
    bool moreEnabled = true;
    WhenModal([&](QWidget* dialog) {
      auto* box = static_cast<CErrorDlg*>(dialog);
      caption = box->windowTitle();
      explanation = DialogText(box, CMessageDlg::kExplanationId);
      more = DialogText(box, CMessageDlg::kMoreTextId);
      moreEnabled = box->GetControl(CMessageDlg::kMoreId)->isEnabled();
      EXPECT_EQ(box->findChild<QPushButton*>(QString::number(CMessageDlg::kOkId))->text(), "OK");
      ClickDialogButton(box, CMessageDlg::kOkId);
    });
    SMessage error = SMessage::WithText(WM_TASK_ERROR, c.code, c.detail);
    // The number travels in m_lParam beside the text carried in the detail.
    error.m_lParam = c.number;
    sheet.OnWindowMessage(error);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(explanation, c.explanation);
    EXPECT_EQ(more, c.more);
    EXPECT_EQ(moreEnabled, std::string(c.more) != "");
    const SMessage post = OnePost();
    // Of these codes, only UPDATE_ERROR_SERVER posts WM_QUIT; the others post the start of
    // TASK_ROLLBACK.
    if (c.quits) {
      EXPECT_EQ(post.m_id, WM_QUIT);
    } else {
      ExpectControl(post, TASKCTL_START_TASK, TASK_ROLLBACK);
    }
  }
}

TEST_F(Sheet, NoNewVersionEndsWithFinishAndWithoutADialog) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_CHECKVERSION);
  // No new version arrives as an error code, but it is shown as text on the check page with no
  // dialog.
  sheet.OnWindowMessage(SMessage::Make(WM_TASK_ERROR, UPDATE_ERROR_NO_NEW_VERSION));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(LabelText(TASK_CHECKVERSION, 1002),
            "No new version available. You are up to date. Check again later.");
  // Finish shows and Cancel goes off, yet nothing is posted until Finish is pressed.
  EXPECT_TRUE(FinishShown());
  EXPECT_FALSE(CancelUsable());
  EXPECT_TRUE(Posts().empty());
  Button(QWizard::FinishButton)->click();
  ExpectControl(OnePost(), TASKCTL_FINISH);
}

TEST_F(Sheet, AsksTheQuestionsAndOnlyYesConsents) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_INSTALL);
  Posts();
  // The delete question names the action's full path, /opt/app/old.dll, while the register
  // question names x.dll as given in the message text.
  const CFileDeleteAction deletion("/opt/app/old.dll", true);
  const CFileRegisterAction registration("/opt/app/lib/x.dll", true);
  struct SCase {
    int32_t question;
    const CFileAction* record;
    std::string text;
    std::function<void(QWidget*)> answer;
    const char* caption;
    const char* explanation;
    int32_t posted;
  };
  const auto yes = [](QWidget* d) { ClickDialogButton(d, CMessageDlg::kYesId); };
  const auto no = [](QWidget* d) { ClickDialogButton(d, CMessageDlg::kNoId); };
  const auto closeBox = [](QWidget* d) { d->close(); };
  const auto escape = [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); };
  const char* deleteText =
      "The file /opt/app/old.dll needs to be deleted.\n\nIf you select No, the file will not be "
      "deleted from your system. However, this may affect the behaviour of App.\n\nDo you want "
      "to delete /opt/app/old.dll now? ";
  const char* closeText =
      "My App needs to be closed before installing the updates.\n\nIf you select No, you will "
      "have to update App at a later time.\n\nAny unsaved changes to open documents may be lost "
      "when proceeding!\n\nDo you want to close My App now? ";
  const char* registerText =
      "The file x.dll needs to be registered.\n\nIf you select No, the file will not be "
      "registered on your system. However, this may infect the behaviour of App.\n\nDo you want "
      "to register x.dll now? ";
  // A close box or Escape counts as No, just like the No button, and only Yes posts
  // QUESTION_ANSWER_YES.
  const SCase cases[] = {
      {QUESTION_DELETE_FILE, &deletion, "old.dll", yes, "Delete file", deleteText,
       QUESTION_ANSWER_YES},
      {QUESTION_DELETE_FILE, &deletion, "old.dll", closeBox, "Delete file", deleteText,
       QUESTION_ANSWER_NO},
      {QUESTION_CLOSE_APPLICATION, nullptr, "My App", no, "Close application", closeText,
       QUESTION_ANSWER_NO},
      {QUESTION_CLOSE_APPLICATION, nullptr, "My App", escape, "Close application", closeText,
       QUESTION_ANSWER_NO},
      {QUESTION_REGISTER_FILE, &registration, "x.dll", yes, "Register file", registerText,
       QUESTION_ANSWER_YES},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.caption);
    QString caption, title, explanation;
    WhenModal([&](QWidget* dialog) {
      caption = dialog->windowTitle();
      explanation = DialogText(dialog, CMessageDlg::kExplanationId);
      c.answer(dialog);
    });
    SMessage question = SMessage::WithText(WM_QUESTION, c.question, c.text);
    // The file action is passed by pointer in m_value, and the close question has none.
    if (c.record) question.m_value = c.record;
    sheet.OnWindowMessage(question);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(explanation, c.explanation);
    const SMessage post = OnePost();
    EXPECT_EQ(post.m_id, WM_QUESTION_ANSWER);
    EXPECT_EQ(post.m_wParam, c.question);
    // The answer post repeats the question code in m_wParam and carries the answer in m_lParam.
    EXPECT_EQ(post.m_lParam, c.posted);
  }

  // The question of a "closeapplication" action: yes only by Yes.
  for (bool saysYes : {true, false}) {
    WhenModal([&](QWidget* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Close application");
      if (saysYes) {
        ClickDialogButton(dialog, CMessageDlg::kYesId);
      } else {
        dialog->close();
      }
    });
    // AskCloseApplication returns the answer directly, and the Posts check after the loop shows
    // that it posts nothing.
    EXPECT_EQ(sheet.AskCloseApplication("Close application", "Confirmation required", "Close?",
                                        "Yes", "No"),
              saysYes);
  }
  EXPECT_TRUE(Posts().empty());
}

TEST_F(Sheet, ARegistrationWarningIsAcknowledgedWhenItCloses) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_INSTALL);
  Posts();
  QString caption, explanation;
  WhenModal([&](QWidget* dialog) {
    caption = dialog->windowTitle();
    explanation = DialogText(dialog, CMessageDlg::kExplanationId);
    // This is checked from inside the dialog, because the acknowledgement must not come before the
    // warning closes.
    EXPECT_TRUE(Posts().empty());  // not before it closes
    dialog->close();
  });
  // The detail "/opt/app/lib/x.dll (register)" becomes x.dll in the text, so both the path and the
  // suffix are dropped.
  sheet.OnWindowMessage(SMessage::WithText(WM_REGISTER_RESULT, 0, "/opt/app/lib/x.dll (register)"));
  EXPECT_EQ(caption, "Unable to register file");
  EXPECT_EQ(explanation,
            "Updater is unable to register x.dll on your system.\n\nAsk the administrator to "
            "register the file manually or register the dll yourself.");
  EXPECT_EQ(OnePost().m_id, WM_REGISTER_ACK);
}

TEST_F(Sheet, ARollbackLeavesItsPageAloneAndEndsWithFinish) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  sheet.OnShowStep(TASK_CHECKVERSION);
  sheet.OnShowStep(TASK_DOWNLOAD);
  sheet.OnShowStep(TASK_INSTALL);
  sheet.OnShowStep(TASK_ROLLBACK);
  // Moving to the rollback leaves it as the sheet's only page, and the earlier steps' pages are
  // gone.
  EXPECT_EQ(sheet.pageIds(), QList<int>{TASK_ROLLBACK});
  EXPECT_EQ(sheet.GetPage(TASK_ROLLBACK)->title(), "Rolling back changes");
  EXPECT_EQ(sheet.currentId(), TASK_ROLLBACK);
  EXPECT_FALSE(CancelUsable());
  EXPECT_FALSE(NextUsable());
  EXPECT_EQ(LabelText(TASK_ROLLBACK, 1013), "Initialising...");
  EXPECT_EQ(LabelText(TASK_ROLLBACK, 1001),
            "Auto-Updater is rolling back the changes to your previous version. If an error "
            "occurred, please try to update again.");

  sheet.OnWindowMessage(SMessage::Make(WM_TOTAL_PROGRESS, 40));
  // Progress is applied after the send returns, so the label still reads 0% until the event loop
  // runs and then shows 40%.
  EXPECT_EQ(LabelText(TASK_ROLLBACK, 1015), "0%");  // handled later, not inside the send
  EXPECT_TRUE(SpinUntil([&] { return LabelText(TASK_ROLLBACK, 1015) == "40%"; }));
  EXPECT_EQ(LabelText(TASK_ROLLBACK, 1013), "Total progress:");

  sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_ROLLBACK));
  EXPECT_TRUE(sheet.IsFinished());
  EXPECT_TRUE(FinishShown());
  // Closing now finishes without asking.
  sheet.close();
  // After the rollback is done, close() posts TASKCTL_FINISH without a question, and so does
  // Finish after it.
  ExpectControl(OnePost(), TASKCTL_FINISH);
  Button(QWizard::FinishButton)->click();
  ExpectControl(OnePost(), TASKCTL_FINISH);
}

// A window the process drops while one of its dialogs is open posts
// nothing when the dialog closes, and is deleted after it.
TEST_F(Sheet, AWindowDroppedDuringItsErrorDialogPostsNothing) {
  ASSERT_TRUE(Read(Description("")));
  // The window is built directly from the singleton context, with only info replaced so that it
  // reads this test's description.
  SUpdateProcessContext context = SUpdateProcessContext::Singletons();
  context.info = &m_info;
  auto window = std::make_unique<CModeFullWindow>(context, m_process.Ref(), TASK_INIT);
  window->OnCreate();
  QPointer<CModeFullSheet> sheet = window->GetSheet();
  Posts();
  WhenModal([&](QWidget* dialog) {
    // The window is reset while its error dialog is still open, and the dialog then gets OK.
    window.reset();
    ClickDialogButton(dialog, CMessageDlg::kOkId);
  });
  // UPDATE_ERROR_UNKNOWN opens the error dialog, and the action above drops the window while it is
  // open.
  sheet->OnWindowMessage(SMessage::Make(WM_TASK_ERROR, UPDATE_ERROR_UNKNOWN));
  // Nothing is posted for the dropped window, and the sheet is deleted only later, which the
  // QPointer shows by turning null.
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(SpinUntil([&] { return sheet.isNull(); }));
}

TEST_F(Sheet, LogosAreUsedOnlyAtTheirExactSize) {
  struct SCase {
    int width;
    int height;
    bool header;  // else the watermark
    bool used;
  };
  // Each size is tried exactly and one pixel off in either direction: 435x58 for the header and
  // 164x314 for the watermark.
  const SCase cases[] = {
      {435, 58, true, true},   {436, 58, true, false},   {435, 57, true, false},
      {164, 314, false, true}, {164, 313, false, false}, {165, 314, false, false},
  };
  for (const SCase& c : cases) {
    QImage own(c.width, c.height, QImage::Format_RGB32);
    // The own image is filled with (1, 2, 3), which the check reads back at pixel (0, 0).
    own.fill(QColor(1, 2, 3));
    const std::string file = m_start.Root() + "logo.bmp";
    // The image is saved to logo.bmp under the root each time, overwriting the previous case's
    // file.
    ASSERT_TRUE(own.save(QString::fromStdString(file)));
    const QImage shown = c.header ? CModeFullSheet::LoadHeaderBitmap(file)
                                  : CModeFullSheet::LoadWatermarkBitmap(file);
    const QImage builtIn = UpdaterBitmaps::GetBitmap(c.header ? UpdaterBitmaps::kBitmapHeader
                                                              : UpdaterBitmaps::kBitmapWatermark);
    EXPECT_EQ(shown.pixelColor(0, 0) == QColor(1, 2, 3), c.used) << c.width << "x" << c.height;
    if (!c.used) {
      // A refused image is replaced by the built-in one, equal to it pixel for pixel.
      EXPECT_EQ(shown, builtIn) << c.width << "x" << c.height;
    }
  }
  // A missing file and an empty path also give the built-in sizes.
  EXPECT_EQ(CModeFullSheet::LoadHeaderBitmap(m_start.Root() + "missing.bmp").size(),
            QSize(435, 58));
  EXPECT_EQ(CModeFullSheet::LoadWatermarkBitmap("").size(), QSize(164, 314));
}

}  // namespace

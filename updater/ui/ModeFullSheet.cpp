/*
 * Drives the wizard window of the full run mode from what the update process reports. The process
 * calls OnShowStep and dispatches its messages to the handlers here. Each step number is also a
 * page id, so ShowPage can move QWizard to a step by letting nextId return the target only while
 * m_navigating is set. m_buttons, m_cancelEnabled and the forced-update flag decide the buttons,
 * which ApplyButtons sets again after every page change. User actions and dialog answers go back
 * as posts to m_process, and Detach stops Post and CancelRun once CModeFullWindow drops the sheet.
 */
#include "ui/ModeFullSheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>

#include <any>
#include <charconv>

#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "ui/DeferredDelete.h"
#include "ui/HyperLink.h"
#include "ui/MessageDlg.h"
#include "ui/QtApplication.h"
#include "ui/QtPump.h"
#include "ui/UpdateErrorTexts.h"
#include "ui/UpdaterAboutDlg.h"
#include "ui/UpdaterBitmaps.h"
#include "ui/WizardPages.h"

namespace {

// Converts UTF-8 std::string text to a QString for the widgets.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QString Text(int number) {
  return Q(LoadLanguageString(number));
}

// The file a detail names, as the user knows it: "x.dll" for
// ".../lib/x.dll (unzip)".
std::string FileNameOf(const CFunctions& functions, const std::string& detail) {
  // Takes the last part of the detail first and only then strips the parenthesised suffix, the
  // reverse of the order ModeSilent's error texts use.
  return functions.StripParenthesisSuffix(GetTextAfterLast(detail));
}

}  // namespace

// Registers each page under the task number it shows, and the finish page under kFinishPage, so
// that a step number from the process is also the page id that ShowPage needs.
CModeFullSheet::CModeFullSheet(SUpdateProcessContext context, CThreadRef process,
                               int32_t initialStep)
    : m_context(context),
      m_process(std::move(process)),
      m_initialStep(initialStep),
      m_currentStep(initialStep) {
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::HaveHelpButton, false);
  setButtonLayout(
      {QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
  setPage(TASK_INIT, new CModeFullPropWelcome(*this));
  // Kept apart so that OnTaskDone and OnTaskError can report the result of the version check on
  // it.
  m_check = new CModeFullPropCheck(*this);
  setPage(TASK_CHECKVERSION, m_check);
  setPage(TASK_HTMLMESSAGE, new CModeFullPropHtmlMessage(*this));
  setPage(TASK_LICENSE, new CModeFullPropLicense(*this));
  setPage(TASK_SELECTUPDATE, new CModeFullPropSelectUpdate(*this));
  setPage(TASK_DOWNLOAD, new CModeFullPropDownload(*this));
  setPage(TASK_INSTALL, new CModeFullPropInstall(*this));
  setPage(kFinishPage, new CModeFullPropFinish(*this));
  setPage(TASK_ROLLBACK, new CModeFullPropRollback(*this));
  setFixedSize(497, 360);
  setPixmap(QWizard::BannerPixmap,
            QPixmap::fromImage(LoadHeaderBitmap(m_context.settings->GetLogoSmall())));
}

CModeFullSheet::~CModeFullSheet() = default;

QImage CModeFullSheet::LoadHeaderBitmap(const std::string& file) {
  return UpdaterBitmaps::LoadSizedBitmap(file, 435, 58, UpdaterBitmaps::kBitmapHeader);
}

QImage CModeFullSheet::LoadWatermarkBitmap(const std::string& file) {
  return UpdaterBitmaps::LoadSizedBitmap(file, 164, 314, UpdaterBitmaps::kBitmapWatermark);
}

CModeFullPage* CModeFullSheet::GetPage(int id) const {
  return static_cast<CModeFullPage*>(page(id));
}

// Runs once after construction and before the process's steps. It builds the window-menu actions
// and the about link, resets the install and finish flags, shows the window and only then shows
// the initial step, so the Close action exists when ApplyForceUpdate enables or disables it.
void CModeFullSheet::Create() {
  // Only the title, system menu, minimize and close buttons are asked for, so no help or maximize
  // button appears.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The window menu, opened on the window itself.
  m_closeAction = new QAction("Close", this);
  // Close from the window menu goes through the same confirmation as Cancel and Escape.
  connect(m_closeAction, &QAction::triggered, this, [this] { ConfirmCancel(); });
  m_aboutAction = new QAction(Text(10059) + "...", this);
  m_aboutAction->setIcon(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutItem)));
  connect(m_aboutAction, &QAction::triggered, this, [this] { ShowAbout(); });
  setWindowIcon(UpdaterBitmaps::GetBigWindowIcon());

  m_installDone = m_finished = false;
  setWindowTitle(Q(FormatLanguageString(10007, {m_context.settings->GetApplicationName()})));
  setButtonText(QWizard::NextButton, Text(10005));
  setButtonText(QWizard::FinishButton, Text(10006));
  setButtonText(QWizard::CancelButton, Text(10002));

  m_aboutLink = new CHyperLink("-", false, this);
  m_aboutLink->setObjectName(QString::number(kAboutLinkId));
  m_aboutLink->SetId(kAboutLinkId);
  m_aboutLink->SetSizeToText(true);
  m_aboutLink->SetLinkColor(m_context.settings->GetLinkColor());
  m_aboutLink->SetHoverColor(m_context.settings->GetLinkHoverColor());
  m_aboutLink->SetText("About Auto-Updater");
  QFont font("Verdana");
  font.setPixelSize(13);
  font.setWeight(QFont::Normal);
  m_aboutLink->setFont(font);
  m_aboutLink->resize(50, 15);
  connect(m_aboutLink, &CHyperLink::hyperlinkClicked, this, [this] { Post(WM_SHOW_ABOUT); });
  PlaceAboutLink();

  // setStartId is called only for a step that has a page; otherwise QWizard starts at its lowest
  // page id.
  if (page(m_initialStep)) setStartId(m_initialStep);
  // A new window comes up on top of the others.
  show();
  activateWindow();
  // Runs before the first step, so the wizard's default buttons are already hidden and Cancel
  // already follows m_cancelEnabled.
  ApplyButtons();
  OnShowStep(m_initialStep);
}

void CModeFullSheet::PlaceAboutLink() {
  if (!m_aboutLink) return;
  // Ten pixels from the left and 30 above the bottom edge, raised so that the wizard's own widgets
  // do not cover it; resizeEvent runs this again.
  m_aboutLink->move(10, height() - 30);
  m_aboutLink->raise();
}

void CModeFullSheet::resizeEvent(QResizeEvent* event) {
  QWizard::resizeEvent(event);
  PlaceAboutLink();
}

int CModeFullSheet::nextId() const {
  // QWizard asks for this both for its own Next and inside next(). Returning -1 outside ShowPage
  // keeps the wizard from moving on its own, and during ShowPage next() lands on m_target.
  return m_navigating ? m_target : -1;
}

// Leaves the current page with OnKillActive, switches pages, then sets the buttons again and calls
// OnSetActive on the target, even when the target was already current. An id without a page
// changes nothing.
void CModeFullSheet::ShowPage(int id) {
  CModeFullPage* target = GetPage(id);
  if (!target) return;
  if (currentId() != id) {
    if (CModeFullPage* old = GetPage(currentId())) old->OnKillActive();
    m_navigating = true;
    m_target = id;
    // QWizard's next() refuses a page already in its history, and nothing is current before the
    // wizard has started. In both cases the wizard restarts with the target as its start page,
    // which also clears the history.
    if (currentId() == -1 || visitedIds().contains(id)) {
      setStartId(id);
      restart();
    } else {
      next();
    }
    m_navigating = false;
    m_target = -1;
  }
  ApplyButtons();
  target->OnSetActive();
}

// Pages whose step runs work on its own get no usable buttons until OnTaskDone enables Next; only
// the selection page offers Next at once. Steps without a page return before OnStepShown and
// ApplyForceUpdate.
void CModeFullSheet::OnShowStep(int32_t step) {
  switch (step) {
    case TASK_INIT:
      m_currentStep = step;
      ShowPage(step);
      break;
    case TASK_CHECKVERSION:
    case TASK_HTMLMESSAGE:
    case TASK_LICENSE:
    case TASK_DOWNLOAD:
    case TASK_INSTALL:
      m_currentStep = step;
      ShowPage(step);
      SetWizardButtons(0);
      break;
    case TASK_SELECTUPDATE:
      m_currentStep = step;
      ShowPage(step);
      SetWizardButtons(PSWIZB_NEXT);
      break;
    // SetNothingChanged is decided only on the first rollback step, while m_currentStep is still
    // the step before it. It relies on the order of the task numbers: any step below TASK_INSTALL
    // counts as nothing changed.
    case TASK_ROLLBACK:
      // Before the install nothing was changed, so nothing is rolled back.
      if (m_currentStep != TASK_ROLLBACK)
        static_cast<CModeFullPropRollback*>(GetPage(TASK_ROLLBACK))
            ->SetNothingChanged(m_currentStep < TASK_INSTALL);
      m_currentStep = step;
      ShowPage(step);
      // From here on the rollback is all the wizard shows.
      for (int id : pageIds()) {
        if (id == TASK_ROLLBACK) continue;
        QWizardPage* removed = page(id);
        removePage(id);
        removed->hide();
      }
      // Cancel stays off for the rest of the run, and ApplyButtons keeps it disabled.
      m_cancelEnabled = false;
      SetWizardButtons(0);
      break;
    default:
      return;  // no page of its own (8 among them)
  }
  if (CModeFullPage* shown = GetPage(currentId())) shown->OnStepShown();
  ApplyForceUpdate();
}

// Enables the way on once a step's work is done. The HTML message, license and selection steps
// change no buttons here. After the install Next leads to the finish page (see OnWizardButton),
// and after a rollback only Finish is left. Unknown steps return before ApplyForceUpdate.
void CModeFullSheet::OnTaskDone(int32_t step) {
  switch (step) {
    case TASK_INIT:
    case TASK_DOWNLOAD:
      SetWizardButtons(PSWIZB_NEXT);
      break;
    case TASK_CHECKVERSION:
      m_check->ShowResult(true);
      SetWizardButtons(PSWIZB_NEXT);
      break;
    case TASK_INSTALL:
      SetWizardButtons(PSWIZB_NEXT);
      m_installDone = true;
      break;
    case TASK_ROLLBACK:
      SetWizardButtons(PSWIZB_FINISH);
      m_finished = true;
      break;
    case TASK_HTMLMESSAGE:
    case TASK_LICENSE:
    case TASK_SELECTUPDATE:
      break;
    default:
      return;
  }
  ApplyForceUpdate();
}

void CModeFullSheet::SetWizardButtons(int flags) {
  m_buttons = flags;
  ApplyButtons();
}

void CModeFullSheet::ApplyButtons() {
  // The wizard sets its buttons on every page change; ours are set again
  // after it.
  const bool finish = (m_buttons & PSWIZB_FINISH) != 0;
  if (QAbstractButton* back = button(QWizard::BackButton)) {
    back->setVisible(false);
    back->setEnabled(false);
  }
  QAbstractButton* next = button(QWizard::NextButton);
  next->setVisible(!finish);
  // Flags 0x2 show an enabled Next; 0x4 show Finish and hide Next; 0 show a disabled Next.
  next->setEnabled(!finish && (m_buttons & PSWIZB_NEXT) != 0);
  QAbstractButton* finishButton = button(QWizard::FinishButton);
  finishButton->setVisible(finish);
  finishButton->setEnabled(finish);
  if (auto* push = qobject_cast<QPushButton*>(next)) push->setDefault(!finish);
  if (auto* push = qobject_cast<QPushButton*>(finishButton)) push->setDefault(finish);
  button(QWizard::CancelButton)->setEnabled(m_cancelEnabled);

  // Return presses the focused button. While Next is disabled the focus
  // goes to Cancel, so once Next (or Finish) can be pressed the focus moves
  // there, and Return goes on rather than asking to cancel. A control of
  // the page that can take it keeps the focus (Return reaches the default
  // button through it).
  QAbstractButton* onward = finish ? finishButton : next;
  QWidget* focus = focusWidget();
  const bool inPage = focus && currentPage() && currentPage()->isAncestorOf(focus);
  if (onward->isEnabled() && (!inPage || !focus->isEnabled() || !focus->isVisible()))
    onward->setFocus();
}

// Does nothing without a forced update. With one, Cancel is disabled for good, and the window's
// close button and the menu's Close are allowed only while the Finish flag is set.
void CModeFullSheet::ApplyForceUpdate() {
  if (!m_context.info->GetForceUpdate()) return;
  m_cancelEnabled = false;
  ApplyButtons();
  const bool close = (m_buttons & PSWIZB_FINISH) != 0;
  m_closeEnabled = close;
  if (m_closeAction) m_closeAction->setEnabled(close);
  if (windowFlags().testFlag(Qt::WindowCloseButtonHint) != close) {
    const bool shown = isVisible();
    // Changing the flags of a top-level window hides it, so a window that was visible is shown
    // again.
    setWindowFlag(Qt::WindowCloseButtonHint, close);
    if (shown) show();
  }
}

// Once the install is done, Next shows the finish page here without asking the process. Otherwise
// Next and Finish become posts, and the process decides which step follows. Always returns true.
bool CModeFullSheet::OnWizardButton(int button) {
  switch (button) {
    case kButtonNext:
      if (m_installDone) m_finished = true;
      if (m_finished) {
        ShowPage(kFinishPage);
        SetWizardButtons(PSWIZB_FINISH);
        m_cancelEnabled = false;
        ApplyButtons();
        ApplyForceUpdate();
      } else if (m_currentStep == TASK_LICENSE || m_currentStep == TASK_SELECTUPDATE) {
        // The user confirmed the agreement or the choice of sections.
        Post(WM_TASK_DONE, m_currentStep);
      } else {
        Post(WM_TASK_CONTROL, TASKCTL_NEXT_TASK);
      }
      break;
    case kButtonFinish:
      Post(WM_TASK_CONTROL, TASKCTL_FINISH);
      break;
    default:
      break;
  }
  return true;
}

// QDialog's accept is not called, so the window does not close by itself; only the current page's
// OnWizardFinish runs.
void CModeFullSheet::accept() {
  if (CModeFullPage* current = GetPage(currentId())) current->OnWizardFinish();
}

void CModeFullSheet::reject() {
  ConfirmCancel();
}

// The close is ignored so the window stays open whatever the answer, and ending the run is left to
// the process.
void CModeFullSheet::closeEvent(QCloseEvent* event) {
  event->ignore();
  ConfirmCancel();
}

void CModeFullSheet::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(m_closeAction);
  menu.addSeparator();
  menu.addAction(m_aboutAction);
  CModalLoopScope scope;
  menu.exec(event->globalPos());
}

void CModeFullSheet::ShowAbout() {
  // Without pausing the run, unlike the link, which asks the process.
  CUpdaterAboutDlg about;
  about.DoModal();
}

// After the run has finished, cancelling means finishing: the finish page's shortcut choice is
// stored first, then Finish is posted without a question. A forced update returns false without
// asking; otherwise only Yes cancels the run.
bool CModeFullSheet::ConfirmCancel() {
  if (m_finished) {
    if (currentId() == kFinishPage)
      static_cast<CModeFullPropFinish*>(currentPage())->StoreShortcutChoice();
    Post(WM_TASK_CONTROL, TASKCTL_FINISH);
    return true;
  }
  // A forced update cannot be cancelled.
  if (m_context.info->GetForceUpdate()) return false;
  const std::string name = m_context.settings->GetApplicationName();
  CConfirmDlg confirm(Text(10088), Text(10094), Q(FormatLanguageString(10089, {name, name, name})),
                      Text(10003), Text(10004));
  if (confirm.DoModal() != IDYES) return false;
  CancelRun(WM_TASK_CONTROL, TASKCTL_CANCEL);
  return true;
}

// After Detach nothing is posted, so a dropped sheet cannot steer the process.
void CModeFullSheet::Post(uint32_t id, int64_t wParam, int64_t lParam) {
  if (m_detached) return;
  m_process.Post(id, wParam, lParam);
}

void CModeFullSheet::CancelRun(uint32_t id, int64_t wParam, int64_t lParam) {
  if (m_detached) return;
  m_process.Post(id, wParam, lParam);
  // A task that waits on a dialog of the main thread gets its fallback
  // answer, so it can see the cancel and end.
  CMainThreadRequests::GetInstance().CancelAll();
}

void CModeFullSheet::OnWindowMessage(const SMessage& message) {
  // WM_REFRESH_STATUS and the notifier: nothing to show.
  DispatchProcessMessage(message);
}

void CModeFullSheet::OnProgress(bool total, int percent, const std::string& text) {
  // Handed on to the page that is active now, never handled inside the
  // process's dispatch.
  QPointer<CModeFullPage> target = GetPage(currentId());
  if (!target) return;
  const bool file = !total;
  const QString item = Q(text);
  // The call is queued, so it runs from the event loop after the process's dispatch has returned.
  // The QPointer is checked again there because the page may be deleted in between. percent and
  // text are captured by value.
  QMetaObject::invokeMethod(
      target,
      [target, file, percent, item] {
        if (!target) return;
        if (file) {
          target->OnFileProgress(percent, item);
        } else {
          target->OnTotalProgress(percent);
        }
      },
      Qt::QueuedConnection);
}

void CModeFullSheet::OnTaskError(int32_t error, const std::string& detail, int64_t number,
                                 const std::string& reason) {
  if (error == UPDATE_ERROR_NO_NEW_VERSION) {
    // The user ends the run with Finish.
    m_check->ShowResult(false);
    SetWizardButtons(PSWIZB_FINISH);
    m_cancelEnabled = false;
    ApplyButtons();
    return;
  }
  SUpdateErrorTexts texts = GetUpdateErrorTexts(
      error, detail, number, m_context.settings->GetApplicationName(), *m_context.functions);
  UseRefusalReason(texts, reason);
  CErrorDlg dialog(Q(texts.caption), Text(10095), Q(texts.explanation), Q(texts.more), Text(10001),
                   Text(10096));
  dialog.DoModal();
  // A server error quits through CancelRun, which also releases the dialogs that other threads
  // wait on. Every other error starts the rollback task.
  if (error == UPDATE_ERROR_SERVER) {
    // The run ends at once: no rollback, no finishing.
    CancelRun(WM_QUIT, 0);
  } else {
    Post(WM_TASK_CONTROL, TASKCTL_START_TASK, TASK_ROLLBACK);
  }
}

// m_value holds a CFileAction pointer when the task attached one. For a delete or register action,
// its location replaces the message text as the path. Register questions name only the last part
// of the path. A question of any other kind shows no dialog and is answered No.
void CModeFullSheet::OnQuestion(int32_t question, const SMessage& message) {
  const CFileAction* action = nullptr;
  if (const auto* record = std::any_cast<const CFileAction*>(&message.m_value)) action = *record;
  std::string path = message.m_text;
  if (action && action->GetKind() == FileActionKind::Delete)
    path = static_cast<const CFileDeleteAction*>(action)->GetLocation();
  if (action && action->GetKind() == FileActionKind::Register)
    path = static_cast<const CFileRegisterAction*>(action)->GetLocation();
  const std::string name = m_context.settings->GetApplicationName();
  int caption = 0;
  std::string text;
  switch (question) {
    case QUESTION_DELETE_FILE:
      caption = 10090;
      text = FormatLanguageString(10091, {path, name, path});
      break;
    case QUESTION_CLOSE_APPLICATION:
      caption = 10092;
      text = FormatLanguageString(10093, {message.m_text, name, message.m_text});
      break;
    case QUESTION_REGISTER_FILE: {
      const std::string file = GetTextAfterLast(path);
      caption = 10148;
      text = FormatLanguageString(10149, {file, name, file});
      break;
    }
    default:
      break;
  }
  int answer = QUESTION_ANSWER_NO;
  if (caption != 0) {
    CConfirmDlg dialog(Text(caption), Text(10094), Q(text), Text(10003), Text(10004));
    // Only Yes consents; closing the question declines.
    if (dialog.DoModal() == IDYES) answer = QUESTION_ANSWER_YES;
  }
  // The task waits for its answer even when the window has been replaced
  // meanwhile.
  m_process.Post(WM_QUESTION_ANSWER, question, answer);
}

// A nonzero result returns at once. A failure (zero) warns with the file name and then
// acknowledges with WM_REGISTER_ACK, posted directly so that it is sent even after Detach.
void CModeFullSheet::OnRegisterResult(int64_t registered, const std::string& path) {
  if (registered != 0) return;
  CWarningDlg dialog(Text(10152), Text(10151),
                     Q(FormatLanguageString(10153, {FileNameOf(*m_context.functions, path)})),
                     Text(10001));
  dialog.DoModal();
  m_process.Post(WM_REGISTER_ACK);
}

bool CModeFullSheet::AskCloseApplication(const std::string& caption, const std::string& title,
                                         const std::string& explanation, const std::string& yes,
                                         const std::string& no) {
  // True only for Yes; closing the dialog returns IDCANCEL and counts as No.
  CConfirmDlg dialog(Q(caption), Q(title), Q(explanation), Q(yes), Q(no));
  return dialog.DoModal() == IDYES;
}

// ---------------------------------------------------------------------------

CModeFullWindow::CModeFullWindow(SUpdateProcessContext context, CThreadRef process,
                                 int32_t initialStep)
    : m_sheet(new CModeFullSheet(context, std::move(process), initialStep)) {}

// Detaching first stops any further post to the process. The sheet goes to DeleteWhenUnwound
// instead of being deleted here, since one of its modal dialogs may still be running. m_sheet is a
// QPointer, so a sheet deleted elsewhere turns every call of this class into a no-op.
CModeFullWindow::~CModeFullWindow() {
  if (!m_sheet) return;
  m_sheet->Detach();
  DeleteWhenUnwound(m_sheet);
}

void CModeFullWindow::OnCreate() {
  if (m_sheet) m_sheet->Create();
}

void CModeFullWindow::OnShowStep(int32_t step) {
  if (m_sheet) m_sheet->OnShowStep(step);
}

void CModeFullWindow::OnWindowMessage(const SMessage& message) {
  if (m_sheet) m_sheet->OnWindowMessage(message);
}

bool CModeFullWindow::AskCloseApplication(const std::string& caption, const std::string& title,
                                          const std::string& explanation, const std::string& yes,
                                          const std::string& no) {
  // Returns false when the sheet is gone.
  return m_sheet && m_sheet->AskCloseApplication(caption, title, explanation, yes, no);
}

std::unique_ptr<IRunModeWindow> CreateModeFullWindow(CUpdateProcess& process, int32_t currentTask) {
  // The window starts at the process's current task and posts its answers through the process's
  // thread reference.
  return std::make_unique<CModeFullWindow>(process.GetContext(), process.GetRef(), currentTask);
}

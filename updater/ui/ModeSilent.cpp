/*
 * Runs an update without a wizard for the silent and "verysilent" modes. The tray icon animates
 * each step, its tooltip shows text progress bars, and notices appear as balloons or in the
 * notifier window. The process reports steps and task results through the handlers here, and the
 * mode answers with posts, holding them back with CPauseSequence where a notice should be read
 * first. Steps that would wait for the user are reported done at once. A finished run posts Finish
 * through FinishAfter once no notice is in view. "verysilent" drops notices and answers every
 * question Yes. CModeSilentWindow detaches the mode and defers its deletion.
 */
#include "ui/ModeSilent.h"

#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include <charconv>
#include <cstdio>

#include "engine/TaskProtocol.h"
#include "engine/UpdateProcess.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "foundation/UpdateInfo.h"
#include "platform/Shell.h"
#include "ui/DeferredDelete.h"
#include "ui/LinkTarget.h"
#include "ui/MessageDlg.h"
#include "ui/NotifyDlg.h"
#include "ui/QtApplication.h"
#include "ui/QtPump.h"
#include "ui/SystemTray.h"
#include "ui/UpdateErrorTexts.h"
#include "ui/UpdaterBitmaps.h"

namespace {

using std::chrono::milliseconds;

// Each frame of the tray animation lasts 300 ms.
constexpr int kFrameMilliseconds = 300;
// The notice of a step, posted to the window itself so that a notice the
// description's events posted before the step comes first (and takes its
// place); wParam the kind, the title and text as texts.
constexpr uint32_t WM_STEP_NOTICE = WM_APP + 0x200;
// Passed to the tray as the balloon's time. How long a balloon counts as in view comes from
// m_pauses.balloon instead.
constexpr int kBalloonSeconds = 10;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Settings keep edges and QRect wants a size: left 10 and right 110 give a width of 100.
QRect ToQRect(const CSettings::Rect& rect) {
  return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The pauses of one handler, one after the other: each holds what is posted
// after it, as a sleep of the loop would.
class CPauseSequence {
 public:
  explicit CPauseSequence(CUpdateProcess& process) : m_process(process) {}
  // A pause after the last post is turned into PauseFor with the whole total, so later work of the
  // process waits for it too. A sequence that ended with a post, or never slept more than zero,
  // pauses nothing.
  ~CPauseSequence() {
    if (m_pending) m_process.PauseFor(m_total);
  }
  // Pauses add up: after Sleep(2000 ms) and Sleep(1000 ms), the next post waits 3000 ms.
  void Sleep(milliseconds pause) {
    m_total += pause;
    m_pending = m_total.count() > 0;
  }
  // Each post is delayed by the total since the start of the sequence, not since the previous
  // post.
  void Post(uint32_t id, int64_t wParam = 0, int64_t lParam = 0) {
    m_process.Post(SMessage::Make(id, wParam, lParam), m_total);
    m_pending = false;
  }

 private:
  CUpdateProcess& m_process;
  milliseconds m_total{0};
  bool m_pending = false;
};

}  // namespace

// Only the exact mode "verysilent" suppresses notices and questions; any other mode text runs as
// silent. Without a tray host, the platform's own host is made.
CModeSilent::CModeSilent(CUpdateProcess& process, int32_t initialStep, std::string mode,
                         std::unique_ptr<ITrayHost> trayHost, SSilentPauses pauses)
    : m_process(process),
      m_step(initialStep),
      m_mode(std::move(mode)),
      m_verySilent(m_mode == "verysilent"),
      m_pauses(pauses),
      m_tray(std::make_unique<CSystemTray>(trayHost ? std::move(trayHost) : MakeSystemTrayHost())) {
  m_finishTimer.setInterval(50);
  // Polled every 50 ms once FinishAfter starts it. It posts Finish when the not-before time has
  // passed and no notice is in view any more, and never after Detach.
  connect(&m_finishTimer, &QTimer::timeout, this, [this] {
    if (std::chrono::steady_clock::now() < m_finishNotBefore || IsNoticeInView()) return;
    m_finishTimer.stop();
    if (!m_detached) m_process.Post(WM_TASK_CONTROL, TASKCTL_FINISH);
  });
}

CModeSilent::~CModeSilent() {
  m_finishTimer.stop();
  // Nobody is left to answer a dialog that another thread waits for.
  CMainThreadRequests::GetInstance().CancelAll();
  m_tray->DeleteTrayIcon();
  // The menu is built without a parent, so it is deleted here; through the QPointer this does
  // nothing when no menu was built.
  delete m_menu.data();
}

// Silences the mode towards the process and the user at once: no Finish is posted, no icon,
// notifier or menu stays, and OnCommand ignores later menu choices.
void CModeSilent::Detach() {
  m_detached = true;
  m_finishTimer.stop();
  m_tray->DeleteTrayIcon();
  if (m_notifier) m_notifier->hide();
  if (m_menu) m_menu->close();
}

// Resets the status, progress and state flags, creates the tray icon and sets the notifier up from
// the settings. It then posts the initial step as WM_SHOW_STEP to its own window instead of
// handling it here.
void CModeSilent::OnInitDialog() {
  const CSettings& settings = *m_process.GetContext().settings;
  m_statusText = "Updater";
  m_filePercent = m_totalPercent = 0;
  m_fileBar = m_totalBar = MakeTextBar(0);
  m_finished = m_rollingBack = m_notifierShown = m_iconRemoved = false;

  if (!m_tray->Create([this](int id, uint32_t message) { OnTrayNotify(id, message); },
                      LoadLanguageString(10015), UpdaterBitmaps::GetBigWindowIcon(), kIconId)) {
    // Said once here rather than not at all: every later change of the icon
    // fails without a sign.
    std::string line = "SILENT: no notification area is available, so the " + m_mode +
                       " run goes on without its icon, tooltip and menu";
    // Very silent runs show no notices anyway, so only silent runs say what becomes of their
    // notices.
    if (!m_verySilent) {
      line += settings.GetCustomNotify() ? "; its notices are shown in the notifier window"
                                         : " and without its notices";
    }
    m_process.GetContext().log->WriteOwn(line);
  }

  m_notifier = std::make_unique<CNotifyDlg>(Q(settings.GetNotifySkin()));
  m_notifier->SetTitleColor(settings.GetNotifyTitleColor());
  m_notifier->SetTitleRect(ToQRect(settings.GetNotifyTitleRect()));
  m_notifier->SetDescriptionRect(ToQRect(settings.GetNotifyDescriptionRect()));
  m_notifier->SetCloseRect(ToQRect(settings.GetNotifyCloseRect()));
  m_notifier->SetTitleFont(settings.GetNotifyTitleFontFace(), settings.GetNotifyTitleFontSize(),
                           settings.GetNotifyTitleFontStyle());
  m_notifier->SetFadeInSpeed(settings.GetNotifyFadeInSpeed());
  m_notifier->SetFadeOutSpeed(settings.GetNotifyFadeOutSpeed());
  m_notifier->SetShowTime(settings.GetNotifyShowTime());
  m_notifier->SetTransparency(settings.GetNotifyTransparency());
  m_notifier->SetTransparentColor(settings.GetNotifyTransparentColor());

  m_process.PostToWindow(SMessage::Make(WM_SHOW_STEP, m_step));
}

// Ten slots of two characters: 47 clamps to 47, so n is 4, which gives "[" followed by four "||"
// pairs, six double spaces and "]". A value of 150 gives ten pairs and -5 gives none.
std::string CModeSilent::MakeTextBar(int percent) {
  const int n = std::clamp(percent, 0, 100) / 10;
  std::string bar = "[";
  for (int i = 0; i < n; ++i) bar += "||";
  for (int i = n; i < 10; ++i) bar += "  ";
  return bar + "]";
}

void CModeSilent::StartAnimation(int first, int last) {
  m_tray->LoadAnimationIcons(first, last);
  m_tray->StartAnimation(kFrameMilliseconds);
}

// Step notices always go through the window's queue as WM_STEP_NOTICE of the info kind.
void CModeSilent::PostStepNotice(const std::string& text) {
  m_process.PostToWindow(SMessage::WithText(WM_STEP_NOTICE, NIIF_INFO, text));
}

// The HTML message, license and selection steps are reported done at once, as nobody is asked in
// these modes. Download and install reset both progress values and bars to zero and set their
// animation and status text.
void CModeSilent::OnShowStep(int32_t step) {
  const int32_t previous = m_step;
  m_step = step;
  switch (step) {
    case TASK_CHECKVERSION:
      StartAnimation(UpdaterBitmaps::kIconCheckingFirst, UpdaterBitmaps::kIconCheckingLast);
      PostStepNotice(LoadLanguageString(10012));
      break;
    case TASK_HTMLMESSAGE:
    case TASK_LICENSE:
    case TASK_SELECTUPDATE:
      m_process.Post(WM_TASK_DONE, step);
      break;
    case TASK_DOWNLOAD:
    case TASK_INSTALL: {
      const bool download = step == TASK_DOWNLOAD;
      m_filePercent = m_totalPercent = 0;
      m_fileBar = m_totalBar = MakeTextBar(0);
      if (download) {
        StartAnimation(UpdaterBitmaps::kIconDownloadingFirst, UpdaterBitmaps::kIconDownloadingLast);
      } else {
        StartAnimation(UpdaterBitmaps::kIconInstallingFirst, UpdaterBitmaps::kIconInstallingLast);
      }
      m_statusText = LoadLanguageString(download ? 10013 : 10014);
      PostStepNotice(m_statusText);
      break;
    }
    // m_errorText is the text OnTaskError stored before the rollback started. m_rollingBack keeps
    // the tray menu hidden until the rollback is done.
    case TASK_ROLLBACK:
      m_rollingBack = true;
      // Before the install nothing was changed: nothing is rolled back.
      PostStepNotice(previous < TASK_INSTALL ? FormatLanguageString(10221, {m_errorText})
                                             : LoadLanguageString(10019));
      break;
    default:
      break;
  }
}

// Process messages come first. Only what DispatchProcessMessage leaves is checked for the mode's
// own step notices and tray events.
void CModeSilent::OnWindowMessage(const SMessage& message) {
  if (DispatchProcessMessage(message)) return;
  switch (message.m_id) {
    case WM_STEP_NOTICE: {
      const std::string title = LoadLanguageString(10016);
      // The notice kind travels in wParam, and both titles are the same text.
      ShowNotice(title, title, message.m_text, static_cast<int>(message.m_wParam));
      break;
    }
    case WM_TRAY_NOTIFY:
      OnTrayNotify(static_cast<int>(message.m_wParam), static_cast<uint32_t>(message.m_lParam));
      break;
    default:
      break;
  }
}

// After the install the icon shows ready and, unless very silent, a notice and the tooltip give
// the version. m_finished then stops OnRefreshStatus from replacing that tooltip.
void CModeSilent::OnTaskDone(int32_t task) {
  const CUpdateInfo& info = *m_process.GetContext().info;
  switch (task) {
    case TASK_INSTALL:
      m_tray->EndAnimation();
      m_tray->SetIconFromResource(UpdaterBitmaps::kIconTrayReady);
      if (!m_verySilent) {
        const std::string text = FormatLanguageString(10017, {info.GetVersion()});
        const std::string title = LoadLanguageString(10016);
        ShowNotice(title, title, text, NIIF_INFO);
        m_tray->SetTipText(text);
      }
      m_finished = true;
      // With menu items of its own the icon stays until the user chooses Exit.
      if (info.GetPopupItemCount() == 0) FinishAfter(milliseconds(0));
      break;
    case TASK_ROLLBACK:
      m_finished = true;
      m_rollingBack = false;
      // With errors shown, Finish waits m_pauses.afterError so the error notice can be read;
      // otherwise no pause is asked, though FinishAfter still waits for a notice in view.
      FinishAfter(info.GetShowErrors() ? m_pauses.afterError : milliseconds(0));
      break;
    default:
      // Every other task starts the task numbered one higher after m_pauses.nextTask, unless the
      // run has already ended, as it does when there is no new version.
      if (!m_finished) {
        CPauseSequence pauses(m_process);
        pauses.Sleep(m_pauses.nextTask);
        pauses.Post(WM_TASK_CONTROL, TASKCTL_START_TASK, task + 1);
      }
      break;
  }
}

void CModeSilent::OnTaskError(int32_t error, const std::string& detail, int64_t number,
                              const std::string& reason) {
  const CUpdateInfo& info = *m_process.GetContext().info;
  const CFunctions& functions = *m_process.GetContext().functions;
  // The suffix in parentheses goes first, so a path or address inside it
  // does not become the name.
  const std::string file = GetTextAfterLast(functions.StripParenthesisSuffix(detail));
  std::string text;
  switch (error) {
    case UPDATE_ERROR_UNKNOWN:
    case UPDATE_ERROR_NO_CONNECTION:
    case UPDATE_ERROR_SERVER:
      // The string number is 10020 plus the error's value.
      text = LoadLanguageString(10020 + error);
      break;
    case UPDATE_ERROR_NO_DISK_SPACE: {
      int64_t bytes = 0;
      // detail carries a byte count, so 5242880 becomes 5 in the text. A detail that is not a
      // number leaves bytes at 0.
      std::from_chars(detail.data(), detail.data() + detail.size(), bytes);
      text = FormatLanguageString(10023, {bytes / 1024 / 1024});
      break;
    }
    case UPDATE_ERROR_FILE_NOT_FOUND:
    case UPDATE_ERROR_COPY_FILE:
    case UPDATE_ERROR_DELETE_FILE:
    case UPDATE_ERROR_RUN_FILE:
      // The four file errors read consecutive strings from 10024 on, by their distance from
      // UPDATE_ERROR_FILE_NOT_FOUND.
      text = FormatLanguageString(10024 + (error - UPDATE_ERROR_FILE_NOT_FOUND), {file});
      break;
    case UPDATE_ERROR_CLOSE_APP:
      text = FormatLanguageString(10028, {detail});
      break;
    case UPDATE_ERROR_FILE_CORRUPT:
      text =
          GetRefusalNoticeText(error, number, file).value_or(FormatLanguageString(10029, {file}));
      break;
    case UPDATE_ERROR_NO_NEW_VERSION:
      text = LoadLanguageString(10053);
      break;
    case UPDATE_ERROR_WRITE_FILE:
      text = FormatLanguageString(10031, {file});
      break;
    case UPDATE_ERROR_UNZIP_FILE:
      text = FormatLanguageString(10056, {file});
      break;
    default:
      text = LoadLanguageString(10020);
      break;
  }
  // A folder refusal says why and the way out in full on stderr and in the
  // log; a notice and the tip, whose fields are short, name the folder.
  if (!reason.empty()) text = FormatLanguageString(10245, {detail});
  // Kept for the rollback notice that OnShowStep posts when nothing was installed yet.
  m_errorText = text;
  m_tray->SetTipText(text);
  m_tray->EndAnimation();

  const std::string title = LoadLanguageString(10016);
  CPauseSequence pauses(m_process);
  // No new version is not handled as a failure: the ready icon is set, no rollback starts, and the
  // run finishes after m_pauses.afterNotice.
  if (error == UPDATE_ERROR_NO_NEW_VERSION) {
    m_tray->SetIconFromResource(UpdaterBitmaps::kIconTrayReady);
    m_finished = true;
    ShowNotice(title, title, text, NIIF_INFO);
    FinishAfter(m_pauses.afterNotice);
    return;
  }
  // Every other error rolls back, a server error too.
  // Whatever shows it here, the run's end says it on stderr too (as in
  // every mode).
  if (info.GetShowErrors()) {
    m_tray->SetIconFromResource(UpdaterBitmaps::kIconTrayError);
    ShowNotice(title, LoadLanguageString(10018), text, NIIF_ERROR);
    pauses.Sleep(m_pauses.afterError);
  } else {
    // Without shown errors the icon goes at once, and m_iconRemoved makes ShowNoticeNow drop every
    // later notice.
    m_tray->DeleteTrayIcon();
    m_iconRemoved = true;
  }
  // With errors shown, the rollback is posted after afterError. The Sleep that follows makes the
  // sequence's destructor pause the process for afterError plus afterNotice, for example 2000 +
  // 1000 = 3000 ms.
  pauses.Post(WM_TASK_CONTROL, TASKCTL_START_TASK, TASK_ROLLBACK);
  pauses.Sleep(m_pauses.afterNotice);
}

// The acknowledgement is always sent after m_pauses.afterNotice; only a failed registration (zero)
// also shows a warning first.
void CModeSilent::OnRegisterResult(int64_t registered, const std::string& file) {
  if (registered == 0) {
    const std::string title = LoadLanguageString(10016);
    ShowNotice(title, title, FormatLanguageString(10150, {GetTextAfterLast(file)}), NIIF_WARNING);
  }
  CPauseSequence pauses(m_process);
  pauses.Sleep(m_pauses.afterNotice);
  pauses.Post(WM_REGISTER_ACK);
}

// Returns the dialog's result: IDYES, IDNO, or IDCANCEL when it is closed.
int CModeSilent::Confirm(const std::string& caption, const std::string& explanation) {
  CConfirmDlg dialog(Q(caption), Q(LoadLanguageString(10094)), Q(explanation),
                     Q(LoadLanguageString(10003)), Q(LoadLanguageString(10004)));
  return dialog.DoModal();
}

// Very silent runs answer Yes to every question without a dialog. In silent mode an unknown
// question keeps IDYES and is answered Yes. Files are named by the last part of the text.
void CModeSilent::OnQuestion(int32_t question, const SMessage& message) {
  const std::string& text = message.m_text;
  int32_t answer = QUESTION_ANSWER_YES;
  if (!m_verySilent) {
    const std::string name = m_process.GetContext().settings->GetApplicationName();
    const std::string file = GetTextAfterLast(text);
    int result = IDYES;
    switch (question) {
      case QUESTION_DELETE_FILE:
        result =
            Confirm(LoadLanguageString(10090), FormatLanguageString(10091, {file, name, file}));
        break;
      case QUESTION_CLOSE_APPLICATION:
        result =
            Confirm(LoadLanguageString(10092), FormatLanguageString(10093, {text, name, text}));
        break;
      case QUESTION_REGISTER_FILE:
        result =
            Confirm(LoadLanguageString(10148), FormatLanguageString(10149, {file, name, file}));
        break;
      default:
        break;
    }
    // Closing the question is no consent.
    answer = result == IDYES ? QUESTION_ANSWER_YES : QUESTION_ANSWER_NO;
  }
  // Also after the window was dropped meanwhile: the task waits for it.
  m_process.Post(WM_QUESTION_ANSWER, question, answer);
}

bool CModeSilent::AskCloseApplication(const std::string& caption, const std::string& title,
                                      const std::string& explanation, const std::string& yes,
                                      const std::string& no) {
  // Very silent runs consent without asking.
  if (m_verySilent) return true;
  CConfirmDlg dialog(Q(caption), Q(title), Q(explanation), Q(yes), Q(no));
  return dialog.DoModal() == IDYES;
}

// Only the values are stored here; the tooltip is rewritten when WM_REFRESH_STATUS comes back
// through the window. The item text is not used.
void CModeSilent::OnProgress(bool total, int percent, const std::string&) {
  (total ? m_totalPercent : m_filePercent) = percent;
  (total ? m_totalBar : m_fileBar) = MakeTextBar(percent);
  m_process.PostToWindow(SMessage::Make(WM_REFRESH_STATUS));
}

void CModeSilent::OnRefreshStatus() {
  // Skipped once the run has finished, so the tooltip set at its end stays.
  if (m_finished) return;
  m_tray->SetTipText(FormatText("%s\n%s %d%%\n%s\n%s %d%%\n%s",
                                {m_statusText, m_fileLabel, m_filePercent, m_fileBar,
                                 LoadLanguageString(10041), m_totalPercent, m_totalBar}));
}

// A notice shown here takes the place of the next notice: the flag makes ShowNotice drop exactly
// one notice and then clears itself.
void CModeSilent::OnShowNotifier(const std::string& title, const std::string& description) {
  ShowNoticeNow(title, title, description, NIIF_INFO);
  m_notifierShown = true;
}

void CModeSilent::ShowNotice(const std::string& notifierTitle, const std::string& balloonTitle,
                             const std::string& text, int kind) {
  if (m_verySilent) return;
  if (m_notifierShown) {
    m_notifierShown = false;
    return;
  }
  ShowNoticeNow(notifierTitle, balloonTitle, text, kind);
}

// With custom notify the notifier window shows the notice. Otherwise a balloon is used, and only a
// balloon the tray really showed counts as in view, for m_pauses.balloon from now.
void CModeSilent::ShowNoticeNow(const std::string& notifierTitle, const std::string& balloonTitle,
                                const std::string& text, int kind) {
  // An icon removed after an error leaves the rest of the run without a sign.
  if (m_iconRemoved) return;
  if (m_process.GetContext().settings->GetCustomNotify()) {
    m_notifier->SetTitle(Q(notifierTitle));
    m_notifier->SetDescription(Q(text));
    m_notifier->Show();
    return;
  }
  if (m_tray->ShowBalloonText(text, balloonTitle, kind, kBalloonSeconds)) {
    m_balloonUntil = std::chrono::steady_clock::now() + m_pauses.balloon;
  }
}

// True while the notifier is showing or the last balloon's time has not run out. FinishAfter and
// the finish timer wait on it.
bool CModeSilent::IsNoticeInView() const {
  if (m_notifier && m_notifier->IsShowing()) return true;
  return std::chrono::steady_clock::now() < m_balloonUntil;
}

// With no notice in view, Finish is posted delayed by pause. Otherwise the timer posts it once the
// pause has passed and the notice has gone; with pause 0 and a balloon just shown, it waits
// m_pauses.balloon.
void CModeSilent::FinishAfter(milliseconds pause) {
  if (!IsNoticeInView()) {
    m_process.Post(SMessage::Make(WM_TASK_CONTROL, TASKCTL_FINISH), pause);
    return;
  }
  // The run's last notice is read before the icon goes.
  m_finishNotBefore = std::chrono::steady_clock::now() + pause;
  m_finishTimer.start();
}

// Rebuilt on each right click, so it follows the current finished and forced-update state. add
// inserts before the given action, or appends when that is null, and routes its command to
// OnCommand.
void CModeSilent::BuildTrayMenu() {
  delete m_menu.data();
  m_menu = new QMenu;
  QMenu& menu = *m_menu;
  QIcon aboutIcon;
  aboutIcon.addPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutItem)),
      QIcon::Normal, QIcon::Off);
  aboutIcon.addPixmap(
      QPixmap::fromImage(UpdaterBitmaps::GetBitmap(UpdaterBitmaps::kBitmapAboutItemChecked)),
      QIcon::Normal, QIcon::On);
  const auto add = [this, &menu](const QString& text, int command, QAction* before) {
    auto* action = new QAction(text, &menu);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    menu.insertAction(before, action);
    return action;
  };
  add("About Updater...", kCommandAbout, nullptr)->setIcon(aboutIcon);
  menu.addSeparator();
  QAction* exit = add("Exit", kCommandExit, nullptr);

  const CUpdateInfo& info = *m_process.GetContext().info;
  // Under a forced update Exit is off until the run has finished. The popup items only appear
  // after the run has finished, between the separator and Exit.
  if (info.GetForceUpdate()) exit->setEnabled(false);
  if (!m_finished) return;
  exit->setEnabled(true);
  const std::string folder = m_process.GetContext().paths->GetUpdaterTempFolder();
  for (int i = 0; i < info.GetPopupItemCount(); ++i) {
    const CPopupMenuItem& item = *info.GetPopupItem(i);
    if (item.m_text == "-") {
      menu.insertSeparator(exit);
      continue;
    }
    QAction* action = add(Q(item.m_text), kCommandFirstPopupItem + i, exit);
    if (!item.m_bitmap.empty()) {
      // Only the file name of the item's bitmap is used, looked up in the updater's temporary
      // folder; an image that does not load leaves the item without an icon.
      const QImage bitmap(Q(folder + GetTextAfterLast(item.m_bitmap)));
      if (!bitmap.isNull()) action->setIcon(QIcon(QPixmap::fromImage(bitmap)));
    }
  }
}

// Every mouse event except the right button's release goes to the tray. The release builds the
// menu, which is not shown during a rollback.
void CModeSilent::OnTrayNotify(int iconId, uint32_t mouseMessage) {
  if (mouseMessage != WM_RBUTTONUP) {
    m_tray->OnIconNotify(iconId, mouseMessage);
    return;
  }
  BuildTrayMenu();
  if (!m_rollingBack) m_menu->popup(QCursor::pos());
}

void CModeSilent::OnCommand(int command) {
  if (m_detached) return;
  if (command == kCommandAbout) {
    m_process.Post(WM_SHOW_ABOUT);
  } else if (command == kCommandExit) {
    OnExit();
  } else if (command >= kCommandFirstPopupItem &&
             command < kCommandFirstPopupItem + static_cast<int>(CUpdateInfo::kMaxPopupItems)) {
    RunPopupItem(command - kCommandFirstPopupItem);
  }
}

// After the run has finished, Exit ends it at once and stops the finish timer so that Finish is
// not posted twice. Otherwise the user confirms first. While the dialog was open, the mode may
// have been detached or the run may have finished, so both are checked again.
void CModeSilent::OnExit() {
  if (m_finished) {
    m_finishTimer.stop();
    m_process.Post(WM_TASK_CONTROL, TASKCTL_FINISH);
    return;
  }
  const std::string name = m_process.GetContext().settings->GetApplicationName();
  const int result =
      Confirm(LoadLanguageString(10088), FormatLanguageString(10089, {name, name, name}));
  if (result != IDYES || m_detached) return;
  if (m_finished) {
    m_process.Post(WM_TASK_CONTROL, TASKCTL_FINISH);
    return;
  }
  // No thread stays waiting for an answer of a run that ends.
  CMainThreadRequests::GetInstance().CancelAll();
  m_process.Post(WM_TASK_CONTROL, TASKCTL_CANCEL);
}

void CModeSilent::RunPopupItem(int index) {
  const CUpdateInfo& info = *m_process.GetContext().info;
  if (index < 0 || index >= info.GetPopupItemCount()) return;
  const CPopupMenuItem& item = *info.GetPopupItem(index);
  // The location is unquoted and must pass IsOpenableLinkTarget. One that does not start with '/'
  // goes to the desktop opener; an absolute path is started with the item's parameters in the
  // application folder, with letGo set.
  const std::string location = StripLinkQuotes(item.m_location);
  // Text from the server: only web and mail addresses, and files of the
  // application and Updater.
  if (!IsOpenableLinkTarget(location, GetLinkFolders())) return;
  if (location.front() != '/') {
    platform::OpenWithDesktop(location);
    return;
  }
  platform::SShellRequest request{location, item.m_parameters,
                                  m_process.GetContext().paths->GetApplicationFolder()};
  request.letGo = true;
  platform::ShellExecute(request);
}

// Detaching first stops every further post and hides the icon, notifier and menu. The mode goes to
// DeleteWhenUnwound rather than being deleted here, since one of its modal confirmations may still
// be running.
CModeSilentWindow::~CModeSilentWindow() {
  if (!m_mode) return;
  m_mode->Detach();
  DeleteWhenUnwound(m_mode);
}

std::unique_ptr<CModeSilentWindow> CreateModeSilent(CUpdateProcess& process, int32_t initialStep,
                                                    const std::string& mode,
                                                    std::unique_ptr<ITrayHost> trayHost,
                                                    SSilentPauses pauses) {
  // The mode is created here and handed to the window, whose destructor detaches it and defers its
  // deletion.
  return std::make_unique<CModeSilentWindow>(
      new CModeSilent(process, initialStep, mode, std::move(trayHost), pauses));
}

/*
 * Shows the restore tool as a fixed-size dialog and drives one restore through a worker that
 * reports back through a mailbox. The constructor asks CRestoreTool for the previous version and
 * its explanation, lays out the controls and connects the mailbox's wake to Drain. Restore calls
 * StartRestore with the thread reference; the worker's posts are queued onto the main thread,
 * where OnMessage moves the progress bar, answers the close question through the presenter, and
 * ends the run on a done or error report. OnRestoreEnd is the single place that shows a failure
 * and gives back the Close button and Escape.
 */
#include "ui/RestoreDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "engine/Mailbox.h"
#include "engine/Message.h"
#include "engine/TaskProtocol.h"
#include "engine/UpdaterPresenter.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Settings.h"
#include "ui/ControlIds.h"
#include "ui/DeferredDelete.h"
#include "ui/UpdateErrorTexts.h"
#include "ui/UpdaterBitmaps.h"

using ControlIds::ToQString;
using ControlIds::WithId;

namespace {

// Fixed client size; every control below is placed by absolute coordinates inside it.
constexpr int kWidth = 360;
constexpr int kHeight = 212;

}  // namespace

CRestoreDlg::CRestoreDlg(IUpdaterPresenter& presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter), m_mailbox(std::make_shared<CMailbox>()) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowIcon(UpdaterBitmaps::GetIcon(UpdaterBitmaps::kIconRestore));
  setWindowTitle(ToQString(LoadLanguageString(10155)));
  // The size is fixed because the geometry below is absolute and would not follow a resize.
  setFixedSize(kWidth, kHeight);

  // Must run before GetExplanation below, whose text depends on the version found here.
  m_tool.FindPreviousVersion();
  auto* explanation = WithId(new QLabel(ToQString(m_tool.GetExplanation()), this), kExplanationId);
  explanation->setWordWrap(true);
  explanation->setTextFormat(Qt::PlainText);
  explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  explanation->setGeometry(10, 11, kWidth - 20, 98);
  auto* label = WithId(new QLabel(ToQString(LoadLanguageString(10157)), this), kProgressLabelId);
  label->setGeometry(10, 119, kWidth - 20, 18);
  m_progress = WithId(new QProgressBar(this), kProgressId);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_progress->setGeometry(10, 146, kWidth - 20, 23);

  m_restore = WithId(new QPushButton(ToQString(LoadLanguageString(10158)), this), kRestoreId);
  // Buttons are placed from the right and bottom edges: Restore at x 360 - 174 = 186, Close at 360
  // - 87 = 273, both at y 212 - 33 = 179.
  m_restore->setGeometry(kWidth - 174, kHeight - 33, 75, 23);
  m_restore->setDefault(true);
  connect(m_restore, &QPushButton::clicked, this, [this] { OnRestore(); });
  m_close = WithId(new QPushButton(ToQString(LoadLanguageString(10159)), this), kCloseId);
  m_close->setGeometry(kWidth - 87, kHeight - 33, 75, 23);
  // Close ends the dialog with IDOK, while Escape and the close box go through reject and give
  // IDCANCEL.
  connect(m_close, &QPushButton::clicked, this, [this] { done(IDOK); });

  // The worker reports through this mailbox; its posts wake the dialog's
  // loop, which handles them on the main thread.
  m_ref = CThreadRef(m_mailbox, reinterpret_cast<uintptr_t>(this));
  // The wake handler may fire after the dialog is gone, so the queued call holds a guarded pointer
  // and drops the drain once the dialog is destroyed.
  QPointer<CRestoreDlg> self(this);
  m_mailbox->SetWakeHandler([self] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
          if (self) self->Drain();
        },
        Qt::QueuedConnection);
  });
}

// The wake handler is cleared before the mailbox closes, so a late post from the worker can no
// longer queue a drain for this dialog.
CRestoreDlg::~CRestoreDlg() {
  m_mailbox->SetWakeHandler({});
  m_mailbox->Close();
}

int CRestoreDlg::DoModal() {
  if (!m_tool.CanRestore()) return IDCANCEL;
  CModalLoopScope scope;
  return exec();
}

// While a restore runs, Escape and the close box are ignored, so the dialog cannot end under the
// worker.
void CRestoreDlg::reject() {
  if (m_busy) return;
  done(IDCANCEL);
}

QWidget* CRestoreDlg::GetControl(int id) const {
  return ControlIds::Find(*this, id);
}

// Both buttons stay disabled until OnRestoreEnd. This keeps a second restore from starting and
// keeps Close from being pressed mid-run.
void CRestoreDlg::OnRestore() {
  m_busy = true;
  m_restore->setEnabled(false);
  m_close->setEnabled(false);
  // The restore information's path is used as the error detail only when the start fails as a
  // damaged file.
  const std::string file = m_tool.GetRestoreFolder() + CRestoreTool::kRestoreInfoFileName;
  // A restore information that cannot be read restores nothing and must
  // not pass for a clean restore.
  int error = UPDATE_ERROR_UNKNOWN;
  std::string reason;
  // A start that fails at once ends here. Otherwise the end arrives later as WM_TASK_DONE or
  // WM_TASK_ERROR through Drain.
  if (!m_tool.StartRestore(m_ref, &error, &reason))
    OnRestoreEnd(false, error, error == UPDATE_ERROR_FILE_CORRUPT ? file : std::string(), reason);
}

// Handles every message that is due now, so a single wake can carry several posts.
void CRestoreDlg::Drain() {
  while (auto message = m_mailbox->TakeDue(CMailbox::Clock::now())) OnMessage(*message);
}

void CRestoreDlg::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_TOTAL_PROGRESS:
      // The worker's percentage is taken as it stands; the bar's range of 0 to 100 bounds it.
      m_progress->setValue(static_cast<int>(message.m_wParam));
      break;
    case WM_QUESTION: {
      // Only the close-application question is answered; any other question is left without an
      // answer.
      if (message.m_wParam != QUESTION_CLOSE_APPLICATION) break;
      const std::string name = CSettings::GetInstance().GetApplicationName();
      const int answer = m_presenter.ShowConfirmDialog(
          LoadLanguageString(10092), LoadLanguageString(10094),
          FormatLanguageString(10093, {message.m_text, name, message.m_text}),
          LoadLanguageString(10003), LoadLanguageString(10004));
      // The worker learns the choice here; any button other than Yes counts as No.
      m_tool.AnswerCloseQuestion(answer == IDYES);
      break;
    }
    case WM_TASK_DONE:
      OnRestoreEnd(true, 0, {});
      break;
    case WM_TASK_ERROR:
      // The error code comes in wParam, the detail in the first text and the refusal reason in the
      // second.
      OnRestoreEnd(false, static_cast<int>(message.m_wParam), message.m_text, message.m_text2);
      break;
    default:
      break;
  }
}

void CRestoreDlg::OnRestoreEnd(bool succeeded, int error, const std::string& detail,
                               const std::string& reason) {
  std::string failedPath;
  // Only a success can recurse, and the recursive call passes false, so this goes at most one
  // level deep; it reports the path that could not be written as a write error.
  if (!m_tool.OnRestoreDone(succeeded, &failedPath) && succeeded) {
    // Restored, but the version or sections could not be written: the next
    // start completes the restore from its journal.
    return OnRestoreEnd(false, UPDATE_ERROR_WRITE_FILE, failedPath);
  }
  if (succeeded) {
    m_progress->setValue(100);
  } else {
    SUpdateErrorTexts texts = GetUpdateErrorTexts(
        error, detail, 0, CSettings::GetInstance().GetApplicationName(), CFunctions::GetInstance());
    // Example: a detail of "a\nb\n" gives an explanation that names "a" and a More text of "a\nb".
    // A detail without a newline is used whole in both places.
    if (error == UPDATE_ERROR_FILE_NOT_FOUND) {
      // Backups the restore needs are missing (their paths one a line): the
      // first one named in full, all of them under More.
      texts.explanation = FormatLanguageString(10109, {detail.substr(0, detail.find('\n'))});
      texts.more = detail.substr(0, detail.find_last_not_of('\n') + 1);
    }
    // A refusal says why, as stderr and the log do, rather than only
    // naming the last part of a folder it cannot write.
    UseRefusalReason(texts, reason);
    m_presenter.ShowErrorDialog(texts.caption, LoadLanguageString(10095), texts.explanation,
                                texts.more, LoadLanguageString(10001), LoadLanguageString(10096));
  }
  // After any end, Close is enabled and Restore stays disabled, so one dialog never restores
  // twice; clearing the busy flag lets Escape work again.
  m_close->setEnabled(true);
  m_restore->setEnabled(false);
  m_busy = false;
}

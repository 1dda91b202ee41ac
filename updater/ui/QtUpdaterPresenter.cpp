/*
 * Shows the updater's boxes and dialogs with Qt, falling back to the standard-error presenter when
 * no window can be shown. Each Show method builds its dialog in a lambda and hands it to
 * RunDialog, which runs it directly on the main thread or through the main-thread requests from
 * any other. The fallback path also writes the box's text to the log when the log is open.
 * CQtRunModes makes the windowed run-mode windows and leaves every other mode to the built-in
 * factory.
 */
#include "ui/QtUpdaterPresenter.h"

#include <QMessageBox>

#include <cstdio>

#include "foundation/Log.h"
#include "ui/DeferredDelete.h"
#include "ui/MessageDlg.h"
#include "ui/ModeFullSheet.h"
#include "ui/ModeSilent.h"
#include "ui/QtApplication.h"
#include "ui/QtPump.h"
#include "ui/UpdaterAboutDlg.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A window is shown on the main thread, asked for from another thread
// through the main-thread requests; false when no window can be shown.
bool CanShowWindows() {
  // Only the main thread may create the application; another thread can only use one that exists.
  return CQtApplication::IsMainThread() ? CQtApplication::Ensure() : CQtApplication::Exists();
}

bool IsWindowedMode(const std::string& mode) {
  return mode == "full" || mode == "silent" || mode == "verysilent";
}

// Runs a dialog where windows live and gives its result.
template <typename Make>
int RunDialog(Make make, int fallback) {
  if (CQtApplication::IsMainThread()) {
    auto dialog = make();
    return dialog->DoModal();
  }
  return CMainThreadRequests::GetInstance().Ask(
      [make]() -> std::unique_ptr<QDialog> { return make(); },
      [](QDialog&, int result) { return result; }, fallback);
}

void LogBox(const std::string& caption, const std::string& title, const std::string& text) {
  CLog& log = CLog::GetInstance();
  if (!log.IsOpen()) return;
  // A title is added after ": " only when non-empty: caption "Updater" with no title logs "BOX:
  // Updater".
  log.WriteOwn("BOX: " + caption + (title.empty() ? "" : ": " + title));
  log.WriteOwn("  " + text);
}

}  // namespace

void CQtUpdaterPresenter::ShowErrorBox(const std::string& text) {
  if (!CanShowWindows()) {
    CStderrPresenter::ShowErrorBox(text);
    LogBox("Updater", {}, text);
    return;
  }
  RunDialog(
      [text] {
        // The local subclass gives QMessageBox the DoModal that RunDialog calls on the main
        // thread.
        struct CBox : QMessageBox {
          int DoModal() {
            CModalLoopScope scope;
            return exec();
          }
        };
        auto box = std::make_unique<CBox>();
        box->setIcon(QMessageBox::Critical);
        box->setWindowTitle("Updater");
        box->setText(Q(text));
        box->setStandardButtons(QMessageBox::Ok);
        return box;
      },
      IDOK);
}

int CQtUpdaterPresenter::ShowConfirmDialog(const std::string& caption, const std::string& title,
                                           const std::string& explanation, const std::string& yes,
                                           const std::string& no) {
  if (!CanShowWindows()) {
    const int answer = CStderrPresenter::ShowConfirmDialog(caption, title, explanation, yes, no);
    LogBox(caption, title, explanation);
    return answer;
  }
  return RunDialog(
      [=] {
        return std::make_unique<CConfirmDlg>(Q(caption), Q(title), Q(explanation), Q(yes), Q(no));
      },
      IDCANCEL);
}

void CQtUpdaterPresenter::ShowErrorDialog(const std::string& caption, const std::string& title,
                                          const std::string& explanation, const std::string& more,
                                          const std::string& ok, const std::string& moreButton) {
  if (!CanShowWindows()) {
    CStderrPresenter::ShowErrorDialog(caption, title, explanation, more, ok, moreButton);
    // The extra text is added after a space only when there is some.
    LogBox(caption, title, explanation + (more.empty() ? "" : " " + more));
    return;
  }
  RunDialog(
      [=] {
        return std::make_unique<CErrorDlg>(Q(caption), Q(title), Q(explanation), Q(more), Q(ok),
                                           Q(moreButton));
      },
      IDOK);
}

void CQtUpdaterPresenter::ShowInfoDialog(const std::string& caption, const std::string& title,
                                         const std::string& explanation, const std::string& ok) {
  if (!CanShowWindows()) {
    CStderrPresenter::ShowInfoDialog(caption, title, explanation, ok);
    LogBox(caption, title, explanation);
    return;
  }
  RunDialog([=] { return std::make_unique<CInfoDlg>(Q(caption), Q(title), Q(explanation), Q(ok)); },
            IDOK);
}

void CQtUpdaterPresenter::ShowWarningDialog(const std::string& caption, const std::string& title,
                                            const std::string& explanation, const std::string& ok) {
  if (!CanShowWindows()) {
    CStderrPresenter::ShowWarningDialog(caption, title, explanation, ok);
    LogBox(caption, title, explanation);
    return;
  }
  RunDialog(
      [=] { return std::make_unique<CWarningDlg>(Q(caption), Q(title), Q(explanation), Q(ok)); },
      IDOK);
}

void CQtUpdaterPresenter::ShowAboutBox() {
  if (!CanShowWindows()) {
    CStderrPresenter::ShowAboutBox();
    return;
  }
  RunDialog([] { return std::make_unique<CUpdaterAboutDlg>(); }, IDOK);
}

std::unique_ptr<IRunModeWindow> CQtRunModes::CreateRunModeWindow(const std::string& mode,
                                                                 CUpdateProcess& process,
                                                                 int32_t currentTask) {
  // A windowed mode with no display and no application gets no window, the same test
  // DescribeMissingWindow uses for its message.
  if (IsWindowedMode(mode) && !CQtApplication::HasDisplay() && !CQtApplication::Exists())
    return nullptr;
  // When Ensure fails for "full", it is not a silent mode either, so it goes on to the built-in
  // factory.
  if (mode == "full" && CQtApplication::Ensure()) return CreateModeFullWindow(process, currentTask);
  if (mode == "silent" || mode == "verysilent") {
    if (!CQtApplication::Ensure()) return nullptr;
    return CreateModeSilent(process, currentTask, mode);
  }
  return m_builtIn.CreateRunModeWindow(mode, process, currentTask);
}

std::string CQtRunModes::DescribeMissingWindow(const std::string& mode) const {
  if (IsWindowedMode(mode) && !CQtApplication::HasDisplay() && !CQtApplication::Exists())
    return "the run mode \"" + mode + "\" needs a display, and there is none";
  return IRunModeFactory::DescribeMissingWindow(mode);
}

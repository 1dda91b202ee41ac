// The tool dialogs of the start-up, shown by the presenter on the main
// thread; without a display each names itself on stderr and changes nothing.
#include "ui/LanguageDlg.h"
#include "ui/LogViewerDlg.h"
#include "ui/ProxySettingsDlg.h"
#include "ui/QtApplication.h"
#include "ui/QtUpdaterPresenter.h"
#include "ui/RestoreDlg.h"

void CQtUpdaterPresenter::ShowProxySettingsDialog() {
  if (!CQtApplication::Ensure()) {
    CStderrPresenter::ShowProxySettingsDialog();
    return;
  }
  CProxySettingsDlg dialog;
  dialog.DoModal();
}

void CQtUpdaterPresenter::ShowLogViewer() {
  if (!CQtApplication::Ensure()) {
    CStderrPresenter::ShowLogViewer();
    return;
  }
  CLogViewerDlg dialog;
  dialog.DoModal();
}

void CQtUpdaterPresenter::ShowLanguageDialog() {
  if (!CQtApplication::Ensure()) {
    CStderrPresenter::ShowLanguageDialog();
    return;
  }
  CLanguageDlg dialog;
  dialog.DoModal();
}

void CQtUpdaterPresenter::ShowRestoreDialog() {
  if (!CQtApplication::Ensure()) {
    CStderrPresenter::ShowRestoreDialog();
    return;
  }
  CRestoreDlg dialog(*this);
  dialog.DoModal();
}

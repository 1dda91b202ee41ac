/*
 * Shows the current application's log file in a resizable dialog with a read-only monospaced
 * editor and an OK button. The constructor reads the whole file, cuts it at its first NUL and
 * falls back to a language string naming the application when the file cannot be read. Layout
 * places the two controls by hand, both at construction and on every resize.
 */
#include "ui/LogViewerDlg.h"

#include <QPushButton>

#include "engine/UpdaterPresenter.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/FileRead.h"
#include "ui/ControlIds.h"
#include "ui/DeferredDelete.h"
#include "ui/ReadOnlyEdit.h"
#include "ui/UpdaterBitmaps.h"

using ControlIds::ToQString;
using ControlIds::WithId;

CLogViewerDlg::CLogViewerDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowIcon(UpdaterBitmaps::GetIcon(UpdaterBitmaps::kIconLogViewer));
  setSizeGripEnabled(true);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(640, 480);

  const std::string path = GetLogFilePath();
  // The caption is language string 10167 followed by the log file's full path.
  setWindowTitle(ToQString(LoadLanguageString(10167) + " - " + path));

  m_edit = WithId(new CReadOnlyEdit(this), kEditId);
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Lines are not wrapped, so long log lines scroll sideways; both scroll bars are always shown.
  m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(15);
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::PreferQuality);
  m_edit->setFont(font);

  std::string text;
  if (!ReadLogText(path, text)) {
    // When the file cannot be read, the editor shows language string 10168 filled with the
    // application name instead.
    text = FormatLanguageString(10168, {CSettings::GetInstance().GetApplicationName()});
  }
  // The log text is decoded as UTF-8 with its exact length.
  m_edit->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));

  m_ok = WithId(new QPushButton(ToQString(LoadLanguageString(10001)), this), kOkId);
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, [this] { done(IDOK); });
  // Layout uses both m_edit and m_ok, so it runs only after both exist.
  Layout();
}

std::string CLogViewerDlg::GetLogFilePath() {
  return CPaths::GetInstance().GetUpdaterFolder() +
         CLog::GetLogFileName(CSettings::GetInstance().GetApplicationName());
}

bool CLogViewerDlg::ReadLogText(const std::string& path, std::string& text) {
  // Opened for reading only, so a run that writes the log meanwhile is not
  // hindered; what was written up to now is shown.
  if (!platform::ReadWholeFile(path, text)) return false;
  const size_t nul = text.find('\0');
  // Text after the first NUL is dropped, for example the padding of a preallocated file.
  if (nul != std::string::npos) text.resize(nul);
  return true;
}

int CLogViewerDlg::DoModal() {
  CModalLoopScope scope;
  return exec();
}

void CLogViewerDlg::reject() {
  done(IDCANCEL);
}

QWidget* CLogViewerDlg::GetControl(int id) const {
  return ControlIds::Find(*this, id);
}

void CLogViewerDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

void CLogViewerDlg::Layout() {
  const int w = width();
  const int h = height();
  // Both are placed from the current size: at 640x480 OK sits at (558, 447) and the editor is
  // 620x427, leaving a 53 px band at the bottom.
  m_ok->setGeometry(w - 82, h - 33, 72, 23);
  m_edit->setGeometry(10, 10, w - 20, h - 53);
}

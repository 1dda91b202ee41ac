/*
 * Routes focus changes of registered controls to the subclass's per-id focus steps, lets OK or
 * Apply commit the field being edited, and queues the beep-and-refocus that a refused field asks
 * for. WatchFocus must run for a control before its focus changes reach OnItemFocus or
 * OnItemKillFocus.
 */
#include "Dialogs/FieldDialog.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QPixmap>

#include "Misc/ErrCode.h"
#include "Resources.h"

CFieldDialog::CFieldDialog(QWidget* pParent) : QDialog(pParent) {}

void CFieldDialog::WatchFocus(QWidget* pWidget, int nId) {
  m_watched[pWidget] = nId;
  pWidget->installEventFilter(this);
}

// The event is never consumed here: after the id's step runs, it still goes on to QDialog's filter
// and then to the widget.
bool CFieldDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::FocusIn || pEvent->type() == QEvent::FocusOut) {
    const auto it = m_watched.find(pWatched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(pEvent)->reason();
    if (it != m_watched.end() && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
      if (pEvent->type() == QEvent::FocusIn) {
        OnItemFocus(it->second);
      } else {
        OnItemKillFocus(it->second, QApplication::focusWidget());
      }
    }
  }
  return QDialog::eventFilter(pWatched, pEvent);
}

void CFieldDialog::CommitFocusedField() {
  const auto it = m_watched.find(focusWidget());
  if (it != m_watched.end()) CommitField(it->second);
}

// Queued, so OnRefocusControl runs only after the focus event being handled has returned. Its
// OtherFocusReason focus then passes this filter's reason check.
void CFieldDialog::PostRefocusControl(int nId) {
  QMetaObject::invokeMethod(
      this, [this, nId] { OnRefocusControl(nId); }, Qt::QueuedConnection);
}

void CFieldDialog::OnRefocusControl(int nId) {
  FocusDlgItemWithBeep(m_items, nId);
}

QPixmap LoadDialogBitmap(int nId, const char* pszSource) {
  TORVANE_VERIFY(!LoadResourceBitmap(nId).isNull(), pszSource);
  return LoadTransparentPixmap(nId);
}

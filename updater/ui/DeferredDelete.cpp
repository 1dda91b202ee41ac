/*
 * Counts nested modal loops in a file-wide depth that each CModalLoopScope raises for its
 * lifetime. DeleteWhenUnwound deletes at once at depth 0; otherwise it hides the object and queues
 * a guarded pointer, which the outermost scope's destructor deletes. CloseModalWindows ends
 * visible menus and modal dialogs, and CloseModalWindowsSoon queues it to the application object's
 * thread.
 */
#include "ui/DeferredDelete.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

int g_depth = 0;

std::vector<QPointer<QObject>>& Waiting() {
  static std::vector<QPointer<QObject>> waiting;
  return waiting;
}

}  // namespace

CModalLoopScope::CModalLoopScope() {
  ++g_depth;
}

CModalLoopScope::~CModalLoopScope() {
  if (--g_depth > 0) return;
  // The queue is taken before any delete runs, so the destructors can never change the vector
  // being walked; a QPointer already null deletes nothing.
  std::vector<QPointer<QObject>> waiting;
  waiting.swap(Waiting());
  for (const QPointer<QObject>& object : waiting) delete object.data();
}

int CModalLoopScope::GetDepth() {
  return g_depth;
}

void DeleteWhenUnwound(QObject* object) {
  if (!object) return;
  if (g_depth == 0) {
    delete object;
    return;
  }
  if (auto* widget = qobject_cast<QWidget*>(object)) widget->hide();
  Waiting().emplace_back(object);
}

void CloseModalWindows() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
      menu->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isModal()) {
      // The base's end, not a dialog's own reject, which may ask first.
      dialog->QDialog::done(QDialog::Rejected);
    }
  }
}

void CloseModalWindowsSoon() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(
      application, [] { CloseModalWindows(); }, Qt::QueuedConnection);
}

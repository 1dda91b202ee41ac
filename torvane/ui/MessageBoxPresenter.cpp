/*
 * Maps the catalogue's buttons and icons onto a modal QMessageBox owned by the focused widget's
 * window, and turns the button pressed into kMsgOk or kMsgCancel. The assertion handler shows its
 * box when a QApplication exists, otherwise writes the text to stderr, and then ends the process.
 */
#include "MessageBoxPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <unistd.h>
#include <cstdio>

namespace {

// Information, and any icon value the switch does not list, falls through to the Information icon.
QMessageBox::Icon ToQtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Stop:
      return QMessageBox::Critical;
    case MsgIcon::Exclamation:
      return QMessageBox::Warning;
    case MsgIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

QWidget* CMessageBoxPresenter::FocusOwner() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->window() : nullptr;
}

int CMessageBoxPresenter::Show(const std::string& title, const std::string& text,
                               MsgButtons buttons, MsgIcon icon) {
  // Any value other than OkCancel gives a box with a single Ok button.
  const QMessageBox::StandardButtons qtButtons =
      buttons == MsgButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text),
                  qtButtons, FocusOwner());
  // File names and user text go into some messages; never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  if (buttons == MsgButtons::OkCancel) box.setEscapeButton(QMessageBox::Cancel);
  // Any result other than Ok counts as kMsgCancel.
  return box.exec() == QMessageBox::Ok ? kMsgOk : kMsgCancel;
}

void ShowAssertionBoxAndExit(const char*, int, const std::string& text) {
  // qobject_cast tells a widget application from a console-only one or none at all, where no box
  // can be shown.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ASSERTION FAILURE"),
                    QString::fromStdString(text), QMessageBox::Ok, nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  } else {
    std::fprintf(stderr, "ASSERTION FAILURE\n%s\n", text.c_str());
  }
  // Nothing may run after a broken invariant: no destructors, no saving.
  _exit(9999);
}

/*
 * Tests for CMessageBoxPresenter::Show and ShowAssertionBoxAndExit, checking the modal box each
 * one raises. Both calls block in the box's own event loop. So before each call a test queues a
 * zero-delay timer. The timer runs inside that loop, reads the box's title, text, buttons, icon
 * and parent, and clicks a button to end the loop. The death test runs the assertion box in a
 * child process and checks how that process exits.
 */
#include "MessageBoxPresenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace {

// What the timer read off the box; owner is the box's parent widget, null when the box has none.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
};

// Once the box is up, notes what it shows and presses the given button.
void PressWhenShown(QMessageBox::StandardButton press, SeenBox& seen) {
  // A zero timeout fires only once an event loop runs, which here is the box's own loop, so the
  // box is already up. seen is captured by reference and must outlive the call to Show.
  QTimer::singleShot(0, [press, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no modal message box";
      // Do not leave a box waiting for a click that never comes.
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* other = qobject_cast<QMessageBox*>(widget)) other->reject();
      return;
    }
    seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon(),
            box->parentWidget()};
    // The click ends the box's loop, so Show returns the result of this button.
    box->button(press)->click();
  });
}

TEST(MessageBoxPresenter, ShowsTheMessageInTheAskedStyleAndReturnsTheButton) {
  // Each row gives what Show is asked for, the button the timer presses, the Qt buttons and icon
  // the box must show, and what Show must return. For example, OkCancel with Information and
  // Cancel pressed must show Ok|Cancel with the Information icon and return kMsgCancel.
  const struct {
    MsgButtons buttons;
    MsgIcon icon;
    QMessageBox::StandardButton press;
    QMessageBox::StandardButtons qtButtons;
    QMessageBox::Icon qtIcon;
    int result;
  } cases[] = {
      {MsgButtons::Ok, MsgIcon::Stop, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Critical,
       kMsgOk},
      {MsgButtons::OkCancel, MsgIcon::Information, QMessageBox::Cancel,
       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Information, kMsgCancel},
      {MsgButtons::OkCancel, MsgIcon::Exclamation, QMessageBox::Ok,
       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, kMsgOk},
  };
  CMessageBoxPresenter presenter;
  for (const auto& c : cases) {
    SeenBox seen;
    PressWhenShown(c.press, seen);
    // The text holds a newline, tags, a backslash and an ampersand, and the box must show it
    // exactly as given.
    EXPECT_EQ(presenter.Show("File Error", "Line one\n<b>C:\\x & y</b>", c.buttons, c.icon),
              c.result);
    EXPECT_EQ(seen.title, QStringLiteral("File Error"));
    EXPECT_EQ(seen.text, QStringLiteral("Line one\n<b>C:\\x & y</b>"));
    EXPECT_EQ(seen.buttons, c.qtButtons);
    EXPECT_EQ(seen.icon, c.qtIcon);
  }
}

TEST(MessageBoxPresenter, BoxBelongsToTheWindowWithTheFocus) {
  CMessageBoxPresenter presenter;
  SeenBox seen;
  // With no widget focused, the box must get no parent.
  if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
  PressWhenShown(QMessageBox::Ok, seen);
  presenter.Show("T", "no focus", MsgButtons::Ok, MsgIcon::Stop);
  EXPECT_EQ(seen.owner, nullptr);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  layout->addWidget(edit);
  window.show();
  window.activateWindow();
  edit->setFocus();
  // Lets the window's activation and the focus change take effect before the assertion checks
  // them.
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);

  PressWhenShown(QMessageBox::Ok, seen);
  presenter.Show("T", "focus", MsgButtons::Ok, MsgIcon::Stop);
  // The owner is the edit's top-level window, not the focused edit itself.
  EXPECT_EQ(seen.owner, &window);
}

TEST(AssertionBoxDeathTest, ShowsTheFailureThenEndsWithCode9999) {
  // The block runs in a child process. A wrong or missing box makes the timer exit with 1 or 2, so
  // the expected code is not seen. Only the low 8 bits of an exit status survive, hence 9999 &
  // 255.
  EXPECT_EXIT(
      {
        QTimer::singleShot(0, [] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (!box) _exit(1);
          if (box->windowTitle() != QStringLiteral("ASSERTION FAILURE") ||
              box->icon() != QMessageBox::Critical || box->standardButtons() != QMessageBox::Ok ||
              box->parentWidget() != nullptr || box->text() != QStringLiteral("File: X \nLine#: 3"))
            _exit(2);
          box->button(QMessageBox::Ok)->click();
        });
        ShowAssertionBoxAndExit("Misc\\X", 3, "File: X \nLine#: 3");
      },
      ::testing::ExitedWithCode(9999 & 255), "");
}

}  // namespace

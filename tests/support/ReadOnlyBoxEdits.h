// Every way a user can try to change the text of a box from the keyboard,
// the clipboard, a drop or the box's own menu: the edit keys with their
// alternates, typed text, a text dropped on it, the middle button, and each
// enabled item of its context menu. A read-only box must come through each
// of them with its text as it was; a window adds its own commands (the main
// window's edit commands) as more rows.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

struct SBoxEdit {
  std::string name;
  std::function<void(QWidget& box)> apply;
};

// The text a box shows (line edits, text boxes and spin boxes).
inline QString BoxText(QWidget& box) {
  if (auto* p = qobject_cast<QLineEdit*>(&box)) return p->text();
  if (auto* p = qobject_cast<QPlainTextEdit*>(&box)) return p->toPlainText();
  if (auto* p = qobject_cast<QTextEdit*>(&box)) return p->toPlainText();
  if (auto* p = qobject_cast<QAbstractSpinBox*>(&box)) return p->text();
  return QString();
}

// Puts a text back after a row that changed it, so that each row starts
// from the same box.
inline void SetBoxText(QWidget& box, const QString& text) {
  if (auto* p = qobject_cast<QLineEdit*>(&box)) p->setText(text);
  if (auto* p = qobject_cast<QPlainTextEdit*>(&box)) p->setPlainText(text);
  if (auto* p = qobject_cast<QTextEdit*>(&box)) p->setPlainText(text);
  if (auto* p = qobject_cast<QAbstractSpinBox*>(&box))
    if (auto* pEdit = p->findChild<QLineEdit*>()) pEdit->setText(text);
}

inline void SelectAllOfBox(QWidget& box) {
  if (auto* p = qobject_cast<QLineEdit*>(&box)) p->selectAll();
  if (auto* p = qobject_cast<QPlainTextEdit*>(&box)) p->selectAll();
  if (auto* p = qobject_cast<QTextEdit*>(&box)) p->selectAll();
  if (auto* p = qobject_cast<QAbstractSpinBox*>(&box)) p->selectAll();
}

// The widget that takes the mouse and the drops over the box's middle: a
// text box's viewport, a spin box's line edit, else the box itself.
inline QWidget& BoxMouseTarget(QWidget& box) {
  QWidget* pChild = box.childAt(box.rect().center());
  return pChild ? *pChild : box;
}

// Offers a text to the box as a drag over its middle would, and drops it
// where the drag was taken.
inline void DropTextOnBox(QWidget& box, const QString& text) {
  QWidget& target = BoxMouseTarget(box);
  QMimeData data;
  data.setText(text);
  const QPointF at = QPointF(target.rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return;
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&target, &move);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
}

// Asks for the box's context menu and, when one shows with an enabled item
// of that name ("Paste"), runs it; the menu is closed either way.
inline void RunBoxContextMenuItem(QWidget& box, const QString& item) {
  QWidget& target = BoxMouseTarget(box);
  const QPoint at = target.rect().center();
  const auto runShownMenu = [item] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!pMenu) return;
    for (QAction* pAction : pMenu->actions()) {
      QString text = pAction->text();
      text.remove(QLatin1Char('&'));
      text = text.section(QLatin1Char('\t'), 0, 0);
      if (text == item && pAction->isEnabled()) pAction->trigger();
    }
    pMenu->close();
  };
  // A menu run by exec() is closed from inside its own loop.
  QTimer::singleShot(0, runShownMenu);
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target.mapToGlobal(at));
  QApplication::sendEvent(&target, &menu);
  runShownMenu();
  QApplication::processEvents();
}

// The rows every read-only box goes through; each starts with the whole
// text selected and "PASTED" on the clipboard. (Enter is left to the
// window: a line box's Enter belongs to its dialog.)
inline std::vector<SBoxEdit> ReadOnlyBoxEdits() {
  const auto key = [](Qt::Key nKey, Qt::KeyboardModifiers modifiers = {}) {
    return [nKey, modifiers](QWidget& box) { QTest::keyClick(&box, nKey, modifiers); };
  };
  std::vector<SBoxEdit> rows = {
      {"Ctrl+V", key(Qt::Key_V, Qt::ControlModifier)},
      {"Shift+Insert", key(Qt::Key_Insert, Qt::ShiftModifier)},
      {"Ctrl+X", key(Qt::Key_X, Qt::ControlModifier)},
      {"Shift+Delete", key(Qt::Key_Delete, Qt::ShiftModifier)},
      {"Delete", key(Qt::Key_Delete)},
      {"Backspace", key(Qt::Key_Backspace)},
      {"Ctrl+Z", key(Qt::Key_Z, Qt::ControlModifier)},
      {"Alt+Backspace", key(Qt::Key_Backspace, Qt::AltModifier)},
      {"Ctrl+Y", key(Qt::Key_Y, Qt::ControlModifier)},
      {"Ctrl+Shift+Z", key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)},
      {"typed text", [](QWidget& box) { QTest::keyClicks(&box, QStringLiteral("7x")); }},
      {"Ctrl+A, Ctrl+X, then Ctrl+Z",
       [](QWidget& box) {
         QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
         QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
       }},
      {"Ctrl+A, Shift+Delete, then Alt+Backspace",
       [](QWidget& box) {
         QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(&box, Qt::Key_Delete, Qt::ShiftModifier);
         QTest::keyClick(&box, Qt::Key_Backspace, Qt::AltModifier);
       }},
      {"a dropped text", [](QWidget& box) { DropTextOnBox(box, QStringLiteral("DROPPED")); }},
      {"the middle button",
       [](QWidget& box) {
         QTest::mouseClick(&BoxMouseTarget(box), Qt::MiddleButton, {},
                           BoxMouseTarget(box).rect().center());
       }},
  };
  for (const char* pszItem : {"Undo", "Redo", "Cut", "Paste", "Delete"}) {
    rows.push_back({std::string("the context menu's ") + pszItem, [pszItem](QWidget& box) {
                      RunBoxContextMenuItem(box, QString::fromLatin1(pszItem));
                    }});
  }
  return rows;
}

// Runs each row on the box, which has the focus; one failure per row that
// changed the text. focusBox gives the box the focus again after a row.
inline void ExpectEachEditLeavesTheBox(QWidget& box, const std::string& boxName,
                                       const std::vector<SBoxEdit>& rows,
                                       const std::function<void()>& focusBox) {
  const QString before = BoxText(box);
  ASSERT_FALSE(before.isEmpty()) << boxName << ": a box without text shows nothing";
  for (const SBoxEdit& row : rows) {
    focusBox();
    SelectAllOfBox(box);
    QApplication::clipboard()->setText(QStringLiteral("PASTED"));
    if (QApplication::clipboard()->supportsSelection())
      QApplication::clipboard()->setText(QStringLiteral("PASTED"), QClipboard::Selection);
    row.apply(box);
    QApplication::processEvents();
    EXPECT_EQ(BoxText(box).toStdString(), before.toStdString()) << boxName << ", " << row.name;
    if (BoxText(box) != before) SetBoxText(box, before);
  }
}

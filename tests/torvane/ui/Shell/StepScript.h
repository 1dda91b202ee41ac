// A person's steps through the program's own windows: each step runs from
// the event loop once the state it needs holds, keys go where a keyboard
// sends them (the open popup, else the widget with the focus), and the
// pointer moves and clicks through the window under it, as the window
// system delivers them.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComponentMenu.h"
#include "Controls/ComponentPopupMenu.h"
#include "support/TypedAsShown.h"

// Where a key goes: the open popup (a menu, a list's drop-down) or what has
// the focus in it, else the widget with the focus.
inline QWidget* KeyTarget() {
  if (QWidget* pPopup = QApplication::activePopupWidget()) {
    QWidget* pFocus = pPopup->focusWidget();
    return pFocus ? pFocus : pPopup;
  }
  if (QWidget* pFocus = QApplication::focusWidget()) return pFocus;
  return QApplication::activeWindow();
}

// True while the program runs more event loops (beyond nBaseLevel) than it
// has windows open that hold one: the modal windows and the popups. A window
// has then closed while its loop has not yet returned to the code that
// opened it (the search's progress dialog, before the search's results are
// shown), or the program waits in a loop of its own: what the steps look at
// is half done until the loop returns.
inline bool InsideALoopWithoutItsWindow(int nBaseLevel) {
  int nWindows = 0;
  for (QWidget* pWindow : QApplication::topLevelWidgets())
    if (pWindow->isVisible() && (pWindow->isModal() || pWindow->windowType() == Qt::Popup))
      ++nWindows;
  return QThread::currentThread()->loopLevel() - nBaseLevel > nWindows;
}

// Steps run from the event loop, each once the state it needs holds; so they
// also run inside the loops of the windows they open (edit windows, menus,
// dialogs), but never inside a loop whose window has gone, and only once the
// keys and clicks sent before have been given. Those are given one a round,
// each from a loop of its own, so that one that opens a window does not hold
// up the steps that work in it.
class StepScript {
 public:
  // act returns false to be run again at the next round (a key pressed
  // until the state it looks for comes).
  void Then(std::string what, std::function<bool()> ready, std::function<bool()> act) {
    m_steps.push_back({std::move(what), std::move(ready), std::move(act)});
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send([key, modifiers] { QTest::keyClick(KeyTarget(), key, modifiers); });
  }
  // The whole text to where the keys go when it is sent.
  void Type(const QString& text) {
    Send([text] { QTest::keyClicks(KeyTarget(), text); });
  }
  // Typed as a person types it: capitals and "(" with Shift held.
  void TypeAsShown(const QString& text) {
    Send([text] { ::TypeAsShown(KeyTarget(), text); });
  }
  // Typed key by key, as a person types it, each key going where the
  // keyboard sends it by then: a key that opens a window sends the next
  // ones there.
  void TypeKeys(const QString& text) {
    for (const QChar c : text) Send([c] { ::TypeAsShown(KeyTarget(), QString(c)); });
  }
  // The pointer moved to the point of the widget (its centre when null),
  // through the window the widget is in, as the window system tells it.
  void Point(QWidget* pWidget, QPoint at = QPoint()) {
    Send([pWidget, at] {
      QWindow* pWindow = nullptr;
      const QPoint point = InWindow(pWidget, at, pWindow);
      QTest::mouseMove(pWindow, point);
    });
  }
  // A click of the left button there: where the pointer is elsewhere, it
  // moves first; where it is already, only the button is pressed and
  // released, as a person clicks without moving the mouse.
  void Click(QWidget* pWidget, QPoint at = QPoint()) {
    Send([pWidget, at] {
      QWindow* pWindow = nullptr;
      const QPoint point = InWindow(pWidget, at, pWindow);
      QTest::mouseClick(pWindow, Qt::LeftButton, Qt::NoModifier, point);
    });
  }
  // pMain is the window the window manager activates again when a dialog
  // over it closes (the offscreen platform leaves none active).
  bool Run(QWidget* pMain, int nGiveUpMs) {
    m_nBaseLevel = QThread::currentThread()->loopLevel();
    QTimer round;
    round.setInterval(2);
    QObject::connect(&round, &QTimer::timeout, [this, pMain] {
      if (InsideALoopWithoutItsWindow(m_nBaseLevel)) return;
      if (!QApplication::activeWindow() && !QApplication::activeModalWidget() &&
          !QApplication::activePopupWidget())
        QApplication::setActiveWindow(pMain);
      if (m_bGiving) return;
      // One key or click a round: what the one before set off (a window it
      // opens, a message it posts) comes first, as with a person's hands.
      if (!m_inputs.empty()) {
        GiveNext();
        return;
      }
      if (m_nDone >= m_steps.size()) return;
      Step& step = m_steps[m_nDone];
      if (step.ready() && step.act()) ++m_nDone;
    });
    round.start();
    return QTest::qWaitFor([this] { return m_nDone == m_steps.size() && Idle(); }, nGiveUpMs);
  }
  // The step that did not come, with where the keys went then.
  std::string Stuck() const {
    if (m_nDone >= m_steps.size()) return "";
    QWidget* pTarget = KeyTarget();
    return m_steps[m_nDone].what + " (keys went to " +
           (pTarget ? std::string(pTarget->metaObject()->className()) + " \"" +
                          pTarget->objectName().toStdString() + "\""
                    : std::string("nothing")) +
           ")";
  }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<bool()> act;
  };
  static QPoint InWindow(QWidget* pWidget, QPoint at, QWindow*& pWindow) {
    QWidget* pTop = pWidget->window();
    pWindow = pTop->windowHandle();
    return pWidget->mapTo(pTop, at.isNull() ? pWidget->rect().center() : at);
  }
  bool Idle() const { return m_inputs.empty() && !m_bGiving; }
  void Send(std::function<void()> input) { m_inputs.push_back(std::move(input)); }
  // Given from a loop of its own; it waits, as the steps do, for a loop
  // whose window has gone to return.
  void GiveNext() {
    m_bGiving = true;
    QTimer::singleShot(0, &m_context, [this] {
      m_bGiving = false;
      if (InsideALoopWithoutItsWindow(m_nBaseLevel)) return;  // the next round tries again
      std::function<void()> input = std::move(m_inputs.front());
      m_inputs.pop_front();
      input();  // the window it goes to may run a loop of its own
    });
  }

  std::vector<Step> m_steps;
  size_t m_nDone = 0;
  std::deque<std::function<void()>> m_inputs;
  bool m_bGiving = false;
  int m_nBaseLevel = 0;
  QObject m_context;  // the input not yet given goes with the script
};

// The texts of the entries the keyboard goes through to an item of a menu:
// its sub-menus, then the item.
inline bool MenuPath(const CComponentMenu& menu, int nCommandId, std::vector<QString>& path) {
  for (const CComponentMenu::Entry& entry : menu.GetEntries()) {
    if (entry.m_kind == MenuEntryKind::Item && entry.m_nCommandId == nCommandId) {
      path.push_back(QString::fromStdString(entry.m_text));
      return true;
    }
    if (entry.m_kind == MenuEntryKind::SubMenu) {
      path.push_back(QString::fromStdString(entry.m_text));
      if (MenuPath(*entry.m_pSubMenu, nCommandId, path)) return true;
      path.pop_back();
    }
  }
  return false;
}

inline QString ShownText(const QAction* pAction) {
  return pAction ? pAction->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : QString();
}

// The steps that go through a component menu, once it shows, along path:
// each entry typed as it is shown, a sub-menu opened with subMenuKey (Enter
// or Right), and the item taken with Enter.
inline void WalkMenu(StepScript& script, const std::string& name, const std::vector<QString>& path,
                     Qt::Key subMenuKey = Qt::Key_Return) {
  auto pShown = std::make_shared<std::vector<QWidget*>>();
  for (size_t level = 0; level < path.size(); ++level) {
    const QString wanted = path[level];
    const bool bLast = level + 1 == path.size();
    const auto open = [pShown, level] {
      QWidget* pPopup = QApplication::activePopupWidget();
      return dynamic_cast<CComponentPopupMenu*>(pPopup) != nullptr &&
             (level == 0 || pPopup != (*pShown)[level - 1]);
    };
    script.Then(name + ": menu level " + std::to_string(level) + " shown", open,
                [&script, pShown, wanted] {
                  auto* pMenu = static_cast<QMenu*>(QApplication::activePopupWidget());
                  pShown->push_back(pMenu);
                  // Also where a sub-menu opened with Right shows it
                  // already: its letters keep it.
                  script.TypeAsShown(wanted);
                  return true;
                });
    script.Then(
        name + ": \"" + wanted.toStdString() + "\" found by its letters",
        [wanted] {
          auto* pMenu = dynamic_cast<QMenu*>(QApplication::activePopupWidget());
          return pMenu && ShownText(pMenu->activeAction()) == wanted;
        },
        [&script, bLast, subMenuKey] {
          script.Press(bLast ? Qt::Key_Return : subMenuKey);
          return true;
        });
  }
}

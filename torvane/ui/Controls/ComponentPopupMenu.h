// The program's one way of showing a component menu: the toolkit-free tree
// (ComponentMenu.h) becomes a QMenu with the menu's title as a heading, then
// its items, separators and sub-menus in the tree's order. Each item's action
// carries its command id (kFirstMenuCommandId + k) as its data; texts show as
// written, an "&" staying an "&" rather than marking a shortcut.
//
// The menu and its sub-menus are worked by the keyboard as lists are: the
// arrows move, Enter or Right opens a sub-menu, Enter takes an item, Escape
// closes; typing the first letters of an entry moves to the next entry that
// begins with them (a pause starts a new search; the same letter again, in
// either case, goes on to the next entry with that letter). Shift and the
// other keys that only make a character keep the word going.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class CComponentMenu;

class CComponentPopupMenu : public QMenu {
 public:
  explicit CComponentPopupMenu(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Moves to the entry the typed text picks; false when none begins so.
  bool Search(const QString& typed);

  QString m_typed;
  QElapsedTimer m_sinceTyped;
  // The entry the last search moved to.
  QPointer<QAction> m_pFound;
};

// A key that types nothing itself but makes the next key's character (a
// modifier, a dead key, compose or an input method's key).
bool PreparesCharacter(const QKeyEvent& event);

// The text as a menu shows it literally (each "&" doubled).
QString MenuText(const std::string& text);

// The heading action (the first of the menu) is disabled and carries no id.
std::unique_ptr<QMenu> BuildComponentPopupMenu(const CComponentMenu& menu,
                                               QWidget* parent = nullptr);

// The command id of an action of such a menu, 0 for none.
int MenuCommandId(const QAction* pAction);

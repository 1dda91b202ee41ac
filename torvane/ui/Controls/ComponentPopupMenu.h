// The program's one way of showing a component menu: the toolkit-free tree
// (ComponentMenu.h) becomes a QMenu with the menu's title as a heading, then
// its items, separators and sub-menus in the tree's order. Each item's action
// carries its command id (kFirstMenuCommandId + k) as its data; texts show as
// written, an "&" staying an "&" rather than marking a shortcut.
#pragma once

#include <QMenu>
#include <QString>

#include <memory>
#include <string>

class CComponentMenu;

// The text as a menu shows it literally (each "&" doubled).
QString MenuText(const std::string& text);

// The heading action (the first of the menu) is disabled and carries no id.
std::unique_ptr<QMenu> BuildComponentPopupMenu(const CComponentMenu& menu,
                                               QWidget* parent = nullptr);

// The command id of an action of such a menu, 0 for none.
int MenuCommandId(const QAction* pAction);

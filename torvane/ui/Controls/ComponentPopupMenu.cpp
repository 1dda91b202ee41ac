#include "Controls/ComponentPopupMenu.h"

#include <QAction>

#include "ComponentMenu.h"

namespace {

void AddEntries(QMenu& target, const CComponentMenu& menu) {
  for (const CComponentMenu::Entry& entry : menu.GetEntries()) {
    switch (entry.m_kind) {
      case MenuEntryKind::Item:
        target.addAction(MenuText(entry.m_text))->setData(entry.m_nCommandId);
        break;
      case MenuEntryKind::Separator:
        target.addSeparator();
        break;
      case MenuEntryKind::SubMenu:
        // The sub-menu is a child of its parent menu and goes with it.
        AddEntries(*target.addMenu(MenuText(entry.m_text)), *entry.m_pSubMenu);
        break;
    }
  }
}

}  // namespace

QString MenuText(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::unique_ptr<QMenu> BuildComponentPopupMenu(const CComponentMenu& menu, QWidget* parent) {
  auto pMenu = std::make_unique<QMenu>(parent);
  pMenu->setTitle(MenuText(menu.GetTitle()));
  QAction* pHeading = pMenu->addAction(MenuText(menu.GetTitle()));
  pHeading->setEnabled(false);
  QFont font = pHeading->font();
  font.setBold(true);
  pHeading->setFont(font);
  pMenu->addSeparator();
  AddEntries(*pMenu, menu);
  return pMenu;
}

int MenuCommandId(const QAction* pAction) {
  return pAction ? pAction->data().toInt() : 0;
}

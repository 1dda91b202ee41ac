#include "Controls/ComponentPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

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
      case MenuEntryKind::SubMenu: {
        // The sub-menu is a child of its parent menu and goes with it.
        auto* pSubMenu = new CComponentPopupMenu(&target);
        pSubMenu->setTitle(MenuText(entry.m_text));
        target.addMenu(pSubMenu);
        AddEntries(*pSubMenu, *entry.m_pSubMenu);
        break;
      }
    }
  }
}

// The text as the menu shows it.
QString ShownText(const QAction& action) {
  return action.text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

bool PreparesCharacter(const QKeyEvent& event) {
  if (!event.text().isEmpty()) return false;
  const int nKey = event.key();
  return nKey == 0 || nKey == Qt::Key_unknown ||
         (nKey >= Qt::Key_Shift && nKey <= Qt::Key_ScrollLock) || nKey == Qt::Key_Super_L ||
         nKey == Qt::Key_Super_R || (nKey >= Qt::Key_Hyper_L && nKey <= Qt::Key_Hyper_R) ||
         nKey == Qt::Key_AltGr || nKey == Qt::Key_Mode_switch ||
         // compose, the Japanese and Korean input keys, the dead keys
         (nKey >= Qt::Key_Multi_key && nKey <= Qt::Key_Hangul_Special) ||
         (nKey >= Qt::Key_Dead_Grave && nKey <= Qt::Key_Dead_Longsolidusoverlay);
}

CComponentPopupMenu::CComponentPopupMenu(QWidget* parent) : QMenu(parent) {}

void CComponentPopupMenu::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool bLetters =
      typed.size() == 1 && typed.at(0).isPrint() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // A blank belongs to a search under way; alone it does nothing.
  if (bLetters && !(typed == QStringLiteral(" ") && m_typed.isEmpty())) {
    Search(typed);
    event->accept();
    return;
  }
  // Shift for a capital or a "(", a dead key or a compose key comes before
  // the character it makes: the word goes on.
  if (PreparesCharacter(*event)) {
    event->accept();
    return;
  }
  m_typed.clear();
  m_pFound = nullptr;
  QMenu::keyPressEvent(event);
}

bool CComponentPopupMenu::Search(const QString& typed) {
  if (!m_sinceTyped.isValid() || m_sinceTyped.elapsed() > QApplication::keyboardInputInterval())
    m_typed.clear();
  m_sinceTyped.start();
  m_typed += typed;
  // "aaa" (or "aA") steps through the entries that begin with "a"; any other
  // text is looked for from the entry shown now, which may already fit it.
  // A first letter goes on past the entry only when an earlier search found
  // it; the entry a sub-menu opened with Right shows first is a candidate.
  const bool bSameLetter = m_typed.count(m_typed.at(0), Qt::CaseInsensitive) == m_typed.size();
  const QString wanted = bSameLetter ? typed : m_typed;
  const bool bFromNext =
      bSameLetter && (m_typed.size() > 1 || (m_pFound && m_pFound == activeAction()));

  QList<QAction*> entries;
  for (QAction* pAction : actions())
    if (pAction->isEnabled() && pAction->isVisible() && !pAction->isSeparator())
      entries.push_back(pAction);
  const qsizetype n = entries.size();
  const qsizetype nCurrent = entries.indexOf(activeAction());
  QAction* pTarget = nullptr;
  for (qsizetype k = 0; k < n && !pTarget; ++k) {
    const qsizetype i = nCurrent < 0 ? k : (nCurrent + k + (bFromNext ? 1 : 0)) % n;
    if (ShownText(*entries[i]).startsWith(wanted, Qt::CaseInsensitive)) pTarget = entries[i];
  }
  if (!pTarget) return false;
  // Stepped to as the arrows step, so that a sub-menu is shown only when
  // the user opens it.
  for (qsizetype step = 0; step <= n && activeAction() != pTarget; ++step) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QMenu::keyPressEvent(&down);
  }
  m_pFound = activeAction() == pTarget ? pTarget : nullptr;
  return m_pFound != nullptr;
}

QString MenuText(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::unique_ptr<QMenu> BuildComponentPopupMenu(const CComponentMenu& menu, QWidget* parent) {
  auto pMenu = std::make_unique<CComponentPopupMenu>(parent);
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

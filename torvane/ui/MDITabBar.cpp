/*
 * Keeps a bottom strip of tabs in step with the document windows of a QMdiArea. Update reconciles
 * the tabs with the area's window list, m_tabWindows holds one guarded window pointer per tab at
 * the same index, and GetTabWindow maps a tab index back to its window. While Update runs,
 * m_bUpdating stops the tab bar's own currentChanged signals from activating windows, so only user
 * selection reaches setActiveSubWindow. Right and double clicks act on the window behind a tab
 * through its system menu or by maximising it.
 */
#include "MDITabBar.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

QString ShownAsTyped(QString name) {
  return name.replace(QLatin1Char('&'), QLatin1String("&&"));
}

CMDITabBar::CMDITabBar(QMdiArea* pMdiArea, QWidget* parent)
    : QTabBar(parent), m_pMdiArea(pMdiArea) {
  setShape(QTabBar::RoundedSouth);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kHeight);
  setExpanding(false);
  setDrawBase(true);
  setElideMode(Qt::ElideNone);
  setUsesScrollButtons(true);
  hide();
  connect(this, &QTabBar::currentChanged, this, &CMDITabBar::OnCurrentChanged);
}

QMdiSubWindow* CMDITabBar::GetTabWindow(int nTab) const {
  return nTab >= 0 && nTab < m_tabWindows.size() ? m_tabWindows[nTab].data() : nullptr;
}

void CMDITabBar::Update() {
  m_bUpdating = true;
  setUpdatesEnabled(false);
  QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* pActive = m_pMdiArea->activeSubWindow();
  if (!pActive && !windows.isEmpty()) pActive = m_pMdiArea->currentSubWindow();
  int nSelect = -1;
  // Walks the tabs from the end so that removing one never shifts a tab still to be visited. Each
  // surviving window is taken out of the list, so the windows left afterwards are exactly the new
  // ones.
  for (int nTab = count() - 1; nTab >= 0; --nTab) {
    QMdiSubWindow* pWindow = GetTabWindow(nTab);
    if (pWindow && windows.removeOne(pWindow)) {
      setTabText(nTab, ShownAsTyped(pWindow->windowTitle().left(255)));
      if (pWindow == pActive) nSelect = nTab;
    } else {
      m_tabWindows.removeAt(nTab);
      removeTab(nTab);
      // Keeps nSelect on the same window. For example, with tabs A, B, C and C active, nSelect
      // becomes 2; removing B at index 1 moves it to 1.
      if (nSelect > nTab) --nSelect;
    }
  }
  for (QMdiSubWindow* pWindow : windows) {
    m_tabWindows.append(pWindow);
    const int nTab = addTab(ShownAsTyped(pWindow->windowTitle().left(255)));
    if (pWindow == pActive) nSelect = nTab;
  }
  // No tab is selected when no window is active or current.
  if (nSelect >= 0) setCurrentIndex(nSelect);
  setVisible(count() >= kMinimumTabs);
  setUpdatesEnabled(true);
  update();
  m_bUpdating = false;
}

void CMDITabBar::OnCurrentChanged(int nTab) {
  if (m_bUpdating || nTab < 0) return;
  if (QMdiSubWindow* pWindow = GetTabWindow(nTab)) m_pMdiArea->setActiveSubWindow(pWindow);
}

void CMDITabBar::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  const int nTab = tabAt(event->pos());
  if (nTab < 0) return;
  QMdiSubWindow* pWindow = GetTabWindow(nTab);
  if (!pWindow) return;
  // Selecting the tab also activates its window through OnCurrentChanged; the explicit call covers
  // the case where the tab was already current.
  setCurrentIndex(nTab);
  m_pMdiArea->setActiveSubWindow(pWindow);
  QMenu* pMenu = pWindow->systemMenu();
  if (!pMenu) return;
  m_pOpenMenu = pMenu;
  // Centred vertically on the point, as the system menu of a tab opens.
  const QSize size = pMenu->sizeHint();
  // For a menu 120 pixels high, it opens 60 pixels above the click point.
  pMenu->popup(event->globalPos() - QPoint(0, size.height() / 2));
}

void CMDITabBar::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  // Acts on the current tab, which the first click of the double click has already selected.
  if (QMdiSubWindow* pWindow = GetTabWindow(currentIndex())) pWindow->showMaximized();
}

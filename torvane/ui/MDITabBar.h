// The strip of document tabs at the bottom of the main window: one tab per
// document window in opening order, the selected tab that of the active
// window, hidden while no document is open. A click activates a window, a
// right click shows the window's system menu, a double click maximises it.
#pragma once

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>

class QMdiArea;
class QMdiSubWindow;

// A name as a tab or a menu item shows it: each ampersand doubled, so that
// none is taken for a mnemonic ("Lima & E85" shows as typed).
QString ShownAsTyped(QString name);

class CMDITabBar : public QTabBar {
 public:
  static constexpr int kHeight = 28;
  static constexpr int kMinimumTabs = 1;

  CMDITabBar(QMdiArea* pMdiArea, QWidget* parent);

  // Rebuilds the tabs from the document windows: tabs keep their places and
  // take their window's title, tabs of closed windows go, new windows get a
  // tab at the end; the active window's tab is selected.
  void Update();

  QMdiSubWindow* GetTabWindow(int nTab) const;
  // The menu that the last right click opened (null before one).
  QMenu* GetOpenMenu() const { return m_pOpenMenu; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void OnCurrentChanged(int nTab);

  QMdiArea* m_pMdiArea;
  QList<QPointer<QMdiSubWindow>> m_tabWindows;  // the window of each tab
  QMenu* m_pOpenMenu = nullptr;
  bool m_bUpdating = false;
};

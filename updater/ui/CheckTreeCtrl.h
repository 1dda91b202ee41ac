// A tree whose items carry check boxes that propagate: checking an item
// checks its whole subtree and every ancestor; clearing one clears its
// subtree only. A disabled item's box cannot be changed by the user (a
// toggle is undone) and is drawn greyed, while changes that propagate
// reach it. With "keep expanded" the items never close.
#pragma once

#include <QTreeWidget>

class CCheckTreeCtrl : public QTreeWidget {
 public:
  explicit CCheckTreeCtrl(QWidget* parent = nullptr);

  // A new item under `parent` (the top level when null) after `after` (the
  // end when null), with its box set as `checked`.
  QTreeWidgetItem* AddItem(const QString& text, bool checked, bool enabled,
                           QTreeWidgetItem* parent = nullptr, QTreeWidgetItem* after = nullptr);
  void SetKeepExpanded(bool keepExpanded);
  bool IsKeepExpanded() const { return m_keepExpanded; }

  // Runs after an item's box has been toggled.
  void PropagateCheck(QTreeWidgetItem* item, bool includeChildren, bool fromUser);

  static bool IsChecked(const QTreeWidgetItem* item);
  static bool IsItemEnabled(const QTreeWidgetItem* item);

 private:
  void SetChecked(QTreeWidgetItem* item, bool checked);
  void OnItemChanged(QTreeWidgetItem* item);

  bool m_keepExpanded = false;
  int m_updating = 0;  // changes of our own, not the user's
};

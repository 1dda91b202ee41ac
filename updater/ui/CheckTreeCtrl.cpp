/*
 * A single-column tree of checkable items. When the user toggles an enabled item, its whole
 * subtree follows, and checking also checks every ancestor; a toggle of a disabled item is undone.
 * Each item keeps its last accepted state under kCheckedRole, so itemChanged can tell a box change
 * from a text change, and m_updating makes the control ignore its own changes. A delegate greys
 * the boxes of disabled items, and keep-expanded mode hides the expanders and re-expands collapsed
 * items.
 */
#include "ui/CheckTreeCtrl.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Roles above Qt::UserRole, so they cannot clash with Qt's own item data.
constexpr int kEnabledRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;

// Draws a disabled item's box greyed over the normal one.
class CGreyedCheckDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // Enabled items keep the default drawing; only disabled ones get their box redrawn.
    if (index.data(kEnabledRole).toBool()) return;
    QStyleOptionViewItem box = option;
    initStyleOption(&box, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, widget);
    // Styles draw a box greyed from the palette's disabled colours; the
    // state alone leaves most of them drawing it as an enabled one.
    box.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken);
    box.state &= ~(QStyle::State_On | QStyle::State_Off);
    // The state comes from checkState, which initStyleOption filled from the item.
    box.state |= box.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    box.palette.setCurrentColorGroup(QPalette::Disabled);
    // Painting the base colour hides the enabled-looking box drawn beneath before the greyed one
    // goes on top.
    painter->fillRect(box.rect, option.palette.base());
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
  }
};

}  // namespace

CCheckTreeCtrl::CCheckTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setItemDelegate(new CGreyedCheckDelegate(this));
  connect(this, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // Expanding again inside the collapse signal undoes any collapse while keep-expanded is on.
    if (m_keepExpanded) item->setExpanded(true);
  });
}

QTreeWidgetItem* CCheckTreeCtrl::AddItem(const QString& text, bool checked, bool enabled,
                                         QTreeWidgetItem* parent, QTreeWidgetItem* after) {
  // setCheckState below emits itemChanged; the counter makes OnItemChanged ignore it, and being a
  // counter it stays raised across nested guarded calls.
  ++m_updating;
  QTreeWidgetItem* item = nullptr;
  if (parent) {
    item = after ? new QTreeWidgetItem(parent, after) : new QTreeWidgetItem(parent);
  } else {
    item = after ? new QTreeWidgetItem(this, after) : new QTreeWidgetItem(this);
  }
  item->setText(0, text);
  // Without auto-tristate Qt does not derive a parent's box from its children; PropagateCheck does
  // that work here.
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
  item->setData(0, kEnabledRole, enabled);
  item->setData(0, kCheckedRole, checked);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  // Keeps the parent open, since the user cannot expand it in this mode.
  if (m_keepExpanded && parent) parent->setExpanded(true);
  --m_updating;
  return item;
}

void CCheckTreeCtrl::SetKeepExpanded(bool keepExpanded) {
  m_keepExpanded = keepExpanded;
  setRootIsDecorated(!keepExpanded);
  setItemsExpandable(!keepExpanded);
  // Covers items already added; AddItem opens the parents of later ones.
  if (keepExpanded) expandAll();
}

bool CCheckTreeCtrl::IsChecked(const QTreeWidgetItem* item) {
  return item->checkState(0) == Qt::Checked;
}

bool CCheckTreeCtrl::IsItemEnabled(const QTreeWidgetItem* item) {
  return item->data(0, kEnabledRole).toBool();
}

void CCheckTreeCtrl::SetChecked(QTreeWidgetItem* item, bool checked) {
  ++m_updating;
  item->setData(0, kCheckedRole, checked);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  --m_updating;
}

void CCheckTreeCtrl::OnItemChanged(QTreeWidgetItem* item) {
  if (m_updating > 0) return;
  // Only a change of the box counts, not one of the text.
  if (IsChecked(item) == item->data(0, kCheckedRole).toBool()) return;
  PropagateCheck(item, true, true);
}

void CCheckTreeCtrl::PropagateCheck(QTreeWidgetItem* item, bool includeChildren, bool fromUser) {
  const bool checked = IsChecked(item);
  if (!IsItemEnabled(item) && fromUser) {
    // Puts the box back; SetChecked also writes the old state to kCheckedRole, so nothing changes.
    SetChecked(item, !checked);
    return;
  }
  ++m_updating;
  // Records the accepted state, against which OnItemChanged compares the next change.
  item->setData(0, kCheckedRole, checked);
  --m_updating;
  if (includeChildren) {
    // Disabled children follow too: the change is not the user's.
    std::function<void(QTreeWidgetItem*)> setSubtree = [&](QTreeWidgetItem* parent) {
      for (int i = 0; i < parent->childCount(); ++i) {
        SetChecked(parent->child(i), checked);
        setSubtree(parent->child(i));
      }
    };
    setSubtree(item);
  }
  // Only checking climbs. The parent is checked, then handled with includeChildren false, so its
  // other children stay as they were, and with fromUser false, so a disabled parent is not undone.
  // For example, checking a grandchild checks its parent and the root, but not the parent's other
  // children.
  if (checked && item->parent()) {
    SetChecked(item->parent(), true);
    PropagateCheck(item->parent(), false, false);
  }
}

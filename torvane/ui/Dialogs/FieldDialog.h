// What the compression-ratio calculator and the airflow editor share: their
// controls kept by id, a focus step per control, the refocus a field posts
// to the dialog when it refuses its text, and the commit of the field being
// edited that OK and Apply run before they go on (a click on those buttons
// leaves the focus where it is, so no focus event is relied on).
#pragma once

#include <QDialog>
#include <QString>

#include <map>

#include "DlgItems.h"

class QPixmap;

class CFieldDialog : public QDialog {
 public:
  // Posted by a field that refuses its input: beep, then the focus back on
  // the field (wParam: the control id).
  static constexpr unsigned WM_REFOCUSCONTROL = 0x46C;

  const DlgItemMap& GetItems() const { return m_items; }
  // The control of an id; a missing one is a broken invariant.
  QWidget* GetItem(int nId) const { return GetDlgItem(m_items, nId); }

 protected:
  explicit CFieldDialog(QWidget* pParent);

  // Keeps the control under its id and names it pszKind + id ("edit2616").
  template <class T>
  T* AddItem(int nId, T* pItem, const char* pszKind) {
    pItem->setObjectName(QString::fromLatin1(pszKind) + QString::number(nId));
    m_items[nId] = pItem;
    return pItem;
  }
  // Focus changes of the widget reach OnItemFocus and OnItemKillFocus with
  // nId. Those caused by a window or popup coming over the dialog do not.
  void WatchFocus(QWidget* pWidget, int nId);
  virtual void OnItemFocus(int nId) = 0;
  // pNewFocus: the widget that has the focus now (null: none).
  virtual void OnItemKillFocus(int nId, QWidget* pNewFocus) = 0;
  // A control's losing-the-focus step without the rest of the focus work.
  virtual void CommitField(int nId) = 0;
  // The watched control with the keyboard focus runs CommitField.
  void CommitFocusedField();

  // Queues WM_REFOCUSCONTROL for the control.
  void PostRefocusControl(int nId);
  void OnRefocusControl(int nId);

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  DlgItemMap m_items;

 private:
  std::map<QObject*, int> m_watched;
};

// A program bitmap by number with its magenta pixels left out; a missing
// one is a broken invariant of the dialog (source).
QPixmap LoadDialogBitmap(int nId, const char* pszSource);

/*
 * Decides from the widget's own read-only flag, or from that of a spin box's inner line edit,
 * whether an outside edit command may change its text. Only copy and select-all may run on a
 * read-only box.
 */
#include "Controls/ReadOnlyBox.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cstring>

bool IsReadOnlyBox(const QWidget* pWidget) {
  if (const auto* p = qobject_cast<const QLineEdit*>(pWidget)) return p->isReadOnly();
  if (const auto* p = qobject_cast<const QPlainTextEdit*>(pWidget)) return p->isReadOnly();
  if (const auto* p = qobject_cast<const QTextEdit*>(pWidget)) return p->isReadOnly();
  if (const auto* p = qobject_cast<const QAbstractSpinBox*>(pWidget)) {
    // A spin box may keep its number read-only in its own line edit.
    const auto* pEdit = p->findChild<const QLineEdit*>();
    return p->isReadOnly() || (pEdit && pEdit->isReadOnly());
  }
  return false;
}

bool MayRunEditCommand(const QWidget* pWidget, const char* pszCommand) {
  if (!IsReadOnlyBox(pWidget)) return true;
  // Only these exact names pass, and the comparison is case-sensitive.
  return std::strcmp(pszCommand, "copy") == 0 || std::strcmp(pszCommand, "selectAll") == 0;
}

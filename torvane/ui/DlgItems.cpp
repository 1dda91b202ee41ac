/*
 * Implements the id-keyed helpers that dialogs use to show spec values, units, prompts and strings
 * in their controls, and to read, select and refocus them. Each helper finds its control through
 * GetDlgItem, which checks the id, then writes or reads text through the widget-type dispatch of
 * SetText and GetText.
 */
#include "DlgItems.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Controls/SimSpec.h"
#include "Misc/ErrCode.h"
#include "Sound.h"

namespace {

constexpr const char* kSource = "Util";

// The first matching type wins. A combo box takes the text only when it is editable; any other
// widget, a non-editable combo box included, gets it as its window title.
void SetText(QWidget* pItem, const QString& text) {
  if (auto* p = qobject_cast<QLineEdit*>(pItem)) {
    p->setText(text);
  } else if (auto* p = qobject_cast<QLabel*>(pItem)) {
    p->setText(text);
  } else if (auto* p = qobject_cast<QAbstractButton*>(pItem)) {
    p->setText(text);
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(pItem)) {
    p->setPlainText(text);
  } else if (auto* p = qobject_cast<QTextEdit*>(pItem)) {
    p->setPlainText(text);
  } else if (auto* p = qobject_cast<QComboBox*>(pItem); p && p->isEditable()) {
    p->setEditText(text);
  } else {
    pItem->setWindowTitle(text);
  }
}

QString GetText(QWidget* pItem) {
  if (auto* p = qobject_cast<QLineEdit*>(pItem)) return p->text();
  if (auto* p = qobject_cast<QLabel*>(pItem)) return p->text();
  if (auto* p = qobject_cast<QAbstractButton*>(pItem)) return p->text();
  if (auto* p = qobject_cast<QPlainTextEdit*>(pItem)) return p->toPlainText();
  if (auto* p = qobject_cast<QTextEdit*>(pItem)) return p->toPlainText();
  if (auto* p = qobject_cast<QComboBox*>(pItem)) return p->currentText();
  return pItem->windowTitle();
}

// The explicit size keeps any embedded null bytes in the text.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

QWidget* GetDlgItem(const DlgItemMap& items, int nId) {
  const auto it = items.find(nId);
  TORVANE_VERIFY(it != items.end() && it->second != nullptr, kSource);
  return it->second;
}

void SetDlgItemSpecValue(const DlgItemMap& items, int nId, const CSimSpec& spec) {
  QWidget* pItem = GetDlgItem(items, nId);
  SetText(pItem, spec.IsValid() ? FromUtf8(spec.GetValueString()) : QString());
}

// This is an exact byte comparison with no trimming, and an invalid spec never matches, even an
// empty text.
bool IsDlgItemSpecValueText(const CSimSpec& spec, const std::string& text) {
  return spec.IsValid() && text == spec.GetValueString();
}

void SetDlgItemSpecValueWithUnits(const DlgItemMap& items, int nId, const CSimSpec& spec) {
  QWidget* pItem = GetDlgItem(items, nId);
  SetText(pItem, spec.IsValid() ? FromUtf8(spec.GetValueStringWithUnits()) : QString());
}

void SetDlgItemSpecUnits(const DlgItemMap& items, int nId, const CSimSpecFloat& spec) {
  QWidget* pItem = GetDlgItem(items, nId);
  const char* pszUnits = spec.GetUnitsName();
  // A null unit name shows as an empty text.
  SetText(pItem, QString::fromUtf8(pszUnits ? pszUnits : ""));
}

void SetDlgItemSpecPrompt(const DlgItemMap& items, int nId, const CSimSpec& spec) {
  SetText(GetDlgItem(items, nId), FromUtf8(spec.GetPrompt()));
}

void SetDlgItemCString(const DlgItemMap& items, int nId, const std::string& text) {
  SetText(GetDlgItem(items, nId), FromUtf8(text));
}

bool GetDlgItemTrimmedText(const DlgItemMap& items, int nId, std::string& text) {
  // Whitespace is removed from both ends, then the text is converted to UTF-8: "  12.5 " gives
  // "12.5" and true, while "   " gives "" and false.
  text = GetText(GetDlgItem(items, nId)).trimmed().toStdString();
  return !text.empty();
}

void SelectAllDlgItemText(const DlgItemMap& items, int nId) {
  QWidget* pItem = GetDlgItem(items, nId);
  // Selecting from 0 over the whole length leaves the cursor at the end; widgets other than the
  // three edit types are left untouched.
  if (auto* p = qobject_cast<QLineEdit*>(pItem)) {
    p->setSelection(0, int(p->text().size()));
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(pItem)) {
    p->selectAll();
    p->ensureCursorVisible();
  } else if (auto* p = qobject_cast<QTextEdit*>(pItem)) {
    p->selectAll();
    p->ensureCursorVisible();
  }
}

void FocusDlgItemWithBeep(const DlgItemMap& items, int nId) {
  QWidget* pItem = GetDlgItem(items, nId);
  GetSoundPlayer().Beep();
  // OtherFocusReason is not one of the reasons CFieldDialog's filter drops, so the resulting
  // focus-in reaches OnItemFocus.
  pItem->setFocus(Qt::OtherFocusReason);
}

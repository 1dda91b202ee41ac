// Filling a dialog's controls from engine values and reading them back. A
// dialog keeps its controls in an id-to-widget map; a control id the map does
// not hold is a broken invariant.
#pragma once

#include <QWidget>

#include <map>
#include <string>

class CSimSpec;
class CSimSpecFloat;

using DlgItemMap = std::map<int, QWidget*>;

// The spec's value text when it is valid, else empty.
void SetDlgItemSpecValue(const DlgItemMap& items, int nId, const CSimSpec& spec);
void SetDlgItemSpecValueWithUnits(const DlgItemMap& items, int nId, const CSimSpec& spec);
// Whether the text is the one SetDlgItemSpecValue shows for the spec's value.
bool IsDlgItemSpecValueText(const CSimSpec& spec, const std::string& text);
// The spec's current unit name.
void SetDlgItemSpecUnits(const DlgItemMap& items, int nId, const CSimSpecFloat& spec);
void SetDlgItemSpecPrompt(const DlgItemMap& items, int nId, const CSimSpec& spec);
void SetDlgItemCString(const DlgItemMap& items, int nId, const std::string& text);

// The control's text trimmed on both sides; true when it is not empty.
bool GetDlgItemTrimmedText(const DlgItemMap& items, int nId, std::string& text);
// Selects the whole text of an edit control, the caret at its end.
void SelectAllDlgItemText(const DlgItemMap& items, int nId);
// Sounds the default beep, then gives the control the keyboard focus.
void FocusDlgItemWithBeep(const DlgItemMap& items, int nId);

// The control of an id; a missing one is a broken invariant.
QWidget* GetDlgItem(const DlgItemMap& items, int nId);

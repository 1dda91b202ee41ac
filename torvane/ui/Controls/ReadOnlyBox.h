// Read-only text boxes: the user copies and selects in them, and only the
// program sets their text. The edit commands that reach a box from outside
// its own keys (the main window's Undo, Cut, Copy and Paste, sent to the box
// with the focus) ask here first, since the boxes' own undo(), cut() and
// paste() take no notice of read-only.
#pragma once

class QWidget;

// A line edit, text box or spin box whose text the user may not change.
bool IsReadOnlyBox(const QWidget* pWidget);

// Whether the edit command, named by the text boxes' slot ("undo", "redo",
// "cut", "copy", "paste", "selectAll", "clear"), may run on the widget: on a
// read-only box only those that leave the text as it is ("copy",
// "selectAll"); on any other widget every one.
bool MayRunEditCommand(const QWidget* pWidget, const char* pszCommand);

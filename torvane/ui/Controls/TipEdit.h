// Two small edit controls. CTipEdit shows a text in its own colours (one pair
// while it has the focus, one while it has not), with a tool tip over its
// whole area and a font by point size and face; made non-editable it is
// read-only: typed characters, pastes, the middle and right buttons do
// nothing, while its own keys still copy and select, the mouse still selects,
// and Tab, Shift+Tab and the keys it has no use for (the window's shortcuts,
// F6, Alt+letter) go on to the window. CNumericEdit takes only the
// characters of a decimal number.
#pragma once

#include <QLineEdit>
#include <QString>

#include "Chart/ChartMemDC.h"

class CTipEdit : public QLineEdit {
 public:
  explicit CTipEdit(QWidget* parent = nullptr);

  bool SetNormalBkColor(COLORREF color);
  bool SetFocusBkColor(COLORREF color);
  bool SetNormalTextColor(COLORREF color);
  bool SetFocusTextColor(COLORREF color);
  bool SetEditable(bool bEditable);
  bool IsEditable() const { return m_bEditable; }
  // The tip shows over the whole edit while it is active.
  bool SetTipText(const QString& text, bool bActivate);
  // A font of that many points (bold, italic) and face (31 characters at
  // most).
  bool SetTextFont(int nPoints, bool bBold, bool bItalic, const QString& face);
  bool IsFocused() const { return m_bFocused; }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ApplyColors();

  bool m_bFocused = false;
  bool m_bEditable = true;
  QString m_tipText;
  COLORREF m_focusTextColor;
  COLORREF m_focusBkColor;
  COLORREF m_normalTextColor;
  COLORREF m_normalBkColor;
};

// Typed characters pass only when they keep a decimal number: digits,
// backspace, one point (a comma is taken as a point) and one minus sign, or
// either of those over a fully selected text; anything else beeps. Keys that
// type nothing (arrows, Delete, Home, End, shortcuts) work as usual. A pasted
// text goes in only when it is such a number text itself (its commas become
// points, as every number field reads them: ReadTypedNumberText); otherwise
// the paste does nothing.
class CNumericEdit : public QLineEdit {
 public:
  explicit CNumericEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The report-style list of the output view's cams. It paints its own body
// colours, which follow the keyboard focus (application colour 4 with the
// focus, 5 without), draws the selected row in its own colours instead of
// the system highlight, and its column header from bitmaps 180-182.
#pragma once

#include <QHeaderView>
#include <QTreeWidget>

#include "Chart/ChartMemDC.h"

class CSkinHeaderCtrl : public QHeaderView {
 public:
  explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

  // A heading as it is drawn: without its trailing blanks, cut short with an
  // ellipsis when the column is too narrow for it.
  QString GetShownText(int nSection) const;
  // The width a column needs to show its heading whole.
  int GetNeededWidth(int nSection) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString HeadingText(int nSection) const;
};

class CSkinListCtrl : public QTreeWidget {
 public:
  static constexpr COLORREF kSelectedTextColor = ChartRGB(229, 229, 100);
  static constexpr COLORREF kFocusSelectedBackColor = ChartRGB(15, 12, 16);

  explicit CSkinListCtrl(QWidget* parent = nullptr);

  // Text colour of the rows that are not selected.
  void SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF GetSelectedTextColor() const { return m_selectedTextColor; }
  COLORREF GetSelectedBackColor() const { return m_selectedBackColor; }
  // The body colour the list paints now.
  COLORREF GetBodyColor() const { return m_bodyColor; }
  CSkinHeaderCtrl* GetSkinHeader() const { return m_pHeader; }

  // The first selected row in row order, -1 for none.
  int GetFirstSelectedRow() const;

  // The columns' widths; they are the least widths FitColumns keeps.
  void SetColumnWidths(const QList<int>& widths);
  // Widens each column to show its heading and every cell whole.
  void FitColumns();
  // A cell's text as it is drawn: cut short with an ellipsis when the
  // column is too narrow for it.
  QString GetShownText(int nRow, int nColumn) const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class CRowDelegate;
  void FollowFocus(bool bFocused);

  CSkinHeaderCtrl* m_pHeader;
  QList<int> m_leastWidths;
  COLORREF m_textColor = 0;
  COLORREF m_selectedTextColor = kSelectedTextColor;
  COLORREF m_selectedBackColor = kFocusSelectedBackColor;
  COLORREF m_bodyColor = 0;
};

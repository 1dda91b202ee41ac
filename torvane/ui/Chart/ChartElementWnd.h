// The windows a chart is made of share this base: a rectangle, background
// and text colours, a font, a frozen flag that stops painting, and a Draw into
// any surface, which both the paint handler and the chart's bitmap export use.
// Mouse events that an element does not take itself go on to the chart.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "Chart/ChartMemDC.h"

class CChartElementWnd : public QWidget {
 public:
  explicit CChartElementWnd(QWidget* parent = nullptr);

  virtual void SetFrozen(bool frozen) { m_frozen = frozen; }
  bool IsFrozen() const { return m_frozen; }
  virtual void SetRect(const ChartRect& rect) { m_rect = rect; }
  const ChartRect& GetRect() const { return m_rect; }
  // Style bits: 1 bold, 2 italic, 4 underline. Returns 0.
  virtual int SetFont(uint8_t size, const QString& faceName, int style);
  virtual COLORREF SetTextColor(COLORREF color);
  virtual COLORREF GetTextColor() const { return m_textColor; }
  virtual COLORREF SetBackColor(COLORREF color);
  virtual COLORREF GetBackColor() const { return m_backColor; }
  // Draws the element at (0, 0) of the surface; the base draws nothing.
  virtual void Draw(CChartMemDC& dc);
  virtual const QFont* GetFont() const { return m_hasFont ? &m_font : nullptr; }
  // Height of "X" in the element's font; 0 without a font.
  virtual int GetTextHeight() const;
  virtual uint8_t GetFontSize() const { return m_fontSize; }
  virtual QString GetFontName() const { return m_faceName; }

 protected:
  void paintEvent(QPaintEvent* event) override;

  ChartRect m_rect;
  COLORREF m_backColor = 0;
  COLORREF m_textColor = 0;
  QFont m_font;
  bool m_hasFont = false;
  uint8_t m_fontSize = 0;
  QString m_faceName;
  int m_style = 0;
  bool m_frozen = false;
};

// A font of that many points (at least 1), bold, italic and underlined by
// the style bits.
QFont MakeChartFont(uint8_t size, const QString& faceName, int style);

class CChartTitleWnd : public CChartElementWnd {
 public:
  explicit CChartTitleWnd(QWidget* parent = nullptr) : CChartElementWnd(parent) {}
  void Draw(CChartMemDC& dc) override;

  QString m_leftText;
  QString m_centerText;
  QString m_rightText;
};

// One legend entry: a coloured square and a text. Entries are not windows;
// the legend measures and draws them into its own surface.
class CChartTextWnd {
 public:
  CChartTextWnd(const QString& text, const QFont& font);

  void SetFont(const QFont& font);
  const QFont& GetFont() const { return m_font; }
  // The measured size: text width + 5 + half the text height, by its height.
  const ChartRect& GetTextRect() const;
  void Draw(CChartMemDC& dc, int x, int y) const;

  QString m_text;
  COLORREF m_symbolColor = 0;
  COLORREF m_outlineColor = 0;
  COLORREF m_textColor = 0;
  COLORREF m_backColor = 0xF0F0F0;
  bool m_frozen = false;

 private:
  // Measured when first asked: a hidden legend never measures its entries.
  QFont m_font;
  mutable ChartRect m_textRect;
  mutable bool m_measured = false;
};

// How many columns and rows a legend of n entries, each at most W wide and H
// high, takes in an area, and the size of that block. An empty size (0 by 0)
// when the block needs more than the allowed share of the area.
struct LegendGrid {
  int columns = 0;
  int rows = 0;
  int width = 0;
  int height = 0;
  bool fits = false;  // within the share of the area
};
LegendGrid ArrangeLegend(int n, int entryWidth, int entryHeight, int areaWidth, int areaHeight,
                         int arrangement, int widthShare, int heightShare);

class CChartLegendWnd : public CChartElementWnd {
 public:
  explicit CChartLegendWnd(QWidget* parent = nullptr) : CChartElementWnd(parent) {}

  void AddEntry(const QString& text, COLORREF color);
  void AddPointEntry(const QString& text, COLORREF color);
  void RemovePointEntry(int index);
  void RemoveAllEntries();
  void SetMaxShares(int widthPercent, int heightPercent);
  // The size the shown entries need in the legend's rectangle; out is left
  // as it is without entries or with an empty rectangle.
  void CalcSize(ChartRect& out) const;

  void SetFrozen(bool frozen) override;
  int SetFont(uint8_t size, const QString& faceName, int style) override;
  COLORREF SetBackColor(COLORREF color) override;
  void Draw(CChartMemDC& dc) override;

  virtual void SetTextColorAll(COLORREF color);
  virtual void SetSeriesEntryColor(COLORREF color, int index);
  virtual COLORREF GetSeriesEntryColor(int index) const;
  virtual void SetPointEntryColor(COLORREF color, int index);
  virtual COLORREF GetPointEntryColor(int index) const;

  const std::vector<std::unique_ptr<CChartTextWnd>>& PointEntries() const { return m_pointEntries; }
  const std::vector<std::unique_ptr<CChartTextWnd>>& SeriesEntries() const {
    return m_seriesEntries;
  }

  std::vector<std::unique_ptr<CChartTextWnd>> m_pointEntries;
  std::vector<std::unique_ptr<CChartTextWnd>> m_seriesEntries;
  bool m_showPointEntries = true;
  uint8_t m_entryFontSize = 10;
  QString m_entryFaceName;
  QFont m_entryFont = MakeChartFont(10, QString(), 0);  // what new entries get
  int m_arrangement = 0;
  int m_maxWidthShare = 100;
  int m_maxHeightShare = 100;

 private:
  std::unique_ptr<CChartTextWnd> CreateEntry(const QString& text, COLORREF color) const;
  const std::vector<std::unique_ptr<CChartTextWnd>>& Shown() const {
    return m_showPointEntries ? m_pointEntries : m_seriesEntries;
  }
  LegendGrid Arrange() const;
};

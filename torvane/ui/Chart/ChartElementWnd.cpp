/*
 * Draws the chart parts other than the plot. Each element window paints by drawing into a fresh
 * CChartMemDC of its own size and copying that to the screen, unless it is frozen. The title
 * places up to three texts in its band. The legend owns text entries, which are not widgets. It
 * sizes itself by fitting them into a grid with ArrangeLegend and draws each entry in its grid
 * cell. Entry sizes are measured lazily and cached until an entry's font changes. The legend's
 * font, background, text colour and frozen setters push their value down to every entry in both
 * lists.
 */
#include "Chart/ChartElementWnd.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// A size of 0 becomes 1 point. Only bits 1, 2 and 4 of style are read.
QFont MakeChartFont(uint8_t size, const QString& faceName, int style) {
  QFont font(faceName);
  font.setPointSize(std::max<int>(size, 1));
  font.setWeight((style & 1) ? QFont::Bold : QFont::Normal);
  font.setItalic(style & 2);
  font.setUnderline(style & 4);
  return font;
}

CChartElementWnd::CChartElementWnd(QWidget* parent) : QWidget(parent) {
  // Every element paints all of its area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Keeps the size, face and style as given next to the built font, so the getters report what was
// asked even when the font was raised to 1 point.
int CChartElementWnd::SetFont(uint8_t size, const QString& faceName, int style) {
  m_font = MakeChartFont(size, faceName, style);
  m_hasFont = true;
  m_fontSize = size;
  m_faceName = faceName;
  m_style = style;
  return 0;
}

// Returns the colour set before, as SetBackColor does.
COLORREF CChartElementWnd::SetTextColor(COLORREF color) {
  return std::exchange(m_textColor, color);
}

COLORREF CChartElementWnd::SetBackColor(COLORREF color) {
  return std::exchange(m_backColor, color);
}

void CChartElementWnd::Draw(CChartMemDC&) {}

int CChartElementWnd::GetTextHeight() const {
  if (!m_hasFont) return 0;
  return QFontMetrics(m_font).boundingRect(QStringLiteral("X")).height();
}

// Each paint draws the whole element afresh into an off-screen surface the size of the widget,
// then copies it in one step. A frozen element returns before painting anything.
void CChartElementWnd::paintEvent(QPaintEvent*) {
  if (m_frozen) return;
  CChartMemDC dc(width(), height());
  Draw(dc);
  QPainter painter(this);
  painter.drawImage(0, 0, dc.Image());
}

void CChartTitleWnd::Draw(CChartMemDC& dc) {
  // The rectangle is reset to the widget's own client area at each draw, so one given through
  // SetRect is replaced here.
  m_rect = {0, 0, width(), height()};
  dc.FillSolidRect(m_rect, m_backColor);
  dc.SetFont(m_font);
  dc.SetTextColor(m_textColor);
  const int w = m_rect.Width();
  const int h = m_rect.Height();
  auto place = [&](const QString& text, int which) {
    if (text.isEmpty()) return;
    const QSize size = dc.MeasureText(text);
    // Centres the text between 5-pixel margins: with h 40 and a text 16 high, (40 - 16 - 10) / 2 +
    // 5 = 12.
    const int y = (h - size.height() - 10) / 2 + 5;
    // which picks the slot: 0 is left with a 5-pixel margin, 1 is centred, 2 is right-aligned 5
    // pixels from the edge. An empty text leaves its slot blank.
    const int x = which == 0 ? 5 : (which == 1 ? (w - size.width()) / 2 : w - size.width() - 5);
    dc.TextOut(x, y, text);
  };
  place(m_leftText, 0);
  place(m_centerText, 1);
  place(m_rightText, 2);
}

CChartTextWnd::CChartTextWnd(const QString& text, const QFont& font) : m_text(text), m_font(font) {}

void CChartTextWnd::SetFont(const QFont& font) {
  m_font = font;
  // Makes the next GetTextRect measure again with the new font.
  m_measured = false;
}

const ChartRect& CChartTextWnd::GetTextRect() const {
  if (!m_measured) {
    const QFontMetrics fm(m_font);
    const int h = fm.height();
    // Leaves room for a square of half the text height, a 5-pixel gap and the text: text 60 wide
    // and 14 high gives 60 + 5 + 7 = 72 by 14.
    m_textRect = {0, 0, fm.horizontalAdvance(m_text) + 5 + h / 2, h};
    m_measured = true;
  }
  return m_textRect;
}

void CChartTextWnd::Draw(CChartMemDC& dc, int x, int y) const {
  dc.SetFont(m_font);
  dc.SetTextColor(m_textColor);
  const QSize size = dc.MeasureText(m_text);
  const int h = size.height();
  // s, the symbol side, is half the height measured on the surface. For text under 2 pixels high s
  // is 0, and no square is drawn.
  const int s = h / 2;
  ChartRect area = GetTextRect();
  area.Offset(x, y);
  dc.FillSolidRect(area, m_backColor);
  // The symbol: a filled square centred in its s by s cell.
  const int symbolTop = y + (h - s) / 2;
  dc.FillSolidRect({x, symbolTop, x + s, symbolTop + s}, m_backColor);
  if (s > 0) {
    dc.SetPen(m_outlineColor);
    dc.SetBrush(m_symbolColor);
    // The corners run from x to x + s - 1, the last pixel of the s by s cell.
    dc.Polygon({{x, symbolTop},
                {x + s - 1, symbolTop},
                {x + s - 1, symbolTop + s - 1},
                {x, symbolTop + s - 1}});
    // The brush is cleared so later drawing on the same surface is not filled with the symbol
    // colour.
    dc.SetNullBrush();
  }
  // The text starts 5 pixels past the square, matching the width GetTextRect reserves.
  dc.TextOut(x + 5 + s, y + (area.Height() - h) / 2, m_text);
}

LegendGrid ArrangeLegend(int n, int entryWidth, int entryHeight, int areaWidth, int areaHeight,
                         int arrangement, int widthShare, int heightShare) {
  LegendGrid grid;
  if (n <= 0) return grid;
  const bool columns = arrangement == 2 || arrangement == 4;
  // "along" is the direction the entries fill first: across in rows, down in
  // columns; "across" the other one.
  const int alongSize = columns ? entryHeight : entryWidth;
  const int acrossSize = columns ? entryWidth : entryHeight;
  const int alongLimit = columns ? areaHeight : areaWidth;
  int along = 0, alongCount = 0, acrossCount = 0, across = 0;
  bool found = false;
  // Tries r = 1, 2, ... and keeps the first r whose along extent is strictly below the limit. For
  // n = 5 the counts along, n / r + n % r, are 5, 3, 3, 2, 1. With entries 80 wide in a 300-wide
  // area, the first count that fits is 2, at r = 4.
  for (int r = 1; r <= n && !found; ++r) {
    alongCount = n / r + n % r;
    // Entries have half-an-entry gaps between them: 2 entries 80 wide take 40 + 160 = 200.
    along = (alongCount - 1) * (alongSize / 2) + alongCount * alongSize;
    if (along < alongLimit) found = true;
  }
  if (found) {
    // The across count is n divided by the along count, rounded up: 5 entries, 2 per row, make 3
    // rows.
    acrossCount = (n + alongCount - 1) / alongCount;
    across = (acrossCount - 1) * (acrossSize / 2) + acrossCount * acrossSize;
  }
  grid.columns = columns ? acrossCount : alongCount;
  grid.rows = columns ? alongCount : acrossCount;
  grid.width = columns ? across : along;
  grid.height = columns ? along : across;
  // The loop ended at r = n, where n / n + n % n gives an along count of 1, so this count becomes
  // n.
  if (!found) {
    // Nothing fits: the rows (or columns) stay at the last count tried.
    if (columns) {
      grid.columns = (n + alongCount - 1) / alongCount;
    } else {
      grid.rows = (n + alongCount - 1) / alongCount;
    }
  }
  // Rows are checked only against the height share and columns only against the width share. With
  // shares of 100, a block exactly as large as the area still fits.
  grid.fits = columns ? grid.width <= areaWidth * widthShare / 100
                      : grid.height <= areaHeight * heightShare / 100;
  return grid;
}

std::unique_ptr<CChartTextWnd> CChartLegendWnd::CreateEntry(const QString& text,
                                                            COLORREF color) const {
  // A new entry gets the legend's entry font and current colours. Its outline takes the text
  // colour, and only the symbol gets the given colour.
  auto entry = std::make_unique<CChartTextWnd>(text, m_entryFont);
  entry->m_backColor = m_backColor;
  entry->m_textColor = m_textColor;
  entry->m_outlineColor = m_textColor;
  entry->m_symbolColor = color;
  entry->m_frozen = m_frozen;
  return entry;
}

void CChartLegendWnd::AddEntry(const QString& text, COLORREF color) {
  m_seriesEntries.push_back(CreateEntry(text, color));
}

void CChartLegendWnd::AddPointEntry(const QString& text, COLORREF color) {
  m_pointEntries.push_back(CreateEntry(text, color));
}

void CChartLegendWnd::RemovePointEntry(int index) {
  // An index outside the point entries is ignored.
  if (index < 0 || index >= static_cast<int>(m_pointEntries.size())) return;
  m_pointEntries.erase(m_pointEntries.begin() + index);
}

void CChartLegendWnd::RemoveAllEntries() {
  m_pointEntries.clear();
  m_seriesEntries.clear();
}

void CChartLegendWnd::SetMaxShares(int widthPercent, int heightPercent) {
  // Shares above 100 percent are capped at 100.
  m_maxWidthShare = std::min(widthPercent, 100);
  m_maxHeightShare = std::min(heightPercent, 100);
}

LegendGrid CChartLegendWnd::Arrange() const {
  const auto& entries = Shown();
  int widest = 0;
  // Every cell is as wide as the widest shown entry and as high as the first one.
  for (const auto& e : entries) widest = std::max(widest, e->GetTextRect().Width());
  const int height = entries.empty() ? 0 : entries.front()->GetTextRect().Height();
  return ArrangeLegend(static_cast<int>(entries.size()), widest, height, m_rect.Width(),
                       m_rect.Height(), m_arrangement, m_maxWidthShare, m_maxHeightShare);
}

void CChartLegendWnd::CalcSize(ChartRect& out) const {
  // Leaves out untouched when nothing is shown or the legend has no area yet. Otherwise out
  // becomes the grid's size at the origin, or an empty rectangle when the grid exceeds the allowed
  // share.
  if (Shown().empty() || m_rect.IsEmpty()) return;
  const LegendGrid grid = Arrange();
  out = grid.fits ? ChartRect{0, 0, grid.width, grid.height} : ChartRect{};
}

void CChartLegendWnd::SetFrozen(bool frozen) {
  CChartElementWnd::SetFrozen(frozen);
  for (auto& e : m_pointEntries) e->m_frozen = frozen;
  for (auto& e : m_seriesEntries) e->m_frozen = frozen;
}

int CChartLegendWnd::SetFont(uint8_t size, const QString& faceName, int style) {
  m_entryFontSize = size;
  m_entryFaceName = faceName;
  // Entry fonts use at least 10 points, while the base below keeps the size as given.
  m_entryFont = MakeChartFont(std::max<uint8_t>(size, 10), faceName, 0);
  const QFont entryFont = MakeChartFont(std::max<uint8_t>(size, 10), faceName, style);
  for (auto& e : m_pointEntries) e->SetFont(entryFont);
  for (auto& e : m_seriesEntries) e->SetFont(entryFont);
  return CChartElementWnd::SetFont(size, faceName, style);
}

COLORREF CChartLegendWnd::SetBackColor(COLORREF color) {
  for (auto& e : m_pointEntries) e->m_backColor = color;
  for (auto& e : m_seriesEntries) e->m_backColor = color;
  // Returns the legend's previous background colour.
  return CChartElementWnd::SetBackColor(color);
}

void CChartLegendWnd::SetTextColorAll(COLORREF color) {
  // Existing entries' outlines, set from the text colour when they were created, keep their old
  // colour.
  m_textColor = color;
  for (auto& e : m_pointEntries) e->m_textColor = color;
  for (auto& e : m_seriesEntries) e->m_textColor = color;
}

void CChartLegendWnd::SetSeriesEntryColor(COLORREF color, int index) {
  if (index >= 0 && index < static_cast<int>(m_seriesEntries.size()))
    m_seriesEntries[index]->m_symbolColor = color;
}

COLORREF CChartLegendWnd::GetSeriesEntryColor(int index) const {
  // An out-of-range index reads as colour 0.
  if (index < 0 || index >= static_cast<int>(m_seriesEntries.size())) return 0;
  return m_seriesEntries[index]->m_symbolColor;
}

void CChartLegendWnd::SetPointEntryColor(COLORREF color, int index) {
  if (index >= 0 && index < static_cast<int>(m_pointEntries.size()))
    m_pointEntries[index]->m_symbolColor = color;
}

COLORREF CChartLegendWnd::GetPointEntryColor(int index) const {
  if (index < 0 || index >= static_cast<int>(m_pointEntries.size())) return 0;
  return m_pointEntries[index]->m_symbolColor;
}

void CChartLegendWnd::Draw(CChartMemDC& dc) {
  const ChartRect client{0, 0, width(), height()};
  dc.FillSolidRect(client, m_backColor);
  const auto& entries = Shown();
  if (entries.empty()) return;
  // The grid is the one the layout asked for, in the area it gave.
  const LegendGrid grid = Arrange();
  int widest = 0;
  for (const auto& e : entries) widest = std::max(widest, e->GetTextRect().Width());
  const int h = entries.front()->GetTextRect().Height();
  // Rows and columns are held at 1 or more so i % columns and i / rows below never divide by zero.
  const int columns = std::max(grid.columns, 1);
  const int rows = std::max(grid.rows, 1);
  const int blockW = (columns - 1) * (widest / 2) + columns * widest;
  const int blockH = (rows - 1) * (h / 2) + rows * h;
  // The block is centred in the client area. When the block is larger than the area, left or top
  // go negative.
  const int left = (client.Width() - blockW) / 2;
  const int top = (client.Height() - blockH) / 2;
  const bool byColumns = m_arrangement == 2 || m_arrangement == 4;
  for (size_t k = 0; k < entries.size(); ++k) {
    const int i = static_cast<int>(k);
    // In columns the entries fill down first, otherwise across. Cells step by one and a half
    // entries: with widest 80, h 20 and 2 columns filled across, entry 3 lands at left + 120, top
    // + 30.
    const int col = byColumns ? i / rows : i % columns;
    const int row = byColumns ? i % rows : i / columns;
    entries[k]->Draw(dc, left + col * (widest + widest / 2), top + row * (h + h / 2));
  }
}

/*
 * Draws a flat, single-selection list on a tree widget whose header and rows are painted by hand.
 * The header fills its strip with a solid colour and resource bitmaps, then draws each visible
 * heading centred, trimmed of trailing blanks and elided to its section width. A row delegate
 * paints each cell in colours it reads from the list. The list swaps its body and
 * selection-background colours whenever it gains or loses the focus. FitColumns and the two
 * GetShownText methods use the same fonts and margins as the painting code, so the widths and
 * texts they report match what is drawn.
 */
#include "SkinListCtrl.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

#include "AppColors.h"
#include "Resources.h"

namespace {

// Converts the application palette entry into the COLORREF form in which the list stores all its
// colours.
COLORREF AppColor(uint8_t nColor) {
  return FromQRgb(GetAppColor(nColor).rgb());
}

// The heading's font and the room its text leaves at either side.
QFont HeadingFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(15);
  font.setWeight(QFont::Bold);
  return font;
}
constexpr int kHeadingMargin = 2;
// A cell's text starts 4 pixels in and stops 2 short of the column's end.
constexpr int kCellLeft = 4, kCellRight = 2;

// The whole pixels a text needs (its advance has fractions of a pixel).
int NeededPixels(const QFont& font, const QString& text) {
  // Rounds up, so a text whose advance is 52.3 pixels needs 53 and is never elided for lack of a
  // fraction of a pixel.
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString ElidedCell(const QFontMetrics& metrics, const QString& text, int nColumnWidth) {
  // Subtracts both cell margins from the column width: a 100-pixel column leaves 94 pixels, the
  // same rectangle the delegate draws into.
  return metrics.elidedText(text, Qt::ElideRight, nColumnWidth - kCellLeft - kCellRight);
}

}  // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // Matches the 16-pixel-high strips that paintEvent draws from the bitmaps.
  setFixedHeight(16);
  setSectionsMovable(true);
  setDefaultAlignment(Qt::AlignCenter);
}

QString CSkinHeaderCtrl::HeadingText(int nSection) const {
  // Headings longer than 255 characters are cut before the trailing blanks are trimmed.
  QString text =
      model()->headerData(nSection, Qt::Horizontal, Qt::DisplayRole).toString().left(255);
  // Trailing blanks only pad the heading; they are not drawn.
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

QString CSkinHeaderCtrl::GetShownText(int nSection) const {
  // Uses the same font and margins as paintEvent, so a 60-pixel section leaves 56 pixels for the
  // heading text.
  return QFontMetrics(HeadingFont())
      .elidedText(HeadingText(nSection), Qt::ElideRight,
                  sectionSize(nSection) - 2 * kHeadingMargin);
}

int CSkinHeaderCtrl::GetNeededWidth(int nSection) const {
  // The inverse of GetShownText: text width plus both margins, so a heading 40 pixels wide needs a
  // 44-pixel section.
  return NeededPixels(HeadingFont(), HeadingText(nSection)) + 2 * kHeadingMargin;
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect client = viewport()->rect();
  painter.fillRect(client, QColor(76, 85, 118));
  const QImage face = LoadResourceBitmap(180);
  const QImage leftEdge = LoadResourceBitmap(181);
  const QImage rightEdge = LoadResourceBitmap(182);
  painter.drawImage(QRect(client.left() + 2, client.top(), client.width(), 16), face);
  painter.setFont(HeadingFont());
  painter.setPen(Qt::black);
  // Walks the logical indexes but draws each section at its viewport position, so moved sections
  // appear in their visual order.
  for (int i = 0; i < count(); ++i) {
    if (isSectionHidden(i)) continue;
    const int left = sectionViewportPosition(i);
    const int width = sectionSize(i);
    const QRect item(left, client.top(), width, client.height());
    // The left-edge bitmap goes only on the section shown first, which after a move need not be
    // logical section 0. Every other section gets a one-pixel slice of the face, one pixel in from
    // its left.
    if (visualIndex(i) == 0)
      painter.drawImage(QPoint(item.left(), item.top()), leftEdge);
    else
      painter.drawImage(QRect(item.left() + 1, item.top(), 1, 16), face, QRect(0, 0, 1, 16));
    // The right-edge bitmap starts two pixels before the end of the section.
    painter.drawImage(QPoint(item.left() + width - 2, item.top()), rightEdge);
    const QRect textRect = item.adjusted(kHeadingMargin, 1, -kHeadingMargin, -1);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, GetShownText(i));
  }
}

// Paints the rows in the list's own colours: the selected one in the
// selection colours, the others in the text colour over the body.
class CSkinListCtrl::CRowDelegate : public QStyledItemDelegate {
 public:
  explicit CRowDelegate(CSkinListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // With SelectRows, every cell of the selected row carries State_Selected, so the whole row
    // takes the selection colours.
    const bool bSelected = (option.state & QStyle::State_Selected) != 0;
    const COLORREF back = bSelected ? m_list.m_selectedBackColor : m_list.m_bodyColor;
    const COLORREF text = bSelected ? m_list.m_selectedTextColor : m_list.m_textColor;
    painter->fillRect(option.rect, ToQColor(back));
    painter->save();
    painter->setFont(option.font);
    painter->setPen(ToQColor(text));
    // Keeps the same 4- and 2-pixel margins that ElidedCell subtracts, so the elided text fits
    // this rectangle exactly.
    const QRect textRect = option.rect.adjusted(kCellLeft, 0, -kCellRight, 0);
    const QString value = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      ElidedCell(option.fontMetrics, value, option.rect.width()));
    painter->restore();
  }

 private:
  // The delegate is parented to this list, so the list deletes it and the reference never outlives
  // the list.
  CSkinListCtrl& m_list;
};

CSkinListCtrl::CSkinListCtrl(QWidget* parent) : QTreeWidget(parent) {
  // Replaces the tree's own header, so column sizing and header painting both go through
  // CSkinHeaderCtrl.
  m_pHeader = new CSkinHeaderCtrl(this);
  setHeader(m_pHeader);
  // With no root decoration and no expansion, the tree behaves as a plain one-level list.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  // No focus frame over the rows: the delegate draws every cell.
  setAllColumnsShowFocus(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new CRowDelegate(*this));
  setFocusPolicy(Qt::StrongFocus);
  // Starts in the unfocused colours, which also sets the viewport palette before the first paint.
  FollowFocus(false);
}

void CSkinListCtrl::SetTextColor(COLORREF color) {
  m_textColor = color;
  viewport()->update();
}

int CSkinListCtrl::GetFirstSelectedRow() const {
  int nFirst = -1;
  // selectedRows need not come in row order, so the loop keeps the smallest row; an empty
  // selection leaves -1.
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (nFirst < 0 || index.row() < nFirst) nFirst = index.row();
  }
  return nFirst;
}

void CSkinListCtrl::SetColumnWidths(const QList<int>& widths) {
  // Stores the widths as the floor FitColumns never goes below and applies them at once. Columns
  // beyond the list keep their current widths.
  m_leastWidths = widths;
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) setColumnWidth(c, widths[c]);
}

void CSkinListCtrl::FitColumns() {
  // Every row counts, also those not laid out or scrolled out of view yet.
  for (int c = 0; c < columnCount(); ++c) {
    // A column without a stored least width starts from 0, so only its heading and cells decide
    // its width.
    int nWidth = c < static_cast<int>(m_leastWidths.size()) ? m_leastWidths[c] : 0;
    nWidth = std::max(nWidth, m_pHeader->GetNeededWidth(c));
    for (int r = 0; r < topLevelItemCount(); ++r)
      nWidth =
          std::max(nWidth, NeededPixels(font(), topLevelItem(r)->text(c)) + kCellLeft + kCellRight);
    setColumnWidth(c, nWidth);
  }
}

QString CSkinListCtrl::GetShownText(int nRow, int nColumn) const {
  const QTreeWidgetItem* pItem = topLevelItem(nRow);
  // A row that does not exist gives an empty string instead of a null dereference.
  return pItem ? ElidedCell(fontMetrics(), pItem->text(nColumn), columnWidth(nColumn)) : QString();
}

void CSkinListCtrl::FollowFocus(bool bFocused) {
  // Without the focus, the selected row's background equals the body, so only the selected text
  // colour marks that row.
  m_bodyColor = AppColor(bFocused ? 4 : 5);
  m_selectedBackColor = bFocused ? kFocusSelectedBackColor : m_bodyColor;
  QPalette palette = viewport()->palette();
  // Base and Window are both set, and auto-fill is turned on, so the area below the last row is
  // painted in the body colour too.
  palette.setColor(QPalette::Base, ToQColor(m_bodyColor));
  palette.setColor(QPalette::Window, ToQColor(m_bodyColor));
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  viewport()->update();
}

void CSkinListCtrl::focusInEvent(QFocusEvent* event) {
  // Changes the colours first, then lets the tree do its own focus handling.
  FollowFocus(true);
  QTreeWidget::focusInEvent(event);
}

void CSkinListCtrl::focusOutEvent(QFocusEvent* event) {
  FollowFocus(false);
  QTreeWidget::focusOutEvent(event);
}

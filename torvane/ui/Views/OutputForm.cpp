/*
 * Builds and runs a scrolled, read-only results page for the document's cam search. BuildFormItems
 * lays out every control once as a table. The constructor creates real widgets only for labels and
 * the five interactive controls; OnDraw paints banners, separators, captions, value boxes and
 * value texts over a tiled background. OnInitialUpdate styles the controls, starts a one-second
 * blink timer and calls OnUpdate, whose first pass fills the list through Refresh. A user's choice
 * of row applies that catalog cam to the document, recalculates and updates all views, and
 * ShowCamDetails recomputes m_details, which painting and tooltips both read.
 */
#include "OutputForm.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "AppColors.h"
#include "ComponentData.h"
#include "Controls/ColorButton.h"
#include "Controls/SkinListCtrl.h"
#include "Controls/TipEdit.h"
#include "Dialogs/AllCamsDlg.h"
#include "Dialogs/InfoDialogs.h"
#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Resources.h"
#include "TorvaneDoc.h"

namespace {

// Tag passed to every TORVANE_VERIFY in this file.
constexpr const char* kSource = "OutputForm";
constexpr const char* kHelpLineNumber = "1-800-555-0142";

// Label items become QLabel widgets and Place items become painted value boxes; the other kinds
// are placed or drawn by their ids.
enum class Kind { Group, Caption, Subtitle, Label, Place, List, Button, Edit, Notes, Separator };

// One form entry: the rectangle is in pixels of the form surface, which does not scroll itself.
struct FormItem {
  int m_nId;
  Kind m_kind;
  const char* m_pszText;
  int x, y, w, h;
};

// Labels without an id of their own.
constexpr int kNoId = -1;

// The form: every control with its place.
std::vector<FormItem> BuildFormItems() {
  // FindItem returns the first entry with an id, so every id other than kNoId must appear only
  // once in this list.
  std::vector<FormItem> items = {
      {COutputForm::kOuterGroup, Kind::Group, "Torvane Component Recommendations", 4, 4, 792, 812},
      {COutputForm::kInnerGroup, Kind::Group, "Inner Group", 12, 34, 776, 776},
      {1144, Kind::Subtitle, "Professional Cam Selection Simulation", 20, 54, 460, 24},
      {1195, Kind::Caption, "Recommended Cams:", 20, 82, 300, 18},
      {COutputForm::kCamList, Kind::List, "", 20, 102, 760, 150},
      {COutputForm::kViewAllButton, Kind::Button, "View All Cams", 20, 258, 120, 26},
      {1011, Kind::Separator, "", 20, 292, 760, 2},
      {1014, Kind::Caption, "Application & Predicted Power:", 20, 300, 262, 18},
      {1142, Kind::Caption, "Specifications For Selected Camshaft:", 296, 300, 480, 18},
      {1012, Kind::Separator, "", 286, 300, 1, 262},
      {kNoId, Kind::Label, "Camshaft Family:", 20, 526, 262, 14},
      {COutputForm::kFamilyEdit, Kind::Edit, "", 20, 542, 262, 20},
      {kNoId, Kind::Label, "Cam Description:", 296, 544, 110, 16},
      {COutputForm::kDescriptionEdit, Kind::Edit, "", 408, 542, 372, 20},
      {1013, Kind::Separator, "", 20, 570, 760, 2},
      {1143, Kind::Caption, "Recommended Components And Accessories:", 20, 576, 460, 18},
      {1022, Kind::Separator, "", 20, 720, 760, 2},
      {kNoId, Kind::Label, "Installation Notes:", 20, 726, 140, 14},
      {COutputForm::kNotesEdit, Kind::Notes, "", 20, 742, 760, 44},
      {1025, Kind::Separator, "", 20, 792, 760, 2},
  };
  // The application summary: a label and its value place a row.
  const std::pair<int, const char*> application[] = {
      {1092, "Type Of Use:"}, {1093, "Vehicle Weight:"},   {1087, "Bore:"},
      {1088, "Stroke:"},      {1089, "Cylinders:"},        {1090, "Displacement:"},
      {1091, "Usage:"},       {1094, "Forced Induction:"}, {1095, "Nitrous:"},
      {1096, "Fuel System:"}};
  // Ten rows, 20 pixels apart from 324: the last row starts at 504 and ends at 520, just above the
  // family label at 526.
  int y = 324;
  for (const auto& [nId, pszLabel] : application) {
    items.push_back({kNoId, Kind::Label, pszLabel, 20, y, 110, 16});
    items.push_back({nId, Kind::Place, "", 132, y, 150, 16});
    y += 20;
  }
  // The cam: two columns, each a label and one or two value places.
  struct CamRow {
    const char* m_pszLabelA;
    int a1, a2;
    const char* m_pszLabelB;
    int b1, b2;
  };
  // A second id of 0 means the row has one value place; otherwise the column's width is split
  // between two places.
  const CamRow cam[] = {
      {"Selection Accuracy:", 1146, 0, "Engine Family:", 1086, 0},
      {"Part Number:", 1098, 0, "Grind:", 1099, 0},
      {"RPM Range:", 1100, 0, "Lifter Type:", 1101, 0},
      {"Intake Lash:", 1108, 0, "Exhaust Lash:", 1109, 0},
      {"Int Duration:", 1102, 0, "Exh Duration:", 1103, 0},
      {"Int Dur @ .050:", 1104, 0, "Exh Dur @ .050:", 1105, 0},
      {"Intake Lift:", 1106, 0, "Exhaust Lift:", 1107, 0},
      {"Lobe Center:", 1118, 0, "Int Centerline:", 1119, 0},
      {"IVO / IVC:", 1110, 1111, "EVO / EVC:", 1112, 1113},
      {"IVO / IVC @ .050:", 1114, 1115, "EVO / EVC @ .050:", 1116, 1117},
      {"Converter Stall:", 1120, 0, "To:", 1121, 0},
  };
  // The cam columns start on the same top line as the application rows; the 11th row starts at 524
  // and ends at 540, above the edits at 542.
  y = 324;
  for (const CamRow& row : cam) {
    items.push_back({kNoId, Kind::Label, row.m_pszLabelA, 296, y, 110, 16});
    items.push_back({kNoId, Kind::Label, row.m_pszLabelB, 516, y, 110, 16});
    // With two ids, each half is w / 2 - 2 wide. For w = 104 at x = 408, places run from 408 to
    // 458 and from 460 to 510, with a two-pixel gap between them.
    const auto places = [&](int x, int n1, int n2, int w) {
      if (n2 == 0) {
        items.push_back({n1, Kind::Place, "", x, y, w, 16});
      } else {
        items.push_back({n1, Kind::Place, "", x, y, w / 2 - 2, 16});
        items.push_back({n2, Kind::Place, "", x + w / 2, y, w / 2 - 2, 16});
      }
    };
    places(408, row.a1, row.a2, 104);
    places(628, row.b1, row.b2, 152);
    y += 20;
  }
  // The component slots: 4 rows of 5, a caption over a value place.
  for (int k = 0; k < kComponentSlots; ++k) {
    // Slot k sits in column k % 5 and row k / 5. For example, k = 7 gives x = 20 + 2 * 152 = 324
    // and top = 598 + 30 = 628; the caption is 13 pixels high and its value sits right under it.
    const int x = 20 + (k % 5) * 152, top = 598 + (k / 5) * 30;
    items.push_back({kComponentSlotPlaces[k].m_nCaption, Kind::Caption, "", x, top, 148, 13});
    items.push_back({kComponentSlotPlaces[k].m_nValue, Kind::Place, "", x, top + 13, 148, 16});
  }
  return items;
}

// Built on the first call and kept for the rest of the program, so the pointers FindItem returns
// stay valid.
const std::vector<FormItem>& FormItems() {
  static const std::vector<FormItem> items = BuildFormItems();
  return items;
}

// Returns nullptr for an unknown id. Every unnamed label has id kNoId, so a lookup of kNoId
// returns only the first of them.
const FormItem* FindItem(int nId) {
  for (const FormItem& item : FormItems())
    if (item.m_nId == nId) return &item;
  return nullptr;
}

// Weights are given on the 100 to 900 scale and cast straight to QFont::Weight, so 400 is normal,
// 700 bold and 900 black.
QFont PointFont(double fPoints, int nWeight, bool bItalic) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(fPoints);
  font.setWeight(static_cast<QFont::Weight>(nWeight));
  font.setItalic(bItalic);
  return font;
}
// Each font is created on its first use and shared from then on.
const QFont& CaptionFont() {
  static const QFont font = PointFont(11, 900, true);
  return font;
}
const QFont& TitleFont() {
  static const QFont font = PointFont(14, 900, true);
  return font;
}
const QFont& ValueFont() {
  static const QFont font = PointFont(8, 400, false);
  return font;
}
const QFont& ListFont() {
  static const QFont font = PointFont(9.5, 700, false);
  return font;
}

constexpr QColor kNavy(0, 0, 128);

// The banner's title tab, measured once for the whole program.
struct BannerMetrics {
  int m_nWidth, m_nHeight, m_nSlant;
};
// Empty until the first OnDraw, which measures the title once; every form shares the result for
// the rest of the program.
std::optional<BannerMetrics> g_banner;

}  // namespace

// The scrolled form: its background is the tiled bitmap 199, over which the
// view draws its frame, captions and values.
class COutputForm::CFormSurface : public QWidget {
 public:
  CFormSurface(COutputForm& view, QWidget* parent) : QWidget(parent), m_view(view) {}

 protected:
  // Returns true in both branches, so the base class never shows a tooltip of its own; an empty
  // tip also hides any tooltip that is already shown.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* pHelp = static_cast<QHelpEvent*>(event);
      const QString tip = m_view.GetTipAt(pHelp->pos());
      if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
      } else {
        QToolTip::showText(pHelp->globalPos(), tip, this);
      }
      return true;
    }
    return QWidget::event(event);
  }
  // The tiles start at 0,0 in steps of the bitmap's size, and the last row and column are clipped
  // at the edge. If the bitmap fails to load, only the view's own drawing appears.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QImage tile = LoadResourceBitmap(199);
    if (!tile.isNull()) {
      for (int y = 0; y < height(); y += tile.height())
        for (int x = 0; x < width(); x += tile.width()) painter.drawImage(x, y, tile);
    }
    m_view.OnDraw(painter);
  }

 private:
  COutputForm& m_view;
};

// The surface is sized to the furthest right and bottom edges of all items, plus an 8-pixel
// margin.
COutputForm::COutputForm(CTorvaneDoc& doc, QWidget* parent) : QScrollArea(parent), m_doc(doc) {
  setFrameShape(QFrame::NoFrame);
  m_pForm = new CFormSurface(*this, this);
  int nRight = 0, nBottom = 0;
  for (const FormItem& item : FormItems()) {
    nRight = std::max(nRight, item.x + item.w);
    nBottom = std::max(nBottom, item.y + item.h);
  }
  m_formSize = QSize(nRight + 8, nBottom + 8);
  m_pForm->resize(m_formSize);
  // Only Label items become widgets; captions, the subtitle, separators and value places are
  // painted.
  for (const FormItem& item : FormItems()) {
    if (item.m_kind != Kind::Label) continue;
    auto* pLabel = new QLabel(QString::fromUtf8(item.m_pszText), m_pForm);
    pLabel->setGeometry(item.x, item.y, item.w, item.h);
    pLabel->setFont(ValueFont());
    pLabel->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
  }
  // Gives a widget its table rectangle and uses its id as the object name; an id missing from the
  // table fails the verify.
  const auto place = [](QWidget* pWidget, int nId) {
    const FormItem* pItem = FindItem(nId);
    TORVANE_VERIFY(pItem != nullptr, kSource);
    pWidget->setGeometry(pItem->x, pItem->y, pItem->w, pItem->h);
    pWidget->setObjectName(QString::number(nId));
  };
  m_pCamList = new CSkinListCtrl(m_pForm);
  place(m_pCamList, kCamList);
  m_pViewAllButton = new CColorButton(m_pForm);
  place(m_pViewAllButton, kViewAllButton);
  m_pFamilyEdit = new CTipEdit(m_pForm);
  place(m_pFamilyEdit, kFamilyEdit);
  m_pDescriptionEdit = new CTipEdit(m_pForm);
  place(m_pDescriptionEdit, kDescriptionEdit);
  m_pNotesEdit = new QPlainTextEdit(m_pForm);
  place(m_pNotesEdit, kNotesEdit);
  // With resizing off, the surface keeps the form's size and the scroll bars appear once the pane
  // is smaller than the form.
  setWidget(m_pForm);
  setWidgetResizable(false);
}

COutputForm::~COutputForm() = default;

// expandedTo takes the larger of each dimension: a form of 800 x 824 in a pane of 1000 x 600
// becomes 1000 x 824, so the surface scrolls vertically but fills the pane's width.
void COutputForm::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The surface covers the whole pane, so the tiles run on past the form.
  m_pForm->resize(m_formSize.expandedTo(viewport()->size()));
}

QRect COutputForm::PlaceRect(int nId) {
  const FormItem* pItem = FindItem(nId);
  TORVANE_VERIFY(pItem != nullptr, kSource);
  return QRect(pItem->x, pItem->y, pItem->w, pItem->h);
}

// Must run before any other update: it sets m_bFirstUpdatePending, which lets the OnUpdate call at
// its end do the first fill of the list.
void COutputForm::OnInitialUpdate() {
  CSkinListCtrl& list = *m_pCamList;
  list.SetTextColor(ChartRGB(0, 206, 206));
  list.setFont(ListFont());
  list.setColumnCount(6);
  list.setHeaderLabels({QStringLiteral("#"), QStringLiteral("Fit"), QStringLiteral("Part Number"),
                        QStringLiteral("Grind"), QStringLiteral("Lifter             "),
                        QStringLiteral("Rpm Range                    ")});
  // The least widths; each fill widens a column to what it holds.
  list.SetColumnWidths({20, 85, 100, 75, 150, 150});
  // Selections made by code are screened out in OnCamListItemChanged, not here.
  QObject::connect(&list, &QTreeWidget::itemSelectionChanged, this,
                   [this] { OnCamListItemChanged(); });

  const std::pair<CTipEdit*, const char*> edits[] = {
      {m_pFamilyEdit, "Description of the group or family of camshaft."},
      {m_pDescriptionEdit, "Description of the selected camshaft."}};
  for (const auto& [pEdit, pszTip] : edits) {
    pEdit->SetTextFont(8, false, true, QStringLiteral("Arial"));
    pEdit->SetNormalTextColor(ChartRGB(50, 50, 50));
    pEdit->SetFocusTextColor(ChartRGB(50, 50, 50));
    pEdit->SetNormalBkColor(ChartRGB(255, 255, 255));
    pEdit->SetFocusBkColor(ChartRGB(255, 255, 255));
    pEdit->SetEditable(false);
    pEdit->SetTipText(QString::fromUtf8(pszTip), true);
  }
  // The notes run over several lines: a read-only text box in the edits' look.
  m_pNotesEdit->setReadOnly(true);
  m_pNotesEdit->setFont(PointFont(8, 400, true));
  m_pNotesEdit->setStyleSheet(
      QStringLiteral("QPlainTextEdit { color: rgb(50, 50, 50); background: white; }"));
  m_pNotesEdit->setToolTip(QStringLiteral("Additional recommended components and accessories."));

  m_bFirstUpdatePending = true;
  m_pViewAllButton->SetButtonStyle(1);
  m_pViewAllButton->m_bGradient = true;
  m_pViewAllButton->SetTextMode(0);
  SetButtonBitmap(kInactiveBitmap);
  QObject::connect(m_pViewAllButton, &QPushButton::clicked, this, [this] { OnViewAllCams(); });

  m_bHasCams = false;
  m_bBlinkPhase = false;
  // Blinking happens only while the last search found nothing; OnViewAllCams clears this flag.
  m_bNoMatch = m_doc.m_search.m_nResultCount == 0;
  m_blinkTimer.setInterval(1000);
  QObject::connect(&m_blinkTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  m_blinkTimer.start();
  OnUpdate();
}

// The first call fills and selects through Refresh, then recalculates the document. Later calls do
// no refill; they only follow the document's selected row and redraw.
void COutputForm::OnUpdate() {
  if (m_bFirstUpdatePending) {
    Refresh();
    m_bFirstUpdatePending = false;
    m_doc.Recalculate();
  }
  // A cam chosen in another window on the document: its row shows here too.
  const int nSelected = m_doc.m_search.m_nSelectedRow;
  // Selects the row only if the document's row is a real result, exists in the list and is not
  // already the selected row, so the current selection is left alone when the two already agree.
  if (IsSelectedRowAResult() && nSelected < m_pCamList->topLevelItemCount() &&
      m_pCamList->GetFirstSelectedRow() != nSelected)
    SelectRow(nSelected, false);
  ShowCamDetails();
  m_pForm->update();
}

// Tab cycles through the five controls in a fixed order, skipping any that don't take Tab focus,
// are disabled or are hidden. With all five present, Tab from the notes wraps to the cam list. If
// focus is elsewhere, Tab goes to the first control and Shift+Tab to the last. Returns false when
// no control qualifies, which leaves the key to Qt.
bool COutputForm::focusNextPrevChild(bool bNext) {
  std::vector<QWidget*> stops;
  for (QWidget* pWidget : std::initializer_list<QWidget*>{
           m_pCamList, m_pViewAllButton, m_pFamilyEdit, m_pDescriptionEdit, m_pNotesEdit})
    if ((pWidget->focusPolicy() & Qt::TabFocus) && pWidget->isEnabled() &&
        pWidget->isVisibleTo(m_pForm))
      stops.push_back(pWidget);
  if (stops.empty()) return false;
  QWidget* pFocus = QApplication::focusWidget();
  const auto it = std::find_if(stops.begin(), stops.end(), [pFocus](QWidget* pStop) {
    return pStop == pFocus || pStop->isAncestorOf(pFocus);
  });
  const size_t n = stops.size();
  size_t k = bNext ? 0 : n - 1;  // from the view itself: the first or the last
  if (it != stops.end()) {
    const size_t nAt = static_cast<size_t>(it - stops.begin());
    k = bNext ? (nAt + 1) % n : (nAt + n - 1) % n;
  }
  stops[k]->setFocus(bNext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  ensureWidgetVisible(stops[k]);
  return true;
}

void COutputForm::SetButtonBitmap(int nBitmap) {
  m_nButtonBitmap = nBitmap;
  m_pViewAllButton->SetBitmap(nBitmap, ChartRGB(255, 0, 255));
}

// Both checks must pass; the error code they fill in is not used.
bool COutputForm::IsEngineComplete() const {
  uint16_t nCode = 0;
  return m_doc.ValidateShortBlock(nCode) && m_doc.ValidateUsage(nCode);
}

// The result count is capped by the stored results, so a count larger than the vector never lets a
// row index past its end.
bool COutputForm::IsSelectedRowAResult() const {
  const SearchResults& search = m_doc.m_search;
  const int nResults =
      std::min<int>(search.m_nResultCount, static_cast<int>(search.m_results.size()));
  return search.m_nSelectedRow >= 0 && search.m_nSelectedRow < nResults;
}

// Repainting is turned off during the refill, so the list is drawn once at the end rather than
// once per row.
void COutputForm::RefillCamList() {
  m_pCamList->setUpdatesEnabled(false);
  FillCamList();
  m_pCamList->setUpdatesEnabled(true);
}

// When the document keeps its cam, only its row is selected and no cam is applied. Otherwise row 0
// is selected and applied, which can open the no-match dialog. m_bCamKept is cleared in both
// branches, so a kept cam lasts for a single refresh.
void COutputForm::Refresh() {
  RefillCamList();
  if (m_doc.m_bCamKept && IsSelectedRowAResult()) {
    // The engine keeps its cam: its row is selected, the cam stays as it is.
    SelectRow(m_doc.m_search.m_nSelectedRow, false);
    m_doc.m_bCamKept = false;
  } else {
    m_doc.m_bCamKept = false;
    SelectFirstCam();
    ApplySelectedCam();
  }
  ShowCamDetails();
  m_pForm->update();
}

// Refills the list and follows the document's row without applying any cam to the document.
void COutputForm::FollowDocumentSearch() {
  RefillCamList();
  if (IsSelectedRowAResult()) SelectRow(m_doc.m_search.m_nSelectedRow, false);
  ShowCamDetails();
  m_pForm->update();
}

// The counter is raised so the selection changes made while clearing and refilling don't reach
// OnCamListItemChanged.
void COutputForm::FillCamList() {
  ++m_nSelectingInCode;
  m_pCamList->clear();
  const SearchResults& search = m_doc.m_search;
  const CSpreadSheet& catalog = GetComponentData().GetCatalog();
  const int nResults =
      std::min<int>(search.m_nResultCount, static_cast<int>(search.m_results.size()));
  if (nResults > 0) {
    for (int i = 0; i < nResults; ++i) {
      const SearchEntry& entry = search.m_results[static_cast<size_t>(i)];
      auto* pItem = new QTreeWidgetItem(m_pCamList);
      pItem->setText(0, QString::number(i + 1));
      pItem->setText(1, QString::fromUtf8(FitText(entry.m_fScore)));
      const char* const columns[] = {"Part Number", "Grind", "Lifter Type", "RPM Range"};
      for (int c = 0; c < 4; ++c) {
        const std::string_view cell = catalog.Cell(entry.m_nRow, columns[c]).value_or("");
        pItem->setText(2 + c, QString::fromUtf8(cell.data(), static_cast<int>(cell.size())));
      }
    }
    SetButtonBitmap(kActiveBitmap);
    m_bHasCams = true;
  } else {
    // With no results, three text rows appear in column 4. The button still becomes active if the
    // engine is complete, so all cams can still be viewed.
    const char* const rows[] = {"No Catalog Cam Found", "Call Grindline at", kHelpLineNumber};
    for (const char* pszText : rows) {
      auto* pItem = new QTreeWidgetItem(m_pCamList);
      pItem->setText(4, QString::fromUtf8(pszText));
    }
    m_bHasCams = IsEngineComplete();
    SetButtonBitmap(m_bHasCams ? kActiveBitmap : kInactiveBitmap);
  }
  m_pCamList->FitColumns();
  --m_nSelectingInCode;
}

// A row outside the list gives a null item, which leaves the list with no selection. The counter
// stops these selection changes from applying a cam.
void COutputForm::SelectRow(int nRow, bool bCurrent) {
  ++m_nSelectingInCode;
  QTreeWidgetItem* pItem = m_pCamList->topLevelItem(nRow);
  m_pCamList->clearSelection();
  if (pItem) {
    const QModelIndex index = m_pCamList->indexFromItem(pItem);
    QItemSelectionModel* pModel = m_pCamList->selectionModel();
    // Selected but not focused: the current index is left off the row.
    if (!bCurrent) pModel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    pModel->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_pCamList->scrollToItem(pItem);
  }
  --m_nSelectingInCode;
}

// Sets the document's row to 0 even when there are no results. IsSelectedRowAResult is then false,
// and ApplySelectedCam returns without applying anything.
void COutputForm::SelectFirstCam() {
  SelectRow(0, false);
  m_doc.m_search.m_nSelectedRow = 0;
}

// Applies nothing when there are no results or the selected row is not a result. A fit below
// kGoodFitScore first shows the modal no-match dialog, and the cam is still applied once the
// dialog closes.
void COutputForm::ApplySelectedCam() {
  const SearchResults& search = m_doc.m_search;
  const int nResults =
      std::min<int>(search.m_nResultCount, static_cast<int>(search.m_results.size()));
  const int i = m_pCamList->GetFirstSelectedRow();
  if (nResults <= 0 || i < 0 || i >= nResults) return;
  const SearchEntry entry = search.m_results[static_cast<size_t>(i)];
  m_doc.m_search.m_nSelectedRow = i;
  if (entry.m_fScore < kGoodFitScore) {
    CNoMatchDlg dialog(&m_doc, this);
    dialog.exec();
  }
  ApplyCatalogCam(m_doc.m_camSet, GetComponentData().GetCatalog(), entry.m_nRow);
}

// The second check drops selection changes where the current row is not selected, such as a row
// selected by SelectRow without making it current.
void COutputForm::OnCamListItemChanged() {
  if (m_nSelectingInCode > 0) return;
  // Only the user's choice of a row (selected and current) applies a cam.
  const QModelIndex current = m_pCamList->currentIndex();
  if (!current.isValid() || !m_pCamList->selectionModel()->isRowSelected(current.row(), {})) return;
  ApplySelectedCam();
  m_doc.Recalculate();
  m_doc.UpdateAllViews();
  ShowCamDetails();
  m_pForm->update();
}

// While the engine is complete and the search found nothing, the button switches between the
// active and blink bitmaps every second. Otherwise it keeps the bitmap FillCamList set last.
void COutputForm::OnTimer() {
  if (!IsEngineComplete() || !m_bNoMatch) return;
  m_bBlinkPhase = !m_bBlinkPhase;
  SetButtonBitmap(m_bBlinkPhase ? kActiveBitmap : kBlinkBitmap);
}

// The order matters: search again, recalculate, and find the engine's cam in the new results
// before Refresh. Refresh then selects that row instead of applying row 0.
void COutputForm::OnViewAllCams() {
  if (!m_bHasCams) return;
  m_bNoMatch = false;
  {
    CAllCamsDlg dialog(m_doc, this);
    dialog.exec();
  }
  m_doc.SearchCams();
  m_doc.Recalculate();
  // The engine's cam stays while the new results still hold it.
  const int nKept =
      FindResultOfCam(m_doc.m_camSet, m_doc.m_search, GetComponentData().GetCatalog());
  if (nKept >= 0) {
    m_doc.m_search.m_nSelectedRow = nKept;
    m_doc.m_bCamKept = true;
  }
  Refresh();
  // Runs only if a callback has been set.
  if (m_syncInputView) m_syncInputView();
  m_doc.Recalculate();
  m_doc.UpdateAllViews();
  m_bNoMatch = false;
}

// Computes the details for the list's selected row. An edit changes only when its value is
// present, so a missing value leaves the previous text in place.
void COutputForm::ShowCamDetails() {
  m_doc.CalcConverterStallRange();
  const ComponentData& data = GetComponentData();
  m_details = ComputeCamDetails(m_doc, m_pCamList->GetFirstSelectedRow(), data.GetCatalog(),
                                data.GetNotes());
  // The edits show their texts from the start.
  if (m_details.m_family) {
    m_pFamilyEdit->setText(QString::fromStdString(*m_details.m_family));
    m_pFamilyEdit->setCursorPosition(0);
  }
  if (m_details.m_description) {
    m_pDescriptionEdit->setText(QString::fromStdString(*m_details.m_description));
    m_pDescriptionEdit->setCursorPosition(0);
  }
  QString notes = QString::fromStdString(m_details.m_notes);
  // CRLF line ends become LF and one trailing newline is dropped. For example, the notes
  // "a\r\nb\r\n" show as "a\nb". The text box is set only when the text differs, so unchanged
  // notes keep their scroll position.
  notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (notes.endsWith(QLatin1Char('\n'))) notes.chop(1);
  if (m_pNotesEdit->toPlainText() != notes) m_pNotesEdit->setPlainText(notes);
}

// Banners are drawn first because they fill the group areas; separators, captions, boxes and texts
// then go on top of them.
void COutputForm::OnDraw(QPainter& painter) {
  painter.save();
  const QRect outer = PlaceRect(kOuterGroup);
  if (!g_banner) {
    const QFontMetrics metrics(TitleFont());
    const QString title = QString::fromUtf8(FindItem(kOuterGroup)->m_pszText);
    // The tab is 70% of the title font's height, and the slant is 1.75 times that. For a font
    // height of 24, h = 16 and the slant is 16 + 12 = 28; the width is the title's advance plus
    // 20.
    const int h = metrics.height() * 7 / 10;
    g_banner = BannerMetrics{metrics.horizontalAdvance(title) + 20, h, h + h * 3 / 4};
    TORVANE_VERIFY(g_banner->m_nWidth > 0 && g_banner->m_nHeight > 0 && g_banner->m_nSlant > 0,
                   kSource);
  }
  DrawBanner(painter, outer, g_banner->m_nWidth, g_banner->m_nHeight, g_banner->m_nSlant, kNavy,
             true);
  DrawBanner(painter, PlaceRect(kInnerGroup), 250, 15, 26, QColor(250, 250, 250), false);
  DrawSeparators(painter);
  DrawCaptions(painter);
  DrawValueBoxes(painter);
  DrawDetails(painter);
  painter.restore();
}

// Fills the body below the tab, the tab itself and the triangle that slopes from the tab's right
// edge down across slant pixels. It then outlines the tab top, the slope and the body's top edge
// to the right side. Only the outer banner draws its title, 15 pixels in from the left.
void COutputForm::DrawBanner(QPainter& painter, const QRect& group, int w, int h, int slant,
                             QColor fill, bool bTitle) {
  const int l = group.left(), t = group.top();
  const int r = l + group.width(), b = t + group.height();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(l, t + h, r - l, b - t - h), fill);
  painter.fillRect(QRect(l, t, w, h), fill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  const QPoint triangle[] = {QPoint(l + w, t), QPoint(l + w, t + h), QPoint(l + w + slant, t + h)};
  painter.drawPolygon(triangle, 3);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(GetAppColor(6), 2));
  const QPoint outline[] = {QPoint(l, t), QPoint(l + w, t), QPoint(l + w + slant, t + h),
                            QPoint(r - 1, t + h)};
  painter.drawPolyline(outline, 4);
  if (bTitle) {
    painter.setFont(TitleFont());
    painter.setPen(QColor(255, 255, 0));
    const QFontMetrics metrics(TitleFont());
    painter.drawText(QPoint(l + 15, t + 2 + metrics.ascent()),
                     QString::fromUtf8(FindItem(kOuterGroup)->m_pszText));
  }
}

// Only 1012, at 262 pixels tall, is taller than 4, and it is drawn as a single vertical line. The
// others are horizontal and get a two-tone line, one pixel in each colour.
void COutputForm::DrawSeparators(QPainter& painter) {
  const QPen penA(QColor(226, 162, 100), 1);
  const QPen penB(GetAppColor(22), 1);
  for (int nId : {1011, 1012, 1013, 1022, 1025}) {
    const QRect rect = PlaceRect(nId);
    const int left = rect.left(), top = rect.top();
    const int right = left + rect.width(), bottom = top + rect.height();
    if (rect.height() > 4) {
      painter.setPen(penA);
      painter.drawLine(left, top + 1, left, bottom);
    } else {
      painter.setPen(penB);
      painter.drawLine(left, top, right - 1, top);
      painter.setPen(penA);
      painter.drawLine(left, top + 1, right - 1, top + 1);
    }
  }
}

// The text is placed on a baseline one ascent below the item's top, so its glyphs start at the
// rectangle's top edge.
void COutputForm::DrawCaptions(QPainter& painter) {
  painter.setPen(kNavy);
  painter.setFont(CaptionFont());
  const QFontMetrics caption(CaptionFont());
  for (int nId : {1195, 1014, 1142, 1143}) {
    const QRect rect = PlaceRect(nId);
    painter.drawText(QPoint(rect.left(), rect.top() + caption.ascent()),
                     QString::fromUtf8(FindItem(nId)->m_pszText));
  }
  painter.setFont(TitleFont());
  const QRect subtitle = PlaceRect(1144);
  painter.drawText(QPoint(subtitle.left(), subtitle.top() + QFontMetrics(TitleFont()).ascent()),
                   QString::fromUtf8(FindItem(1144)->m_pszText));
}

// The box is one pixel smaller in each dimension, so its outline stays inside the item's
// rectangle.
void COutputForm::DrawValueBoxes(QPainter& painter) {
  painter.setPen(QPen(QColor(211, 132, 40), 1, Qt::DotLine));
  painter.setBrush(QColor(255, 255, 0));
  for (const FormItem& item : FormItems()) {
    if (item.m_kind != Kind::Place) continue;
    painter.drawRect(QRect(item.x, item.y, item.w - 1, item.h - 1));
  }
  painter.setBrush(Qt::NoBrush);
}

// Only places that have text in m_details are drawn; the other boxes stay empty.
void COutputForm::DrawDetails(QPainter& painter) {
  painter.setPen(kNavy);
  painter.setFont(ValueFont());
  for (const auto& [nId, text] : m_details.m_places) DrawValueText(painter, nId, text);
}

namespace {

// The room for a place's text: two pixels in from either side of its box.
constexpr int kValueMargin = 2;

// A 150-pixel place leaves 146 pixels for text; longer text is cut on the right with an ellipsis.
QString ElidedValue(const QRect& place, const std::string& text) {
  return QFontMetrics(ValueFont())
      .elidedText(QString::fromStdString(text), Qt::ElideRight, place.width() - 2 * kValueMargin);
}

}  // namespace

void COutputForm::DrawValueText(QPainter& painter, int nId, const std::string& text) {
  const QRect rect = PlaceRect(nId);
  painter.drawText(
      QPoint(rect.left() + kValueMargin, rect.top() + 2 + painter.fontMetrics().ascent()),
      ElidedValue(rect, text));
}

// Returns what the place actually shows, after any cut, or an empty string for a place with no
// text.
QString COutputForm::GetShownText(int nId) const {
  const auto it = m_details.m_places.find(nId);
  return it == m_details.m_places.end() ? QString() : ElidedValue(PlaceRect(nId), it->second);
}

// The tooltip offers the full text only when the shown text was cut. Text that fits returns an
// empty string, which makes the surface hide its tooltip.
QString COutputForm::GetTipAt(QPoint at) const {
  for (const auto& [nId, text] : m_details.m_places) {
    if (!PlaceRect(nId).contains(at)) continue;
    const QString whole = QString::fromStdString(text);
    return GetShownText(nId) == whole ? QString() : whole;
  }
  return QString();
}

/*
 * Runs the compression-ratio calculator dialog. The constructor copies the document's inputs into
 * members, BuildControls creates every control under a numeric id and lays both methods' rows into
 * one grid, and OnInitDialog fills units and engine values and shows the stored method. Leaving an
 * edit calls CommitField, which parses its text into the member and calls Recalculate; Recalculate
 * rebuilds the four results and ShowResults writes them to the active method's panels. OnMethod
 * swaps the shown group and recalculates; accept commits the focused field, checks the values and
 * writes the document.
 */
#include "Dialogs/CompRatioDlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cfloat>
#include <tuple>
#include <vector>

#include "Controls/SimUnits.h"
#include "Controls/TipEdit.h"
#include "Misc/ErrCode.h"
#include "Misc/Util.h"
#include "Sim/EngineGeometry.h"
#include "TorvaneDoc.h"

namespace {

constexpr const char* kSource = "CompRatioDlg";

constexpr int kMethodPicture = 2600;
constexpr int kRadioMethod2 = 2614, kRadioMethod1 = 2644;
constexpr int kPrompt = 2618;
constexpr int kCylinderVolume = 2622, kTotalVolume = 2619, kNewRatio = 2624;
constexpr int kPaintedBox = 2861;
constexpr int kBitmapMethod1 = 196, kBitmapMethod2 = 197;
constexpr int kBulletHead = 176, kBulletPiston = 177, kBulletGasket = 178, kBulletBurette = 179;
constexpr int kBitmapPlus = 187, kBitmapMinus = 194;

// The controls shown or hidden with each method.
constexpr int kMethod2Group[] = {2645, 2629, 2616, 2632, 2643, 2646, 2631, 2617, 2634,
                                 2651, 2647, 2641, 2628, 2642, 2653, 2648, 2655, 2654,
                                 2656, 2630, 2633, 2652, 2657, 2649, 2635, 2626, 2636,
                                 2658, 2637, 2627, 2638, 2639, 2640, 2650};
// ShowMethod hides one list and shows the other; controls in neither, such as the engine values
// and the results, stay visible.
constexpr int kMethod1Group[] = {2679, 2664, 2659, 2667, 2678, 2680, 2666, 2662, 2669,
                                 2676, 2663, 2677, 2665, 2668, 2685, 2686, 2681, 2670,
                                 2660, 2671, 2682, 2672, 2661, 2673, 2674, 2675, 2684};

// The document's engine values shown for reference, with their labels.
struct EngineValue {
  int nId;
  const char* pszLabel;
  // A member pointer into the document, read as m_doc.*spec when OnInitDialog shows the value.
  CSimSpecFloat CTorvaneDoc::*spec;
};
constexpr EngineValue kEngineValues[] = {
    {2611, "Bore:", &CTorvaneDoc::m_bore},
    {2613, "Stroke:", &CTorvaneDoc::m_stroke},
    {2605, "Cylinder Volume:", &CTorvaneDoc::m_cylinderVolume},
    {2607, "Combustion Space:", &CTorvaneDoc::m_combustionSpace},
    {2603, "Total Block Volume:", &CTorvaneDoc::m_totalBlockVolume},
    {2609, "Compression Ratio:", &CTorvaneDoc::m_compressionRatio},
};

CSimSpecFloat ResultSpec(const char* pszName, int nUnits) {
  // Results are unbounded (-FLT_MAX to FLT_MAX), so any computed value, including a negative deck
  // volume, can be stored.
  return CSimSpecFloat(pszName, nUnits, -FLT_MAX, FLT_MAX, nUnits, 1.0f);
}

// An English copy of a length (the document may show millimetres).
CSimSpecFloat InInches(const CSimSpecFloat& spec) {
  // Only the copy is converted; the member stays in the units the dialog shows.
  CSimSpecFloat copy = spec;
  copy.ToEnglishUnits();
  return copy;
}

}  // namespace

// One of the eleven input fields.
struct CCompRatioDlg::Field {
  int nId;
  // The method whose control group holds this field's id.
  int nMethod;
  // The chamber volume and both gasket values have one field per method, each pair sharing one
  // member.
  CSimSpecFloat CCompRatioDlg::*spec;
  bool bRounded;  // volumes measured to two decimals
};

namespace {
using Dlg = CCompRatioDlg;
}

// Inputs are copies, so edits reach the document only through accept.
CCompRatioDlg::CCompRatioDlg(CTorvaneDoc& doc, QWidget* pParent)
    : CFieldDialog(pParent),
      m_method2Bitmap(LoadDialogBitmap(kBitmapMethod2, kSource)),
      m_method1Bitmap(LoadDialogBitmap(kBitmapMethod1, kSource)),
      m_doc(doc),
      m_bore(doc.m_bore),
      m_nMethod(doc.m_nCalculatorMethod),
      m_chamberVolume(doc.m_headChamberVolume),
      m_gasketBore(doc.m_gasketBoreDiameter),
      m_gasketThickness(doc.m_gasketThickness),
      m_domeVolume(doc.m_pistonDomeVolume),
      m_reliefsVolume(doc.m_pistonReliefsVolume),
      m_deckClearance(doc.m_pistonToDeckAtTdc),
      m_downBoreDistance(doc.m_pistonDownBoreDistance),
      m_measuredVolume(doc.m_pistonToDeckMeasuredVolume),
      m_headGasketVolume(ResultSpec("Head Gasket Volume", UNITS_CC)),
      m_deckVolume(ResultSpec("Deck Volume", UNITS_CC)),
      m_totalVolume(ResultSpec("Total Combustion Volume", UNITS_CC)),
      m_newRatio(ResultSpec("New Compression Ratio", UNITS_NONE)) {
  setWindowTitle(tr("Compression Ratio Calculator"));
  // BuildControls must run first: OnInitDialog looks the controls up by id.
  BuildControls();
  OnInitDialog();
}

const CCompRatioDlg::Field& CCompRatioDlg::FindField(int nId) const {
  // Searched linearly; each of the eleven edits built in BuildControls has one entry.
  static const Field kFields[] = {
      {2616, 2, &Dlg::m_chamberVolume, true},    {2659, 1, &Dlg::m_chamberVolume, true},
      {2617, 2, &Dlg::m_domeVolume, false},      {2628, 2, &Dlg::m_reliefsVolume, false},
      {2654, 2, &Dlg::m_deckClearance, false},   {2662, 1, &Dlg::m_downBoreDistance, false},
      {2663, 1, &Dlg::m_measuredVolume, true},   {2626, 2, &Dlg::m_gasketBore, false},
      {2660, 1, &Dlg::m_gasketBore, false},      {2627, 2, &Dlg::m_gasketThickness, false},
      {2661, 1, &Dlg::m_gasketThickness, false},
  };
  for (const Field& field : kFields)
    if (field.nId == nId) return field;
  // An id not in the table is an assertion failure.
  AssertFailure(kSource, __LINE__);
}

void CCompRatioDlg::BuildControls() {
  auto label = [this](int nId, const QString& text) {
    return AddItem(nId, new QLabel(text, this), "text");
  };
  auto picture = [this](int nId, int nBitmap) {
    QLabel* pLabel = AddItem(nId, new QLabel(this), "picture");
    pLabel->setPixmap(LoadDialogBitmap(nBitmap, kSource));
    return pLabel;
  };
  auto edit = [this](int nId) {
    auto* pEdit = AddItem(nId, new CNumericEdit(this), "edit");
    pEdit->setMaximumWidth(90);
    // Registering the edit under its id routes its focus changes to OnItemFocus and
    // OnItemKillFocus with that id.
    WatchFocus(pEdit, nId);
    return pEdit;
  };
  auto value = [this](int nId) {
    QLabel* pLabel = AddItem(nId, new QLabel(this), "text");
    pLabel->setFrameShape(QFrame::Panel);
    pLabel->setFrameShadow(QFrame::Sunken);
    pLabel->setMinimumWidth(90);
    return pLabel;
  };

  // The method and the engine it works on.
  auto* pMethods = new QGroupBox(tr("Method"), this);
  auto* pMethodsLayout = new QVBoxLayout(pMethods);
  QRadioButton* pRadio2 =
      AddItem(kRadioMethod2, new QRadioButton(tr("Piston Dome/Deck/Relief Specs Known")), "radio");
  QRadioButton* pRadio1 = AddItem(
      kRadioMethod1, new QRadioButton(tr("Measure Piston Dome/Reliefs With Burrette")), "radio");
  pMethodsLayout->addWidget(pRadio2);
  pMethodsLayout->addWidget(pRadio1);
  pMethodsLayout->addStretch();
  // clicked comes only from user action, not from setChecked, so OnInitDialog's checking of a
  // button does not call OnMethod.
  connect(pRadio2, &QRadioButton::clicked, this, [this] { OnMethod(2); });
  connect(pRadio1, &QRadioButton::clicked, this, [this] { OnMethod(1); });

  auto* pEngine = new QGroupBox(tr("Current Engine"), this);
  auto* pEngineLayout = new QGridLayout(pEngine);
  int nRow = 0;
  for (const EngineValue& v : kEngineValues) {
    // Two values per grid row: index i goes to row i/2, label column (i%2)*2 and the value beside
    // it; Combustion Space, index 3, lands in row 1, columns 2 and 3.
    pEngineLayout->addWidget(new QLabel(tr(v.pszLabel), pEngine), nRow / 2, (nRow % 2) * 2);
    QLabel* pValue = AddItem(v.nId, new QLabel(pEngine), "text");
    pEngineLayout->addWidget(pValue, nRow / 2, (nRow % 2) * 2 + 1);
    ++nRow;
  }

  // The inputs of both methods share one grid: a method's rows stand where
  // the other's are hidden. Columns: bullet, sign, label, field, unit.
  auto* pGrid = new QGridLayout;
  pGrid->setHorizontalSpacing(6);
  struct Row {
    int nRow, nBullet, nBulletBitmap, nSign, nSignBitmap, nLabel;
    const char* pszLabel;
    int nField;
    bool bResult;
    int nUnit;
  };
  // Row 4 is left for the hint, and method 1 has no rows 3 and 4, so both methods' results sit on
  // rows 5 and 8. A zero bullet or sign id leaves that column empty; bResult rows get a value
  // panel instead of an edit.
  const Row rows[] = {
      // Method 2.
      {0, 2645, kBulletHead, 0, 0, 2629, "Cylinder Head Chamber Volume:", 2616, false, 2632},
      {1, 2643, kBulletPiston, 2646, kBitmapMinus, 2631, "Piston Dome Volume:", 2617, false, 2634},
      {2, 2651, kBulletPiston, 2647, kBitmapPlus, 2641, "Piston Valve Reliefs Volume:", 2628, false,
       2642},
      {3, 2653, kBulletPiston, 2648, kBitmapPlus, 2655, "Piston To Deck Distance At TDC:", 2654,
       false, 2656},
      {5, 0, 0, 0, 0, 2630, "= Deck Volume:", 2633, true, 2652},
      {6, 2657, kBulletGasket, 0, 0, 2635, "Head Gasket Bore Diameter:", 2626, false, 2636},
      {7, 2658, kBulletGasket, 0, 0, 2637, "Head Gasket Compressed Thickness:", 2627, false, 2638},
      {8, 0, 0, 0, 0, 2639, "= Head Gasket Volume:", 2640, true, 2650},
      // Method 1.
      {0, 2679, kBulletHead, 0, 0, 2664, "Cylinder Head Chamber Volume:", 2659, false, 2667},
      {1, 2686, kBulletBurette, 0, 0, 2676, "Piston to Deck Measured Volume:", 2663, false, 2677},
      {2, 2678, kBulletBurette, 2680, kBitmapMinus, 2666,
       "Piston Down Bore Distance from TDC:", 2662, false, 2669},
      {5, 0, 0, 0, 0, 2665, "= Deck Volume:", 2668, true, 2685},
      {6, 2681, kBulletGasket, 0, 0, 2670, "Head Gasket Bore Diameter:", 2660, false, 2671},
      {7, 2682, kBulletGasket, 0, 0, 2672, "Head Gasket Compressed Thickness:", 2661, false, 2673},
      {8, 0, 0, 0, 0, 2674, "= Head Gasket Volume:", 2675, true, 2684},
  };
  for (const Row& row : rows) {
    if (row.nBullet) pGrid->addWidget(picture(row.nBullet, row.nBulletBitmap), row.nRow, 0);
    if (row.nSign) pGrid->addWidget(picture(row.nSign, row.nSignBitmap), row.nRow, 1);
    pGrid->addWidget(label(row.nLabel, tr(row.pszLabel)), row.nRow, 2);
    pGrid->addWidget(row.bResult ? static_cast<QWidget*>(value(row.nField)) : edit(row.nField),
                     row.nRow, 3);
    pGrid->addWidget(label(row.nUnit, QString()), row.nRow, 4);
  }
  // The hint spans columns 2 to 4 of row 4, under the deck clearance; its id is in method 2's
  // group, so it shows only with method 2.
  QLabel* pHint = label(2649, tr("(negative when the piston stands above the deck)"));
  QFont small = pHint->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  pHint->setFont(small);
  pGrid->addWidget(pHint, 4, 2, 1, 3);
  // Both methods keep the grid's height, whichever rows they use.
  const int nRowHeight = GetItem(2616)->sizeHint().height();
  for (int r = 0; r <= 8; ++r)
    pGrid->setRowMinimumHeight(r, r == 4 ? pHint->sizeHint().height() : nRowHeight);
  // Column 5 holds nothing; its stretch takes any spare width, so the five used columns keep their
  // natural size.
  pGrid->setColumnStretch(5, 1);

  QLabel* pPicture = AddItem(kMethodPicture, new QLabel(this), "picture");
  pPicture->setFrameShape(QFrame::Box);
  pPicture->setAlignment(Qt::AlignCenter);
  // Sized to method 2's bitmap plus a 2-pixel border each side; method 1's bitmap is shown centred
  // in the same frame.
  pPicture->setFixedSize(m_method2Bitmap.size().grownBy(QMargins(2, 2, 2, 2)));

  // The results: the cylinder, the total and the new ratio in its yellow box.
  auto* pResults = new QGridLayout;
  pResults->addWidget(new QLabel(tr("Cylinder Volume:"), this), 0, 0);
  pResults->addWidget(value(kCylinderVolume), 0, 1);
  pResults->addWidget(new QLabel(tr("Total Combustion Volume:"), this), 1, 0);
  pResults->addWidget(value(kTotalVolume), 1, 1);
  // The frame is never shown: OnInitDialog hides it, its retained size keeps its place in the
  // layout, and paintEvent draws the yellow box there on the dialog itself.
  auto* pBox = AddItem(kPaintedBox, new QFrame(this), "frame");
  pBox->setFixedHeight(24);
  QSizePolicy keep = pBox->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  pBox->setSizePolicy(keep);
  pResults->addWidget(pBox, 2, 0, 1, 2);
  QLabel* pRatio = AddItem(kNewRatio, new QLabel(this), "text");
  QFont bold = pRatio->font();
  bold.setBold(true);
  pRatio->setFont(bold);
  // The ratio label sits over column 1 of the box's span, inside the painted box and right of the
  // caption paintEvent draws.
  pResults->addWidget(pRatio, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
  pResults->setColumnStretch(2, 1);

  QLabel* pPrompt = label(kPrompt, QString());
  pPrompt->setFrameShape(QFrame::Panel);
  pPrompt->setFrameShadow(QFrame::Sunken);
  pPrompt->setWordWrap(true);
  // Two lines of prompt fit without the layout changing as prompts of different length appear.
  pPrompt->setMinimumHeight(2 * pPrompt->fontMetrics().height() + 6);

  auto* pButtons = new QDialogButtonBox(this);
  QPushButton* pApply =
      AddItem(1, pButtons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole), "button");
  QPushButton* pCancel = AddItem(2, pButtons->addButton(QDialogButtonBox::Cancel), "button");
  pApply->setDefault(true);
  // A click leaves the focus in the field being edited; Apply takes it over.
  for (QPushButton* pButton : {pApply, pCancel}) pButton->setFocusPolicy(Qt::TabFocus);
  connect(pButtons, &QDialogButtonBox::accepted, this, &CCompRatioDlg::accept);
  connect(pButtons, &QDialogButtonBox::rejected, this, &CCompRatioDlg::reject);

  auto* pTop = new QHBoxLayout;
  pTop->addWidget(pMethods);
  pTop->addWidget(pEngine, 1);
  auto* pMiddle = new QHBoxLayout;
  pMiddle->addWidget(pPicture, 0, Qt::AlignTop);
  pMiddle->addSpacing(8);
  pMiddle->addLayout(pGrid, 1);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->addLayout(pTop);
  pLayout->addLayout(pMiddle);
  pLayout->addLayout(pResults);
  pLayout->addWidget(pPrompt);
  pLayout->addWidget(pButtons);
  // The dialog takes its layout's size and cannot be resized; the fixed row heights keep that size
  // when a method's controls are hidden.
  pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

void CCompRatioDlg::OnInitDialog() {
  auto* pRadio2 = static_cast<QRadioButton*>(GetItem(kRadioMethod2));
  auto* pRadio1 = static_cast<QRadioButton*>(GetItem(kRadioMethod1));
  // A checked auto-exclusive radio button cannot be unchecked by setChecked(false), so exclusivity
  // is lifted while both are cleared; the stored method's button is checked further down.
  pRadio2->setAutoExclusive(false);
  pRadio1->setAutoExclusive(false);
  pRadio2->setChecked(false);
  pRadio1->setChecked(false);
  pRadio2->setAutoExclusive(true);
  pRadio1->setAutoExclusive(true);
  const std::pair<int, const CSimSpecFloat*> units[] = {
      {2632, &m_chamberVolume},    {2634, &m_domeVolume},       {2642, &m_reliefsVolume},
      {2656, &m_deckClearance},    {2652, &m_deckVolume},       {2636, &m_gasketBore},
      {2638, &m_gasketThickness},  {2650, &m_headGasketVolume}, {2667, &m_chamberVolume},
      {2669, &m_downBoreDistance}, {2677, &m_measuredVolume},   {2685, &m_deckVolume},
      {2671, &m_gasketBore},       {2673, &m_gasketThickness},  {2684, &m_headGasketVolume},
  };
  // Each unit label takes the units of the value beside it; the shared members serve both methods'
  // labels.
  for (const auto& [nId, pSpec] : units) SetDlgItemSpecUnits(m_items, nId, *pSpec);
  for (const EngineValue& v : kEngineValues)
    SetDlgItemSpecValueWithUnits(m_items, v.nId, m_doc.*v.spec);
  // ShowMethod fills the active method's edits and Recalculate its results; the prompt is then
  // cleared before the focus below shows the first field's prompt.
  ShowMethod();
  Recalculate();
  SetDlgItemCString(m_items, kPrompt, std::string());
  (m_nMethod == 2 ? pRadio2 : pRadio1)->setChecked(true);
  // The user starts typing at once: the method's first field takes the
  // focus, which selects its text and shows its prompt.
  GetItem(m_nMethod == 2 ? 2616 : 2659)->setFocus(Qt::OtherFocusReason);
  // Hidden, it keeps its place through the retained size set in BuildControls.
  GetItem(kPaintedBox)->hide();
}

void CCompRatioDlg::SetMethodGroupVisible(int nMethod, bool bVisible) {
  const auto show = [this, bVisible](const auto& group) {
    for (int nId : group) GetItem(nId)->setVisible(bVisible);
  };
  // The lambda is generic because the two groups are arrays of different lengths.
  nMethod == 2 ? show(kMethod2Group) : show(kMethod1Group);
}

void CCompRatioDlg::ShowMethod() {
  TORVANE_VERIFY(m_nMethod == 1 || m_nMethod == 2, kSource);
  // m_nShownBitmap starts at 0, so the first call always sets the picture; later calls swap it
  // only on a change of method.
  if (m_nShownBitmap != m_nMethod) {
    static_cast<QLabel*>(GetItem(kMethodPicture))
        ->setPixmap(m_nMethod == 2 ? m_method2Bitmap : m_method1Bitmap);
    m_nShownBitmap = m_nMethod;
  }
  // 3 - m_nMethod is the other method: 2 gives 1, 1 gives 2.
  SetMethodGroupVisible(3 - m_nMethod, false);
  SetMethodGroupVisible(m_nMethod, true);
  // Only the active method's edits are refilled, so a shared value typed under one method appears
  // in the other's field after switching, e.g. a chamber volume typed in 2616 shows in 2659.
  for (int nId : {2616, 2617, 2628, 2654, 2626, 2627, 2659, 2662, 2663, 2660, 2661}) {
    const Field& field = FindField(nId);
    if (field.nMethod == m_nMethod) SetDlgItemSpecValue(m_items, nId, this->*field.spec);
  }
}

// Also runs when the checked button is clicked again; the fields and results are then only
// redrawn.
void CCompRatioDlg::OnMethod(int nMethod) {
  m_nMethod = nMethod;
  ShowMethod();
  Recalculate();
}

void CCompRatioDlg::OnItemFocus(int nId) {
  SelectAllDlgItemText(m_items, nId);
  // The prompt comes from the field's spec; a shared member gives both its fields the same prompt.
  SetDlgItemSpecPrompt(m_items, kPrompt, this->*FindField(nId).spec);
}

void CCompRatioDlg::OnItemKillFocus(int nId, QWidget*) {
  CommitField(nId);
}

void CCompRatioDlg::CommitField(int nId) {
  // A field of the hidden method (the focus can leave one as its method is
  // switched away) still belongs to its own value.
  const Field& field = FindField(nId);
  CSimSpecFloat& spec = this->*field.spec;
  std::string text;
  // A field left as it shows its value keeps the value: the text is rounded
  // for showing, and storing it would change the value without an edit.
  if (GetDlgItemTrimmedText(m_items, nId, text) && !IsDlgItemSpecValueText(spec, text)) {
    // Volumes are rounded to two decimals, and the field is rewritten so it shows the stored,
    // rounded value.
    const bool bStored = field.bRounded ? spec.SetFromStringRounded(text.c_str(), 2)
                                        : spec.SetFromString(text.c_str(), false);
    if (bStored) {
      if (field.bRounded) SetDlgItemSpecValue(m_items, nId, spec);
      Recalculate();
    } else {
      // Text that does not parse sends the focus back to the field and blocks Apply, which checks
      // m_bApplyAllowed after committing the focused field.
      PostRefocusControl(nId);
      m_bApplyAllowed = false;
    }
  }
  // The prompt belongs to the field losing focus, so it is cleared on every commit, changed or
  // not.
  SetDlgItemCString(m_items, kPrompt, std::string());
}

void CCompRatioDlg::Recalculate() {
  // Cleared first, so a result whose inputs lack a value ends without one instead of keeping the
  // previous value.
  for (CSimSpecFloat* pResult : {&m_headGasketVolume, &m_deckVolume, &m_totalVolume, &m_newRatio})
    pResult->ClearValue();
  m_bInfiniteRatio = false;
  for (const CSimSpecFloat* pVolume :
       {&m_chamberVolume, &m_domeVolume, &m_reliefsVolume, &m_measuredVolume, &m_headGasketVolume,
        &m_deckVolume, &m_totalVolume, &m_doc.m_cylinderVolume})
    TORVANE_VERIFY(pVolume->GetUnits() == UNITS_CC, kSource);
  TORVANE_VERIFY(m_newRatio.GetUnits() == UNITS_NONE, kSource);

  // Every length in inches, whatever the document shows.
  const CSimSpecFloat bore = InInches(m_bore);
  const CSimSpecFloat gasketBore = InInches(m_gasketBore);
  const CSimSpecFloat gasketThickness = InInches(m_gasketThickness);
  const CSimSpecFloat deckClearance = InInches(m_deckClearance);
  const CSimSpecFloat downBore = InInches(m_downBoreDistance);

  // A cylinder as wide as the gasket bore and as tall as its compressed thickness.
  if (gasketBore.IsValid() && gasketThickness.IsValid()) {
    m_headGasketVolume.SetValueRounded(
        CalcCylinderVolume(gasketBore.GetValue(), gasketThickness.GetValue()), 2);
  }
  // The bore has a value by the constructor's precondition; both methods need it.
  TORVANE_VERIFY(bore.IsValid(), kSource);
  if (m_nMethod == 2) {
    // Method 2: the cylinder over the deck clearance plus the reliefs cut into the piston, minus
    // the dome standing into the space. A negative clearance (piston above the deck) is passed on
    // as it is.
    if (m_domeVolume.IsValid() && m_reliefsVolume.IsValid() && deckClearance.IsValid()) {
      m_deckVolume.SetValueRounded(
          m_reliefsVolume.GetValue() +
              CalcCylinderVolume(bore.GetValue(), deckClearance.GetValue()) -
              m_domeVolume.GetValue(),
          2);
    }
  } else {
    TORVANE_VERIFY(m_nMethod == 1, kSource);
    // Method 1: the measured liquid fills the deck space plus the bore the piston moved down, so
    // that cylinder is subtracted: 20.00 cc measured less a 15.50 cc cylinder leaves 4.50 cc.
    if (downBore.IsValid() && m_measuredVolume.IsValid()) {
      m_deckVolume.SetValueRounded(
          m_measuredVolume.GetValue() - CalcCylinderVolume(bore.GetValue(), downBore.GetValue()),
          2);
    }
  }
  // The three parts add up, e.g. 60.00 + 8.00 + 4.50 = 72.50 cc; any part without a value leaves
  // the total, and so the ratio, without one.
  if (m_chamberVolume.IsValid() && m_headGasketVolume.IsValid() && m_deckVolume.IsValid()) {
    m_totalVolume.SetValueRounded(
        m_chamberVolume.GetValue() + (m_headGasketVolume.GetValue() + m_deckVolume.GetValue()), 2);
  }
  const CSimSpecFloat& cylinderVolume = m_doc.m_cylinderVolume;
  TORVANE_VERIFY(cylinderVolume.IsValid(), kSource);
  if (m_totalVolume.IsValid()) {
    // A zero total is flagged instead of passed on; m_newRatio then stays without a value, so
    // Apply refuses it.
    if (m_totalVolume.GetValue() == 0.0f) {
      m_bInfiniteRatio = true;
    } else {
      m_newRatio.SetValueRounded(
          CalcCompressionRatio(cylinderVolume.GetValue(), m_totalVolume.GetValue()), 2);
    }
  }
  ShowResults();
}

void CCompRatioDlg::ShowResults() {
  const bool bMethod2 = m_nMethod == 2;
  // Only the active method's result panels are written; the other method's keep their old text
  // until it is shown and recalculated.
  SetDlgItemSpecValue(m_items, bMethod2 ? 2633 : 2668, m_deckVolume);
  SetDlgItemSpecValue(m_items, bMethod2 ? 2640 : 2675, m_headGasketVolume);
  SetDlgItemSpecValueWithUnits(m_items, kCylinderVolume, m_doc.m_cylinderVolume);
  SetDlgItemSpecValueWithUnits(m_items, kTotalVolume, m_totalVolume);
  if (m_bInfiniteRatio) {
    SetDlgItemCString(m_items, kNewRatio, "Infinity");
  } else {
    SetDlgItemSpecValue(m_items, kNewRatio, m_newRatio);
  }
}

void CCompRatioDlg::accept() {
  // Reset before committing: CommitField clears it when the focused field does not parse, and the
  // dialog then stays open.
  m_bApplyAllowed = true;
  CommitFocusedField();
  if (!m_bApplyAllowed) return;
  TORVANE_VERIFY(m_nMethod == 1 || m_nMethod == 2, kSource);
  // Checked in order, shared inputs, the method's inputs, then the ratio; only the first without a
  // value gets its message, and an infinite ratio stops here too.
  std::vector<std::pair<const CSimSpecFloat*, uint16_t>> required = {
      {&m_chamberVolume, 90}, {&m_gasketBore, 91}, {&m_gasketThickness, 92}};
  if (m_nMethod == 2) {
    required.insert(required.end(),
                    {{&m_domeVolume, 177}, {&m_reliefsVolume, 178}, {&m_deckClearance, 179}});
  } else {
    required.insert(required.end(), {{&m_downBoreDistance, 180}, {&m_measuredVolume, 181}});
  }
  required.push_back({&m_newRatio, 96});
  for (const auto& [pSpec, nMessage] : required) {
    if (!pSpec->IsValid()) {
      ShowErrorMessage(nMessage);
      return;
    }
  }
  // The new ratio must lie within the range of the document's compression-ratio spec.
  if (!m_doc.m_compressionRatio.IsInRange(m_newRatio.GetValue())) {
    ShowErrorMessage(89);
    return;
  }
  m_doc.m_nCalculatorMethod = m_nMethod;
  m_doc.m_headChamberVolume = m_chamberVolume;
  m_doc.m_gasketBoreDiameter = m_gasketBore;
  m_doc.m_gasketThickness = m_gasketThickness;
  // Only the method in use keeps its inputs.
  const bool bMethod2 = m_nMethod == 2;
  for (auto [pDoc, pMine, bKeep] :
       {std::tuple{&m_doc.m_pistonDomeVolume, &m_domeVolume, bMethod2},
        std::tuple{&m_doc.m_pistonReliefsVolume, &m_reliefsVolume, bMethod2},
        std::tuple{&m_doc.m_pistonToDeckAtTdc, &m_deckClearance, bMethod2},
        std::tuple{&m_doc.m_pistonDownBoreDistance, &m_downBoreDistance, !bMethod2},
        std::tuple{&m_doc.m_pistonToDeckMeasuredVolume, &m_measuredVolume, !bMethod2}}) {
    if (bKeep) {
      *pDoc = *pMine;
    } else {
      pDoc->ClearValue();
    }
  }
  // Written as values, leaving the document's specs otherwise as they are; each has a value here,
  // since the ratio has one only when the total, and so the gasket and deck volumes, had one.
  m_doc.m_headGasketVolume.SetValue(m_headGasketVolume.GetValue());
  m_doc.m_deckVolume.SetValue(m_deckVolume.GetValue());
  m_doc.m_combustionSpace.SetValue(m_totalVolume.GetValue());
  m_doc.m_compressionRatio.SetValue(m_newRatio.GetValue());
  QDialog::accept();
}

void CCompRatioDlg::paintEvent(QPaintEvent* pEvent) {
  QWidget* pBox = GetItem(kPaintedBox);
  // The box's rectangle in dialog coordinates, taken from the hidden frame's place.
  const QRect box(pBox->mapTo(this, QPoint(0, 0)), pBox->size());
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(255, 255, 0));
  // Shrunk by one pixel so the pen's right and bottom edges fall inside the box.
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  QFont font = this->font();
  font.setPointSize(8);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  // The caption's baseline lies 6 pixels plus the font's ascent below the box's top, 3 pixels in
  // from its left.
  painter.drawText(box.topLeft() + QPoint(3, 6 + metrics.ascent()), tr("Compression Ratio:"));
  painter.end();
  // Children are painted after the dialog, so the ratio label over the box appears on top of the
  // yellow.
  QDialog::paintEvent(pEvent);
}

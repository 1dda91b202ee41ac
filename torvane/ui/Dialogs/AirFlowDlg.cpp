/*
 * Edits a copy of a cylinder head's intake and exhaust port flow data and writes it back to the
 * document only when OK succeeds. BuildControls creates the controls and registers each under a
 * numeric id. Focus is watched on every field: OnItemFocus shows the field's help line, and
 * OnItemKillFocus commits its text into the working copy m_work, marking it modified only when a
 * value changes. Each step of the point-count spin boxes passes through OnPointsDeltaPos, which
 * checks and extrapolates lifts before a side grows; Calc Others extrapolates from the focused
 * lift. Open and Save As exchange the copy with files through an IFileChooser, while m_workFile
 * keeps the file name the copy still matches.
 */
#include "Dialogs/AirFlowDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "Controls/TipEdit.h"
#include "FileDialogChooser.h"
#include "Misc/ErrCode.h"
#include "Misc/FileChooser.h"
#include "Misc/Util.h"

namespace {

constexpr const char* kSource = "AirFlowDlg";
// Every id table below holds one id per point and must be consecutive, which the constructor
// asserts.
constexpr int kPoints = CCylHeadFlow::kMaxPoints;

constexpr int kDescription = 1251;
constexpr int kIntakeDiameter = 1258, kIntakePressure = 1259;
constexpr int kExhaustDiameter = 1285, kExhaustPressure = 1286;
constexpr int kIntakeValves = 2279, kExhaustValves = 2278;
constexpr int kIntakeCountEdit = 1290, kIntakeCount = 1289;
constexpr int kExhaustCountEdit = 1335, kExhaustCount = 1336;
constexpr int kIntakeNote = 1470, kExhaustNote = 2722;
constexpr int kHelpLine = 1262;
constexpr int kOpen = 1616, kSaveAs = 1614, kCalcOthers = 1612, kResetAll = 1610;

constexpr int kIntakeLifts[kPoints] = {1264, 1265, 1266, 1267, 1268, 1269, 1270, 1271, 1272, 1273};
constexpr int kIntakeFlows[kPoints] = {1274, 1275, 1276, 1277, 1278, 1279, 1280, 1281, 1282, 1283};
constexpr int kExhaustLifts[kPoints] = {1292, 1293, 1294, 1295, 1296, 1297, 1298, 1299, 1300, 1301};
constexpr int kExhaustFlows[kPoints] = {1302, 1303, 1304, 1305, 1306, 1307, 1308, 1309, 1310, 1311};

// The point (0-9) of an id in a grid table, or -1.
int PointOf(const int (&ids)[kPoints], int nId) {
  // A linear search; e.g. 1266 in kIntakeLifts gives point 2.
  const auto* it = std::find(std::begin(ids), std::end(ids), nId);
  return it == std::end(ids) ? -1 : static_cast<int>(it - std::begin(ids));
}

// True for the lift fields of either side; only these fields enable Calc Others.
bool IsLiftField(int nId) {
  return PointOf(kIntakeLifts, nId) >= 0 || PointOf(kExhaustLifts, nId) >= 0;
}

// The up-down control with its read-only number: every step the user asks
// for (arrows, keys, wheel) goes through the dialog's count step first.
class CPointCountSpin final : public QSpinBox {
 public:
  // The number is read-only, so the count changes only through steps.
  explicit CPointCountSpin(QWidget* pParent) : QSpinBox(pParent) { lineEdit()->setReadOnly(true); }
  QLineEdit* GetEdit() const { return lineEdit(); }
  // A nonzero return from the dialog's handler cancels the step. Otherwise the spin moves one step
  // at most, so even a Page Up, which asks for 10 steps, moves by 1.
  void stepBy(int nSteps) override {
    if (m_onDeltaPos && m_onDeltaPos(value(), nSteps) != 0) return;
    QSpinBox::stepBy(std::clamp(nSteps, -1, 1));
  }
  // Receives the current value and the requested steps; while it is empty, steps pass straight
  // through.
  std::function<int(int, int)> m_onDeltaPos;
};

}  // namespace

CAirFlowDlg::CAirFlowDlg(CCylHeadFlow* pFlow, CSimSpecFile* pFile, QWidget* pParent,
                         IFileChooser* pChooser)
    : CFieldDialog(pParent),
      m_pDocFlow(pFlow),
      m_pDocFile(pFile),
      m_workFile("Airflow File"),
      m_pChooser(pChooser) {
  // Both document pointers are required; a null one fails the verify.
  TORVANE_VERIFY(pFlow != nullptr && pFile != nullptr, kSource);
  for (const int* pIds : {kIntakeLifts, kIntakeFlows, kExhaustLifts, kExhaustFlows})
    AssertConsecutiveIds(pIds, kPoints);
  // The dialog works on a copy; the document is written only in accept.
  m_work = *pFlow;
  // A valid file name is taken over only together with unmodified data, which the verify checks.
  if (pFile->IsValid()) {
    m_workFile = *pFile;
    TORVANE_VERIFY(!pFlow->IsModified(), kSource);
  }
  // Without a chooser passed in, the dialog creates and owns a file-dialog chooser.
  if (!m_pChooser) {
    m_pOwnChooser = std::make_unique<CFileDialogChooser>(this);
    m_pChooser = m_pOwnChooser.get();
  }
  setWindowTitle(QStringLiteral("Cylinder Head Port Flow Data"));
  // The controls must exist before OnInitDialog fills them.
  BuildControls();
  OnInitDialog();
}

CAirFlowDlg::~CAirFlowDlg() = default;

void CAirFlowDlg::BuildControls() {
  auto label = [this](int nId, const QString& text) {
    return AddItem(nId, new QLabel(text, this), "text");
  };
  auto number = [this](int nId, int nWidth) {
    // Every numeric field is a CNumericEdit registered under its id, with its focus watched so it
    // gets help and commits its value.
    auto* pEdit = AddItem(nId, new CNumericEdit(this), "edit");
    pEdit->setFixedWidth(nWidth);
    WatchFocus(pEdit, nId);
    return pEdit;
  };
  auto button = [this](int nId, const QString& text) {
    // A button with the focus takes Enter; elsewhere Enter presses OK.
    return AddItem(nId, new QPushButton(text, this), "button");
  };

  auto* pDescription = AddItem(kDescription, new QLineEdit(this), "edit");
  WatchFocus(pDescription, kDescription);
  auto* pTop = new QHBoxLayout;
  pTop->addWidget(new QLabel(tr("Description:"), this));
  pTop->addWidget(pDescription, 1);

  struct Side {
    const char* pszTitle;
    int nDiameter, nPressure, nValves, nCountEdit, nCount;
    const int* pLifts;
    const int* pFlows;
    int nDiameterUnits, nPressureUnits, nLiftUnits1, nLiftUnits2, nFlowUnits1, nFlowUnits2;
    int nNote;
    bool bIntake;
  };
  const Side sides[] = {
      {"Intake Valve", kIntakeDiameter, kIntakePressure, kIntakeValves, kIntakeCountEdit,
       kIntakeCount, kIntakeLifts, kIntakeFlows, 1317, 1316, 1314, 1327, 1315, 1328, kIntakeNote,
       true},
      {"Exhaust Valve", kExhaustDiameter, kExhaustPressure, kExhaustValves, kExhaustCountEdit,
       kExhaustCount, kExhaustLifts, kExhaustFlows, 1321, 1320, 1318, 1331, 1319, 1332,
       kExhaustNote, false},
  };
  auto* pSides = new QHBoxLayout;
  for (const Side& side : sides) {
    auto* pColumn = new QVBoxLayout;
    auto* pGroup = new QGroupBox(tr(side.pszTitle), this);
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    auto* pTests = new QGridLayout;
    pTests->addWidget(new QLabel(tr("Test Diameter:"), pGroup), 0, 0);
    pTests->addWidget(number(side.nDiameter, 70), 0, 1);
    pTests->addWidget(label(side.nDiameterUnits, QString()), 0, 2);
    pTests->addWidget(new QLabel(tr("Pressure Drop:"), pGroup), 1, 0);
    pTests->addWidget(number(side.nPressure, 70), 1, 1);
    pTests->addWidget(label(side.nPressureUnits, QString()), 1, 2);
    auto* pValves = AddItem(side.nValves, new QComboBox(this), "combo");
    WatchFocus(pValves, side.nValves);
    const bool bIntake = side.bIntake;
    // activated fires only on a user's choice, so the setCurrentIndex in SelectValves never marks
    // the data modified.
    connect(pValves, &QComboBox::activated, this,
            [this, bIntake](int nIndex) { OnValvesSelected(bIntake, nIndex); });
    pTests->addWidget(new QLabel(tr("Valves Per Port:"), pGroup), 0, 3);
    pTests->addWidget(pValves, 0, 4);
    auto* pCount = AddItem(side.nCount, new CPointCountSpin(this), "spin");
    // The spin's inner edit is registered under the count-edit id and focus is watched under that
    // id, so the help shows on focus and CommitField skips it.
    AddItem(side.nCountEdit, pCount->GetEdit(), "edit");
    WatchFocus(pCount, side.nCountEdit);
    // The spin class is the same on both sides; the lambda picks the side's handler.
    pCount->m_onDeltaPos = [this, bIntake](int p, int d) {
      return bIntake ? OnIntakePointsDeltaPos(p, d) : OnExhaustPointsDeltaPos(p, d);
    };
    pTests->addWidget(new QLabel(tr("Data Points:"), pGroup), 1, 3);
    pTests->addWidget(pCount, 1, 4);
    pTests->setColumnStretch(2, 1);
    pGroupLayout->addLayout(pTests);

    // Two columns of five points, each with its lift and flow.
    auto* pPoints = new QGridLayout;
    for (int nHalf = 0; nHalf < 2; ++nHalf) {
      // Each half takes three grid columns for point number, lift and flow; e.g. half 1 starts at
      // column 3 and shows points 6 to 10.
      const int nColumn = nHalf * 3;
      pPoints->addWidget(new QLabel(tr("Lift:"), pGroup), 0, nColumn + 1);
      pPoints->addWidget(new QLabel(tr("Flow:"), pGroup), 0, nColumn + 2);
      pPoints->addWidget(label(nHalf ? side.nLiftUnits2 : side.nLiftUnits1, QString()), 1,
                         nColumn + 1);
      pPoints->addWidget(label(nHalf ? side.nFlowUnits2 : side.nFlowUnits1, QString()), 1,
                         nColumn + 2);
      for (int i = 0; i < 5; ++i) {
        const int nPoint = nHalf * 5 + i;
        auto* pNumber = new QLabel(QString::number(nPoint + 1), pGroup);
        pNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pPoints->addWidget(pNumber, i + 2, nColumn);
        pPoints->addWidget(number(side.pLifts[nPoint], 60), i + 2, nColumn + 1);
        pPoints->addWidget(number(side.pFlows[nPoint], 60), i + 2, nColumn + 2);
      }
    }
    // Column 3 holds the second half's point numbers; the minimum width keeps the two halves
    // apart.
    pPoints->setColumnMinimumWidth(3, 24);
    pGroupLayout->addLayout(pPoints);
    pColumn->addWidget(pGroup);

    auto* pNotes = new QGroupBox(tr("Notes"), this);
    auto* pNotesLayout = new QVBoxLayout(pNotes);
    auto* pNote = AddItem(side.nNote, new QPlainTextEdit(this), "edit");
    // Tab moves the focus on instead of typing a tab into the note.
    pNote->setTabChangesFocus(true);
    // The note is three lines of text high plus 12 pixels.
    pNote->setFixedHeight(3 * pNote->fontMetrics().lineSpacing() + 12);
    WatchFocus(pNote, side.nNote);
    pNotesLayout->addWidget(pNote);
    pColumn->addWidget(pNotes);
    pSides->addLayout(pColumn);
  }

  QLabel* pHelp = label(kHelpLine, tr("Help Text:"));
  pHelp->setFrameShape(QFrame::Panel);
  pHelp->setFrameShadow(QFrame::Sunken);
  pHelp->setMinimumHeight(pHelp->fontMetrics().height() + 8);

  auto* pButtons = new QHBoxLayout;
  QPushButton* pOpen = button(kOpen, tr("&Open..."));
  QPushButton* pSaveAs = button(kSaveAs, tr("Save &As..."));
  QPushButton* pCalc = button(kCalcOthers, tr("Calc Others"));
  QPushButton* pReset = button(kResetAll, tr("Reset All"));
  QPushButton* pOk = button(1, tr("OK"));
  QPushButton* pCancel = button(2, tr("Cancel"));
  pOk->setDefault(true);
  // A click leaves the focus in the field being edited; OK takes it over.
  pOk->setFocusPolicy(Qt::TabFocus);
  pCancel->setFocusPolicy(Qt::TabFocus);
  for (QPushButton* p : {pOpen, pSaveAs, pCalc, pReset}) pButtons->addWidget(p);
  pButtons->addStretch();
  pButtons->addWidget(pOk);
  pButtons->addWidget(pCancel);
  connect(pOpen, &QPushButton::clicked, this, &CAirFlowDlg::OnOpen);
  connect(pSaveAs, &QPushButton::clicked, this, &CAirFlowDlg::OnSaveAs);
  connect(pCalc, &QPushButton::clicked, this, &CAirFlowDlg::OnCalcOthers);
  connect(pReset, &QPushButton::clicked, this, &CAirFlowDlg::OnResetAll);
  connect(pOk, &QPushButton::clicked, this, &CAirFlowDlg::accept);
  connect(pCancel, &QPushButton::clicked, this, &CAirFlowDlg::reject);

  auto* pLayout = new QVBoxLayout(this);
  pLayout->addLayout(pTop);
  pLayout->addLayout(pSides);
  pLayout->addWidget(pHelp);
  pLayout->addLayout(pButtons);
  // The dialog keeps the fixed size its layout asks for.
  pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

void CAirFlowDlg::OnInitDialog() {
  for (int nId : {kIntakeCount, kExhaustCount}) {
    auto* pSpin = static_cast<QSpinBox*>(GetItem(nId));
    // The range is set before the value, so the value is not clamped by the spin's default range;
    // setValue does not call stepBy.
    pSpin->setRange(CCylHeadFlow::kMinPoints, CCylHeadFlow::kMaxPoints);
    pSpin->setValue(nId == kIntakeCount ? m_work.GetIntakePointCount()
                                        : m_work.GetExhaustPointCount());
  }
  for (int nId : {kIntakeValves, kExhaustValves}) {
    auto* pList = static_cast<QComboBox*>(GetItem(nId));
    // Each entry's data is its valve count, 1 to 3, which SelectValves looks up and
    // OnValvesSelected reads.
    for (int n = 1; n <= 3; ++n) pList->insertItem(n - 1, QString::number(n), n);
  }
  // Calc Others starts disabled; only the focus entering a lift field enables it.
  GetItem(kCalcOthers)->setEnabled(false);
  UpdateControls();
  EnableGridFields();
}

void CAirFlowDlg::SelectValves(int nId, const CSimSpecInt& spec) {
  auto* pList = static_cast<QComboBox*>(GetItem(nId));
  // A spec without a value, or with a count not in the list, fails the verify.
  const int nIndex = spec.HasValue() ? pList->findData(spec.GetValue()) : -1;
  TORVANE_VERIFY(nIndex >= 0, kSource);
  pList->setCurrentIndex(nIndex);
}

void CAirFlowDlg::UpdateControls() {
  const CCylHeadFlow::CFlowSide& in = m_work.m_intake;
  const CCylHeadFlow::CFlowSide& ex = m_work.m_exhaust;
  // Each units label takes its units from one spec. Both lift labels of a side use point 0's lift,
  // and both flow labels use point 0's flow.
  const std::pair<int, const CSimSpecFloat*> units[] = {
      {1317, &in.m_testDiameter}, {1316, &in.m_testPressure}, {1314, &in.m_lift[0]},
      {1327, &in.m_lift[0]},      {1315, &in.m_flow[0]},      {1328, &in.m_flow[0]},
      {1321, &ex.m_testDiameter}, {1320, &ex.m_testPressure}, {1318, &ex.m_lift[0]},
      {1331, &ex.m_lift[0]},      {1319, &ex.m_flow[0]},      {1332, &ex.m_flow[0]},
  };
  for (const auto& [nId, pSpec] : units) SetDlgItemSpecUnits(m_items, nId, *pSpec);
  SetDlgItemCString(m_items, kDescription, m_work.GetDescription());
  SetDlgItemCString(m_items, kIntakeDiameter, in.m_testDiameter.GetValueString());
  SetDlgItemCString(m_items, kIntakePressure, in.m_testPressure.GetValueString());
  SelectValves(kIntakeValves, in.m_valvesPerPort);
  SetDlgItemCString(m_items, kExhaustDiameter, ex.m_testDiameter.GetValueString());
  SetDlgItemCString(m_items, kExhaustPressure, ex.m_testPressure.GetValueString());
  SelectValves(kExhaustValves, ex.m_valvesPerPort);
  for (int i = 0; i < kPoints; ++i) {
    SetDlgItemCString(m_items, kIntakeLifts[i], in.m_lift[i].GetValueString());
    SetDlgItemCString(m_items, kIntakeFlows[i], in.m_flow[i].GetValueString());
    SetDlgItemCString(m_items, kExhaustLifts[i], ex.m_lift[i].GetValueString());
    SetDlgItemCString(m_items, kExhaustFlows[i], ex.m_flow[i].GetValueString());
  }
  SetDlgItemCString(m_items, kIntakeNote, m_work.GetIntakeNote());
  SetDlgItemCString(m_items, kExhaustNote, m_work.GetExhaustNote());
}

// Points past a side's count are disabled but keep their values; e.g. with 6 intake points, intake
// fields 7 to 10 are greyed.
void CAirFlowDlg::EnableGridFields() {
  for (int i = 0; i < kPoints; ++i) {
    const bool bIntake = i < m_work.GetIntakePointCount();
    const bool bExhaust = i < m_work.GetExhaustPointCount();
    GetItem(kIntakeLifts[i])->setEnabled(bIntake);
    GetItem(kIntakeFlows[i])->setEnabled(bIntake);
    GetItem(kExhaustLifts[i])->setEnabled(bExhaust);
    GetItem(kExhaustFlows[i])->setEnabled(bExhaust);
  }
}

// Maps a numeric field id to the spec it edits in m_work, and returns nullptr for any other id,
// such as the description.
CSimSpecFloat* CAirFlowDlg::NumberSpec(int nId) {
  CCylHeadFlow::CFlowSide& in = m_work.m_intake;
  CCylHeadFlow::CFlowSide& ex = m_work.m_exhaust;
  switch (nId) {
    case kIntakeDiameter:
      return &in.m_testDiameter;
    case kIntakePressure:
      return &in.m_testPressure;
    case kExhaustDiameter:
      return &ex.m_testDiameter;
    case kExhaustPressure:
      return &ex.m_testPressure;
  }
  if (int i = PointOf(kIntakeLifts, nId); i >= 0) return &in.m_lift[i];
  if (int i = PointOf(kIntakeFlows, nId); i >= 0) return &in.m_flow[i];
  if (int i = PointOf(kExhaustLifts, nId); i >= 0) return &ex.m_lift[i];
  if (int i = PointOf(kExhaustFlows, nId); i >= 0) return &ex.m_flow[i];
  return nullptr;
}

void CAirFlowDlg::SetHelp(const std::string& text) {
  SetDlgItemCString(m_items, kHelpLine, text);
}

void CAirFlowDlg::OnItemFocus(int nId) {
  switch (nId) {
    case kDescription:
      SelectAllDlgItemText(m_items, nId);
      SetHelp("Enter a Description for this Cylinder Head Port Flow Data");
      return;
    case kIntakeValves:
      SetHelp(m_work.m_intake.m_valvesPerPort.GetPrompt());
      return;
    case kExhaustValves:
      SetHelp(m_work.m_exhaust.m_valvesPerPort.GetPrompt());
      return;
    case kIntakeCountEdit:
    case kExhaustCountEdit:
      SetHelp("Select the Number of Intake and Exhaust Airflow Data Points");
      return;
    case kIntakeNote:
      SelectAllDlgItemText(m_items, nId);
      SetHelp("Enter Notes for the Intake Cylinder Head Port Flow Data");
      return;
    case kExhaustNote:
      SelectAllDlgItemText(m_items, nId);
      SetHelp("Enter Notes for the Exhaust Cylinder Head Port Flow Data");
      return;
  }
  // Every id not handled above must be a numeric field.
  CSimSpecFloat* pSpec = NumberSpec(nId);
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  SelectAllDlgItemText(m_items, nId);
  if (IsLiftField(nId)) {
    // Remembers the lift so Calc Others, which takes the focus when clicked, still knows the point
    // to work from.
    m_nFocusedLift = nId;
    GetItem(kCalcOthers)->setEnabled(true);
  }
  SetHelp(pSpec->GetPrompt());
}

void CAirFlowDlg::OnItemKillFocus(int nId, QWidget* pNewFocus) {
  // Calc Others stays enabled only when the focus moves to it, so the click that moves it there
  // still finds it enabled.
  if (IsLiftField(nId) && pNewFocus != GetItem(kCalcOthers))
    GetItem(kCalcOthers)->setEnabled(false);
  // Commits after updating the button; a rejected text sends the focus back to this field.
  CommitField(nId);
}

void CAirFlowDlg::CommitField(int nId) {
  // Text fields go to OnTextKillFocus; valves and counts are applied as they change, so they have
  // nothing left to commit.
  switch (nId) {
    case kDescription:
    case kIntakeNote:
    case kExhaustNote:
      OnTextKillFocus(nId);
      return;
    case kIntakeValves:
    case kExhaustValves:
    case kIntakeCountEdit:
    case kExhaustCountEdit:
      return;
  }
  CSimSpecFloat* pSpec = NumberSpec(nId);
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  OnFieldKillFocus(nId, *pSpec);
}

void CAirFlowDlg::OnFieldKillFocus(int nId, CSimSpecFloat& spec) {
  std::string text;
  // When no text is read, the field and the data stay as they are.
  if (!GetDlgItemTrimmedText(m_items, nId, text)) return;
  // A field left as it shows its value keeps the value, which the text may
  // show rounded.
  if (IsDlgItemSpecValueText(spec, text)) {
    m_bFieldsAccepted = true;
    return;
  }
  const bool bHadValue = spec.IsValid();
  const float fOld = spec.GetValue();
  // On success the field is rewritten with the stored value's text. The data is marked modified
  // only when the value appears or changes.
  if (spec.SetFromString(text.c_str(), false)) {
    SetDlgItemSpecValue(m_items, nId, spec);
    m_bFieldsAccepted = true;
    if (!bHadValue || spec.GetValue() != fOld) m_work.SetModified(true);
  } else {
    // A rejected text sends the focus back to the field and blocks both count steps and OK until
    // an accepted text clears the flags.
    PostRefocusControl(nId);
    m_bFieldsAccepted = false;
    m_bOkAllowed = false;
  }
}

void CAirFlowDlg::OnTextKillFocus(int nId) {
  std::string text;
  GetDlgItemTrimmedText(m_items, nId, text);
  // Writes the text through the setter and compares the getter's result before and after, so the
  // data is marked modified only on a real change.
  const auto step = [&](const std::string& (CCylHeadFlow::*get)() const,
                        void (CCylHeadFlow::*set)(std::string_view)) {
    const std::string old = (m_work.*get)();
    (m_work.*set)(text);
    if ((m_work.*get)() != old) m_work.SetModified(true);
  };
  if (nId == kDescription) {
    step(&CCylHeadFlow::GetDescription, &CCylHeadFlow::SetDescription);
  } else if (nId == kIntakeNote) {
    step(&CCylHeadFlow::GetIntakeNote, &CCylHeadFlow::SetIntakeNote);
  } else {
    step(&CCylHeadFlow::GetExhaustNote, &CCylHeadFlow::SetExhaustNote);
  }
}

void CAirFlowDlg::OnValvesSelected(bool bIntake, int nIndex) {
  auto* pList = static_cast<QComboBox*>(GetItem(bIntake ? kIntakeValves : kExhaustValves));
  const int nValves = pList->itemData(nIndex).toInt();
  CSimSpecInt& spec = bIntake ? m_work.m_intake.m_valvesPerPort : m_work.m_exhaust.m_valvesPerPort;
  const bool bHadValue = spec.IsValid();
  const int nOld = spec.GetValue();
  spec.SetValue(nValves);
  if (!bHadValue || nValves != nOld) m_work.SetModified(true);
}

int CAirFlowDlg::OnIntakePointsDeltaPos(int p, int d) {
  return OnPointsDeltaPos(true, p, d);
}

int CAirFlowDlg::OnExhaustPointsDeltaPos(int p, int d) {
  return OnPointsDeltaPos(false, p, d);
}

int CAirFlowDlg::OnPointsDeltaPos(bool bIntake, int p, int d) {
  // While a numeric field holds a rejected text, every step is refused.
  if (!m_bFieldsAccepted) return 1;
  d = std::clamp(d, -1, 1);
  // At the maximum, p + 1 clamps back to p and the raise is refused. A lower at the minimum gives
  // n == p and goes on without changing anything.
  const int n = std::clamp(p + d, CCylHeadFlow::kMinPoints, CCylHeadFlow::kMaxPoints);
  // A raise needs room, and two rising lifts before the new point to
  // continue; otherwise nothing changes.
  if (d > 0 && n == p) return 1;
  uint16_t nCode = 0;
  // Growing to n points checks the lifts up to index n - 2, the last point in use; e.g. going from
  // 5 to 6 points checks index 4.
  if (d > 0 && !(bIntake ? m_work.CheckIntakeLiftOrder(n - 2, nCode)
                         : m_work.CheckExhaustLiftOrder(n - 2, nCode))) {
    ShowErrorMessage(nCode);
    return 1;
  }
  // A full copy lets the count change be undone if extrapolation fails.
  const CCylHeadFlow before = m_work;
  const int nOld = bIntake ? m_work.GetIntakePointCount() : m_work.GetExhaustPointCount();
  bIntake ? m_work.SetIntakePointCount(n) : m_work.SetExhaustPointCount(n);
  if (n != nOld) m_work.SetModified(true);
  if (d > 0) {
    if (!(bIntake ? m_work.ExtrapolateIntakeLifts(n - 2, nCode)
                  : m_work.ExtrapolateExhaustLifts(n - 2, nCode))) {
      // Lifts that rise only in millimetres: nothing is changed after all.
      m_work = before;
      ShowErrorMessage(nCode);
      return 1;
    }
    // The new last point's flow repeats the previous point's flow.
    bIntake ? m_work.CopyPrevIntakeFlowToLast() : m_work.CopyPrevExhaustFlowToLast();
  }
  UpdateControls();
  EnableGridFields();
  // Zero lets the spin take its own single step, which brings its value to n.
  return 0;
}

void CAirFlowDlg::OnCalcOthers() {
  bool bIntake = false;
  int nPoint = -1;
  // Finds the side and the point that the remembered lift belongs to.
  for (int i = 0; i < kPoints && nPoint < 0; ++i) {
    if (kIntakeLifts[i] == m_nFocusedLift) {
      bIntake = true;
      nPoint = i;
    } else if (kExhaustLifts[i] == m_nFocusedLift) {
      nPoint = i;
    }
  }
  TORVANE_VERIFY(nPoint >= 0, kSource);
  CCylHeadFlow::CFlowSide& side = bIntake ? m_work.m_intake : m_work.m_exhaust;
  const auto lifts = side.m_lift;
  uint16_t nCode = 0;
  // "&&" skips extrapolation when the order check fails, and nCode then holds the failing step's
  // message.
  const bool bDone = bIntake ? m_work.CheckIntakeLiftOrder(nPoint, nCode) &&
                                   m_work.ExtrapolateIntakeLifts(nPoint, nCode)
                             : m_work.CheckExhaustLiftOrder(nPoint, nCode) &&
                                   m_work.ExtrapolateExhaustLifts(nPoint, nCode);
  if (!bDone) {
    ShowErrorMessage(nCode);
  } else {
    // Changed lifts no longer match a named file.
    for (int i = 0; i < kPoints; ++i) {
      if (lifts[i].IsValid() != side.m_lift[i].IsValid() ||
          lifts[i].GetValue() != side.m_lift[i].GetValue())
        m_work.SetModified(true);
    }
    UpdateControls();
  }
  // The focus goes back to the remembered lift field whether the calculation succeeded or not.
  GetItem(m_nFocusedLift)->setFocus(Qt::OtherFocusReason);
}

void CAirFlowDlg::OnResetAll() {
  // Only an OK answer to the warning resets; the file name is cleared too, since reset data
  // matches no file.
  if (ShowWarningMessage(200) != kMsgOk) return;
  m_workFile.ClearValue();
  m_work.Reset();
  UpdateControls();
}

void CAirFlowDlg::OnSaveAs() {
  // The current file name, if any, is offered as the default.
  std::string name = m_workFile.IsValid() ? m_workFile.GetValueString() : std::string();
  std::string fileName, pathName;
  if (!m_work.PromptSaveFile(*m_pChooser, name, fileName, pathName)) return;
  if (!m_work.WriteFile(pathName)) return;
  // After a successful write the copy matches the named file, so it counts as unmodified.
  m_work.SetModified(false);
  m_workFile.SetFromString(fileName.c_str(), false);
  UpdateControls();
}

void CAirFlowDlg::OnOpen() {
  std::string fileName, pathName;
  if (!m_work.PromptOpenFile(*m_pChooser, fileName, pathName)) return;
  const int nUnits = m_work.GetUnits();
  // A failed read leaves the copy, the fields and the file name as they were.
  if (!m_work.ReadFile(pathName)) return;
  // The file keeps the units it was saved in; the editor shows the document's.
  m_work.SetMetricUnits(nUnits);
  m_work.SetModified(false);
  m_workFile.SetFromString(fileName.c_str(), false);
  // The spins are set directly; setValue does not call stepBy, so the count handler does not run.
  static_cast<QSpinBox*>(GetItem(kIntakeCount))->setValue(m_work.GetIntakePointCount());
  static_cast<QSpinBox*>(GetItem(kExhaustCount))->setValue(m_work.GetExhaustPointCount());
  UpdateControls();
  EnableGridFields();
}

void CAirFlowDlg::accept() {
  // Set before committing, so that a rejected field can clear it through OnFieldKillFocus.
  m_bOkAllowed = true;
  CommitFocusedField();
  if (!m_bOkAllowed) return;
  uint16_t nCode = 0;
  if (!m_work.Validate(nCode)) {
    ShowErrorMessage(nCode);
    return;
  }
  // When the copy names a file but has changed since, the message must be answered OK before the
  // changes reach the document.
  if (m_workFile.IsValid() && m_work.IsModified() && ShowInfoMessage(108, true) != kMsgOk) return;
  *m_pDocFlow = m_work;
  m_pDocFlow->SetModified(false);
  // The document keeps the file name only while its data matches that file; otherwise its name is
  // cleared.
  if (m_workFile.IsValid() && !m_work.IsModified()) {
    *m_pDocFile = m_workFile;
  } else {
    m_pDocFile->ClearValue();
  }
  QDialog::accept();
}

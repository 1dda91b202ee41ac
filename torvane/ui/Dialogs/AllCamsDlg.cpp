/*
 * Builds the matching-cams overview and keeps its counts current. The constructor copies the
 * document's application, lifter and induction values into members, lays out the widgets and
 * records each in m_items by id, then runs CountMatches, ShowCounts and UpdateInductionButtons.
 * Each induction click sets or toggles a member and reruns that trio through Recount. CountMatches
 * runs Search once per lifter value, and Search borrows the document's catalogue search while
 * handing the document's own results back untouched. The document receives the copied values only
 * in accept, reached by OK or by a lifter button after ChangeLifter has stored the new lifter.
 */
#include "AllCamsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "ComponentData.h"
#include "Controls/ColorButton.h"
#include "Controls/ComponentPopupMenu.h"
#include "Dialogs/CamProgressDlg.h"
#include "Dialogs/InfoDialogs.h"
#include "Misc/ErrCode.h"
#include "Resources.h"
#include "TorvaneDoc.h"

namespace {

constexpr const char* kSource = "AllCamsDlg";

// Parses a leading base-10 number and ignores trailing text, so "12x" gives 12. Text with no
// leading digits, such as "x", gives false and leaves value untouched.
bool ReadInt(const std::string& text, int& value) {
  char* pEnd = nullptr;
  const long n = std::strtol(text.c_str(), &pEnd, 10);
  if (pEnd == text.c_str()) return false;
  value = static_cast<int>(n);
  return true;
}

}  // namespace

// 1 gives "1 Cam"; 0 and 3 give "0 Cams" and "3 Cams".
QString CamCountText(int n) {
  return QStringLiteral("%1 Cam%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

// Each setting is a copy of the document's, so Cancel leaves the document as it was.
CAllCamsDlg::CAllCamsDlg(CTorvaneDoc& doc, QWidget* parent)
    : QDialog(parent),
      m_doc(doc),
      m_useTypeSelection(doc.m_typeOfUse),
      m_usage(doc.m_usageValue),
      m_useType(doc.m_useTypeValue),
      m_lifterSelection(doc.m_lifterType),
      m_lifterValue(doc.m_lifterValue),
      m_bEfi(doc.m_bEfi),
      m_bForcedInduction(doc.m_bForcedInduction),
      m_bNitrous(doc.m_bNitrous) {
  setWindowTitle(QStringLiteral("Overview Of All Matching Cams"));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(PictureLabel(209, this));
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("All camshafts that match your application are shown here. Modify "
                     "Application/Usage to view new matches, or click \"Change Lifter\" to "
                     "reveiw cams in that category."),
      this));

  // The application and the induction.
  auto* pApplication = new QHBoxLayout;
  m_pApplicationButton = new CColorButton(this);
  m_pApplicationButton->setText(QStringLiteral("Button3"));
  m_pApplicationButton->setMinimumSize(220, 24);
  m_items[kApplicationButton] = m_pApplicationButton;
  pApplication->addWidget(m_pApplicationButton);
  auto* pFuel = new QVBoxLayout;
  const std::pair<int, const char*> radios[] = {{kCarbRadio, "Carbs Or Injection. No Computer"},
                                                {kEfiRadio, "EFI With Computer Control"}};
  for (const auto& [nId, pszText] : radios) {
    auto* pRadio = new QRadioButton(QString::fromUtf8(pszText), this);
    // Exclusivity is kept by UpdateInductionButtons instead of Qt. A click on the already checked
    // radio unchecks it, and OnEfi or OnCarb then checks it again from m_bEfi.
    pRadio->setAutoExclusive(false);
    m_items[nId] = pRadio;
    pFuel->addWidget(pRadio);
  }
  pApplication->addLayout(pFuel);
  auto* pAdders = new QVBoxLayout;
  const std::pair<int, const char*> checks[] = {{kNitrousCheck, "Nitrous Injection"},
                                                {kForcedInductionCheck, "Forced Induction"}};
  for (const auto& [nId, pszText] : checks) {
    auto* pCheck = new QCheckBox(QString::fromUtf8(pszText), this);
    m_items[nId] = pCheck;
    pAdders->addWidget(pCheck);
  }
  pApplication->addLayout(pAdders);
  pLayout->addLayout(pApplication);

  // A group per lifter type: its picture, button and counts.
  const char* const lifterTexts[] = {"Change To Solid-Roller Lifters",
                                     "Change To Hydraulic-Roller Lifter", "Change To Solid Lifter",
                                     "Change To Hydraulic Lifter", "Change To Overhead Cam"};
  auto* pGroups = new QGridLayout;
  // Group g shows lifter value g + 1. Its picture is 226 + g, its counts come from m_counts[g],
  // and its button is kLifterButtons[g]; for example, group 1 uses button 2902 and labels 1218 to
  // 1220.
  for (int g = 0; g < SearchResults::kLifterKinds; ++g) {
    auto* pGroup = new QGroupBox(this);
    auto* pGrid = new QGridLayout(pGroup);
    pGrid->addWidget(PictureLabel(226 + g, pGroup), 0, 0, 3, 1);
    auto* pButton = new CColorButton(pGroup);
    pButton->setText(QString::fromUtf8(lifterTexts[g]));
    pButton->setMinimumSize(230, 24);
    m_items[kLifterButtons[static_cast<size_t>(g)]] = pButton;
    pGrid->addWidget(pButton, 0, 1, 1, 2);
    const char* const captions[] = {"Great Fit:", "Good Fit:", "Acceptable:"};
    for (int c = 0; c < 3; ++c) {
      auto* pCaption = new QLabel(QString::fromUtf8(captions[c]), pGroup);
      auto* pCount = new QLabel(QStringLiteral("XXXX Cams"), pGroup);
      const int nId = kFirstCountLabel + 3 * g + c;
      pCount->setObjectName(QString::number(nId));
      m_items[nId] = pCount;
      pGrid->addWidget(pCaption, 1 + c, 1);
      pGrid->addWidget(pCount, 1 + c, 2);
      // The acceptable count is kept but not shown.
      pCaption->setVisible(c < 2);
      pCount->setVisible(c < 2);
    }
    // Two groups per row: group 4 lands at row 2, column 0, leaving column 1 of that row for the
    // custom-grind note added below.
    pGroups->addWidget(pGroup, g / 2, g % 2);
  }
  auto* pCustom = new QHBoxLayout;
  pCustom->addWidget(PictureLabel(231, this));
  pCustom->addWidget(ParagraphLabel(
      QStringLiteral("If you do not wish to change your Preferred Lifter Type, Brackwell can "
                     "produce a Custom-Grind cam that is ideally suited for your application."),
      this));
  pGroups->addLayout(pCustom, 2, 1);
  pLayout->addLayout(pGroups);
  auto* pCall = new QHBoxLayout;
  pCall->addWidget(PictureLabel(200, this));
  pCall->addWidget(ParagraphLabel(QStringLiteral("Call the Grindline help service and have one of "
                                                 "our product specialists test your application."),
                                  this));
  pCall->addWidget(PictureLabel(232, this));
  pLayout->addLayout(pCall);
  auto* pButtons = new QHBoxLayout;
  pButtons->addStretch();
  auto* pOk = new QPushButton(QStringLiteral("OK"), this);
  auto* pCancel = new QPushButton(QStringLiteral("CANCEL"), this);
  pOk->setDefault(true);
  m_items[1] = pOk;
  m_items[2] = pCancel;
  pButtons->addWidget(pOk);
  pButtons->addWidget(pCancel);
  pLayout->addLayout(pButtons);
  // Count labels already carry their id as a name; every other item is named by its key here.
  for (auto& [nId, pWidget] : m_items)
    if (pWidget->objectName().isEmpty()) pWidget->setObjectName(QString::number(nId));

  connect(pOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(pCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(static_cast<QRadioButton*>(m_items[kEfiRadio]), &QRadioButton::clicked, this,
          [this] { OnEfi(); });
  connect(static_cast<QRadioButton*>(m_items[kCarbRadio]), &QRadioButton::clicked, this,
          [this] { OnCarb(); });
  connect(static_cast<QCheckBox*>(m_items[kForcedInductionCheck]), &QCheckBox::clicked, this,
          [this] { OnForcedInduction(); });
  connect(static_cast<QCheckBox*>(m_items[kNitrousCheck]), &QCheckBox::clicked, this,
          [this] { OnNitrous(); });
  connect(m_pApplicationButton, &QPushButton::clicked, this, [this] { OnChooseApplication(); });
  for (int k = 0; k < SearchResults::kLifterKinds; ++k) {
    connect(static_cast<QPushButton*>(m_items[kLifterButtons[static_cast<size_t>(k)]]),
            &QPushButton::clicked, this, [this, k] { ChangeLifter(k); });
  }

  // The buttons' looks, then the counts.
  for (int nId : kLifterButtons) {
    auto* pButton = static_cast<CColorButton*>(m_items[nId]);
    pButton->SetButtonStyle(2);
    pButton->m_bGradient = true;
  }
  m_pApplicationButton->SetButtonStyle(4);
  m_pApplicationButton->m_bGradient = true;
  // By default, the search made for an application change is shown modally in the progress dialog.
  m_replaySearch = [this](const SearchResults& search) {
    CCamProgressDlg progress(search, this);
    progress.exec();
  };
  // One catalogue search per lifter value runs before the dialog is shown.
  CountMatches();
  ShowCounts();
  UpdateInductionButtons();
}

void CAllCamsDlg::Search(int nLifter) {
  const int nShortBlock = m_doc.FindShortBlockIndex();
  TORVANE_VERIFY(nShortBlock != -1, kSource);
  // The weight is converted on a copy, so the document's weight keeps its units.
  CSimSpecFloat weight = m_doc.m_vehicleWeight;
  weight.ToEnglishUnits();
  // The search writes the document's results: they are put back at once.
  SearchResults documentResults = std::move(m_doc.m_search);
  m_doc.m_search = SearchResults{};
  m_doc.SearchCatalog(m_usage.GetValue(), weight.GetValue(), nShortBlock, m_useType.GetValue(),
                      m_bEfi, m_bForcedInduction, m_bNitrous, nLifter);
  // After the swap the document holds exactly the results it had before the call, and m_search
  // holds only this call's matches.
  m_search = std::move(m_doc.m_search);
  m_doc.m_search = std::move(documentResults);
}

void CAllCamsDlg::CountMatches() {
  for (int nLifter = 1; nLifter <= SearchResults::kLifterKinds; ++nLifter) {
    Counts& counts = m_counts[static_cast<size_t>(nLifter - 1)];
    counts = Counts{};
    Search(nLifter);
    // Only results that are both reported and stored are counted: a count of 12 with 10 stored
    // entries counts 10.
    const int nResults =
        std::min<int>(m_search.m_nResultCount, static_cast<int>(m_search.m_results.size()));
    for (int i = 0; i < nResults; ++i) {
      const float fScore = m_search.m_results[static_cast<size_t>(i)].m_fScore;
      // A score at or above kGreatFitScore is great; one below it but at least kGoodFitScore is
      // good; anything lower is acceptable, a class ShowCounts never displays.
      if (fScore >= kGreatFitScore)
        ++counts.m_nGreat;
      else if (fScore >= kGoodFitScore)
        ++counts.m_nGood;
      else
        ++counts.m_nAcceptable;
    }
  }
}

void CAllCamsDlg::ShowCounts() {
  for (int g = 0; g < SearchResults::kLifterKinds; ++g) {
    const Counts& counts = m_counts[static_cast<size_t>(g)];
    // Only the great and good labels are written; the acceptable label keeps its placeholder text.
    static_cast<QLabel*>(GetItem(kFirstCountLabel + 3 * g))->setText(CamCountText(counts.m_nGreat));
    static_cast<QLabel*>(GetItem(kFirstCountLabel + 3 * g + 1))
        ->setText(CamCountText(counts.m_nGood));
  }
  m_pApplicationButton->setText(QString::fromStdString(m_useTypeSelection.GetValueString()));
}

void CAllCamsDlg::UpdateInductionButtons() {
  // Both radios are set from the one flag, so exactly one of them is checked after every call.
  static_cast<QRadioButton*>(GetItem(kEfiRadio))->setChecked(m_bEfi);
  static_cast<QRadioButton*>(GetItem(kCarbRadio))->setChecked(!m_bEfi);
  static_cast<QCheckBox*>(GetItem(kNitrousCheck))->setChecked(m_bNitrous);
  static_cast<QCheckBox*>(GetItem(kForcedInductionCheck))->setChecked(m_bForcedInduction);
}

void CAllCamsDlg::Recount() {
  CountMatches();
  ShowCounts();
  UpdateInductionButtons();
}

void CAllCamsDlg::OnEfi() {
  m_bEfi = true;
  Recount();
}

void CAllCamsDlg::OnCarb() {
  m_bEfi = false;
  Recount();
}

void CAllCamsDlg::OnForcedInduction() {
  // The flag toggles instead of reading the box; UpdateInductionButtons then sets the box from the
  // flag.
  m_bForcedInduction = !m_bForcedInduction;
  Recount();
}

void CAllCamsDlg::OnNitrous() {
  m_bNitrous = !m_bNitrous;
  Recount();
}

void CAllCamsDlg::OnChooseApplication() {
  std::unique_ptr<QMenu> pMenu =
      BuildComponentPopupMenu(GetComponentData().GetMenu(kMenuApplication), this);
  const int nCommandId = m_pApplicationButton->ShowMenu(pMenu.get());
  // A result of 0 means no command was chosen, and then nothing changes.
  if (nCommandId != 0) ApplyApplication(nCommandId);
}

void CAllCamsDlg::ApplyApplication(int nCommandId) {
  const ComponentMenuTable& table = GetComponentData().GetTable(kMenuApplication);
  // Command ids map onto table rows starting at kFirstMenuCommandId; ids outside the table are
  // ignored.
  const int k = nCommandId - kFirstMenuCommandId;
  if (k < 0 || k >= table.GetCount()) return;
  const ComponentMenuItem& item = table.GetItem(k);
  int nUsage = 0, nUseType = 0;
  // An item whose values the search cannot take is left alone.
  if (!ReadInt(item.m_values[1], nUsage) || !ReadInt(item.m_values[0], nUseType) ||
      nUsage < m_usage.GetMinimum() || nUsage > m_usage.GetMaximum() ||
      nUseType < m_useType.GetMinimum() || nUseType > m_useType.GetMaximum())
    return;
  // The selection is set only after both numbers pass their ranges, and the numbers only after the
  // selection succeeds, so a rejected item changes nothing.
  if (!m_useTypeSelection.SetSelection(item.m_key.c_str(), item.m_text.c_str(), false)) return;
  m_usage.SetValue(nUsage);
  m_useType.SetValue(nUseType);
  // The replay sees a search for the document's current lifter value. CountMatches then overwrites
  // m_search with its per-lifter searches, ending with the last lifter value.
  Search(m_doc.m_lifterValue.GetValue());
  if (m_replaySearch) m_replaySearch(m_search);
  CountMatches();
  ShowCounts();
}

void CAllCamsDlg::ChangeLifter(int nEntry) {
  const ComponentMenuTable& table = GetComponentData().GetTable(kMenuLifterType);
  // nEntry indexes the lifter menu table; the item's first value is the lifter value, checked
  // against m_lifterValue's range.
  if (nEntry < 0 || nEntry >= table.GetCount()) return;
  const ComponentMenuItem& item = table.GetItem(nEntry);
  int nLifter = 0;
  if (!ReadInt(item.m_values[0], nLifter) || nLifter < m_lifterValue.GetMinimum() ||
      nLifter > m_lifterValue.GetMaximum())
    return;
  if (!m_lifterSelection.SetSelection(item.m_key.c_str(), item.m_text.c_str(), false)) return;
  m_lifterValue.SetValue(nLifter);
  // The lifter reaches the document only here, not in accept, so OK without a lifter button leaves
  // the document's lifter unchanged.
  m_doc.m_lifterType = m_lifterSelection;
  m_doc.m_lifterValue = m_lifterValue;
  // accept then writes the application and induction choices as well.
  accept();
}

void CAllCamsDlg::accept() {
  m_doc.m_typeOfUse = m_useTypeSelection;
  m_doc.m_usageValue = m_usage;
  m_doc.m_useTypeValue = m_useType;
  m_doc.m_bEfi = m_bEfi;
  m_doc.m_bForcedInduction = m_bForcedInduction;
  // The fuel is the document's own unless the nitrous choice was changed here.
  if (m_bNitrous != m_doc.m_bNitrous) m_doc.SwitchNitrous(m_bNitrous);
  // The document is marked modified on every accept, even when no value differs.
  m_doc.SetModifiedFlag(true);
  QDialog::accept();
}

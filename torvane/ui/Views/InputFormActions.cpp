// What the input view does when an edit ends, on Tab, for its switches and
// buttons, and for the messages posted to it.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ComponentData.h"
#include "DocumentHost.h"
#include "MainFrm.h"
#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "Misc/TextFile.h"
#include "Views/InputForm.h"
#include "Views/InputFormLayout.h"
#include "Views/InputFormTables.h"

using namespace input_form;

namespace {

constexpr const char* kSource = "InputForm";
constexpr uint16_t kInfoBoreAdjusted = 132;
constexpr uint16_t kInfoStrokeAdjusted = 133;
constexpr uint16_t kInfoNeedsShortBlock = 134;
// The largest difference from the stock block's bore or stroke, in inches.
constexpr float kStockTolerance = 1.5f;

// The stock value of string nString of the chosen short block, when the
// block is in the menu and the string is a number.
std::optional<float> StockValue(const CTorvaneDoc& doc, int nString) {
  const int k = doc.FindShortBlockIndex();
  if (k < 0) return std::nullopt;
  std::string text = GetComponentData().GetTable(kMenuShortBlock).GetItem(k).m_values[nString];
  Trim(text);
  if (text.empty() || DecimalNumberLength(text) != text.size()) return std::nullopt;
  return static_cast<float>(LegacyAtof(text.c_str()));
}

bool ShortBlockChosen(const CTorvaneDoc& doc) {
  return doc.m_shortBlockType.IsValid() && doc.m_shortBlockType.GetPN() != kPnNone;
}

}  // namespace

void CInputForm::OnSpecEditDone(CSimSpecEditCtrl* pField, bool bOk) {
  TORVANE_VERIFY(pField != nullptr, kSource);
  const int nId = pField->objectName().toInt();
  // The weight decides which cams fit, so the search runs even after Escape.
  if (nId == kIdVehicleWeight) m_doc.SearchAndSimulate(true);
  if (nId == kIdBore) PostToSelf(WM_BORE_CHANGED);
  if (nId == kIdStroke) PostToSelf(WM_STROKE_CHANGED);
  if (bOk) {
    m_doc.SetModifiedFlag();
    m_doc.Recalculate();
    m_doc.UpdateAllViews();
    // On to the next field to fill in, past the switches and buttons, so
    // that Enter after Enter never presses a button by itself.
    FocusTabStop(pField, true, true);
  }
  m_doc.m_bMenuChoiceApplied = false;
}

void CInputForm::OnSpecEditTab(CSimSpecEditCtrl* pField, bool bForward) {
  MoveFocus(pField, bForward);
}

std::vector<QWidget*> CInputForm::TabStops() const {
  // The fields that take input, the switches and the buttons, in form
  // order, which is reading order.
  std::vector<QWidget*> stops;
  for (const auto& [nId, pWidget] : m_controls)
    if (pWidget->focusPolicy() & Qt::TabFocus) stops.push_back(pWidget);
  return stops;
}

void CInputForm::FocusTabStop(QWidget* pFrom, bool bNext, bool bFieldsOnly) {
  // Steps through the form order from pFrom (wrapping round), as dialog
  // navigation does: disabled and hidden controls are passed over.
  const std::vector<QWidget*> stops = TabStops();
  size_t nFrom = m_controls.size();
  for (size_t k = 0; k < m_controls.size(); ++k)
    if (m_controls[k].second == pFrom) nFrom = k;
  const size_t n = m_controls.size();
  for (size_t step = 1; step <= n; ++step) {
    const size_t k = nFrom == n ? (bNext ? step - 1 : n - step)
                                : (bNext ? (nFrom + step) % n : (nFrom + n - step) % n);
    QWidget* pWidget = m_controls[k].second;
    if (std::find(stops.begin(), stops.end(), pWidget) == stops.end()) continue;
    if (bFieldsOnly && !dynamic_cast<CSimSpecEditCtrl*>(pWidget)) continue;
    if (!pWidget->isEnabled() || !pWidget->isVisibleTo(m_pPage)) continue;
    if (pWidget != pFrom) {
      pWidget->setFocus(Qt::TabFocusReason);
      ensureWidgetVisible(pWidget);
    }
    return;
  }
}

void CInputForm::MoveFocus(CSimSpecEditCtrl* pField, bool bForward) {
  TORVANE_VERIFY(pField != nullptr, kSource);
  // On through the whole form, out of the field's group as into the next:
  // kept within a group, the keyboard could never reach the other groups.
  FocusTabStop(pField, bForward);
}

bool CInputForm::focusNextPrevChild(bool bNext) {
  // Qt's own chain never runs: Tab follows the form order.
  FocusTabStop(QApplication::focusWidget(), bNext);
  return true;
}

void CInputForm::SetStatusText(const QString& text) {
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* pFrame = dynamic_cast<CMainFrame*>(p)) {
      pFrame->SetStatusText(text);
      return;
    }
  }
}

void CInputForm::PostToSelf(unsigned nMessage) {
  if (IDocumentHost* pHost = m_doc.GetHost()) {
    pHost->PostInputViewMessage(m_doc, nMessage, 0, 0);
  } else {
    QTimer::singleShot(0, this, [this, nMessage] { OnInputViewMessage(nMessage, 0, 0); });
  }
}

void CInputForm::OnInputViewMessage(unsigned nMessage, uintptr_t wParam, intptr_t) {
  switch (nMessage) {
    case WM_SHOW_INFO_MESSAGE:
      ShowInfoMessage(static_cast<uint16_t>(wParam));
      break;
    case WM_SHOW_ERROR_MESSAGE:
      ShowErrorMessage(static_cast<uint16_t>(wParam));
      break;
    case WM_OPEN_PORTFLOW:
      m_doc.OnPortFlow();
      break;
    case WM_BORE_CHANGED:
      CheckStockDimension(true);
      break;
    case WM_STROKE_CHANGED:
      CheckStockDimension(false);
      break;
    default:
      break;
  }
}

void CInputForm::CheckStockDimension(bool bBore) {
  CSimSpecFloat& value = bBore ? m_doc.m_bore : m_doc.m_stroke;
  if (!ShortBlockChosen(m_doc)) {
    const bool bHad = value.HasValue();
    value.ClearValue();
    ShowInfoMessage(kInfoNeedsShortBlock);
    if (bHad) m_doc.SetModifiedFlag();
    // The field and the volumes follow the cleared value.
    m_doc.Recalculate();
    m_doc.UpdateAllViews();
    return;
  }
  if (value.IsValid()) {
    const std::optional<float> stock = StockValue(m_doc, bBore ? 5 : 6);
    CSimSpecFloat inches = value;
    inches.ToEnglishUnits();
    const float fEntered = inches.GetValue();
    // A hair over the limit is the unit conversion's rounding, not the user.
    if (stock && std::fabs(fEntered - *stock) > kStockTolerance + 1e-4f) {
      const float fLimit = fEntered > *stock ? *stock + kStockTolerance : *stock - kStockTolerance;
      // A block whose stock value lies near the end of the range would give
      // a value the engine cannot hold: no correction then.
      if (inches.IsInRange(fLimit)) {
        ShowInfoMessage(bBore ? kInfoBoreAdjusted : kInfoStrokeAdjusted);
        const bool bEnglish = value.IsEnglish();
        value.SetValueInUnits(fLimit, true);
        value.SetUnits(bEnglish);
        m_doc.SetModifiedFlag();
      }
    }
  }
  // The bore and the stroke make the block volume, which decides the cams
  // that fit: the list follows the block as it now stands, as the switches'
  // search does (else it shows the cams of the block before the edit). The
  // search reads the block's row of the menu; a block the menu lacks has none.
  if (m_doc.FindShortBlockIndex() >= 0) m_doc.SearchAndSimulate(false);
  m_doc.Recalculate();
  m_doc.UpdateAllViews();
}

// The switches: each changes the engine, searches again without the progress
// dialog and recalculates.

void CInputForm::AfterSwitch(bool bChanged) {
  // The flags are kept in the document file.
  if (bChanged) m_doc.SetModifiedFlag();
  SyncRadioChecks();
  m_doc.SearchAndSimulate(false);
  m_doc.Recalculate();
  m_doc.UpdateAllViews();
}

void CInputForm::OnCarburetors() {
  const bool bChanged = m_doc.m_bEfi;
  m_doc.m_bEfi = false;
  AfterSwitch(bChanged);
}

void CInputForm::OnInjection() {
  const bool bChanged = !m_doc.m_bEfi;
  m_doc.m_bEfi = true;
  AfterSwitch(bChanged);
}

void CInputForm::OnForcedInduction() {
  m_doc.m_bForcedInduction = !m_doc.m_bForcedInduction;
  AfterSwitch(true);
}

void CInputForm::OnNitrous() {
  m_doc.SwitchNitrous(!m_doc.m_bNitrous);
  AfterSwitch(true);
}

void CInputForm::OnPortFlow() {
  m_doc.OnPortFlow();
}

void CInputForm::OnCalculator() {
  m_doc.OnCompressionCalculator();
}

// The document window's commands: Save As, the report commands, the unit
// systems, the compression calculator and the airflow editor.
#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/FileChooser.h"
#include "Misc/TextFile.h"
#include "Print/ReportGenerator.h"

#include <filesystem>

namespace {

constexpr const char* kSource = "TorvaneDocCommands";
constexpr const char* kPnUserSpecifiedHead = "PN_CYLHD_USER_SPECIFIED";
constexpr uint16_t kMsgCalculatorNeedsShortBlock = 88;

}  // namespace

void CTorvaneDoc::OnFileSaveAs() {
  IDocumentHost* pHost = GetHost();
  IFileChooser* pChooser = pHost ? pHost->GetFileChooser() : nullptr;
  if (pChooser == nullptr) return;
  FileChooserRequest request;
  request.bSave = true;
  request.defaultExtension = "tvn";
  request.filters = {{"Torvane Files (*.tvn)", "*.tvn"}, {"All Files (*.*)", "*.*"}};
  request.bOverwritePrompt = true;
  request.bHideReadOnly = true;
  const std::filesystem::path current(GetPathName());
  if (!current.empty()) {
    request.initialFolder = current.parent_path().string();
    request.proposedName = current.filename().string();
  } else {
    request.proposedName = GetTitle();
  }
  std::string fileName, pathName;
  if (!pChooser->Choose(request, fileName, pathName)) return;
  // A refused or failed save keeps the document's name.
  if (!OnSaveDocument(pathName)) return;
  SetPathName(pathName);
  SetTitle(fileName);
  UpdateAllViews();
  TORVANE_VERIFY(pHost->HasMainFrame(), kSource);
  pHost->UpdateDocumentTabs();
}

namespace {

// One report: generated, then printed or shown.
void RunReport(CTorvaneDoc& doc, CReportSpecs& specs, bool bPrint) {
  IDocumentHost* pHost = doc.GetHost();
  std::unique_ptr<IReportGenerator> pReport =
      pHost ? pHost->CreateReportGenerator(doc, specs) : nullptr;
  if (!pReport) return;
  // A report that could not be generated is not handed on: the old file
  // may belong to another document.
  if (!pReport->GenerateReport()) return;
  if (bPrint) {
    pReport->PrintReport();
  } else {
    pReport->ViewReport();
  }
}

}  // namespace

void CTorvaneDoc::OnFoliosetPrint() {
  RunReport(*this, m_reportSpecs, true);
}

void CTorvaneDoc::OnFoliosetPreview() {
  RunReport(*this, m_reportSpecs, false);
}

void CTorvaneDoc::OnFoliosetSetup() {
  IDocumentHost* pHost = GetHost();
  if (pHost != nullptr && pHost->ShowReportSetup(*this, m_reportSpecs)) SetModifiedFlag();
}

// A unit switch changes how values are shown, not the engine: the document
// is not modified by it.
void CTorvaneDoc::OnUnitsEnglish() {
  ConfirmSpecChange(&m_totalBlockVolume);
  if (m_nUnits == 1) SetUnits(0);
  UpdateAllViews();
}

void CTorvaneDoc::OnUnitsMetric() {
  ConfirmSpecChange(&m_totalBlockVolume);
  if (m_nUnits != 1) SetUnits(1);
  UpdateAllViews();
}

void CTorvaneDoc::OnCompressionCalculator() {
  uint16_t nCode = 0;
  if (!ValidateShortBlock(nCode)) {
    ShowErrorMessage(kMsgCalculatorNeedsShortBlock);
    return;
  }
  IDocumentHost* pHost = GetHost();
  if (pHost == nullptr || !pHost->ShowCompressionCalculator(*this)) return;
  m_bCalculatorUsed = true;
  Recalculate();
  SetModifiedFlag();
  UpdateAllViews();
}

void CTorvaneDoc::OnPortFlow() {
  IDocumentHost* pHost = GetHost();
  if (pHost == nullptr || !pHost->ShowAirflowEditor(*this)) return;
  if (!ConfirmSpecChange(&m_cylinderHeadType)) return;
  std::string description = m_cylHeadFlow.GetDescription();
  Trim(description);
  // An empty description leaves the choice as it was.
  m_cylinderHeadType.SetSelection(kPnUserSpecifiedHead, description.c_str(), false);
  m_bAutoValveSize = false;
  m_numIntakeValves.SetValue(m_cylHeadFlow.GetIntakeValvesPerPort());
  m_numExhaustValves.SetValue(m_cylHeadFlow.GetExhaustValvesPerPort());
  SetModifiedFlag();
  Recalculate();
  UpdateAllViews();
}

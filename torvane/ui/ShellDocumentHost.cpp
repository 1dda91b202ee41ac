#include "ShellDocumentHost.h"

#include <QApplication>
#include <QTimer>

#include "ChildFrm.h"
#include "Controls/SkinListCtrl.h"
#include "Dialogs/AirFlowDlg.h"
#include "Dialogs/CamProgressDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "MainFrm.h"
#include "Print/FoliosetDlg.h"
#include "Print/ReportMacros.h"
#include "Print/ReportPrinter.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "Views/OutputForm.h"

CShellDocumentHost::CShellDocumentHost(CMainFrame& frame, CChildFrame& child)
    : m_frame(frame), m_child(child), m_chooser(frame) {}

bool CShellDocumentHost::CDocumentFolderChooser::Choose(const FileChooserRequest& request,
                                                        std::string& fileName,
                                                        std::string& pathName) {
  FileChooserRequest asked = request;
  if (asked.initialFolder.empty()) asked.initialFolder = m_frame.GetDocManager().GetInitialFolder();
  return m_frame.GetFileChooser().Choose(asked, fileName, pathName);
}

void CShellDocumentHost::PostInputViewMessage(CDocument&, unsigned nMessage, uintptr_t wParam,
                                              intptr_t lParam) {
  CChildFrame* pChild = &m_child;
  Post([pChild, nMessage, wParam, lParam] {
    pChild->DeliverInputViewMessage(nMessage, wParam, lParam);
  });
}

void CShellDocumentHost::UpdateAllViews(CDocument&) {
  m_child.UpdateViews();
}

bool CShellDocumentHost::HasInputView(const CDocument&) const {
  return m_child.GetInputView() != nullptr;
}

void CShellDocumentHost::UpdateChart(CDocument&) {
  if (CInputForm* pView = m_child.GetInputView()) pView->UpdateChart();
}

bool CShellDocumentHost::SaveChartPicture(CDocument&, const std::string& path) {
  CInputForm* pView = m_child.GetInputView();
  return pView != nullptr && pView->SaveChartPicture(path);
}

CDocument* CShellDocumentHost::GetActiveDocument() const {
  return m_frame.GetActiveDocument();
}

bool CShellDocumentHost::PrintReportFile(CDocument&, const std::string& path, bool bPreview) {
  return bPreview ? PreviewReport(path, &m_frame) : PrintReportWithDialog(path, &m_frame);
}

std::unique_ptr<IReportGenerator> CShellDocumentHost::CreateReportGenerator(CDocument& doc,
                                                                            CReportSpecs& specs) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return nullptr;
  return std::make_unique<CReportMacros>(pDoc, &specs);
}

bool CShellDocumentHost::ShowReportSetup(CDocument& doc, CReportSpecs& specs) {
  CFoliosetDlg dialog(doc.GetTitle(), &specs, &m_frame, &m_chooser);
  return dialog.exec() == QDialog::Accepted;
}

bool CShellDocumentHost::HasOutputView(const CDocument&) const {
  return m_pOutputView != nullptr;
}

void CShellDocumentHost::SetNoMatch(CDocument&, bool bNoMatch) {
  if (m_pOutputView) m_pOutputView->m_bNoMatch = bNoMatch;
}

void CShellDocumentHost::RefreshOutputView(CDocument&) {
  if (m_pOutputView) m_pOutputView->Refresh();
}

void CShellDocumentHost::FocusCamList(CDocument&) {
  if (m_pOutputView) m_pOutputView->GetCamList().setFocus();
}

int CShellDocumentHost::GetSelectedCamRow(const CDocument&) const {
  return m_pOutputView ? m_pOutputView->GetCamList().GetFirstSelectedRow() : -1;
}

void CShellDocumentHost::RunSearchProgress(CDocument& doc) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return;
  CCamProgressDlg dialog(pDoc->m_search, &m_frame);
  dialog.exec();
}

bool CShellDocumentHost::ShowCompressionCalculator(CDocument& doc) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return false;
  CCompRatioDlg dialog(*pDoc, &m_frame);
  return dialog.exec() == QDialog::Accepted;
}

bool CShellDocumentHost::ShowAirflowEditor(CDocument& doc) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return false;
  CAirFlowDlg dialog(&pDoc->m_cylHeadFlow, &pDoc->m_airflowFile, &m_frame, &m_chooser);
  return dialog.exec() == QDialog::Accepted;
}

void CShellDocumentHost::UpdateTabs() {
  m_child.SyncTitle();
  m_frame.OnUpdateFrameTitle();
}

void CShellDocumentHost::Post(std::function<void()> call) {
  QWidget* pBlocker = QApplication::activePopupWidget();
  if (!pBlocker) pBlocker = QApplication::activeModalWidget();
  m_posted.push_back({std::move(call), pBlocker});
  if (!m_bScheduled) {
    m_bScheduled = true;
    QTimer::singleShot(0, &m_child, [this] { Deliver(); });
  }
}

void CShellDocumentHost::Deliver() {
  m_bScheduled = false;
  while (!m_posted.empty()) {
    const Posted& head = m_posted.front();
    if (head.pBlocker && head.pBlocker->isVisible()) {
      // Still editing: look again shortly.
      m_bScheduled = true;
      QTimer::singleShot(10, &m_child, [this] { Deliver(); });
      return;
    }
    std::function<void()> call = std::move(m_posted.front().call);
    m_posted.pop_front();
    call();
  }
}

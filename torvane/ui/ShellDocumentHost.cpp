/*
 * Implements the document host on top of IShellFrame and a list of window pointers it does not
 * own. Windows must add and remove themselves. Core requests reach the windows, usually the one
 * GetMainWindow picks, and engine dialogs open modal over the frame widget. Input-view messages go
 * through Post, which queues calls and drains them from a timer on m_context. Draining is held
 * back while the popup or modal widget seen at posting time stays visible.
 */
#include "ShellDocumentHost.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

#include "Controls/SkinListCtrl.h"
#include "Dialogs/AirFlowDlg.h"
#include "Dialogs/CamProgressDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "Document.h"
#include "Print/FoliosetDlg.h"
#include "Print/ReportMacros.h"
#include "Print/ReportPrinter.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "Views/OutputForm.h"

CShellDocumentHost::CShellDocumentHost(IShellFrame& frame, std::unique_ptr<CDocument> pDoc)
    : m_frame(frame), m_chooser(frame), m_pDoc(std::move(pDoc)) {
  m_pDoc->SetHost(this);
}

CShellDocumentHost::~CShellDocumentHost() {
  // The document's back pointer is cleared before the document is destroyed with m_pDoc.
  m_pDoc->SetHost(nullptr);
}

void CShellDocumentHost::AddWindow(IDocumentWindow& window) {
  m_windows.push_back(&window);
}

void CShellDocumentHost::RemoveWindow(IDocumentWindow& window) {
  // Every entry for the window is removed, and a window that was never added is ignored.
  m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), &window), m_windows.end());
}

void CShellDocumentHost::SyncTitles() {
  const std::string& title = m_pDoc->GetTitle();
  // For example, two windows on "Engine1" become "Engine1:1" and "Engine1:2", and one window shows
  // just "Engine1".
  if (m_windows.size() == 1) {
    m_windows.front()->SetTitle(title);
    return;
  }
  for (std::size_t n = 0; n < m_windows.size(); ++n)
    m_windows[n]->SetTitle(title + ":" + std::to_string(n + 1));
}

IDocumentWindow* CShellDocumentHost::GetMainWindow() const {
  IDocumentWindow* pActive = m_frame.GetActiveWindow();
  // The active window counts only when it is on this document. Otherwise the first-opened window
  // is used, or null when there are none.
  if (std::find(m_windows.begin(), m_windows.end(), pActive) != m_windows.end()) return pActive;
  return m_windows.empty() ? nullptr : m_windows.front();
}

bool CShellDocumentHost::CDocumentFolderChooser::Choose(const FileChooserRequest& request,
                                                        std::string& fileName,
                                                        std::string& pathName) {
  FileChooserRequest asked = request;
  // The request is copied, so only this copy gets the documents' folder, and only when no folder
  // was given.
  if (asked.initialFolder.empty()) asked.initialFolder = m_frame.GetDocumentFolder();
  return m_frame.GetFileChooser().Choose(asked, fileName, pathName);
}

void CShellDocumentHost::PostInputViewMessage(CDocument&, unsigned nMessage, uintptr_t wParam,
                                              intptr_t lParam) {
  Post([this, nMessage, wParam, lParam] {
    // The window is looked up when the call runs, not when it is posted. If no window is left by
    // then, the message is dropped.
    if (IDocumentWindow* pWindow = GetMainWindow())
      pWindow->DeliverInputViewMessage(nMessage, wParam, lParam);
  });
}

void CShellDocumentHost::UpdateAllViews(CDocument&) {
  // A view's update may open or close nothing, but copy the list anyway.
  const std::vector<IDocumentWindow*> windows = m_windows;
  for (IDocumentWindow* pWindow : windows) pWindow->UpdateViews();
}

bool CShellDocumentHost::HasInputView(const CDocument&) const {
  return std::any_of(m_windows.begin(), m_windows.end(),
                     [](IDocumentWindow* pWindow) { return pWindow->GetInputView() != nullptr; });
}

void CShellDocumentHost::UpdateChart(CDocument&) {
  for (IDocumentWindow* pWindow : m_windows)
    if (CInputForm* pView = pWindow->GetInputView()) pView->UpdateChart();
}

bool CShellDocumentHost::SaveChartPicture(CDocument&, const std::string& path) {
  IDocumentWindow* pWindow = GetMainWindow();
  CInputForm* pView = pWindow ? pWindow->GetInputView() : nullptr;
  // Returns false when there is no window or input view, or when the view fails to save.
  return pView != nullptr && pView->SaveChartPicture(path);
}

CDocument* CShellDocumentHost::GetActiveDocument() const {
  return m_frame.GetActiveDocument();
}

bool CShellDocumentHost::PrintReportFile(CDocument&, const std::string& path, bool bPreview) {
  QWidget* pParent = m_frame.GetFrameWidget();
  return bPreview ? PreviewReport(path, pParent) : PrintReportWithDialog(path, pParent);
}

std::unique_ptr<IReportGenerator> CShellDocumentHost::CreateReportGenerator(CDocument& doc,
                                                                            CReportSpecs& specs) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  // Each engine-only request returns null or false for a document that is not a CTorvaneDoc.
  if (!pDoc) return nullptr;
  return std::make_unique<CReportMacros>(pDoc, &specs);
}

bool CShellDocumentHost::ShowReportSetup(CDocument& doc, CReportSpecs& specs) {
  CFoliosetDlg dialog(doc.GetTitle(), &specs, m_frame.GetFrameWidget(), &m_chooser);
  return dialog.exec() == QDialog::Accepted;
}

bool CShellDocumentHost::HasOutputView(const CDocument&) const {
  return std::any_of(m_windows.begin(), m_windows.end(),
                     [](IDocumentWindow* pWindow) { return pWindow->GetOutputView() != nullptr; });
}

void CShellDocumentHost::SetNoMatch(CDocument&, bool bNoMatch) {
  for (IDocumentWindow* pWindow : m_windows)
    if (COutputForm* pView = pWindow->GetOutputView()) pView->m_bNoMatch = bNoMatch;
}

void CShellDocumentHost::RefreshOutputView(CDocument&) {
  // The main window's view applies the cam its list selects; the others
  // then show the same row without applying it again.
  IDocumentWindow* pMain = GetMainWindow();
  // The main view refreshes first, so the others can follow the row it has applied.
  if (COutputForm* pView = pMain ? pMain->GetOutputView() : nullptr) pView->Refresh();
  for (IDocumentWindow* pWindow : m_windows)
    if (COutputForm* pView = pWindow->GetOutputView(); pView && pWindow != pMain)
      pView->FollowDocumentSearch();
}

void CShellDocumentHost::FocusCamList(CDocument&) {
  IDocumentWindow* pWindow = GetMainWindow();
  if (COutputForm* pView = pWindow ? pWindow->GetOutputView() : nullptr)
    pView->GetCamList().setFocus();
}

int CShellDocumentHost::GetSelectedCamRow(const CDocument&) const {
  IDocumentWindow* pWindow = GetMainWindow();
  COutputForm* pView = pWindow ? pWindow->GetOutputView() : nullptr;
  // Returns -1 when there is no window or output view.
  return pView ? pView->GetCamList().GetFirstSelectedRow() : -1;
}

void CShellDocumentHost::RunSearchProgress(CDocument& doc) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return;
  CCamProgressDlg dialog(pDoc->m_search, m_frame.GetFrameWidget());
  dialog.exec();
}

bool CShellDocumentHost::ShowCompressionCalculator(CDocument& doc) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return false;
  CCompRatioDlg dialog(*pDoc, m_frame.GetFrameWidget());
  return dialog.exec() == QDialog::Accepted;
}

bool CShellDocumentHost::ShowAirflowEditor(CDocument& doc) {
  auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc);
  if (!pDoc) return false;
  CAirFlowDlg dialog(&pDoc->m_cylHeadFlow, &pDoc->m_airflowFile, m_frame.GetFrameWidget(),
                     &m_chooser);
  return dialog.exec() == QDialog::Accepted;
}

void CShellDocumentHost::UpdateTabs() {
  SyncTitles();
  m_frame.OnUpdateFrameTitle();
}

void CShellDocumentHost::Post(std::function<void()> call) {
  // An open popup takes precedence over a modal widget as the blocker of this call.
  QWidget* pBlocker = QApplication::activePopupWidget();
  if (!pBlocker) pBlocker = QApplication::activeModalWidget();
  m_posted.push_back({std::move(call), pBlocker});
  // The flag keeps one timer pending at a time. Three Posts in a row queue three calls but
  // schedule one Deliver.
  if (!m_bScheduled) {
    m_bScheduled = true;
    // With m_context as the timer's context, a host destroyed before the timeout never runs
    // Deliver.
    QTimer::singleShot(0, &m_context, [this] { Deliver(); });
  }
}

void CShellDocumentHost::Deliver() {
  m_bScheduled = false;
  while (!m_posted.empty()) {
    const Posted& head = m_posted.front();
    // A QPointer becomes null when its widget is deleted, so a deleted blocker stops holding the
    // queue. Only the head is checked, which keeps later calls in posting order.
    if (head.pBlocker && head.pBlocker->isVisible()) {
      // Still editing: look again shortly.
      m_bScheduled = true;
      QTimer::singleShot(10, &m_context, [this] { Deliver(); });
      return;
    }
    // The call is moved out and popped before it runs. A call that posts again lands at the back
    // and runs in this same loop; the extra timer it schedules finds the queue empty.
    std::function<void()> call = std::move(m_posted.front().call);
    m_posted.pop_front();
    call();
  }
}

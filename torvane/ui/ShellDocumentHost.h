// The host of one open document (the core's view of its window): it lives
// with the document's child frame and reaches the main frame, the views and
// the program's file chooser. Posted messages run later, from the main event
// loop, in the order they were posted, and never while the edit window that
// was open when they were posted is still open.
#pragma once

#include <QPointer>

#include <deque>
#include <functional>

#include "DocumentHost.h"
#include "Misc/FileChooser.h"

class CChildFrame;
class CMainFrame;
class COutputForm;
class QWidget;

class CShellDocumentHost : public IDocumentHost {
 public:
  CShellDocumentHost(CMainFrame& frame, CChildFrame& child);

  void UpdateAllViews(CDocument& doc) override;
  // The child frame's input view, when its document is an engine.
  bool HasInputView(const CDocument& doc) const override;
  void UpdateChart(CDocument& doc) override;
  bool SaveChartPicture(CDocument& doc, const std::string& path) override;
  bool HasMainFrame() const override { return true; }
  CDocument* GetActiveDocument() const override;
  // The report through the print dialog, or its print preview.
  bool PrintReportFile(CDocument& doc, const std::string& path, bool bPreview) override;
  // The report generator of an engine document, and its setup dialog.
  std::unique_ptr<IReportGenerator> CreateReportGenerator(CDocument& doc,
                                                          CReportSpecs& specs) override;
  bool ShowReportSetup(CDocument& doc, CReportSpecs& specs) override;
  // The compression-ratio calculator and the airflow editor of an engine
  // document, modal over the main frame.
  bool ShowCompressionCalculator(CDocument& doc) override;
  bool ShowAirflowEditor(CDocument& doc) override;

  // The document's Save As (and the airflow files) choose through the
  // frame's chooser; a request without a folder starts in the documents'.
  IFileChooser* GetFileChooser() override { return &m_chooser; }
  void UpdateDocumentTabs() override { UpdateTabs(); }
  // Delivered to the child frame's input view through Post.
  void PostInputViewMessage(CDocument& doc, unsigned nMessage, uintptr_t wParam,
                            intptr_t lParam) override;

  // The output view: its no-match flag, refresh and list, and the search
  // progress dialog over the main frame.
  bool HasOutputView(const CDocument& doc) const override;
  void SetNoMatch(CDocument& doc, bool bNoMatch) override;
  void RefreshOutputView(CDocument& doc) override;
  void FocusCamList(CDocument& doc) override;
  int GetSelectedCamRow(const CDocument& doc) const override;
  void RunSearchProgress(CDocument& doc) override;
  // The output view registers itself once it is set up.
  void SetOutputView(COutputForm* pView) { m_pOutputView = pView; }

  // After a Save As: the tabs take the document's new name.
  void UpdateTabs();
  // Queues a call for the main event loop.
  void Post(std::function<void()> call);
  std::size_t GetPendingCount() const { return m_posted.size(); }

 private:
  struct Posted {
    std::function<void()> call;
    QPointer<QWidget> pBlocker;  // the edit window open at the posting
  };
  void Deliver();

  CMainFrame& m_frame;
  CChildFrame& m_child;
  class CDocumentFolderChooser final : public IFileChooser {
   public:
    explicit CDocumentFolderChooser(CMainFrame& frame) : m_frame(frame) {}
    bool Choose(const FileChooserRequest& request, std::string& fileName,
                std::string& pathName) override;

   private:
    CMainFrame& m_frame;
  };
  CDocumentFolderChooser m_chooser;
  COutputForm* m_pOutputView = nullptr;  // owned by the child frame
  std::deque<Posted> m_posted;
  bool m_bScheduled = false;
};

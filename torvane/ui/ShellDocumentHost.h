// The host of one open document (the core's view of its windows): it owns
// the document, serves every window open on it and reaches the main frame,
// the views and the program's file chooser. Posted messages run later, from
// the main event loop, in the order they were posted, and never while the
// edit window that was open when they were posted is still open.
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "DocumentHost.h"
#include "Misc/FileChooser.h"
#include "ShellFrame.h"

class CDocument;
class QWidget;

class CShellDocumentHost : public IDocumentHost {
 public:
  // The host takes the document, open or new, and becomes its host.
  CShellDocumentHost(IShellFrame& frame, std::unique_ptr<CDocument> pDoc);
  ~CShellDocumentHost() override;

  CDocument& GetDocument() const { return *m_pDoc; }

  // The windows on the document, in opening order. A window is added as it
  // is made (its views register as they are set up) and removed before
  // its views go.
  void AddWindow(IDocumentWindow& window);
  void RemoveWindow(IDocumentWindow& window);
  std::size_t GetWindowCount() const { return m_windows.size(); }
  // The document's title on each window, numbered ":1", ":2" ... while it
  // has more than one.
  void SyncTitles();

  void UpdateAllViews(CDocument& doc) override;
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
  // Delivered through Post to the input view of the active window on the
  // document (the first one when another document is active).
  void PostInputViewMessage(CDocument& doc, unsigned nMessage, uintptr_t wParam,
                            intptr_t lParam) override;

  // The output views: their no-match flag, refresh and list, and the search
  // progress dialog over the main frame. The list asked for its selection
  // and given the focus is the one of the active window on the document.
  bool HasOutputView(const CDocument& doc) const override;
  void SetNoMatch(CDocument& doc, bool bNoMatch) override;
  void RefreshOutputView(CDocument& doc) override;
  void FocusCamList(CDocument& doc) override;
  int GetSelectedCamRow(const CDocument& doc) const override;
  void RunSearchProgress(CDocument& doc) override;

  // After a Save As: the windows and tabs take the document's new name.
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
  // The active window when it is on this document, else the first one.
  IDocumentWindow* GetMainWindow() const;

  IShellFrame& m_frame;
  class CDocumentFolderChooser final : public IFileChooser {
   public:
    explicit CDocumentFolderChooser(IShellFrame& frame) : m_frame(frame) {}
    bool Choose(const FileChooserRequest& request, std::string& fileName,
                std::string& pathName) override;

   private:
    IShellFrame& m_frame;
  };
  CDocumentFolderChooser m_chooser;
  std::unique_ptr<CDocument> m_pDoc;
  std::vector<IDocumentWindow*> m_windows;
  std::deque<Posted> m_posted;
  bool m_bScheduled = false;
  QObject m_context;  // the posted calls' timers go with the host
};

// Test helper: a document host whose windows are scripted. It says which
// views exist and which document is active, and records what the document
// asked of its windows.
#pragma once

#include "Document.h"
#include "DocumentHost.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ScriptedDocumentHost final : public IDocumentHost {
 public:
  void UpdateAllViews(CDocument&) override { ++m_nViewUpdates; }
  bool HasInputView(const CDocument&) const override { return m_bInputView; }
  bool HasOutputView(const CDocument&) const override { return m_bOutputView; }
  void SetNoMatch(CDocument&, bool bNoMatch) override { m_noMatch.push_back(bNoMatch); }
  bool HasMainFrame() const override { return m_bMainFrame; }
  CDocument* GetActiveDocument() const override { return m_pActiveDocument; }
  int GetSelectedCamRow(const CDocument&) const override { return m_nSelectedCamRow; }
  bool SaveChartPicture(CDocument&, const std::string& path) override {
    m_chartPictures.push_back(path);
    std::ofstream(path, std::ios::binary) << m_chartPicture;
    return true;
  }
  bool PrintReportFile(CDocument&, const std::string& path, bool bPreview) override {
    m_printed.emplace_back(path, bPreview);
    return m_bPrintSucceeds;
  }
  // Posted messages are only recorded; a test delivers them when it likes.
  void PostInputViewMessage(CDocument&, unsigned nMessage, uintptr_t wParam,
                            intptr_t lParam) override {
    m_posts.push_back({nMessage, wParam, lParam});
  }
  void UpdateChart(CDocument&) override { ++m_nChartUpdates; }
  void FocusCamList(CDocument&) override { ++m_nCamListFocus; }
  void RefreshOutputView(CDocument&) override { ++m_nOutputRefreshes; }
  void RunSearchProgress(CDocument&) override { ++m_nProgressDialogs; }
  bool ShowCompressionCalculator(CDocument& doc) override {
    ++m_nCalculatorShown;
    if (m_onCalculator) m_onCalculator(doc);
    return m_bDialogOk;
  }
  bool ShowAirflowEditor(CDocument& doc) override {
    ++m_nAirflowShown;
    if (m_onAirflow) m_onAirflow(doc);
    return m_bDialogOk;
  }
  bool ShowReportSetup(CDocument&, CReportSpecs&) override {
    ++m_nReportSetupShown;
    return m_bDialogOk;
  }
  std::unique_ptr<IReportGenerator> CreateReportGenerator(CDocument& doc,
                                                          CReportSpecs& specs) override {
    return m_makeReport ? m_makeReport(doc, specs) : nullptr;
  }
  IFileChooser* GetFileChooser() override { return m_pChooser; }
  void UpdateDocumentTabs() override { ++m_nTabUpdates; }

  // The script.
  bool m_bInputView = false;
  bool m_bOutputView = false;
  bool m_bMainFrame = true;
  CDocument* m_pActiveDocument = nullptr;
  int m_nSelectedCamRow = -1;  // the cam list's first selected row
  std::string m_chartPicture;  // the bytes a saved chart picture holds
  bool m_bPrintSucceeds = true;

  bool m_bDialogOk = true;                         // how the modal dialogs close
  std::function<void(CDocument&)> m_onCalculator;  // what the dialogs change
  std::function<void(CDocument&)> m_onAirflow;
  std::function<std::unique_ptr<IReportGenerator>(CDocument&, CReportSpecs&)> m_makeReport;
  IFileChooser* m_pChooser = nullptr;

  // What the document asked for.
  struct Post {
    unsigned m_nMessage;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    bool operator==(const Post&) const = default;
  };
  int m_nViewUpdates = 0;
  std::vector<bool> m_noMatch;                          // every no-match flag set, in order
  std::vector<std::string> m_chartPictures;             // paths chart pictures were saved to
  std::vector<std::pair<std::string, bool>> m_printed;  // report paths printed (true: preview)
  std::vector<Post> m_posts;
  int m_nChartUpdates = 0;
  int m_nCamListFocus = 0;
  int m_nOutputRefreshes = 0;
  int m_nProgressDialogs = 0;
  int m_nCalculatorShown = 0;
  int m_nAirflowShown = 0;
  int m_nReportSetupShown = 0;
  int m_nTabUpdates = 0;
};

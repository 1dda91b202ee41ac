// Test helper: a document host whose windows are scripted. It says which
// views exist and which document is active, and records what the document
// asked of its windows.
#pragma once

#include "Document.h"
#include "DocumentHost.h"

#include <fstream>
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

  // The script.
  bool m_bInputView = false;
  bool m_bOutputView = false;
  bool m_bMainFrame = true;
  CDocument* m_pActiveDocument = nullptr;
  int m_nSelectedCamRow = -1;  // the cam list's first selected row
  std::string m_chartPicture;  // the bytes a saved chart picture holds
  bool m_bPrintSucceeds = true;

  // What the document asked for.
  int m_nViewUpdates = 0;
  std::vector<bool> m_noMatch;                          // every no-match flag set, in order
  std::vector<std::string> m_chartPictures;             // paths chart pictures were saved to
  std::vector<std::pair<std::string, bool>> m_printed;  // report paths printed (true: preview)
};

// Test helper: a document host whose windows are scripted. It says which
// views exist and which document is active, and records what the document
// asked of its windows.
#pragma once

#include "Document.h"
#include "DocumentHost.h"

#include <vector>

class ScriptedDocumentHost final : public IDocumentHost {
 public:
  void UpdateAllViews(CDocument&) override { ++m_nViewUpdates; }
  bool HasInputView(const CDocument&) const override { return m_bInputView; }
  bool HasOutputView(const CDocument&) const override { return m_bOutputView; }
  void SetNoMatch(CDocument&, bool bNoMatch) override { m_noMatch.push_back(bNoMatch); }
  bool HasMainFrame() const override { return m_bMainFrame; }
  CDocument* GetActiveDocument() const override { return m_pActiveDocument; }

  // The script.
  bool m_bInputView = false;
  bool m_bOutputView = false;
  bool m_bMainFrame = true;
  CDocument* m_pActiveDocument = nullptr;

  // What the document asked for.
  int m_nViewUpdates = 0;
  std::vector<bool> m_noMatch;  // every no-match flag set, in order
};

/*
 * Default document behaviour: a new document clears its path and modified flag, opening only
 * checks that the file opens, saving writes nothing, and views are redrawn through the host when
 * one is set.
 */
#include "Document.h"

#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Print/ReportGenerator.h"

bool CDocument::OnNewDocument() {
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
  if (!OpenFileForReading(path)) {
    ShowErrorMessage(kMsgFileOpen);
    return false;
  }
  return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
  (void)path;
  // Returns false without showing any message.
  return false;
}

void CDocument::UpdateAllViews() {
  if (m_pHost) m_pHost->UpdateAllViews(*this);
}

// Out of line so the header needs only the generator's declaration.
std::unique_ptr<IReportGenerator> IDocumentHost::CreateReportGenerator(CDocument& doc,
                                                                       CReportSpecs& specs) {
  (void)doc;
  (void)specs;
  return nullptr;
}

#include "Document.h"

#include "DocumentHost.h"

bool CDocument::OnNewDocument() {
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

void CDocument::UpdateAllViews() {
  if (m_pHost) m_pHost->UpdateAllViews(*this);
}

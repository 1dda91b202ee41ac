// The search after a change of a search input.
#include "TorvaneDoc.h"

#include "DocumentHost.h"

// Searches only if the short block and usage validate; progress and recalculation need an input
// view, and zero results clear the cam set and peaks.
void CTorvaneDoc::SearchAndSimulate(bool bShowProgress) {
  uint16_t nCode = 0;
  if (!ValidateShortBlock(nCode) || !ValidateUsage(nCode)) return;
  SearchCams();
  if (HasInputView() && bShowProgress) {
    GetHost()->RunSearchProgress(*this);
    Recalculate();
    UpdateAllViews();
  }
  if (m_search.m_nResultCount == 0) {
    m_camSet.Clear();
    ResetPeaks();
  }
  if (HasOutputView()) GetHost()->RefreshOutputView(*this);
}

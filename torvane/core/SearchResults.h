// The results of a document's last cam search, and what lies beside them: the
// recommended converter stall range and the selected row of the cam list.
#pragma once

#include <array>
#include <vector>

// One catalogue row that passed the search, with its fit score (1 is a
// perfect fit) and the search's target duration without the weight and
// short-block terms.
struct SearchEntry {
  int m_nRow = 0;
  float m_fScore = 0.0f;
  float m_fTarget = 0.0f;
};

// Fit classes of a score.
constexpr float kGreatFitScore = 0.9f;
constexpr float kGoodFitScore = 0.78f;

struct SearchResults {
  // A search keeps at most this many candidates, the first in catalogue order.
  static constexpr int kMaxCandidates = 500;
  static constexpr int kLifterKinds = 5;

  // Every row that passed, in score order after the search.
  std::vector<SearchEntry> m_candidates;
  // The candidates that score kGoodFitScore or more, in score order.
  std::vector<SearchEntry> m_results;
  // The number of result cams the document shows. It can be smaller than
  // m_results: after a search without result the document keeps 0 here
  // while the fallback runs over the other lifters refill the arrays.
  int m_nResultCount = 0;
  // Catalogue rows the last run looked at (all of them; the progress dialog
  // replays them).
  int m_nRowsScanned = 0;

  // The recommended converter stall range in RPM, 0 to 0 when none.
  float m_fStallLow = 0.0f;
  float m_fStallHigh = 0.0f;
  // The selected row of the cam list (an index into m_results).
  int m_nSelectedRow = 0;
  // Result counts per lifter value 1..5, for the all-matching-cams list.
  std::array<int, kLifterKinds> m_lifterCounts{};

  int GetCandidateCount() const { return static_cast<int>(m_candidates.size()); }
};

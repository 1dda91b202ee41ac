// "Calculating Best-Fit Simulation": replays a finished cam search. The
// simulation bar fills to 100 percent, then the cam search bar walks the
// catalogue rows the search scanned while three counters show the
// candidates passed per fit class; a second after the walk has ended the
// dialog closes itself. It reads the search results it is given and changes
// nothing. Everything runs on timers of the dialog, never in a blocked loop.
#pragma once

#include <QDialog>
#include <QTimer>

#include <array>
#include <vector>

#include "SearchResults.h"

class CGradientProgressCtrl;
class QLabel;

class CCamProgressDlg : public QDialog {
 public:
  static constexpr int kSimulationBar = 1231;
  static constexpr int kCamSearchBar = 1232;
  static constexpr int kGreatLabel = 1233;
  static constexpr int kGoodLabel = 1234;
  static constexpr int kAcceptableLabel = 1235;
  static constexpr int kTickMs = 30;
  static constexpr int kCloseDelayMs = 1000;

  // The results are copied: the replay shows the search as it was.
  explicit CCamProgressDlg(const SearchResults& search, QWidget* parent = nullptr);

  void StartReplay();
  // Starts the replay timer when it is stopped, stops it when it runs.
  void ToggleTimer();
  // One step of the replay (the timer's, or a test's).
  void OnTimer();

  CGradientProgressCtrl& GetSimulationBar() const { return *m_pSimulationBar; }
  CGradientProgressCtrl& GetCamSearchBar() const { return *m_pCamSearchBar; }
  QLabel& GetCountLabel(int nId) const;
  int GetGreatCount() const { return m_nGreat; }
  int GetGoodCount() const { return m_nGood; }
  int GetAcceptableCount() const { return m_nAcceptable; }
  bool IsFinished() const { return m_bFinished; }
  bool IsTimerRunning() const { return m_replayTimer.isActive(); }
  bool IsClosing() const { return m_closeTimer.isActive(); }
  unsigned GetCamsCounted() const { return m_nCamsCounted; }

 private:
  void CountUpTo(int nRow);

  std::vector<SearchEntry> m_candidates;  // by catalogue row
  size_t m_nNextCandidate = 0;
  unsigned m_nTotalCams = 0;
  CGradientProgressCtrl* m_pSimulationBar;
  CGradientProgressCtrl* m_pCamSearchBar;
  std::array<QLabel*, 3> m_labels{};
  QTimer m_replayTimer;
  QTimer m_closeTimer;
  unsigned m_nSimulationBarMax = 100;
  unsigned m_nSimulationBarStep = 1;
  unsigned m_nSimulationBarPos = 0;
  int m_nCamsPerTick = 55;
  unsigned m_nCamsCounted = 0;
  int m_nGreat = 0;
  int m_nGood = 0;
  int m_nAcceptable = 0;
  bool m_bFinished = false;
};

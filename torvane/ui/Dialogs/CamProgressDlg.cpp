/*
 * Replays a finished cam search as an animation on two gradient progress bars and three counters.
 * The constructor copies the search's candidates, sorts them by row, builds the controls and calls
 * StartReplay, which resets the bars and counts and starts the replay timer. Each tick goes to
 * OnTimer: it first fills the simulation bar, then advances a count of cams, and CountUpTo tallies
 * each candidate whose row the count has passed. Once the count goes past the rows scanned, the
 * dialog marks itself finished, and the next tick hands over to a single-shot timer that rejects
 * the dialog.
 */
#include "CamProgressDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <tuple>

#include "CamCatalog.h"
#include "Controls/GradientProgressCtrl.h"
#include "Dialogs/InfoDialogs.h"
#include "Misc/ErrCode.h"
#include "Resources.h"

namespace {

constexpr const char* kSource = "CamProgressDlg";

}  // namespace

CCamProgressDlg::CCamProgressDlg(const SearchResults& search, QWidget* parent)
    : QDialog(parent),
      m_candidates(search.m_candidates),
      m_nTotalCams(static_cast<unsigned>(std::max(0, search.m_nRowsScanned))) {
  // The sort lets CountUpTo walk the candidates with one forward index; being stable, it keeps
  // candidates of equal row in the search's order. A negative row count is clamped to 0 above, so
  // the cam walk then ends on its first tick.
  std::stable_sort(m_candidates.begin(), m_candidates.end(),
                   [](const SearchEntry& a, const SearchEntry& b) { return a.m_nRow < b.m_nRow; });
  setWindowTitle(QStringLiteral("Calculating Best-Fit Simulation"));
  setWindowIcon(LoadResourceIcon(128));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(PictureLabel(234, this));
  m_pSimulationBar = new CGradientProgressCtrl(this);
  m_pCamSearchBar = new CGradientProgressCtrl(this);
  for (auto [pBar, pszLabel, nId] :
       {std::tuple{m_pSimulationBar, "Performing Best-Fit Simulation:", kSimulationBar},
        std::tuple{m_pCamSearchBar, "Cam Search Progress:", kCamSearchBar}}) {
    pLayout->addWidget(new QLabel(QString::fromUtf8(pszLabel), this));
    pBar->setObjectName(QString::number(nId));
    pBar->setFixedSize(320, 20);
    pLayout->addWidget(pBar);
  }
  auto* pGroup = new QGroupBox(QStringLiteral("Results"), this);
  auto* pGrid = new QGridLayout(pGroup);
  // This order fixes m_labels: index 0 great, 1 good, 2 acceptable, which GetCountLabel and
  // OnTimer rely on.
  const std::pair<int, const char*> counts[] = {{kGreatLabel, "Great Fit Matches:"},
                                                {kGoodLabel, "Good Fit Matches:"},
                                                {kAcceptableLabel, "Acceptable Matches:"}};
  for (int i = 0; i < 3; ++i) {
    pGrid->addWidget(new QLabel(QString::fromUtf8(counts[i].second), pGroup), i, 0);
    m_labels[static_cast<size_t>(i)] = new QLabel(QStringLiteral("0"), pGroup);
    m_labels[static_cast<size_t>(i)]->setObjectName(QString::number(counts[i].first));
    pGrid->addWidget(m_labels[static_cast<size_t>(i)], i, 1);
  }
  pLayout->addWidget(pGroup);

  QFont barFont(QStringLiteral("Arial"));
  barFont.setPixelSize(15);
  barFont.setWeight(static_cast<QFont::Weight>(600));
  m_pSimulationBar->SetTextFont(barFont);
  m_pCamSearchBar->SetTextFont(barFont);
  for (QLabel* pLabel : m_labels) TORVANE_VERIFY(pLabel != nullptr, kSource);

  // The close timer fires once, 1000 ms after the walk ends, and rejects, so the dialog always
  // ends with a Rejected result.
  m_replayTimer.setInterval(kTickMs);
  connect(&m_replayTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  m_closeTimer.setSingleShot(true);
  m_closeTimer.setInterval(kCloseDelayMs);
  connect(&m_closeTimer, &QTimer::timeout, this, [this] { reject(); });
  StartReplay();
}

QLabel& CCamProgressDlg::GetCountLabel(int nId) const {
  TORVANE_VERIFY(nId >= kGreatLabel && nId <= kAcceptableLabel, kSource);
  // Ids 1233 to 1235 map to indices 0 to 2, e.g. kGoodLabel (1234) gives m_labels[1].
  return *m_labels[static_cast<size_t>(nId - kGreatLabel)];
}

void CCamProgressDlg::StartReplay() {
  m_nSimulationBarPos = 0;
  m_nCamsCounted = 0;
  m_nNextCandidate = 0;
  m_nSimulationBarMax = 100;
  m_pSimulationBar->Message(PBM_SETRANGE32, 0, 100);
  m_pSimulationBar->Message(PBM_SETPOS, 0);
  // The range is half the rows scanned and OnTimer sets the position to half the cams counted, so
  // the fill shows the fraction counted: 1000 rows give range 500, and 550 counted sets position
  // 275, 55 percent.
  m_pCamSearchBar->Message(PBM_SETRANGE32, 0, static_cast<intptr_t>(m_nTotalCams / 2));
  m_pCamSearchBar->Message(PBM_SETPOS, 0);
  for (CGradientProgressCtrl* pBar : {m_pSimulationBar, m_pCamSearchBar}) {
    pBar->Message(PBM_SETBKCOLOR, 0, static_cast<intptr_t>(ChartRGB(255, 255, 255)));
    pBar->m_barTextColor = ChartRGB(255, 255, 255);
    pBar->m_bkTextColor = ChartRGB(0, 0, 127);
    pBar->ModifyStyle(0, PBS_TEXT_INSIDE);
    pBar->m_nMarginLeft = pBar->m_nMarginTop = pBar->m_nMarginRight = pBar->m_nMarginBottom = 1;
  }
  m_pSimulationBar->SetTextFormat("%d%%", PBS_TEXT_PERCENT);
  m_pSimulationBar->SetTooltipFormat("%d%%", PBS_TEXT_PERCENT);
  m_pCamSearchBar->SetTextFormat("%d cams", PBS_TEXT_POSITION);
  m_pCamSearchBar->SetTooltipFormat("%d cams", PBS_TEXT_POSITION);
  for (CGradientProgressCtrl* pBar : {m_pSimulationBar, m_pCamSearchBar})
    pBar->ModifyStyle(0xF0, PBS_TEXT_RIGHT);
  m_pSimulationBar->SetColors({ChartRGB(255, 255, 0), ChartRGB(0, 160, 0)});
  m_pCamSearchBar->SetColors({ChartRGB(0, 255, 255), ChartRGB(0, 0, 160)});
  for (CGradientProgressCtrl* pBar : {m_pSimulationBar, m_pCamSearchBar})
    pBar->Message(PBM_SETBKCOLOR, 0, static_cast<intptr_t>(ChartRGB(64, 0, 64)));
  m_nGreat = m_nGood = m_nAcceptable = 0;
  // Only a stopped timer is toggled, since ToggleTimer would stop a running replay; starting it
  // also clears m_bFinished.
  if (!m_replayTimer.isActive()) ToggleTimer();
}

void CCamProgressDlg::ToggleTimer() {
  if (!m_replayTimer.isActive()) {
    m_bFinished = false;
    m_replayTimer.start();
  } else {
    m_replayTimer.stop();
  }
}

void CCamProgressDlg::CountUpTo(int nRow) {
  // Candidates sorted by row: each one is counted once, when the walk
  // passes its row.
  while (m_nNextCandidate < m_candidates.size() && m_candidates[m_nNextCandidate].m_nRow <= nRow) {
    const float fScore = m_candidates[m_nNextCandidate].m_fScore;
    // Thresholds are tried from the highest down, so each candidate lands in exactly one class.
    if (fScore >= kGreatFitScore)
      ++m_nGreat;
    else if (fScore >= kGoodFitScore)
      ++m_nGood;
    else
      ++m_nAcceptable;
    ++m_nNextCandidate;
  }
}

void CCamProgressDlg::OnTimer() {
  if (m_bFinished) {
    // The pause before closing runs on a timer of its own; the replay's
    // timer rests meanwhile.
    m_replayTimer.stop();
    if (!m_closeTimer.isActive()) m_closeTimer.start();
    return;
  }
  // Phase one: one step per tick up to 100, so 100 ticks, about 3 seconds, pass before any cam is
  // counted.
  if (m_nSimulationBarPos < m_nSimulationBarMax) {
    m_nSimulationBarPos = std::min(m_nSimulationBarPos + m_nSimulationBarStep, m_nSimulationBarMax);
    m_pSimulationBar->Message(PBM_SETPOS, m_nSimulationBarPos);
    return;
  }
  // Phase two: 55 cams per tick. The walk ends only when the count goes past the total, so 110
  // rows give 55, 110, then 165, clamped to 110, which marks the pass.
  m_nCamsCounted += static_cast<unsigned>(m_nCamsPerTick);
  const bool bPassed = m_nCamsCounted > m_nTotalCams;
  if (bPassed) m_nCamsCounted = m_nTotalCams;
  // The search scanned the rows from the first cam row on.
  CountUpTo(kFirstCamRow + static_cast<int>(m_nCamsCounted) - 1);
  // After the pass, candidates on rows beyond the scanned range are counted as well, so the
  // counters end with every candidate.
  if (bPassed) CountUpTo(std::numeric_limits<int>::max());
  const int counts[] = {m_nGreat, m_nGood, m_nAcceptable};
  for (size_t i = 0; i < 3; ++i) m_labels[i]->setText(QString::number(counts[i]));
  m_pCamSearchBar->Message(PBM_SETPOS, m_nCamsCounted / 2);
  // Set after the final update, so the last counts stay visible for one more tick plus the close
  // delay.
  if (bPassed) m_bFinished = true;
}

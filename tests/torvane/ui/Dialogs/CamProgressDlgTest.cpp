// The search progress dialog replays a search's rows and counts each
// candidate once, on timers.
#include <gtest/gtest.h>

#include <QLabel>

#include "CamCatalog.h"
#include "Controls/GradientProgressCtrl.h"
#include "Dialogs/CamProgressDlg.h"

namespace {

// A search over nRows rows whose candidates lie on the first row, one in
// the middle and the last row scanned.
SearchResults ScannedRows(int nRows) {
  SearchResults search;
  search.m_nRowsScanned = nRows;
  if (nRows > 0) {
    const int nLast = kFirstCamRow + nRows - 1;
    for (const SearchEntry& entry :
         {SearchEntry{nLast, 0.5f, 0}, SearchEntry{kFirstCamRow, 0.95f, 0},
          SearchEntry{60, 0.8f, 0}, SearchEntry{61, 0.9f, 0}})
      if (entry.m_nRow <= nLast) search.m_candidates.push_back(entry);
  }
  return search;
}

}  // namespace

TEST(CamProgressDlg, TheReplayCountsEveryCandidateOnceAndThenCloses) {
  struct Case {
    int m_nRows;
    int m_nCountingTicks;  // until the walk has passed the last row
    int m_nGreat, m_nGood, m_nAcceptable;
  };
  const Case cases[] = {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 1}, {109, 2, 2, 1, 1}, {110, 3, 2, 1, 1}};
  for (const Case& c : cases) {
    CCamProgressDlg dialog(ScannedRows(c.m_nRows));
    EXPECT_TRUE(dialog.IsTimerRunning());
    EXPECT_EQ(dialog.GetCamSearchBar().GetUpper(), c.m_nRows / 2);
    for (int i = 0; i < 100; ++i) dialog.OnTimer();
    // The simulation bar is full before any candidate is counted.
    EXPECT_EQ(dialog.GetSimulationBar().GetPos(), 100);
    EXPECT_EQ(dialog.GetCamsCounted(), 0u);
    for (int i = 0; i < c.m_nCountingTicks; ++i) {
      EXPECT_FALSE(dialog.IsFinished()) << c.m_nRows << " tick " << i;
      dialog.OnTimer();
    }
    EXPECT_TRUE(dialog.IsFinished()) << c.m_nRows;
    EXPECT_EQ(dialog.GetCamsCounted(), static_cast<unsigned>(c.m_nRows));
    EXPECT_EQ(dialog.GetCamSearchBar().GetPos(), c.m_nRows / 2);
    EXPECT_EQ(dialog.GetGreatCount(), c.m_nGreat) << c.m_nRows;
    EXPECT_EQ(dialog.GetGoodCount(), c.m_nGood) << c.m_nRows;
    EXPECT_EQ(dialog.GetAcceptableCount(), c.m_nAcceptable) << c.m_nRows;
    EXPECT_EQ(dialog.GetCountLabel(CCamProgressDlg::kGreatLabel).text().toInt(), c.m_nGreat);
    EXPECT_EQ(dialog.GetCountLabel(CCamProgressDlg::kAcceptableLabel).text().toInt(),
              c.m_nAcceptable);
    // The next tick starts the pause before closing; the replay timer rests.
    dialog.OnTimer();
    EXPECT_FALSE(dialog.IsTimerRunning());
    EXPECT_TRUE(dialog.IsClosing());
  }
}

TEST(CamProgressDlg, AnEmptyWalkShowsAnEmptyBarWithoutPercent) {
  CCamProgressDlg dialog(ScannedRows(1));
  CGradientProgressCtrl& bar = dialog.GetCamSearchBar();
  EXPECT_EQ(bar.GetLower(), bar.GetUpper());
  EXPECT_EQ(bar.GetDisplayText("", PBS_TEXT_PERCENT), "");
  char format[16];
  bar.Message(WM_GETTEXT, sizeof format, reinterpret_cast<intptr_t>(format));
  EXPECT_STREQ(format, "%d cams");
}

TEST(CamProgressDlg, ClosesByItselfFromItsOwnTimers) {
  CCamProgressDlg dialog(ScannedRows(0));
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_TRUE(dialog.IsFinished());
  EXPECT_EQ(dialog.GetSimulationBar().GetPos(), 100);
}

TEST(CamProgressDlg, Picture) {
  CCamProgressDlg dialog(ScannedRows(110));
  dialog.show();
  for (int i = 0; i < 102; ++i) dialog.OnTimer();
  const QImage image = dialog.grab().toImage();
  // The simulation bar is full: its gradient's last step is one short of
  // RGB(0, 160, 0) on every channel that moves.
  const CGradientProgressCtrl& bar = dialog.GetSimulationBar();
  const QPoint end = bar.mapTo(&dialog, QPoint(bar.width() - 2, 1));
  EXPECT_EQ(image.pixelColor(end), QColor(1, 161, 0));
  if (const char* pszFolder = std::getenv("TORVANE_DIALOG_SCREENSHOTS"))
    image.save(QString::fromUtf8(pszFolder) + QStringLiteral("/issue-25-progress.png"));
}

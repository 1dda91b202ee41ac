// The chart window: chart types, legend entries, the legend's size and the
// layout of title, footer, legend and plot.
#include <gtest/gtest.h>

#include "Chart/ChartCtrl.h"

namespace {

// Each row gives the mode, the mode flag word, the depth, the two angles and the new-series
// capacity for one type. Types 2 and 6 set depth and angles to 50. Types 16, 256 and 601 share
// mode 256 but leave capacities of 16, 16 and 601. Types 17, 512 and 122 share mode 512 but leave
// 16, 16 and 121.
TEST(ChartCtrl, SetChartTypeTable) {
  struct Case {
    int type;
    int mode;
    uint32_t modeWord;
    uint8_t depth;
    double angle;
    uint16_t newSeriesCapacity;
  };
  const Case cases[] = {
      {1, 1, 0x80000001, 0, 0.0, 0},       {2, 2, 0x80000001, 50, 50.0, 0},
      {3, 3, 0x80000001, 0, 0.0, 0},       {4, 4, 0x80000001, 0, 0.0, 0},
      {5, 5, 0x80000002, 0, 0.0, 0},       {6, 6, 0x80000002, 50, 50.0, 0},
      {16, 256, 0x80000101, 0, 0.0, 16},   {256, 256, 0x80000101, 0, 0.0, 16},
      {601, 256, 0x80000101, 0, 0.0, 601}, {17, 512, 0x80000201, 0, 0.0, 16},
      {512, 512, 0x80000201, 0, 0.0, 16},  {122, 512, 0x80000201, 0, 0.0, 121},
      {513, 513, 0x80000001, 0, 0.0, 0},   {7, 7, 0x80000001, 0, 0.0, 0},
  };
  // A new chart per case keeps one type from leaking into the next. The mode must reach the
  // control, the series list and the plot alike.
  for (const Case& c : cases) {
    CChartCtrl chart;
    chart.SetChartType(c.type);
    EXPECT_EQ(chart.GetChartMode(), c.mode) << c.type;
    EXPECT_EQ(chart.SeriesList().m_mode, c.mode) << c.type;
    EXPECT_EQ(chart.Plot().GetDrawType(), c.mode) << c.type;
    EXPECT_EQ(chart.Axes().GetFlags(CHART_MODE_FLAGS), c.modeWord) << c.type;
    EXPECT_EQ(chart.Axes().m_depth, c.depth) << c.type;
    EXPECT_EQ(chart.Axes().m_angleX, c.angle) << c.type;
    EXPECT_EQ(chart.Axes().m_angleY, c.angle) << c.type;
    EXPECT_EQ(chart.SeriesList().m_newSeriesCapacity, c.newSeriesCapacity) << c.type;
  }
}

TEST(ChartCtrl, BarTypeXWordSurvivesAndFlatTypesIgnoreDepth) {
  CChartCtrl chart;
  // Type 2 writes this X flag word. Type 1 clears depth and angle but does not rewrite that word.
  chart.SetChartType(2);
  EXPECT_EQ(chart.Axes().GetFlags(CHART_X_AXIS), 0x100001E3u);
  chart.SetChartType(1);
  EXPECT_EQ(chart.Axes().m_depth, 0);
  EXPECT_EQ(chart.Axes().m_angleX, 0.0);
  EXPECT_EQ(chart.Axes().GetFlags(CHART_X_AXIS), 0x100001E3u) << "type 1 leaves the X word";
  // Both setters are ignored while the type is flat. Once type 4 is set, SetDepth takes effect.
  chart.SetDepth(30);
  chart.SetDepthAngleX(20.0);
  EXPECT_EQ(chart.Axes().m_depth, 0) << "refused in a flat type";
  EXPECT_EQ(chart.Axes().m_angleX, 0.0);
  chart.SetChartType(4);
  chart.SetDepth(30);
  EXPECT_EQ(chart.Axes().m_depth, 30);
}

TEST(ChartCtrl, LineChartPointsFeedTheLegendAndRollingOnesDoNot) {
  CChartCtrl chart;
  // Hiding the legend does not stop entries from being added.
  chart.SetLegendVisible(false);  // entries come all the same
  chart.SetChartType(1);
  EXPECT_EQ(chart.AddSeries("RED", 0x0000FF), 0);
  EXPECT_EQ(chart.AddSeries("GREEN", 0x00FF00), 1);
  CChartPoint p;
  p.label = "RPM 1000.000000";
  p.color = 0x0000FF;
  // AddPoint returns how many points were dropped, and it writes the series number back into the
  // point.
  EXPECT_EQ(chart.AddPoint(&p, 0), 0);
  EXPECT_EQ(p.series, 0);
  chart.AddPoint(&p, 1);
  // One point in each of two series gives one point entry, while every series keeps its own series
  // entry.
  ASSERT_EQ(chart.Legend().PointEntries().size(), 1u);
  EXPECT_EQ(chart.Legend().PointEntries()[0]->m_text, "RPM 1000.000000");
  EXPECT_EQ(chart.Legend().GetPointEntryColor(0), 0x0000FFu);
  EXPECT_EQ(chart.Legend().SeriesEntries().size(), 2u);
  // Series index 2 is past the last series, so nothing is stored and series 0 still holds one
  // point.
  EXPECT_EQ(chart.AddPoint(&p, 2), 0) << "past the last series";
  EXPECT_EQ(chart.SeriesList().GetPointCount(0), 1);

  CChartCtrl rolling;
  // A fixed clock makes the prefilled x values repeatable.
  rolling.SeriesList().SetClock([] { return int64_t{100}; });
  rolling.SetChartType(16);
  rolling.AddSeries("s", 0);
  // Type 16 prefills 16 points, so the first added point makes 17 and drops none. Each later one
  // drops one point, leaving the count at 17.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rolling.AddPoint(&p, 0), i == 0 ? 0 : 1);
  EXPECT_TRUE(rolling.Legend().PointEntries().empty());
  EXPECT_EQ(rolling.SeriesList().GetPointCount(0), 17);
}

TEST(ChartCtrl, LegendKeepsOnePointEntryPerStoredPoint) {
  CChartCtrl chart;
  chart.SetChartType(1);
  chart.AddSeries("s", 0);
  // Capacity 2 keeps three points, so of labels 0 to 4 only 2, 3 and 4 keep entries, oldest first.
  chart.SeriesList().GetSeries(0)->m_capacity = 2;
  CChartPoint p;
  for (int i = 0; i < 5; ++i) {
    p.label = QString::number(i);
    chart.AddPoint(&p, 0);
  }
  ASSERT_EQ(chart.Legend().PointEntries().size(), 3u);
  EXPECT_EQ(chart.Legend().PointEntries()[0]->m_text, "2");
}

// Case one needs 40 high, but a 10 percent share of 300 gives 30, so fits is false. With a 100
// percent share it fits. In case three, ten entries over three rows give 10 / 3 + 10 mod 3 = 4
// columns. An entry 500 wide cannot sit in a 300 wide area, so case five gives a height of 0.
TEST(ArrangeLegend, RowsColumnsAndShares) {
  struct Case {
    const char* what;
    int n, w, h, areaW, areaH, arrangement, widthShare, heightShare;
    int columns, rows, width, height;
    bool fits;
  };
  const Case cases[] = {
      {"five entries: two rows of three, 40 high, more than a tenth of 300", 5, 60, 16, 400, 300, 1,
       100, 10, 3, 2, 240, 40, false},
      {"the same with the whole height allowed", 5, 60, 16, 400, 300, 1, 100, 100, 3, 2, 240, 40,
       true},
      {"ten entries: n / r + n mod r gives four columns", 10, 50, 10, 300, 300, 1, 100, 100, 4, 3,
       275, 40, true},
      {"one row when it fits", 3, 20, 10, 400, 100, 1, 100, 100, 3, 1, 80, 10, true},
      {"too wide for any row: no height", 2, 500, 10, 300, 100, 1, 100, 100, 1, 2, 500, 0, true},
      {"columns: the roles of width and height exchanged", 5, 60, 16, 400, 50, 2, 20, 100, 3, 2,
       240, 40, false},
  };
  for (const Case& c : cases) {
    // Each case calls the free function directly, so no chart or widget state takes part.
    const LegendGrid g =
        ArrangeLegend(c.n, c.w, c.h, c.areaW, c.areaH, c.arrangement, c.widthShare, c.heightShare);
    EXPECT_EQ(g.columns, c.columns) << c.what;
    EXPECT_EQ(g.rows, c.rows) << c.what;
    EXPECT_EQ(g.width, c.width) << c.what;
    EXPECT_EQ(g.height, c.height) << c.what;
    EXPECT_EQ(g.fits, c.fits) << c.what;
  }
}

TEST(ChartLayout, EverythingHiddenGivesThePlotTheWorkingRectangle) {
  // Plot style 1 insets the plot by 2 on every side, turning 400 by 300 into {2,2,398,298}. Style
  // 0 uses the whole rectangle.
  for (uint32_t style : {0u, 1u}) {
    CChartCtrl chart;
    chart.Plot().m_style = style;
    chart.setGeometry(0, 0, 400, 300);
    chart.SetTitleVisible(false);
    chart.SetFooterVisible(false);
    chart.SetLegendVisible(false);
    chart.RecalcLayout();
    const ChartRect expected = style ? ChartRect{2, 2, 398, 298} : ChartRect{0, 0, 400, 300};
    EXPECT_EQ(chart.PlotRect(), expected) << style;
    EXPECT_TRUE(chart.TitleRect().IsEmpty());
    EXPECT_TRUE(chart.FooterRect().IsEmpty());
    EXPECT_TRUE(chart.LegendRect().IsEmpty());
    // The plot widget's geometry must follow the computed rectangle, not only the stored value.
    EXPECT_EQ(chart.Plot().geometry(), expected.ToQRect());
  }
}

TEST(ChartLayout, LeftLegendBetweenTitleAndFooter) {
  CChartCtrl chart;
  chart.Plot().m_style = 0;
  chart.setGeometry(0, 0, 400, 300);
  chart.SetChartType(1);
  chart.SetLegendPosition(LEGEND_LEFT);
  chart.AddSeries("s", 0);
  CChartPoint p;
  p.label = "Entry";
  chart.AddPoint(&p, 0);
  chart.AddPoint(&p, 0);
  // Two entries give the legend a non-empty size to lay out.
  chart.RecalcLayout();
  ChartRect need;
  chart.Legend().CalcSize(need);
  ASSERT_FALSE(need.IsEmpty());
  // In a 300-high window, title and footer take 30 each. The legend is measured inside the band
  // from 30 to 270 at full width, and then gets its needed width plus 20 on the left.
  EXPECT_EQ(chart.Legend().GetRect(), (ChartRect{0, 30, 400, 270}))
      << "the legend measures itself between title and footer";
  EXPECT_EQ(chart.LegendRect(), (ChartRect{0, 30, need.Width() + 20, 270}));
  EXPECT_EQ(chart.TitleRect(), (ChartRect{0, 0, 400, 30}));
  EXPECT_EQ(chart.FooterRect(), (ChartRect{0, 270, 400, 300}));
  EXPECT_EQ(chart.PlotRect(), (ChartRect{need.Width() + 20, 30, 400, 270}));
}

TEST(ChartLayout, BottomLegendThatNeedsTooMuchGetsNoRoom) {
  CChartCtrl chart;
  chart.Plot().m_style = 0;
  // Six long entries need more than the 10 rows that a tenth of 100 allows.
  chart.setGeometry(0, 0, 200, 100);  // a tenth of 100 holds no two rows
  chart.SetChartType(1);
  chart.AddSeries("s", 0);
  CChartPoint p;
  p.label = "A rather long entry";
  for (int i = 0; i < 6; ++i) chart.AddPoint(&p, 0);
  chart.RecalcLayout();
  // The refused legend collapses to a zero-height strip at the bottom edge. Footer and title get
  // 10 each, and the plot takes y 10 to 90.
  EXPECT_EQ(chart.LegendRect(), (ChartRect{0, 100, 200, 100}));
  EXPECT_EQ(chart.FooterRect(), (ChartRect{0, 90, 200, 100}));
  EXPECT_EQ(chart.PlotRect(), (ChartRect{0, 10, 200, 90}));
}

}  // namespace

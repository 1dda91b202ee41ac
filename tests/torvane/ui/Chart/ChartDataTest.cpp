// Colours, series bounds and capacities, nice values and axis ranges.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Chart/ChartAxisSet.h"
#include "Chart/ChartCtrl.h"
#include "Chart/ChartMemDC.h"
#include "Chart/ChartSeries.h"

namespace {

// Sets only x and y, so every other field keeps its default.
CChartPoint Point(double x, double y) {
  CChartPoint p;
  p.x = x;
  p.y = y;
  return p;
}

// Darkening takes 0x1E from each byte and stops at 0, so 0x40 becomes 0x22, 0x20 becomes 0x02 and
// 0x10 becomes 0. Halving shifts each byte right one bit, so 0xFF becomes 0x7F.
TEST(ChartColors, DarkenAndHalveEachComponent) {
  struct Case {
    COLORREF in, darkened, halved;
  };
  const Case cases[] = {
      {0x00102040, 0x00000222, 0x00081020},  // blue 0x10 stops at 0
      {0x00FFFFFF, 0x00E1E1E1, 0x007F7F7F},
      {0x01000000, 0x00000000, 0x00000000},  // the top byte never survives
      {0x0000FF00, 0x0000E100, 0x00007F00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DarkenColor(c.in), c.darkened) << std::hex << c.in;
    EXPECT_EQ(HalveColor(c.in), c.halved) << std::hex << c.in;
  }
}

TEST(ChartMemDC, LinesLeaveOutTheirEndPixelInEveryDirection) {
  CChartMemDC dc(20, 20);
  dc.FillSolidRect({0, 0, 20, 20}, 0xFFFFFF);
  dc.SetPen(0);
  dc.MoveTo(2, 2);
  dc.LineTo(10, 2);  // rightwards: 2..9
  dc.MoveTo(15, 5);
  dc.LineTo(5, 5);  // leftwards: 15..6
  dc.MoveTo(3, 18);
  dc.LineTo(3, 8);  // upwards: 18..9
  // A pixel counts as black when FromQRgb of it equals 0.
  auto black = [&](int x, int y) { return FromQRgb(dc.Image().pixel(x, y)) == 0; };
  EXPECT_TRUE(black(2, 2));
  EXPECT_TRUE(black(9, 2));
  EXPECT_FALSE(black(10, 2));
  EXPECT_TRUE(black(15, 5));
  EXPECT_TRUE(black(6, 5));
  EXPECT_FALSE(black(5, 5));
  EXPECT_TRUE(black(3, 18));
  EXPECT_TRUE(black(3, 9));
  EXPECT_FALSE(black(3, 8));
  // A filled rectangle keeps its right and bottom edges outside.
  dc.FillSolidRect({12, 12, 15, 14}, 0x0000FF);
  // Rectangle {12,12,15,14} fills x 12 to 14 and y 12 to 13.
  EXPECT_EQ(FromQRgb(dc.Image().pixel(14, 13)), 0x0000FFu);
  EXPECT_EQ(FromQRgb(dc.Image().pixel(15, 13)), 0xFFFFFFu);
  EXPECT_EQ(FromQRgb(dc.Image().pixel(14, 14)), 0xFFFFFFu);
}

// Capacity 16 holds 17 points. The 18th add drops the oldest and returns 1, and every remaining
// point moves down by 1.0 in x.
TEST(ChartSeries, KeepsCapacityPlusOnePointsAndLowersLaterX) {
  CChartSeries series("s", 0);
  series.m_capacity = 16;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(series.AddPoint(Point(i, i)), 0);
  EXPECT_EQ(series.AddPoint(Point(16, 16)), 0) << "the 17th point drops nothing";
  ASSERT_EQ(series.m_points.size(), 17u);
  EXPECT_EQ(series.AddPoint(Point(17, 17)), 1);
  ASSERT_EQ(series.m_points.size(), 17u);
  // The oldest went; the 16 that followed it moved down by 1.0 in x.
  EXPECT_EQ(series.m_points.front()->x, 0.0);
  // The front is the old point (1,1), now at x 0.
  EXPECT_EQ(series.m_points.front()->y, 1.0);
  EXPECT_EQ(series.m_points[15]->x, 15.0);
  EXPECT_EQ(series.m_points.back()->x, 17.0);
  EXPECT_EQ(series.m_points.back()->index, 17) << "dropped points keep their numbers";
  // Bounds are taken from the points that remain after the shift.
  EXPECT_EQ(series.m_xMin, 0.0);
  EXPECT_EQ(series.m_yMin, 1.0);
}

TEST(ChartSeries, RemovePointIndexRules) {
  CChartSeries series("s", 0);
  series.AddPoint(Point(1, 5));
  series.AddPoint(Point(2, -3));
  series.AddPoint(Point(3, 9));
  // Index 3 is past the three stored points, so the call returns 1 and removes nothing.
  EXPECT_EQ(series.RemovePoint(3), 1);
  EXPECT_THROW(series.RemovePoint(-1), std::invalid_argument);
  // Removing (2,-3) returns 0 and moves (3,9) down to x 2, as dropping does.
  EXPECT_EQ(series.RemovePoint(1), 0);
  ASSERT_EQ(series.m_points.size(), 2u);
  EXPECT_EQ(series.m_points[1]->x, 2.0);
  EXPECT_EQ(series.m_yMin, 5.0) << "bounds are built again from what is left";
  EXPECT_EQ(series.m_yMax, 9.0);
}

TEST(ChartSeriesList, BoundsStayNegativeAndSkipNonFiniteValues) {
  CChartSeriesList list;
  // An empty list starts with inverted bounds, so the first finite point sets both ends.
  EXPECT_EQ(list.m_xMin, DBL_MAX);
  EXPECT_EQ(list.m_yMax, -DBL_MAX);
  // A second round after RemoveAll must give the same results as the first.
  for (int round = 0; round < 2; ++round) {
    list.RemoveAll();
    list.AddSeries("a", 0);
    list.AddSeries("b", 0);
    CChartPoint p = Point(-4, -7);
    list.AddPoint(&p, 0);
    p = Point(-2, -1);
    list.AddPoint(&p, 1);
    // A point with a NaN x or an infinite y is stored and counted, but it is left out of the
    // bounds. So y 1e9 and x 0 change nothing, and the maximum stays at -1, below zero.
    p = Point(std::numeric_limits<double>::quiet_NaN(), 1e9);
    list.AddPoint(&p, 1);
    p = Point(0, std::numeric_limits<double>::infinity());
    list.AddPoint(&p, 0);
    EXPECT_EQ(list.m_xMin, -4.0);
    EXPECT_EQ(list.m_xMax, -2.0);
    EXPECT_EQ(list.m_yMin, -7.0);
    EXPECT_EQ(list.m_yMax, -1.0);
    EXPECT_EQ(list.GetPointCount(0), 2);
    EXPECT_EQ(list.GetMaxPointCount(), 2);
  }
  CChartPoint p = Point(1, 1);
  // Series 2 and -1 do not exist, so AddPoint returns 0 and GetPointCount returns 0. GetSeries
  // throws instead.
  EXPECT_EQ(list.AddPoint(&p, 2), 0);
  EXPECT_EQ(list.AddPoint(&p, -1), 0);
  EXPECT_EQ(list.GetPointCount(5), 0);
  EXPECT_THROW(list.GetSeries(2), std::invalid_argument);
}

TEST(ChartSeriesList, RollingAreaPrefillReadsTheClock) {
  CChartSeriesList list;
  list.SetClock([] { return int64_t{1000000}; });
  list.AddSeries("before", 0);
  // Type 17 gives mode 512. The series that already exists takes capacity 17 but gets no prefilled
  // points.
  EXPECT_EQ(list.SetChartType(17), 512);
  EXPECT_EQ(list.GetSeries(0)->m_capacity, 17) << "an existing series keeps type points";
  EXPECT_EQ(list.GetPointCount(0), 0);
  list.AddSeries("after", 0);
  const CChartSeries& s = *list.GetSeries(1);
  // A series added afterwards gets capacity 16 and 16 points with y 0, at x from clock minus 15 up
  // to the clock in steps of 1.
  EXPECT_EQ(s.m_capacity, 16);
  ASSERT_EQ(s.m_points.size(), 16u);
  EXPECT_EQ(s.m_points.front()->x, 1000000.0 - 15);
  EXPECT_EQ(s.m_points.back()->x, 1000000.0);
  EXPECT_EQ(s.m_points.back()->y, 0.0);
  EXPECT_EQ(list.m_xMax, 1000000.0);
  // Type 31 gives mode 256 and sets capacity 31, while type 4 leaves capacities alone.
  EXPECT_EQ(list.SetChartType(31), 256);
  EXPECT_EQ(list.GetSeries(1)->m_capacity, 31);
  EXPECT_EQ(list.SetChartType(4), 4);
  EXPECT_EQ(list.GetSeries(1)->m_capacity, 31) << "other types leave capacities alone";
}

TEST(ChartSeriesList, PieDepthAndTiltAreClamped) {
  CChartSeriesList list;
  // Tilt is held between 5 and 49.5, and depth between 0 and 100.
  list.SetPieTilt(2.0);
  EXPECT_EQ(list.m_pieTilt, 5.0);
  list.SetPieTilt(60.0);
  EXPECT_EQ(list.m_pieTilt, 49.5);
  list.SetPieTilt(20.0);
  EXPECT_EQ(list.m_pieTilt, 20.0);
  list.SetPieDepth(-3.0);
  EXPECT_EQ(list.m_pieDepth, 0.0);
  list.SetPieDepth(130.0);
  EXPECT_EQ(list.m_pieDepth, 100.0);
}

TEST(RoundToNiceValue, RoundsWithinTheDecade) {
  struct Case {
    double value, down, up;
  };
  // Examples: 150 gives 100 down and 200 up, 550 gives 500 and 600, 100 gives 90 down, and
  // negative values mirror, so -150 gives -200 and -100.
  const Case cases[] = {
      {150, 100, 200}, {200, 100, 200}, {100, 90, 100},  {1, 1, 2},
      {2.5, 2, 3},     {101, 100, 200}, {0, 0, 0},       {-150, -200, -100},
      {15, 10, 20},    {0.1, 0.1, 0.2}, {550, 500, 600}, {1000, 900, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundToNiceValue(c.value, true), c.down) << c.value;
    EXPECT_DOUBLE_EQ(RoundToNiceValue(c.value, false), c.up) << c.value;
  }
  // Values that are not numbers come back rather than searching forever.
  EXPECT_TRUE(std::isinf(RoundToNiceValue(std::numeric_limits<double>::infinity(), false)));
  EXPECT_TRUE(std::isnan(RoundToNiceValue(std::numeric_limits<double>::quiet_NaN(), true)));
  EXPECT_GT(RoundToNiceValue(DBL_MAX, true), 0.0);
  EXPECT_GE(RoundToNiceValue(DBL_MIN, false), 0.0);
}

TEST(ChartAxisSet, SetRangeShiftsXOnlyBelowZeroAndYAlways) {
  struct Case {
    uint32_t tag;
    double min, max;
    double storedMin, storedMax, shift;
  };
  // X is shifted only when min is below zero, so -5..5 is stored as 0..10 with shift 5, and 3..8
  // is stored unchanged. Y is always moved to start at zero, with shift equal to minus min, so
  // 100..600 gives 0..500 with shift -100.
  const Case cases[] = {
      {CHART_X_AXIS, -5, 5, 0, 10, 5},
      {CHART_X_AXIS, 3, 8, 3, 8, 0},
      {CHART_Y_AXIS, 100, 600, 0, 500, -100},
      {CHART_Y_AXIS, -20, 30, 0, 50, 20},
  };
  for (const Case& c : cases) {
    CChartAxisSet axes;
    double min = c.min, max = c.max;
    axes.SetRange(c.tag, min, max);
    EXPECT_EQ(min, c.storedMin);
    EXPECT_EQ(max, c.storedMax);
    if (c.tag == CHART_X_AXIS) {
      EXPECT_EQ(axes.m_xMin, c.storedMin);
      EXPECT_EQ(axes.m_xMax, c.storedMax);
      EXPECT_EQ(axes.m_xShift, c.shift);
    } else {
      EXPECT_EQ(axes.m_yMin, c.storedMin);
      EXPECT_EQ(axes.m_yMax, c.storedMax);
      EXPECT_EQ(axes.m_yShift, c.shift);
      // A new axis set has a Y range whose top is 10, and SetRange keeps that top here.
      EXPECT_EQ(axes.m_prevYMax, 10.0) << "the range before is kept";
    }
  }
  CChartAxisSet axes;
  double min = 4, max = 4;
  axes.SetRange(CHART_X_AXIS, min, max);
  EXPECT_LT(axes.m_xMin, axes.m_xMax) << "a range without width is widened";
}

TEST(ChartAxisSet, FlagWordsByTag) {
  CChartAxisSet axes;
  EXPECT_EQ(axes.GetFlags(CHART_X_AXIS), 0xB9u);
  EXPECT_EQ(axes.GetFlags(CHART_Y_AXIS), 0x4B9u);
  // SetFlags takes no tag, yet the two words land in different slots, so the word's own value
  // picks where it is stored. A tag with no slot reads 0.
  axes.SetFlags(0x100001E0);
  axes.SetFlags(0x80000101);
  EXPECT_EQ(axes.GetFlags(CHART_X_AXIS), 0x100001E0u);
  EXPECT_EQ(axes.GetFlags(CHART_MODE_FLAGS), 0x80000101u);
  EXPECT_EQ(axes.GetFlags(0x40000000), 0u);
  EXPECT_EQ(axes.m_xLabelFormat, "%H:%M:%S");
  axes.SetLabelFormat(CHART_Y_AXIS, "%.2f rpm");
  EXPECT_EQ(axes.m_yLabelFormat, "%.2f rpm");
  axes.SetLabelFormat(CHART_Y_AXIS, "%s");  // would read a string that is not there
  // Both rejected formats leave the last accepted one in place.
  axes.SetLabelFormat(CHART_Y_AXIS, "%f %f");
  EXPECT_EQ(axes.m_yLabelFormat, "%.2f rpm");
}

// Automatic scaling through the chart, which holds both the axes and the data.
class RescaleTest : public ::testing::Test {
 protected:
  void AddPoints(int series, int count, double y0, double dy) {
    for (int i = 0; i < count; ++i) {
      // x starts at 1000 and steps by 500, and y starts at y0 and steps by dy.
      CChartPoint p = Point(1000 + 500 * i, y0 + dy * i);
      chart.AddPoint(&p, series);
    }
  }
  CChartCtrl chart;
};

TEST_F(RescaleTest, YDataIsRoundedOutAndShiftedToZero) {
  chart.SetChartType(1);
  chart.AddSeries("a", 0);
  AddPoints(0, 5, 150, 100);  // 150 .. 550
  // Data from 150 to 550 becomes 100..600. It is stored as 0..500 with shift -100, and the series
  // list gets the same offset.
  chart.RescaleAxes(0x200001E0);
  const CChartAxisSet& axes = chart.Axes();
  EXPECT_EQ(axes.m_yMin, 0.0);
  EXPECT_EQ(axes.m_yMax, 500.0);
  EXPECT_EQ(axes.m_yShift, -100.0);
  EXPECT_EQ(chart.SeriesList().m_yOffset, -100.0);
  EXPECT_DOUBLE_EQ(axes.m_yMinorStep, 50.0);
  EXPECT_DOUBLE_EQ(axes.m_yMajorStep, 100.0);
  // Starting from zero, the range becomes 0..600 with no shift.
  chart.RescaleAxes(0x200003E0);  // from zero
  EXPECT_EQ(axes.m_yMax, 600.0);
  EXPECT_EQ(axes.m_yShift, 0.0);
}

TEST_F(RescaleTest, XInIndexModeCoversTheLongestSeries) {
  chart.SetChartType(1);
  chart.AddSeries("a", 0);
  chart.AddSeries("b", 0);
  AddPoints(0, 17, 1, 1);
  AddPoints(1, 12, 1, 1);
  // In index mode x follows point counts, not x values. The longest series has 17 points, and the
  // axis ends at 20 with steps of 2 and 4.
  chart.RescaleAxes(0x100001E0);
  const CChartAxisSet& axes = chart.Axes();
  EXPECT_EQ(axes.m_xMin, 0.0);
  EXPECT_EQ(axes.m_xMax, 20.0);
  EXPECT_DOUBLE_EQ(axes.m_xMinorStep, 2.0);
  EXPECT_DOUBLE_EQ(axes.m_xMajorStep, 4.0);
}

TEST_F(RescaleTest, AxesWithoutDataTakeZeroToTen) {
  // One chart is reused for all types, and RemoveAll empties it before each rescale.
  for (int type : {1, 4, 513}) {
    chart.SetChartType(type);
    chart.SeriesList().RemoveAll();
    chart.RescaleAxes(0x100001E0);
    chart.RescaleAxes(0x200003E0);
    const CChartAxisSet& axes = chart.Axes();
    EXPECT_EQ(axes.m_yMin, 0.0) << type;
    EXPECT_EQ(axes.m_yMax, 10.0) << type;
    EXPECT_DOUBLE_EQ(axes.m_yMinorStep, 1.0) << type;
    EXPECT_LE(axes.m_xMin, axes.m_xMax) << type;
    EXPECT_TRUE(std::isfinite(axes.m_xMax - axes.m_xMin)) << type;
  }
}

TEST_F(RescaleTest, RollingXWithoutDataStandsAtTheClock) {
  chart.SeriesList().SetClock([] { return int64_t{5000}; });
  chart.SetChartType(16);
  // A rolling type with no series still places the X range at the clock, here 5000.
  chart.RescaleAxes(0x100001E0);
  EXPECT_NEAR(chart.Axes().m_xMin, 5000.0, 1e-9);
  EXPECT_EQ(chart.Axes().m_xMinorStep, 1.0);
  EXPECT_EQ(chart.Axes().m_xMajorStep, 10.0);
}

}  // namespace

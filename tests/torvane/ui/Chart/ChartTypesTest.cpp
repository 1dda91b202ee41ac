// The other chart types, by the pixels of the plot's rendered image and by
// the regions their drawing gives the points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <numbers>
#include <vector>

#include "Chart/ChartCtrl.h"

namespace {

constexpr COLORREF kBack = 0x202020;
constexpr COLORREF kBox = 0x808080;
constexpr COLORREF kA = 0x2040C0;
constexpr COLORREF kB = 0x30A050;

// A 300 by 240 chart whose plot fills it (no border, no title, footer or
// legend) and whose axes draw only their box: no labels, ticks or grid.
class ChartTypes : public ::testing::Test {
 protected:
  // Make sets up one chart type from scratch. RecalcLayout runs after every other setting, so the
  // layout it computes already reflects the hidden title, footer and legend and both axis-flag
  // calls.
  void Make(int type, uint32_t xFlags = 0x10000180) {
    chart.setGeometry(0, 0, 300, 240);
    // Plot style 0 turns the plot's optional behaviour off; tests that need tips set m_style again
    // after calling Make.
    chart.Plot().m_style = 0;
    chart.SetTitleVisible(false);
    chart.SetFooterVisible(false);
    chart.SetLegendVisible(false);
    // The clock is pinned to 1000000, so the rolling types (17 and 61) read the same time on every
    // call and their points can be placed just after it.
    chart.SeriesList().SetClock([] { return int64_t{1000000}; });
    chart.SetChartType(type);
    chart.SetChildColor(kBack);
    chart.Axes().SetPenColor(kBox);
    chart.SetAxisFlags(xFlags);
    chart.SetAxisFlags(0x20000380);  // from zero
    chart.RecalcLayout();
  }
  // Add fills a fresh point and hands its address to AddPoint. Stored later reaches the chart's
  // own copy through SeriesList, which is where the drawn regions end up.
  void Add(int series, double x, double y, COLORREF color = kA) {
    CChartPoint p;
    p.x = x;
    p.y = y;
    p.color = color;
    chart.AddPoint(&p, series);
  }
  // Render repaints and returns the plot's screen image. At and Shows read that same image, so
  // they mean nothing until Render or a resize has drawn it.
  const QImage& Render() {
    chart.Refresh();
    return chart.Plot().ScreenImage();
  }
  COLORREF At(int x, int y) { return FromQRgb(chart.Plot().ScreenImage().pixel(x, y)); }
  // Shows scans every pixel and stops at the first match. It gives false for an image with no
  // pixels.
  bool Shows(COLORREF color) {
    const QImage& image = chart.Plot().ScreenImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (FromQRgb(image.pixel(x, y)) == color) return true;
    return false;
  }
  // The index i must be below the series' point count, since it indexes m_points directly.
  CChartPoint& Stored(int series, int i) {
    return *chart.SeriesList().GetSeries(series)->m_points[i];
  }
  CChartAxisSet& Axes() { return chart.Axes(); }

  CChartCtrl chart;
};

TEST_F(ChartTypes, BarsShowFrontTopAndSideFaces) {
  Make(2, 0x100001E3);
  chart.AddSeries("s", kB);
  Add(0, 0, 10, kA);
  Add(0, 0, 20, kA);
  Add(0, 0, 40, kA);
  Render();
  // With one series, each bar's front face takes the darkened point colour, the top face takes the
  // plain colour and the side face is darkened twice.
  EXPECT_EQ(Axes().m_xMax, 4.0) << "the bars' X range is 0 .. points + 1";
  // With one series the bars take the points' colours.
  int previousTop = 1 << 20;
  for (int j = 0; j < 3; ++j) {
    const QRect front = Stored(0, j).tipRegion.boundingRect();
    ASSERT_FALSE(front.isEmpty()) << j;
    EXPECT_EQ(At(front.center().x(), front.center().y()), DarkenColor(kA)) << j;
    EXPECT_LT(front.top(), previousTop) << "taller for larger values";
    previousTop = front.top();
    EXPECT_TRUE(Stored(0, j).hitRegion.contains(front.center()));
  }
  const QRect last = Stored(0, 2).tipRegion.boundingRect();
  // The top face is probed d/2 = 19 pixels right of the last bar's centre and 19 pixels above its
  // top. The side face is probed 19 pixels right of the bar's right edge.
  const int d = static_cast<int>(50 * std::sin(50.0 * std::numbers::pi / 180));  // 38
  EXPECT_EQ(At(last.center().x() + d / 2, last.top() - d / 2), kA) << "top face";
  EXPECT_EQ(At(last.right() + 1 + d / 2, last.center().y()), DarkenColor(DarkenColor(kA)))
      << "side face";
  // HitTest returns the address of the stored point, so the comparison checks identity and not
  // just equal values.
  EXPECT_EQ(chart.Plot().HitTest(last.center()), &Stored(0, 2));
}

TEST_F(ChartTypes, FlatBarsStillHaveATipArea) {
  Make(2, 0x100001E3);
  chart.AddSeries("s", kB);
  Add(0, 0, 0);
  Add(0, 0, 5);
  Render();
  EXPECT_FALSE(Stored(0, 0).tipRegion.isEmpty());
  // A value of 0 still yields a tip region exactly one pixel high, so a flat bar can be hovered.
  EXPECT_EQ(Stored(0, 0).tipRegion.boundingRect().height(), 1);
}

TEST_F(ChartTypes, PointsAreDotsJoinedByLinesOnlyInType4) {
  for (int type : {3, 4}) {
    Make(type);
    // The fixture is reused for both types, so RemoveAll drops the previous pass's series before a
    // new one is added.
    chart.SeriesList().RemoveAll();
    chart.AddSeries("s", kB);
    Add(0, 2, 2);
    Add(0, 8, 2);
    Add(0, 5, 4);
    Render();
    // X keeps 0..10 in these types; Y runs 0..4 over a 230-pixel box.
    const int x0 = Axes().XToPixel(2), x1 = Axes().XToPixel(8), y = Axes().YToPixel(2);
    EXPECT_EQ(At(x0, y), kB) << type;
    EXPECT_EQ(At(x1, y), kB) << type;
    // The midpoint between the two points at Y 2 lies on the joining line, so it is coloured only
    // in type 4.
    EXPECT_EQ(At((x0 + x1) / 2, y) == kB, type == 4) << type;
    // The second point's hit region reaches 2 pixels diagonally up and right, but not 3 pixels
    // straight across.
    EXPECT_TRUE(Stored(0, 1).hitRegion.contains(QPoint(x1 + 2, y - 2))) << type;
    EXPECT_FALSE(Stored(0, 1).hitRegion.contains(QPoint(x1 + 3, y))) << type;
  }
}

// Plot pixel of the pie's ellipse at an angle clockwise from 12 o'clock and a
// share of the radius: the plot box 290 by 230 squares to 230 at (35, 5).
QPoint PiePixel(double degrees, double share) {
  // The X offset uses sin and the Y offset subtracts cos, so 0 degrees points straight up and
  // angles grow clockwise on screen. For example, 45 degrees at share 0.6 gives 150 + 48, 120 -
  // 48, which is (198, 72).
  const double a = degrees * std::numbers::pi / 180;
  return QPoint(150 + static_cast<int>(std::sin(a) * 115 * share),
                120 - static_cast<int>(std::cos(a) * 115 * share));
}

TEST_F(ChartTypes, PieSlicesSortedBySizeFromTwelveOClock) {
  Make(5);
  chart.AddSeries("s", 0);
  Add(0, 0, -3, kB);  // the absolute value counts
  Add(0, 0, 1, kA);
  Render();
  // The absolute values 3 and 1 split the circle 270/90. Sorting puts the small slice first,
  // covering 0..90 degrees.
  EXPECT_EQ(At(PiePixel(45, 0.6).x(), PiePixel(45, 0.6).y()), kA) << "0..90: the small slice";
  for (double deg : {95.0, 135.0, 225.0, 315.0, 355.0})
    EXPECT_EQ(At(PiePixel(deg, 0.6).x(), PiePixel(deg, 0.6).y()), kB) << deg;
  // At share 1.1 the pixel is 126 pixels from the centre, past the radius of 115.
  EXPECT_EQ(At(PiePixel(45, 1.1).x(), PiePixel(45, 1.1).y()), kBack) << "outside";
  EXPECT_FALSE(Shows(kBox)) << "no axes in a pie";
  // HitTest maps the angle back to a point: 45 degrees falls in point 1's slice and 200 degrees in
  // point 0's.
  EXPECT_EQ(chart.Plot().HitTest(PiePixel(45, 0.6)), &Stored(0, 1));
  EXPECT_EQ(chart.Plot().HitTest(PiePixel(200, 0.6)), &Stored(0, 0));
  // The tip area's signs: the small slice lies right of the centre and above.
  const QRect tip = Stored(0, 1).tipRegion.boundingRect();
  EXPECT_GT(tip.left(), 0);
  EXPECT_LT(tip.top(), 0);
}

TEST_F(ChartTypes, PieOfOnePointIsTheWholeEllipse) {
  Make(5);
  chart.AddSeries("s", 0);
  Add(0, 0, 7, kA);
  Render();
  // Checking at 359 degrees shows that a lone slice closes the full circle with no gap before 12
  // o'clock.
  for (double deg : {0.0, 90.0, 180.0, 270.0, 359.0}) {
    const QPoint p = PiePixel(deg, 0.8);
    EXPECT_EQ(At(p.x(), p.y()), kA) << deg;
    EXPECT_EQ(chart.Plot().HitTest(p), &Stored(0, 0)) << deg;
  }
}

TEST_F(ChartTypes, PiesWithoutAnyValueDrawNothing) {
  struct Case {
    int type;
    std::vector<double> values;
  };
  // Each type is tried with all-zero values, a single zero and no points at all.
  const Case cases[] = {{5, {0, 0}}, {5, {0}}, {6, {0, 0}}, {6, {0}}, {5, {}}, {6, {}}};
  for (const Case& c : cases) {
    // RemoveAll runs before Make, so each case starts without the previous case's series.
    chart.SeriesList().RemoveAll();
    Make(c.type);
    chart.AddSeries("s", 0);
    for (double v : c.values) Add(0, 0, v, kA);
    Render();
    EXPECT_FALSE(Shows(kA)) << c.type << " with " << c.values.size();
    EXPECT_FALSE(Shows(HalveColor(kA))) << c.type;
    // The point (150, 120) is the pie centre that PiePixel uses.
    EXPECT_EQ(chart.Plot().HitTest(QPoint(150, 120)), nullptr) << c.type;
  }
}

TEST_F(ChartTypes, Pie3DDrawsFacesAndWallsWithHitRegions) {
  Make(6);
  chart.AddSeries("s", 0);
  Add(0, 0, 1, kA);
  Add(0, 0, 3, kB);
  Render();
  EXPECT_TRUE(Shows(kA));
  EXPECT_TRUE(Shows(kB));
  EXPECT_FALSE(Stored(0, 0).hitRegion.isEmpty());
  EXPECT_FALSE(Stored(0, 1).hitRegion.isEmpty());
  // The wall under the front of the disc is the big slice (90..360 degrees).
  const QRect big = Stored(0, 0).hitRegion.boundingRect();
  EXPECT_EQ(chart.Plot().HitTest(big.center()), &Stored(0, 0));
  EXPECT_EQ(Stored(0, 0).y, 1.0) << "points keep their order; only the slices are sorted";
}

TEST_F(ChartTypes, AreaByIndexFillsBelowTheCurve) {
  // The X axis counts points by index, so three points give m_xMax 2.
  Make(513, 0x10000180);
  chart.AddSeries("s", kB);
  Add(0, 0, 2);
  Add(0, 0, 4);
  Add(0, 0, 2);
  Render();
  EXPECT_EQ(Axes().m_xMax, 2.0);
  const QPoint inside(Axes().XToPixel(1), Axes().YToPixel(1));
  EXPECT_EQ(At(inside.x(), inside.y()), kB);
  // Three pixels right of X 0, the curve rises from 2, so Y 3.8 lies above it and shows the
  // background.
  EXPECT_EQ(At(Axes().XToPixel(0) + 3, Axes().YToPixel(3.8)), kBack) << "above the curve";
  EXPECT_EQ(chart.Plot().HitTest(inside), &Stored(0, 0)) << "the first point stands for all";
}

TEST_F(ChartTypes, RollingAreaKeepsItsAreaWhileScrolling) {
  Make(17, 0x10000180);
  chart.AddSeries("s", kB);
  // The series already holds 16 points before any Add.
  ASSERT_EQ(chart.SeriesList().GetPointCount(0), 16);
  for (int i = 1; i <= 4; ++i) {
    Add(0, 1000000 + i, 5);
    Render();
    // The probe sits half an X step left of the newest point, shifted by the series' m_xOffset.
    const int x = Axes().XToPixel(1000000 + i - 0.5 + chart.SeriesList().m_xOffset);
    EXPECT_EQ(At(x, Axes().YToPixel(1)), kB) << "step " << i;
    // The filled area gives no hit, so HitTest returns nullptr.
    EXPECT_EQ(chart.Plot().HitTest(QPoint(x, Axes().YToPixel(1))), nullptr);
  }
  EXPECT_TRUE(chart.Plot().m_mayScroll) << "full window: the next paint may scroll";
  // After four additions to 16 points the count is 17, not 20.
  EXPECT_EQ(chart.SeriesList().GetPointCount(0), 17);
}

TEST_F(ChartTypes, RollingLineRunsOverTheClockAndFeedsNoLegend) {
  Make(61, 0x10000180);
  chart.AddSeries("s", kA);
  Add(0, 1000001, 3);
  Render();
  EXPECT_EQ(Axes().m_xLabelFormat, "%H:%M:%S");
  // The X span is computed with a tolerance, because the two axis ends are times near 1000000.
  EXPECT_NEAR(Axes().m_xMax - Axes().m_xMin, 61.0, 1e-9) << "61 seconds: the pre-fill and one";
  EXPECT_TRUE(Shows(kA));
  EXPECT_TRUE(chart.Legend().PointEntries().empty());
}

TEST_F(ChartTypes, UnknownTypeDrawsNoSeries) {
  // Type 7 draws the axis box but not the series.
  Make(7);
  chart.AddSeries("s", kA);
  Add(0, 1, 1);
  Add(0, 2, 3);
  Render();
  EXPECT_FALSE(Shows(kA));
  EXPECT_TRUE(Shows(kBox));
}

TEST_F(ChartTypes, LabelsTakeRoomFromTheBox) {
  Make(1, 0x100001F9);
  chart.SetAxisFlags(0x200001F9);
  chart.Plot().SetFont(10, "Arial", 0);
  chart.AddSeries("s", kA);
  for (int i = 0; i < 5; ++i) Add(0, i, 100 * i);
  Render();
  // DataRect is the box left after room for labels, taken from the last layout.
  const ChartRect box = chart.Plot().DataRect();
  EXPECT_GT(box.left, 5) << "room for the Y labels";
  EXPECT_LT(box.bottom, 235) << "room for the X labels";
  EXPECT_TRUE(Shows(kBox));
}

// SendMouse derives the global position from the widget's mapping and delivers the event
// synchronously with sendEvent.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, modifiers);
  QApplication::sendEvent(w, &event);
}

TEST_F(ChartTypes, CtrlDragTurnsTheViewExceptInLineCharts) {
  for (int type : {2, 1}) {
    Make(type);
    const double before = Axes().m_angleX;
    QWidget* plot = &chart.Plot();
    // A Ctrl-drag of 150 pixels across turns type 2 to 45 degrees on both angles.
    SendMouse(plot, QEvent::MouseButtonPress, QPoint(0, 120), Qt::LeftButton, Qt::LeftButton,
              Qt::ControlModifier);
    SendMouse(plot, QEvent::MouseMove, QPoint(150, 120), Qt::NoButton, Qt::LeftButton,
              Qt::ControlModifier);
    if (type == 2) {
      EXPECT_DOUBLE_EQ(Axes().m_angleX, 45.0);
      EXPECT_DOUBLE_EQ(Axes().m_angleY, 45.0);
    } else {
      EXPECT_EQ(Axes().m_angleX, before) << "no drag in a line chart";
    }
    // The release ends the drag, so the next type starts without one in progress.
    SendMouse(plot, QEvent::MouseButtonRelease, QPoint(150, 120), Qt::LeftButton, Qt::NoButton,
              Qt::ControlModifier);
  }
}

TEST_F(ChartTypes, TipBelowAPointNearTheBottomIsPulledUp) {
  // The chart is shown so its tooltip widget can become visible. The style is set after Make,
  // because Make resets it to 0.
  Make(1, 0x100001E0);
  chart.show();
  chart.Plot().m_style = 0x118;
  chart.AddSeries("s", kA);
  Add(0, 0, 0);  // on the bottom edge of the box
  Add(0, 0, 10);
  Render();
  const QPoint bottomPoint(Axes().XToPixel(0), Axes().YToPixel(0));
  SendMouse(&chart.Plot(), QEvent::MouseMove, bottomPoint, Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
  const QWidget& tip = chart.Plot().ToolTip();
  ASSERT_TRUE(tip.isVisible());
  // The tip for a point on the bottom edge is placed so its bottom sits 10 pixels above the plot's
  // bottom.
  EXPECT_EQ(tip.geometry().bottom() + 1, chart.Plot().height() - 10);
  // With no text handler set, the tip shows this fixed text.
  EXPECT_EQ(chart.Plot().ToolTip().Text(), "MessageTextHere");
}

TEST_F(ChartTypes, ResizingRendersThePlotAtItsNewSize) {
  Make(1, 0x100001E0);
  chart.show();
  Render();
  EXPECT_EQ(chart.Plot().ScreenImage().size(), QSize(300, 240));
  // The image follows the new size with no Render call, so the resize itself redraws the plot.
  chart.resize(200, 150);
  EXPECT_EQ(chart.Plot().ScreenImage().size(), QSize(200, 150));
}

}  // namespace

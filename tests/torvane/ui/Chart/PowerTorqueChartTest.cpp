// The input view's power and torque chart, checked on the pixels of the real
// widget rendered offscreen, and its BMP export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "Chart/ChartCtrl.h"
#include "Chart/PowerTorqueChart.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace {

// 414 by 264 pixels leave a plot box of 400 by 250 pixels, so that 20 index
// steps and a Y span of 500 come out in whole pixels: x = 5 + 20 i and
// y = 255 - (value - 100) / 2 inside the plot, which sits at (2, 2).
constexpr int kWidth = 414;
// The constants below are COLORREF values, with red in the low byte, so kRed is 0x0000FF.
constexpr int kHeight = 264;
// kRed and kGreen are the horsepower and torque curve colours checked pixel by pixel below.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kGrid = 0xC8C8C8;
constexpr COLORREF kWall = 0xFAFAFA;
constexpr COLORREF kBackground = 0xEA9D76;

// Horsepower rises by 26 per index; for example, index 3 gives 228.
double Horsepower(int i) {
  return 150.0 + 26.0 * i;
}  // 150 .. 540
double Torque(int i) {
  return 300.0 + 10.0 * i;
}  // 300 .. 450

// The rpm is 1000 + 500 i, so index 15 is 8500, the last rpm charted. With the default count of
// 18, samples 16 and 17 fall past the end.
std::vector<PowerTorqueSample> Samples(int count = 18) {
  std::vector<PowerTorqueSample> samples;
  for (int i = 0; i < count; ++i)  // up to 9500 rpm; the chart stops at 8500
    samples.push_back({1000.0 + 500.0 * i, Horsepower(i), Torque(i)});
  return samples;
}

// Chart coordinates of a plot pixel.
int ChartX(int plotX) {
  return plotX + 2;
}
int ChartY(int plotY) {
  return plotY + 2;
}
// For example, index 3 maps to x = 65.
int IndexX(int i) {
  return 5 + 20 * i;
}
// The halved difference is truncated; for example, 228 gives 255 - 64 = 191.
int ValueY(double value) {
  return 255 - static_cast<int>((value - 100.0) / 2.0);
}

// At converts the pixel to a COLORREF so it compares directly with the constants above.
COLORREF At(const QImage& image, int x, int y) {
  return FromQRgb(image.pixel(x, y));
}

// SameRgb compares images through At, so only colour is checked. Images of different sizes always
// differ.
bool SameRgb(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (At(a, x, y) != At(b, x, y)) return false;
  return true;
}

class PowerTorqueChart : public ::testing::Test {
 protected:
  // The chart is a child of parent and is deleted with it. Its offset (30, 40) reappears in the
  // parent coordinates that the click signals report.
  PowerTorqueChart() {
    parent.resize(500, 400);
    chart = new CChartCtrl(&parent);
    chart->setGeometry(30, 40, kWidth, kHeight);
    ConfigurePowerTorqueChart(*chart);
  }
  // Grab renders the whole widget, border included, at kWidth by kHeight.
  QImage Grab() const { return chart->grab().toImage(); }
  void Show() {
    parent.show();
    // Processing events lets the show and paint events run before a test grabs the image.
    QApplication::processEvents();
  }

  QWidget parent;
  CChartCtrl* chart;
};

TEST_F(PowerTorqueChart, PixelsOfBorderMarginWallGridAndCurves) {
  Show();
  UpdatePowerTorqueChart(*chart, Samples());
  // Of 18 samples, the 16 from 1000 to 8500 rpm are kept in each series.
  ASSERT_EQ(chart->SeriesList().GetPointCount(0), 16) << "1000 .. 8500 rpm";
  ASSERT_EQ(chart->SeriesList().GetPointCount(1), 16);
  const QImage image = Grab();
  ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
  // Setting the environment variable saves the grabbed image, so it can be inspected after a run.
  if (const char* out = std::getenv("TORVANE_CHART_SCREENSHOT")) image.save(out);

  // The sunken border, two pixels wide.
  EXPECT_EQ(At(image, 0, 0), 0xA0A0A0u);
  EXPECT_EQ(At(image, 1, 1), 0x696969u);
  EXPECT_EQ(At(image, kWidth - 1, kHeight - 1), 0xFFFFFFu);
  EXPECT_EQ(At(image, kWidth - 2, kHeight - 2), 0xE3E3E3u);
  // The 5-pixel margin of the plot in the background colour.
  for (auto [x, y] : {std::pair{0, 0}, {4, 120}, {406, 120}, {409, 259}, {200, 0}, {200, 259}})
    EXPECT_EQ(At(image, ChartX(x), ChartY(y)), kBackground) << x << "," << y;
  // The wall between grid lines.
  for (auto [x, y] : {std::pair{25, 17}, {390, 240}, {350, 20}})
    EXPECT_EQ(At(image, ChartX(x), ChartY(y)), kWall) << x << "," << y;
  // Grid at every minor step (2 of 0..20 in x, 50 of 100..600 in y), running
  // on to the rounded range past the last point; the box lies on its outer
  // lines.
  for (int k = 0; k <= 10; ++k) {
    // X grid lines fall every second index step (40 pixels) and Y grid lines every 25 pixels,
    // which is 50 in value.
    EXPECT_EQ(At(image, ChartX(5 + 40 * k), ChartY(12)), kGrid) << "x grid " << k;
    EXPECT_EQ(At(image, ChartX(398), ChartY(255 - 25 * k)), kGrid) << "y grid " << k;
  }
  // The point (405, 255) is the bottom-right corner of the box, where grid and box meet.
  EXPECT_EQ(At(image, ChartX(405), ChartY(255)), kGrid) << "box corner";
  // The curves through every point at its index and value.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(At(image, ChartX(IndexX(i)), ChartY(ValueY(Horsepower(i)))), kRed) << i;
    EXPECT_EQ(At(image, ChartX(IndexX(i)), ChartY(ValueY(Torque(i)))), kGreen) << i;
  }
  // They stop at the last point (index 15, x = 305).
  bool curveNearEnd = false, curveBeyond = false;
  // Column 303 should still carry a curve, while columns 307..409 past index 15 must not.
  for (int y = 0; y < 260; ++y) {
    const COLORREF c = At(image, ChartX(303), ChartY(y));
    curveNearEnd |= c == kRed || c == kGreen;
    for (int x = 307; x < 410; ++x) {
      const COLORREF b = At(image, ChartX(x), ChartY(y));
      curveBeyond |= b == kRed || b == kGreen;
    }
  }
  EXPECT_TRUE(curveNearEnd);
  EXPECT_FALSE(curveBeyond);
}

TEST_F(PowerTorqueChart, EmptyChartDrawsItsBoxOverZeroToTen) {
  Show();
  UpdatePowerTorqueChart(*chart, {});
  EXPECT_EQ(chart->SeriesList().GetSeriesCount(), 0);
  // With no series, the Y range falls back to 0..10, yet the grid lines land on the same pixels.
  EXPECT_EQ(chart->Axes().m_yMax, 10.0);
  const QImage image = Grab();
  for (int k = 0; k <= 10; ++k) {
    EXPECT_EQ(At(image, ChartX(5 + 40 * k), ChartY(12)), kGrid) << "x grid " << k;
    EXPECT_EQ(At(image, ChartX(398), ChartY(255 - 25 * k)), kGrid) << "y grid " << k;
  }
  EXPECT_EQ(At(image, ChartX(25), ChartY(17)), kWall);
}

TEST_F(PowerTorqueChart, ValuesThatAreNoNumbersAreLeftOut) {
  Show();
  auto samples = Samples();
  // The NaN horsepower at index 5 and the infinite torque at index 6 are dropped; the curves still
  // pass through indices 4 and 7.
  samples[5].horsepower = std::numeric_limits<double>::quiet_NaN();
  samples[6].torque = std::numeric_limits<double>::infinity();
  UpdatePowerTorqueChart(*chart, samples);
  EXPECT_EQ(chart->Axes().m_yMax, 500.0) << "the range is that of the numbers";
  const QImage image = Grab();
  EXPECT_EQ(At(image, ChartX(IndexX(4)), ChartY(ValueY(Horsepower(4)))), kRed);
  EXPECT_EQ(At(image, ChartX(IndexX(7)), ChartY(ValueY(Horsepower(7)))), kRed);
  EXPECT_EQ(At(image, ChartX(IndexX(7)), ChartY(ValueY(Torque(7)))), kGreen);
}

TEST_F(PowerTorqueChart, DoubleClickOnAndOffAPointAndRightClick) {
  Show();
  UpdatePowerTorqueChart(*chart, Samples());
  CChartPoint* clicked = nullptr;
  QPoint doubleAt, rightAt;
  // Each lambda records the latest emission, so a signal that does not fire leaves its value
  // unchanged.
  QObject::connect(chart, &CChartCtrl::pointClicked, [&](CChartPoint* p) { clicked = p; });
  QObject::connect(chart, &CChartCtrl::doubleClicked,
                   [&](QPoint p, Qt::KeyboardModifiers) { doubleAt = p; });
  QObject::connect(chart, &CChartCtrl::rightClicked,
                   [&](QPoint p, Qt::KeyboardModifiers) { rightAt = p; });
  // The send helper passes the button as both the changed button and the held buttons.
  auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint local) {
    QWidget* plot = &chart->Plot();
    QMouseEvent event(type, QPointF(local), QPointF(plot->mapToGlobal(local)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &event);
  };

  // A double-click 2 pixels right of and 3 pixels above point 3 lands in its hit region. This
  // emits pointClicked with index 3 at 2500 rpm, and doubleClicked does not fire.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton,
       QPoint(IndexX(3) + 2, ValueY(Horsepower(3)) - 3));
  ASSERT_NE(clicked, nullptr);
  EXPECT_EQ(clicked->series, 0);
  EXPECT_EQ(clicked->index, 3);
  EXPECT_EQ(clicked->x, 2500.0);
  EXPECT_TRUE(doubleAt.isNull());

  clicked = nullptr;
  // Away from any point, doubleClicked fires instead, with the position mapped through the plot
  // (2, 2) and the chart (30, 40).
  send(QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(200, 240));
  EXPECT_EQ(clicked, nullptr);
  EXPECT_EQ(doubleAt, QPoint(30 + 2 + 200, 40 + 2 + 240)) << "in the parent's coordinates";

  // A right press also reports its position in the parent's coordinates.
  send(QEvent::MouseButtonPress, Qt::RightButton, QPoint(10, 20));
  EXPECT_EQ(rightAt, QPoint(30 + 2 + 10, 40 + 2 + 20));
}

TEST_F(PowerTorqueChart, TipsAskForTextOnlyWhenTheyAreOn) {
  Show();
  UpdatePowerTorqueChart(*chart, Samples());
  int asked = 0;
  // The handler counts its calls and uses the point's label as the tip text.
  chart->SetPopupTextHandler([&](const CChartPoint& p, QString& text) {
    ++asked;
    text = p.label;
  });
  auto move = [&](QPoint local) {
    QWidget* plot = &chart->Plot();
    QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(plot->mapToGlobal(local)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &event);
  };
  const QPoint onPoint(IndexX(2), ValueY(Horsepower(2)));
  move(onPoint);
  EXPECT_EQ(asked, 0) << "the chart's style has no tips";
  EXPECT_FALSE(chart->Plot().ToolTip().isVisible());

  // This style value switches tips on; the default style leaves them off.
  chart->Plot().m_style = 0x108;
  move(onPoint);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(chart->Plot().ToolTip().isVisible());
  // Point 2 of series 0 has rpm 2000, which appears in its label.
  EXPECT_EQ(chart->Plot().ToolTip().Text(), "RPM 2000.000000");
  move(onPoint + QPoint(1, 1));
  // Moving within the same point's region shows the tip without asking for new text.
  EXPECT_EQ(asked, 1) << "the same point asks once";
  move(QPoint(200, 240));
  EXPECT_FALSE(chart->Plot().ToolTip().isVisible());

  // With the handler cleared, the tip falls back to its fixed text.
  chart->SetPopupTextHandler(nullptr);
  move(onPoint);
  EXPECT_EQ(chart->Plot().ToolTip().Text(), "MessageTextHere");
}

// Le32 reads four little-endian bytes, highest first, so the byte at at + 3 ends up in the top 8
// bits.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A chart that is never shown must export the same picture as the visible one.
TEST_F(PowerTorqueChart, BitmapOfAHiddenChartIsTheScreenPicture) {
  Show();
  UpdatePowerTorqueChart(*chart, Samples());
  const QImage screen = Grab();

  QWidget hiddenParent;  // never shown
  CChartCtrl hidden(&hiddenParent);
  hidden.setGeometry(0, 0, kWidth, kHeight);
  ConfigurePowerTorqueChart(hidden);
  hidden.hide();
  UpdatePowerTorqueChart(hidden, Samples());
  TempFolder folder;
  const std::string path = folder / "chart.bmp";
  // SaveAsBitmap returns 0 on success.
  ASSERT_EQ(hidden.SaveAsBitmap(QString::fromStdString(path)), 0);

  const std::string bytes = ReadFileText(path);
  // The pixel data is 414 * 264 * 4 = 437184 bytes, plus a 54-byte header.
  const uint32_t imageSize = kWidth * kHeight * 4;
  ASSERT_EQ(bytes.size(), imageSize + 54);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The BMP header fields are checked in order: file size, reserved, pixel offset, info-header
  // size, width and height.
  EXPECT_EQ(Le32(bytes, 2), imageSize + 54);
  EXPECT_EQ(Le32(bytes, 6), 0u);
  EXPECT_EQ(Le32(bytes, 10), 54u);
  EXPECT_EQ(Le32(bytes, 14), 40u);
  EXPECT_EQ(Le32(bytes, 18), static_cast<uint32_t>(kWidth));
  EXPECT_EQ(Le32(bytes, 22), static_cast<uint32_t>(kHeight)) << "rows bottom-up";
  // The plane count and bit depth are two 16-bit fields read together as one 32-bit value.
  EXPECT_EQ(Le32(bytes, 26), 1u | (32u << 16)) << "one plane, 32 bits";
  EXPECT_EQ(Le32(bytes, 30), 0u);
  EXPECT_EQ(Le32(bytes, 34), imageSize);
  for (size_t at : {38, 42, 46, 50}) EXPECT_EQ(Le32(bytes, at), 0u) << at;
  // The first row is the bottom one: the border's white, then its light grey.
  EXPECT_EQ(Le32(bytes, 54), 0x00FFFFFFu);
  // Rows are kWidth * 4 = 1656 bytes with no padding; the extra 4 bytes select pixel x = 1.
  const size_t secondRow = 54 + kWidth * 4;
  EXPECT_EQ(Le32(bytes, secondRow + 4), 0x00E3E3E3u);
  // Blue, green, red, then a zero byte: the plot's background colour.
  const size_t marginPixel = 54 + (kHeight - 1 - 4) * kWidth * 4 + 4 * 4;
  EXPECT_EQ(bytes.substr(marginPixel, 4), std::string("\xEA\x9D\x76\x00", 4));

  // QImage reloads the file so its colours can be compared with both the screen and RenderImage.
  QImage reloaded(QString::fromStdString(path));
  ASSERT_FALSE(reloaded.isNull());
  EXPECT_TRUE(SameRgb(reloaded, screen));
  EXPECT_TRUE(SameRgb(reloaded, hidden.RenderImage()));
}

// A failed export returns 1 and removes any file already at the path.
TEST_F(PowerTorqueChart, FailedExportLeavesNoOlderPicture) {
  UpdatePowerTorqueChart(*chart, Samples());
  TempFolder folder;
  const std::string path = folder.Write("chart.bmp", "the chart of another engine");
  // A zero-size chart has nothing to render, so the export fails.
  chart->resize(0, 0);
  EXPECT_EQ(chart->SaveAsBitmap(QString::fromStdString(path)), 1);
  EXPECT_FALSE(std::filesystem::exists(path));

  chart->resize(kWidth, kHeight);
  // A target folder that does not exist also fails without creating the file.
  const std::string nowhere = folder / "missing/chart.bmp";
  EXPECT_EQ(chart->SaveAsBitmap(QString::fromStdString(nowhere)), 1);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  // Once the size is restored, the same path exports successfully.
  EXPECT_EQ(chart->SaveAsBitmap(QString::fromStdString(path)), 0);
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace

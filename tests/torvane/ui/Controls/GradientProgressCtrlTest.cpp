// The colour gradient's segments and the gradient progress bar's messages,
// text and painting (offscreen).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <numeric>
#include <stdexcept>

#include "Controls/ColorGradient.h"
#include "Controls/GradientProgressCtrl.h"

namespace {

// Black and white are the two ends of most gradients below.
constexpr COLORREF kBlack = ChartRGB(0, 0, 0);
constexpr COLORREF kWhite = ChartRGB(255, 255, 255);

// Sums the segment widths, giving the pixels a list covers, so each case can check that the widths
// add up to the length or span it asked for.
int TotalWidth(const GradientSegments& segments) {
  return std::accumulate(segments.begin(), segments.end(), 0,
                         [](int n, const GradientSegment& s) { return n + s.m_nWidth; });
}

// The magenta fill shows any pixel that Draw leaves alone, since no expected colour is magenta;
// Draw gets the whole widget rectangle from its origin.
QImage Paint(CGradientProgressCtrl& bar) {
  QImage image(bar.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  bar.Draw(painter, QRect(QPoint(0, 0), bar.size()));
  return image;
}

}  // namespace

// Black to white over 100 pixels gives one 1-pixel segment each; over 1000 pixels it gives 255
// segments, so widths of 3 or 4 (1000 / 255 is about 3.9) must still add up to exactly 1000.
TEST(ColorGradient, SegmentCountsFollowTheColourStepsAndTheLength) {
  CColorGradient gradient;
  gradient.SetColors({kBlack, kWhite});
  GradientSegments segments;
  // An end of -1 asks for the whole length, as the 1000-pixel total shows.
  gradient.GetSegments(segments, 100, 0, -1, CColorGradient::kUnlimitedSteps);
  ASSERT_EQ(segments.size(), 100u);
  for (const GradientSegment& s : segments) EXPECT_EQ(s.m_nWidth, 1);
  segments.clear();
  gradient.GetSegments(segments, 1000, 0, -1, CColorGradient::kUnlimitedSteps);
  ASSERT_EQ(segments.size(), 255u);
  for (const GradientSegment& s : segments) EXPECT_TRUE(s.m_nWidth == 3 || s.m_nWidth == 4);
  EXPECT_EQ(TotalWidth(segments), 1000);
  EXPECT_EQ(segments.front().m_color, kBlack);
  // Part of a gradient: the pixels asked for and no more.
  segments.clear();
  // Start 300 and end 450 of a 1000-pixel gradient cover 450 - 300 = 150 pixels.
  gradient.GetSegments(segments, 1000, 300, 450, CColorGradient::kUnlimitedSteps);
  EXPECT_EQ(TotalWidth(segments), 150);
  segments.clear();
  // Two equal colours collapse into one segment as wide as the whole 640 pixels.
  gradient.SetColors({ChartRGB(9, 9, 9), ChartRGB(9, 9, 9)});
  gradient.GetSegments(segments, 640, 0, -1, CColorGradient::kUnlimitedSteps);
  EXPECT_EQ(segments, (GradientSegments{{ChartRGB(9, 9, 9), 640}}));
  // A single colour is refused: a gradient needs at least two.
  EXPECT_THROW(gradient.SetColors({kBlack}), std::invalid_argument);
}

// A rotation equal to the length (100) or 0 leaves the list as it was; 10 moves the last 10
// segments, plain[90..99], to the front.
TEST(ColorGradient, RotationMovesTheEndToTheFront) {
  CColorGradient gradient;
  gradient.SetColors({kBlack, kWhite});
  GradientSegments plain, whole, none, rotated;
  gradient.GetSegments(plain, 100, 0, -1, CColorGradient::kUnlimitedSteps);
  gradient.GetRotatedSegments(whole, 100, 100, 0, -1, CColorGradient::kUnlimitedSteps);
  gradient.GetRotatedSegments(none, 0, 100, 0, -1, CColorGradient::kUnlimitedSteps);
  EXPECT_EQ(whole, plain);
  EXPECT_EQ(none, plain);
  gradient.GetRotatedSegments(rotated, 10, 100, 0, -1, CColorGradient::kUnlimitedSteps);
  ASSERT_EQ(rotated.size(), 100u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rotated[i], plain[90 + i]);
  EXPECT_EQ(rotated[10], plain[0]);
  GradientSegments negative;
  // -90 wraps to 10 in a length of 100, so it matches the rotation by 10.
  gradient.GetRotatedSegments(negative, -90, 100, 0, -1, CColorGradient::kUnlimitedSteps);
  EXPECT_EQ(negative, rotated);
}

TEST(ColorGradient, BelowEightBitsTheBarIsItsFirstColour) {
  CColorGradient gradient;
  gradient.SetColors({ChartRGB(200, 0, 0), ChartRGB(0, 0, 200)});
  for (const int nDepth : {4, 24}) {
    gradient.SetDisplayDepth(nDepth);
    QImage image(100, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    gradient.Draw(painter, QRect(0, 0, 100, 4), 0, -1, 0);
    // The painter is ended before the image's pixels are read.
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(200, 0, 0)) << nDepth;
    // At depth 4 even the far corner is the first colour; at 24 the gradient has moved away from
    // it by column 99.
    EXPECT_EQ(image.pixelColor(99, 3) == QColor(200, 0, 0), nDepth == 4) << nDepth;
  }
}

TEST(GradientProgressCtrl, RangesSwapPositionsClampAndOldRangesComePacked) {
  CGradientProgressCtrl bar;
  // The range comes back as low 10, high 50. The result packs the old range with high in the upper
  // 16 bits and low in the lower: the default 0..100 gives (100 << 16) | 0.
  EXPECT_EQ(bar.Message(PBM_SETRANGE32, 50, 10), (100 << 16) | 0);
  EXPECT_EQ(bar.GetLower(), 10);
  EXPECT_EQ(bar.GetUpper(), 50);
  EXPECT_EQ(bar.GetPos(), 10);  // clamped into the new range
  EXPECT_EQ(bar.Message(PBM_SETRANGE, 0, 100), (50 << 16) | 10);
  EXPECT_EQ(bar.GetLower(), 0);
  EXPECT_EQ(bar.GetUpper(), 100);
  PBRANGE range;
  // wParam 1 returns the low end (0) and fills the struct; wParam 0 returns the high end (100).
  EXPECT_EQ(bar.Message(PBM_GETRANGE, 1, reinterpret_cast<intptr_t>(&range)), 0);
  EXPECT_EQ(bar.Message(PBM_GETRANGE, 0, 0), 100);
  EXPECT_EQ(range.iHigh, 100);
  // SETPOS returns the old position 10 and clamps 140 to 100; DELTAPOS then gives 100 - 130 = -30,
  // which clamps to 0.
  EXPECT_EQ(bar.Message(PBM_SETPOS, 140), 10);
  EXPECT_EQ(bar.Message(PBM_GETPOS), 100);
  EXPECT_EQ(bar.Message(PBM_DELTAPOS, static_cast<uintptr_t>(-130)), 100);
  EXPECT_EQ(bar.GetPos(), 0);
  EXPECT_EQ(bar.Message(PBM_SETSTEP, 25), 10);
  // STEPIT returns the old position 0 and adds the step of 25.
  EXPECT_EQ(bar.Message(PBM_STEPIT), 0);
  EXPECT_EQ(bar.GetPos(), 25);
  EXPECT_EQ(bar.Message(PBM_SETBKCOLOR, 0, kBlack), static_cast<intptr_t>(CLR_DEFAULT));
}

TEST(GradientProgressCtrl, TextFormatsStayHiddenBehindTheirMessages) {
  CGradientProgressCtrl bar;
  bar.SetTextFormat("%d cams", PBS_TEXT_POSITION);
  char buffer[32];
  // The returned count leaves out the terminator: 7 characters fit in 32, and a buffer of 4 takes
  // 3 plus the terminator.
  EXPECT_EQ(bar.Message(WM_GETTEXT, sizeof buffer, reinterpret_cast<intptr_t>(buffer)), 7);
  EXPECT_STREQ(buffer, "%d cams");
  EXPECT_EQ(bar.Message(WM_GETTEXT, 4, reinterpret_cast<intptr_t>(buffer)), 3);
  EXPECT_STREQ(buffer, "%d ");
  EXPECT_EQ(bar.Message(WM_GETTEXTLENGTH), 7);
  bar.Message(PBM_SETPOS, 37);
  EXPECT_EQ(bar.GetDisplayText(bar.GetText(), PBS_TEXT_POSITION), "37 cams");
  EXPECT_EQ(bar.GetDisplayText("", PBS_TEXT_PERCENT), "37%");
  // Only the first conversion gets the value and "%%" becomes "%"; "%s" and the second "%d" stay
  // as written.
  EXPECT_EQ(FormatIntegerText("%5d%% %s %d", 7), "    7% %s %d");  // one conversion only
  bar.SetTextFormat("", PBS_TEXT_POSITION);
  EXPECT_EQ(bar.GetStyle() & (PBS_TEXT_PERCENT | PBS_TEXT_POSITION), 0u);
  // An empty range has no percentage, and timer 12 leaves the rotation.
  bar.Message(PBM_SETRANGE32, 0, 0);
  EXPECT_EQ(bar.GetDisplayText("", PBS_TEXT_PERCENT), "");
  bar.m_nRotationSpeed = 5;
  bar.OnTimer(CGradientProgressCtrl::kRotateTimer);
  EXPECT_EQ(bar.m_nRotation, 0);
  bar.Message(PBM_SETRANGE32, 0, 12);
  // With speed 5 and a range of 12, three ticks give 15, which wraps to 3.
  for (int i = 0; i < 3; ++i) bar.OnTimer(CGradientProgressCtrl::kRotateTimer);
  EXPECT_EQ(bar.m_nRotation, 3);  // 15 modulo 12
}

TEST(GradientProgressCtrl, PaintsTheFilledPartAndItsTextOnlyWhereItFits) {
  CGradientProgressCtrl bar;
  // A 1-pixel margin leaves 100 inner columns, so in the 0..100 range the position equals the last
  // filled column.
  bar.resize(102, 20);
  bar.m_nMarginLeft = bar.m_nMarginTop = bar.m_nMarginRight = bar.m_nMarginBottom = 1;
  bar.Message(PBM_SETBKCOLOR, 0, ChartRGB(64, 0, 64));
  bar.SetColors({ChartRGB(0, 200, 0), ChartRGB(0, 200, 0)});
  bar.m_barTextColor = ChartRGB(255, 255, 255);
  bar.SetTextFormat("%d%%", PBS_TEXT_PERCENT);
  bar.ModifyStyle(0, PBS_TEXT_INSIDE | PBS_TEXT_RIGHT);
  const QColor back(64, 0, 64), fill(0, 200, 0);
  struct Case {
    int m_nPos;
    int m_nFilledTo;  // last filled column
    bool m_bText;
  };
  const Case cases[] = {{0, 0, false}, {5, 5, false}, {50, 50, true}, {100, 100, true}};
  for (const Case& c : cases) {
    bar.Message(PBM_SETPOS, c.m_nPos);
    const QImage image = Paint(bar);
    EXPECT_EQ(image.pixelColor(0, 0), back) << c.m_nPos;
    if (c.m_nFilledTo > 0) EXPECT_EQ(image.pixelColor(1, 1), fill) << c.m_nPos;
    // The column after the filled part shows the background; at position 100 that column, 101, is
    // the right margin.
    EXPECT_EQ(image.pixelColor(c.m_nFilledTo + 1, 1), c.m_nPos == 100 ? back : back) << c.m_nPos;
    bool bWhite = false;
    for (int x = 1; x <= 100; ++x)
      for (int y = 1; y < 19; ++y) bWhite = bWhite || image.pixelColor(x, y) == QColor(Qt::white);
    // White text shows only at 50 and 100; at 5 the filled part is too narrow for the text inside
    // it.
    EXPECT_EQ(bWhite, c.m_bText) << c.m_nPos;
  }
  // An empty range paints the background alone.
  bar.Message(PBM_SETRANGE32, 0, 0);
  const QImage empty = Paint(bar);
  EXPECT_EQ(empty.pixelColor(1, 1), back);
  EXPECT_EQ(empty.pixelColor(50, 10), back);
}

TEST(GradientProgressCtrl, TheSnakeRunsOutAndComesBackFromTheOtherEnd) {
  CGradientProgressCtrl bar;
  bar.ModifyStyle(0, PBS_SNAKE);
  // Each step adds 10. The tail stays at 0 until the head passes 40, then trails it by 40. Once
  // the head holds at 100 the tail catches up, and then both start again at 10 and 0.
  const int expected[][2] = {{10, 0},   {20, 0},   {30, 0},   {40, 0},    {50, 10},
                             {60, 20},  {70, 30},  {80, 40},  {90, 50},   {100, 60},
                             {100, 70}, {100, 80}, {100, 90}, {100, 100}, {10, 0}};
  for (const auto& [nPos, nTail] : expected) {
    bar.Message(PBM_STEPIT);
    EXPECT_EQ(bar.GetPos(), nPos);
    EXPECT_EQ(bar.GetSnakeTail(), nTail) << nPos;
  }
  // Coming back from the other end leaves the bar with the reversed style.
  EXPECT_TRUE(bar.GetStyle() & PBS_REVERSED);
}

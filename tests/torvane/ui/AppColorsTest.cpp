/*
 * Tests the global colour scheme chosen from the screen depth, the colour table read by number in
 * each scheme, and two widgets that draw with it: a status light and a bitmap with a transparent
 * key colour. The scheme is global state that InitAppColors sets once and ResetAppColorsForTest
 * clears, so tests that need a scheme choose it through SchemeScope, which clears before choosing
 * and again on exit. Broken rules come out as AssertionFailed exceptions, checked with
 * EXPECT_THROW while a MessageCapture is alive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include "AppColors.h"
#include "StatusLight.h"
#include "TransparentBitmap.h"
#include "support/MessageCapture.h"

namespace {

// Chooses a scheme for one test and leaves the program's default behind.
class SchemeScope {
 public:
  // Resetting first matters because InitAppColors fails an assertion when a scheme is already
  // chosen, as BrokenInvariants shows.
  explicit SchemeScope(int nDepth) {
    ResetAppColorsForTest();
    InitAppColors(nDepth);
  }
  // Clearing on exit lets the next case or test start unchosen, where GetColorScheme reports 1.
  ~SchemeScope() { ResetAppColorsForTest(); }
};

}  // namespace

// Depths of 8 and below give scheme 0, and depths from 15 up give scheme 1.
TEST(AppColors, SchemeFollowsTheScreenDepth) {
  const struct {
    int nDepth;
    int nScheme;
  } cases[] = {{1, 0}, {4, 0}, {8, 0}, {15, 1}, {16, 1}, {24, 1}, {32, 1}};
  for (const auto& c : cases) {
    // The scope lives for one loop pass only, so each depth is chosen on a cleared state.
    SchemeScope scope(c.nDepth);
    EXPECT_EQ(GetColorScheme(), c.nScheme) << "depth " << c.nDepth;
  }
}

TEST(AppColors, ColoursByNumberInEachScheme) {
  const struct {
    uint8_t nColor;
    QRgb scheme0;
    QRgb scheme1;
  } cases[] = {
      {0, qRgb(192, 192, 192), qRgb(0, 0, 0)},     {4, qRgb(88, 88, 88), qRgb(0, 60, 180)},
      {5, qRgb(128, 128, 128), qRgb(0, 51, 153)},  {6, qRgb(255, 247, 157), qRgb(250, 196, 31)},
      {10, qRgb(0, 255, 255), qRgb(0, 255, 255)},  {18, qRgb(128, 128, 128), qRgb(0, 0, 0)},
      {26, qRgb(0, 128, 0), qRgb(0, 255, 0)},      {28, qRgb(128, 0, 0), qRgb(255, 0, 0)},
      {61, qRgb(128, 128, 128), qRgb(75, 75, 75)}, {100, qRgb(0, 255, 255), qRgb(236, 233, 216)},
      {119, qRgb(0, 0, 0), qRgb(0, 0, 0)},
  };
  for (int nScheme = 0; nScheme < 2; ++nScheme) {
    // Depth 8 picks scheme 0 and depth 24 picks scheme 1, following the table in the test above.
    SchemeScope scope(nScheme == 0 ? 8 : 24);
    for (const auto& c : cases)
      EXPECT_EQ(GetAppColor(c.nColor).rgb(), nScheme == 0 ? c.scheme0 : c.scheme1)
          << "colour " << int(c.nColor) << " in scheme " << nScheme;
  }
}

TEST(AppColors, BrokenInvariants) {
  MessageCapture capture;
  SchemeScope scope(24);
  // Number 120 is one past the highest number the table above reads, and it fails the assertion.
  EXPECT_THROW(GetAppColor(120), AssertionFailed);
  EXPECT_THROW(InitAppColors(24), AssertionFailed);  // chosen once
}

TEST(AppColors, SchemeIsOneBeforeItIsChosen) {
  // No InitAppColors call follows, so this is the state before any choice.
  ResetAppColorsForTest();
  EXPECT_EQ(GetColorScheme(), 1);
}

// The 12 by 8 light must show black at the corners (0,0) and (11,7) and its fill at (5,4). At
// depth 8 the highlight switches green from (0,128,0) to (0,255,0), which are colour 26 in schemes
// 0 and 1. At depth 24 the highlight leaves the colour unchanged.
TEST(StatusLight, PaintsItsColourInsideABlackOutline) {
  const struct {
    int nDepth;
    bool bOk;
    bool bHighlight;
    QRgb fill;
  } cases[] = {
      {8, true, false, qRgb(0, 128, 0)},  {8, true, true, qRgb(0, 255, 0)},
      {8, false, false, qRgb(128, 0, 0)}, {8, false, true, qRgb(255, 0, 0)},
      {24, true, false, qRgb(0, 255, 0)}, {24, true, true, qRgb(0, 255, 0)},
      {24, false, true, qRgb(255, 0, 0)},
  };
  for (const auto& c : cases) {
    SchemeScope scope(c.nDepth);
    CStatusLight light;
    light.resize(12, 8);
    if (c.bOk) light.SetOk();
    if (c.bHighlight) light.SetHighlight();
    const QImage image = light.grab().toImage();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(11, 7), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 4), c.fill)
        << "depth " << c.nDepth << " ok " << c.bOk << " highlight " << c.bHighlight;
  }
}

TEST(StatusLight, RepaintsOnlyWhenAFlagChanges) {
  SchemeScope scope(24);
  CStatusLight light;
  light.resize(12, 8);
  // Showing and draining events first lets the first paint happen before the counter is installed,
  // so it is not counted.
  light.show();
  QApplication::processEvents();
  int nPaints = 0;
  struct Counter : QObject {
    int* pCount;
    explicit Counter(int* p) : pCount(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*pCount;
      // Returning false passes the paint on to the light, so the filter only counts.
      return false;
    }
  } counter(&nPaints);
  light.installEventFilter(&counter);
  // A new light starts neither ok nor highlighted, so these two calls change nothing and must
  // cause no paint.
  light.ClearOk();  // already clear
  light.ClearHighlight();
  QApplication::processEvents();
  EXPECT_EQ(nPaints, 0);
  // Setting a flag that was clear must cause exactly one paint.
  light.SetOk();
  QApplication::processEvents();
  EXPECT_EQ(nPaints, 1);
}

TEST(TransparentBitmap, TopLeftColourIsLeftOutEverywhere) {
  // Magenta in the corner and in the middle of a blue picture.
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(qRgb(0, 0, 255));
  picture.setPixel(0, 0, qRgb(255, 0, 255));
  picture.setPixel(2, 1, qRgb(255, 0, 255));
  CTransparentBitmap bitmap;
  // The top-left pixel sets the key colour, so both magenta pixels become transparent.
  ASSERT_TRUE(bitmap.LoadImage(picture));
  EXPECT_EQ(bitmap.GetBitmap(), QSize(4, 3));
  const QImage& mask = bitmap.GetMask();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool bKey = (x == 0 && y == 0) || (x == 2 && y == 1);
      // Mask index 0 marks a key pixel and index 1 a pixel that is drawn.
      EXPECT_EQ(mask.pixelIndex(x, y), bKey ? 0 : 1) << x << "," << y;
    }

  QImage target(6, 5, QImage::Format_RGB32);
  target.fill(qRgb(10, 200, 10));
  {
    QPainter painter(&target);
    // Drawing at (1,1) puts picture pixel (x,y) at target (x+1,y+1). So the inner key (2,1) lands
    // on (3,2), and blue picture pixel (1,0) lands on (2,1).
    bitmap.Draw(&painter, 1, 1);
  }
  EXPECT_EQ(target.pixel(1, 1), qRgb(10, 200, 10));  // the key corner shows the target
  EXPECT_EQ(target.pixel(3, 2), qRgb(10, 200, 10));  // the inner key pixel too
  EXPECT_EQ(target.pixel(2, 1), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(0, 0), qRgb(10, 200, 10));  // outside the picture
}

TEST(TransparentBitmap, LoadsTheLogoAndRefusesToDrawUnloaded) {
  MessageCapture capture;
  CTransparentBitmap bitmap;
  QImage target(2, 2, QImage::Format_RGB32);
  QPainter painter(&target);
  // Drawing before any image is loaded fails the assertion.
  EXPECT_THROW(bitmap.Draw(&painter, 0, 0), AssertionFailed);
  // An unknown resource number returns false and throws nothing.
  EXPECT_FALSE(bitmap.LoadBitmap(9999));
  ASSERT_TRUE(bitmap.LoadBitmap(171));
  // A null painter fails the assertion even after a successful load.
  EXPECT_THROW(bitmap.Draw(nullptr, 0, 0), AssertionFailed);
  // Here too the top-left corner holds the key colour, so its mask index is 0.
  EXPECT_EQ(bitmap.GetMask().pixelIndex(0, 0), 0);
}

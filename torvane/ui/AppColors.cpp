/*
 * Keeps a fixed table of 120 colours in two schemes and hands them out by number. InitAppColors
 * picks the scheme once from the screen's colour depth and stores it in file-level state, and
 * GetAppColor then reads the table in that scheme. Until InitAppColors runs, scheme 1 is used.
 */
#include "AppColors.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>

#include "Misc/ErrCode.h"

namespace {

// The table is sized by this count, so every nNumber in kUsedColors must stay below it.
constexpr int kColorCount = 120;
constexpr const char* kSource = "AppColors";

struct NumberedColor {
  uint8_t nNumber;
  QRgb scheme0;
  QRgb scheme1;
};

// The numbers the program draws with; every other number is black.
constexpr NumberedColor kUsedColors[] = {
    {0, qRgb(192, 192, 192), qRgb(0, 0, 0)},        {2, qRgb(255, 255, 255), qRgb(255, 255, 0)},
    {3, qRgb(192, 192, 192), qRgb(255, 255, 0)},    {4, qRgb(88, 88, 88), qRgb(0, 60, 180)},
    {5, qRgb(128, 128, 128), qRgb(0, 51, 153)},     {6, qRgb(255, 247, 157), qRgb(250, 196, 31)},
    {7, qRgb(255, 255, 255), qRgb(255, 255, 0)},    {8, qRgb(192, 192, 192), qRgb(255, 255, 0)},
    {9, qRgb(0, 255, 255), qRgb(0, 255, 255)},      {10, qRgb(0, 255, 255), qRgb(0, 255, 255)},
    {11, qRgb(246, 255, 0), qRgb(250, 196, 31)},    {12, qRgb(246, 255, 0), qRgb(250, 196, 31)},
    {13, qRgb(128, 128, 128), qRgb(70, 82, 150)},   {14, qRgb(128, 128, 128), qRgb(70, 82, 150)},
    {15, qRgb(255, 255, 255), qRgb(177, 186, 235)}, {16, qRgb(255, 255, 255), qRgb(177, 186, 235)},
    {17, qRgb(255, 255, 255), qRgb(0, 255, 255)},   {18, qRgb(128, 128, 128), qRgb(0, 0, 0)},
    {19, qRgb(255, 255, 255), qRgb(55, 111, 222)},  {20, qRgb(192, 192, 192), qRgb(55, 111, 222)},
    {21, qRgb(128, 128, 128), qRgb(0, 51, 153)},    {22, qRgb(128, 128, 128), qRgb(0, 51, 153)},
    {25, qRgb(0, 255, 0), qRgb(0, 255, 0)},         {26, qRgb(0, 128, 0), qRgb(0, 255, 0)},
    {27, qRgb(255, 0, 0), qRgb(255, 0, 0)},         {28, qRgb(128, 0, 0), qRgb(255, 0, 0)},
    {61, qRgb(128, 128, 128), qRgb(75, 75, 75)},    {100, qRgb(0, 255, 255), qRgb(236, 233, 216)},
};

using Scheme = std::array<QRgb, kColorCount>;

// The function-local static builds the table on first use, whatever order files are initialised
// in. Both schemes start all black, and each listed number then overwrites its own slot.
const std::array<Scheme, 2>& Table() {
  static const std::array<Scheme, 2> table = [] {
    std::array<Scheme, 2> t{};
    t[0].fill(qRgb(0, 0, 0));
    t[1].fill(qRgb(0, 0, 0));
    for (const NumberedColor& c : kUsedColors) {
      t[0][c.nNumber] = c.scheme0;
      t[1][c.nNumber] = c.scheme1;
    }
    return t;
  }();
  return table;
}

int g_nScheme = 1;
bool g_bInitialised = false;

}  // namespace

// A depth of 0 or below does not count as low colour, so an unknown depth selects scheme 1. A
// depth of 8 selects scheme 0; 16 or 24 selects scheme 1.
bool IsLowColorDisplay(int nScreenDepth) {
  return nScreenDepth > 0 && nScreenDepth <= 8;
}

void InitAppColors() {
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  // Without a primary screen a depth of 32 is assumed, which chooses scheme 1.
  InitAppColors(pScreen ? pScreen->depth() : 32);
}

void InitAppColors(int nScreenDepth) {
  TORVANE_VERIFY(!g_bInitialised, kSource);
  g_bInitialised = true;
  g_nScheme = IsLowColorDisplay(nScreenDepth) ? 0 : 1;
}

QColor GetAppColor(uint8_t nColor) {
  TORVANE_VERIFY(nColor < kColorCount, kSource);
  return QColor(Table()[g_nScheme][nColor]);
}

int GetColorScheme() {
  return g_nScheme;
}

void ResetAppColorsForTest() {
  g_bInitialised = false;
  g_nScheme = 1;
}

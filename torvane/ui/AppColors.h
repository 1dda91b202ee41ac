// The application colour table: every window that draws itself takes its
// colours from here by number (0-119). Two schemes: 0, sober greys, for
// displays of 256 colours or fewer; 1, blue and yellow, for every other
// display. The scheme is chosen once, before the first window, and kept for
// the whole run.
#pragma once

#include <QColor>

#include <cstdint>

// True for a display of at most 256 colours (a colour depth of 8 bits or
// less).
bool IsLowColorDisplay(int nScreenDepth);

// Chooses the scheme from the colour depth of the primary screen; the second
// form takes the depth (tests). A second call is a broken invariant.
void InitAppColors();
void InitAppColors(int nScreenDepth);

// The colour of a number in the current scheme; 120 or more is a broken
// invariant.
QColor GetAppColor(uint8_t nColor);

// 0 or 1; 1 until InitAppColors has run.
int GetColorScheme();

// Forgets the choice so that a test can choose again; never called by the
// program.
void ResetAppColorsForTest();

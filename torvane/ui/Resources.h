// The program's artwork, compiled in as Qt resources named by their numbers:
// ":/bitmaps/<n>.png" (toolbar 128, logo 171, drop arrow 172, splash 173,
// tile 199, help pictures 200-203, limit lights 205-207, the cam list's
// header 180-182, the "View All Cams" button 222-224, the all-matching-cams
// pictures 209 and 226-232, the search progress picture 234),
// ":/icons/<n>.png"
// (128, 235) and ":/sounds/<n>.wav" (134). All of it is drawn by
// tools/gen_artwork.py.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// Null when the program has no such bitmap.
QImage LoadResourceBitmap(int nId);
QIcon LoadResourceIcon(int nId);
QString ResourceSoundPath(int nId);

// Toolbar 128 is one strip of 16 x 15 buttons: New, Open, Save, Print,
// About, in that order.
constexpr int kToolbarButtonWidth = 16;
constexpr int kToolbarButtonHeight = 15;
QIcon ToolbarIcon(int nButton);
// A bitmap with its magenta, the transparent colour of the program's
// bitmaps, left out.
QPixmap LoadTransparentPixmap(int nId);

/*
 * Loads numbered bitmaps, icons and sound paths from the compiled-in Qt resources, registering
 * them once on first use. It also builds toolbar icons and masked pixmaps from bitmaps in which
 * magenta marks transparency.
 */
#include "Resources.h"

#include <QBitmap>
#include <QPixmap>

static void InitResources() {
  // The resources live in this static library, so they are registered by hand.
  static const bool bDone = [] {
    Q_INIT_RESOURCE(Torvane);
    return true;
  }();
  (void)bDone;
}

QImage LoadResourceBitmap(int nId) {
  InitResources();
  return QImage(QStringLiteral(":/bitmaps/%1.png").arg(nId));
}

QIcon LoadResourceIcon(int nId) {
  InitResources();
  return QIcon(QStringLiteral(":/icons/%1.png").arg(nId));
}

QString ResourceSoundPath(int nId) {
  InitResources();
  return QStringLiteral(":/sounds/%1.wav").arg(nId);
}

QIcon ToolbarIcon(int nButton) {
  const QImage strip = LoadResourceBitmap(128);
  // Button n starts at x = n * 16 in the strip, so Print (n = 3) covers x 48 to 63.
  QImage button =
      strip.copy(nButton * kToolbarButtonWidth, 0, kToolbarButtonWidth, kToolbarButtonHeight)
          .convertToFormat(QImage::Format_ARGB32);
  // Magenta is the transparent colour of the program's bitmaps.
  const QRgb key = qRgb(255, 0, 255);
  for (int y = 0; y < button.height(); ++y)
    for (int x = 0; x < button.width(); ++x)
      if ((button.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF)) button.setPixel(x, y, 0);
  return QIcon(QPixmap::fromImage(button));
}

QPixmap LoadTransparentPixmap(int nId) {
  QPixmap pixmap = QPixmap::fromImage(LoadResourceBitmap(nId));
  // This uses a mask rather than an alpha channel, but the rule is the same: magenta pixels are
  // left out.
  pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
  return pixmap;
}

/*
 * Draws every numbered picture of the program with QPainter instead of loading it: title strips,
 * the about banner, the wizard's watermark and header, the mark at several sizes, the tray stills
 * and animation frames, and the restore and log icons. GetBitmap draws a numbered bitmap through
 * Draw on its first request and keeps it in a static map. GetIcon draws anew at five sizes on each
 * call. LoadSizedBitmap and GetBigWindowIcon prefer a file named by the caller or the settings and
 * fall back to the drawn pictures; an unknown number gives a null image or icon.
 */
#include "ui/UpdaterBitmaps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>

#include "foundation/Settings.h"

namespace UpdaterBitmaps {
namespace {

// A title strip: a gradient with a mark at its right end in the colour of
// the kind of message.
QImage DrawTitle(const QColor& accent) {
  // The strip is 300 by 58 and opaque; fillRect below covers every pixel, so none is left
  // uninitialised.
  QImage image(300, 58, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, image.width(), 0);
  gradient.setColorAt(0, QColor(255, 255, 255));
  // The strip fades from white at the left to a paler accent (lighter(170), 70% brighter) at the
  // right end, where the mark sits.
  gradient.setColorAt(1, accent.lighter(170));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  // The 36-pixel circle ends 12 pixels from the right edge: x from 252 to 288, and y from 11 to
  // 47, which centres it in the 58-pixel height.
  painter.drawEllipse(QRectF(image.width() - 48, 11, 36, 36));
  painter.setBrush(Qt::white);
  // A white bar (y 19 to 33) over a small white square (y 36 to 40), both 4 pixels wide at x 268,
  // inside the circle.
  painter.drawRect(QRectF(image.width() - 32, 19, 4, 14));
  painter.drawRect(QRectF(image.width() - 32, 36, 4, 4));
  return image;
}

// The program's mark: a circular arrow around a down arrow.
QImage DrawMark(int size, const QColor& background) {
  // ARGB32 lets callers pass Qt::transparent, so the mark can be painted over other pictures.
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // Every length scales with size, so one routine serves from 16 up to 96 pixels; the pen is a
  // tenth of the size.
  painter.setPen(QPen(QColor(30, 90, 170), s / 10, Qt::SolidLine, Qt::RoundCap));
  // Qt angles are in sixteenths of a degree: the arc starts at 60 degrees and runs 300
  // counter-clockwise, which leaves a 60-degree gap at the upper right.
  painter.drawArc(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), 60 * 16, 300 * 16);
  QPainterPath arrow;
  arrow.moveTo(s * 0.5, s * 0.72);
  arrow.lineTo(s * 0.32, s * 0.48);
  arrow.lineTo(s * 0.68, s * 0.48);
  arrow.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 150, 60));
  // First the shaft, then the triangular head from the path, pointing down with its tip at 72% of
  // the height.
  painter.drawRect(QRectF(s * 0.44, s * 0.28, s * 0.12, s * 0.22));
  painter.drawPath(arrow);
  return image;
}

QImage DrawBanner() {
  QImage image(330, 60, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), image.height());
  gradient.setColorAt(0, QColor(20, 60, 120));
  gradient.setColorAt(1, QColor(90, 150, 220));
  painter.fillRect(image.rect(), gradient);
  // The transparent 48-pixel mark sits at 8,6, leaving 6 pixels below it in the 60-pixel height.
  painter.drawImage(QPoint(8, 6), DrawMark(48, Qt::transparent));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(22);
  font.setBold(true);
  painter.setFont(font);
  // The text box starts at x = 64, past the mark's right edge at 56.
  painter.drawText(QRect(64, 0, image.width() - 64, image.height()), Qt::AlignVCenter, "Updater");
  return image;
}

// The wizard's tall picture beside its first and last page: a sky over a
// hill, with the program's mark.
QImage DrawWatermark() {
  QImage image(164, 314, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(20, 60, 120));
  sky.setColorAt(0.7, QColor(90, 150, 220));
  sky.setColorAt(1, QColor(200, 225, 250));
  painter.fillRect(image.rect(), sky);
  QPainterPath hill;
  hill.moveTo(0, 250);
  // The hill's top edge runs from y = 250 on the left to y = 220 on the right; the lines below
  // close it along the bottom edge.
  hill.cubicTo(50, 225, 110, 240, 164, 220);
  hill.lineTo(164, 314);
  hill.lineTo(0, 314);
  hill.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 120, 70));
  painter.drawPath(hill);
  // The 96-pixel mark at x = 34 is centred in the 164-pixel width: 34 + 96 + 34 = 164.
  painter.drawImage(QPoint(34, 40), DrawMark(96, Qt::transparent));
  return image;
}

// The strip behind the header of the wizard's other pages: white under the
// title and subtitle, the mark at the right end.
QImage DrawHeader() {
  QImage image(435, 58, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), 0);
  gradient.setColorAt(0, QColor(255, 255, 255));
  // White holds until 60% of the width so the title and subtitle stand on plain white; the tint
  // appears only under the mark.
  gradient.setColorAt(0.6, QColor(255, 255, 255));
  gradient.setColorAt(1, QColor(200, 220, 245));
  painter.fillRect(image.rect(), gradient);
  // x = 435 - 53 = 382 leaves 5 pixels to the right of the 48-pixel mark, the same as the 5 above
  // it.
  painter.drawImage(QPoint(image.width() - 53, 5), DrawMark(48, Qt::transparent));
  return image;
}

// A tray picture: the mark, and over it the sign of the step (for an
// animation, the sign's stage).
QImage DrawTrayPicture(int id, int size) {
  QImage image = DrawMark(size, Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // The badge is the lower-right quarter of the icon; at size 32 it is the square from 16,16 to
  // 32,32.
  const QRectF badge(s * 0.5, s * 0.5, s * 0.5, s * 0.5);
  painter.setPen(Qt::NoPen);
  // The error and ready pictures are stills, a red cross or a green tick, and they return before
  // the animation code.
  if (id == kIconTrayError || id == kIconTrayReady) {
    painter.setBrush(id == kIconTrayError ? QColor(200, 40, 40) : QColor(40, 150, 60));
    painter.drawEllipse(badge);
    painter.setPen(QPen(Qt::white, s / 14, Qt::SolidLine, Qt::RoundCap));
    if (id == kIconTrayError) {
      painter.drawLine(badge.topLeft() + QPointF(s * 0.15, s * 0.15),
                       badge.bottomRight() - QPointF(s * 0.15, s * 0.15));
      painter.drawLine(badge.topRight() + QPointF(-s * 0.15, s * 0.15),
                       badge.bottomLeft() + QPointF(s * 0.15, -s * 0.15));
    } else {
      painter.drawLine(QPointF(s * 0.62, s * 0.76), QPointF(s * 0.71, s * 0.86));
      painter.drawLine(QPointF(s * 0.71, s * 0.86), QPointF(s * 0.9, s * 0.62));
    }
    return image;
  }
  // GetIcon sends only 110 to 128 here, and the two stills have already returned, so id lies in
  // 112 to 128: up to 116 is checking, 117 to 120 downloading, the rest installing. The frame
  // counts 5, 4 and 8 equal the sizes of these runs.
  const bool checking = id <= kIconCheckingLast;
  const bool downloading = !checking && id <= kIconDownloadingLast;
  const int first = checking      ? kIconCheckingFirst
                    : downloading ? kIconDownloadingFirst
                                  : kIconInstallingFirst;
  const int frames = checking ? 5 : downloading ? 4 : 8;
  // The offset within the run; for example 119 is downloading frame 2.
  const int frame = id - first;
  painter.setBrush(QColor(255, 255, 255, 220));
  painter.drawEllipse(badge);
  if (checking) {
    // A dot running round the badge.
    const qreal angle = 2 * 3.14159265 * frame / frames;
    painter.setBrush(QColor(30, 90, 170));
    const QPointF centre = badge.center();
    // Image y points down, so each frame moves the dot 72 degrees clockwise, starting right of the
    // centre at frame 0.
    const QPointF dot(centre.x() + std::cos(angle) * s * 0.15,
                      centre.y() + std::sin(angle) * s * 0.15);
    painter.drawEllipse(dot, s * 0.07, s * 0.07);
  } else if (downloading) {
    // An arrow that moves down.
    painter.setBrush(QColor(40, 150, 60));
    // Each frame moves the arrow down by 5% of the size; at size 32, frame 3 sits 4.8 pixels below
    // frame 0.
    const qreal y = badge.top() + s * 0.08 + frame * s * 0.05;
    QPainterPath arrow;
    arrow.moveTo(badge.center().x(), y + s * 0.22);
    arrow.lineTo(badge.center().x() - s * 0.12, y + s * 0.1);
    arrow.lineTo(badge.center().x() + s * 0.12, y + s * 0.1);
    arrow.closeSubpath();
    painter.drawPath(arrow);
  } else {
    // A ring that fills.
    painter.setPen(QPen(QColor(220, 130, 20), s / 10, Qt::SolidLine, Qt::FlatCap));
    // The ring starts at 12 o'clock and the negative span sweeps it clockwise by (frame+1)/8 of a
    // turn: frame 0 draws 45 degrees, frame 7 the whole ring. 5760/8 is exact, so no rounding
    // occurs.
    painter.drawArc(badge.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08), 90 * 16,
                    -(frame + 1) * 360 * 16 / frames);
  }
  return image;
}

// The restore icon: a counter-clockwise arrow round the program's mark.
QImage DrawRestoreIcon(int size) {
  QImage image = DrawMark(size, Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  painter.setPen(QPen(QColor(200, 90, 20), s / 9, Qt::SolidLine, Qt::RoundCap));
  // This arc lies on a 90% box, outside the mark's own 70% ring, and runs counter-clockwise from
  // 100 to 240 degrees down the left side.
  painter.drawArc(QRectF(s * 0.05, s * 0.05, s * 0.9, s * 0.9), 100 * 16, 140 * 16);
  QPainterPath head;
  // The head is a triangle at the top, pointing left with its tip at 0.24,0.1.
  head.moveTo(s * 0.42, s * 0.0);
  head.lineTo(s * 0.42, s * 0.2);
  head.lineTo(s * 0.24, s * 0.1);
  head.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 90, 20));
  painter.drawPath(head);
  return image;
}

// The log viewer's icon: a sheet with lines of text.
QImage DrawLogIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // qMax keeps strokes at least one pixel wide; at size 16, s/24 alone would be 0.67.
  painter.setPen(QPen(QColor(60, 60, 60), qMax<qreal>(1, s / 24)));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(s * 0.18, s * 0.06, s * 0.64, s * 0.88));
  painter.setPen(QPen(QColor(30, 90, 170), qMax<qreal>(1, s / 16)));
  for (int line = 0; line < 5; ++line) {
    const qreal y = s * (0.22 + 0.14 * line);
    // The lines alternate between ending at 72% and at 60% of the width, like ragged text.
    painter.drawLine(QPointF(s * 0.28, y), QPointF(s * (line % 2 ? 0.6 : 0.72), y));
  }
  return image;
}

// The tray menu's picture in front of "About Updater...".
QImage DrawMenuPicture(bool checked) {
  // An opaque 16-pixel mark; the checked variant puts it on light blue instead of white.
  QImage image = DrawMark(16, checked ? QColor(230, 240, 255) : QColor(255, 255, 255));
  return image;
}

QImage Draw(int id) {
  switch (id) {
    case kBitmapWatermark:
      return DrawWatermark();
    case kBitmapHeader:
      return DrawHeader();
    case kBitmapConfirmTitle:
      return DrawTitle(QColor(40, 110, 200));
    case kBitmapErrorTitle:
      return DrawTitle(QColor(200, 40, 40));
    case kBitmapInfoTitle:
      return DrawTitle(QColor(40, 150, 80));
    case kBitmapWarningTitle:
      return DrawTitle(QColor(220, 160, 20));
    case kBitmapProxyAuthTitle:
      return DrawTitle(QColor(110, 70, 170));
    case kBitmapAboutBanner:
      return DrawBanner();
    case kBitmapAboutPicture:
      return DrawMark(32, QColor(255, 255, 255));
    case kBitmapAboutPicture2:
      return DrawMark(32, QColor(230, 240, 255));
    // Magenta stands for the transparent parts.
    case kBitmapLanguage:
      // The RGB32 result has no alpha channel, so the magenta fill is the only thing that marks
      // the background.
      return DrawMark(48, QColor(255, 0, 255)).convertToFormat(QImage::Format_RGB32);
    case kBitmapAboutItem:
    case kBitmapAboutItemChecked:
      return DrawMenuPicture(id == kBitmapAboutItemChecked);
    default:
      // Any other number, the icon numbers included, gives a null QImage, and GetBitmap caches
      // that result like any other.
      return QImage();
  }
}

}  // namespace

QImage GetBitmap(int id) {
  // The function-local map fills lazily and is never cleared; each returned QImage shares its data
  // implicitly with the cached copy.
  static std::map<int, QImage> cache;
  auto it = cache.find(id);
  if (it == cache.end()) it = cache.emplace(id, Draw(id)).first;
  return it->second;
}

QIcon GetIcon(int id) {
  // The tray range covers 110 to 128: the two stills and every animation frame.
  const bool tray = id >= kIconTrayError && id <= kIconInstallingLast;
  if (id != kIconProgram && id != kIconRestore && id != kIconLogViewer && !tray) return QIcon();
  QIcon icon;
  // Five sizes in one QIcon let Qt pick the nearest one for the tray, the menus and the title bar.
  for (int size : {16, 22, 32, 48, 64}) {
    QImage image = tray                   ? DrawTrayPicture(id, size)
                   : id == kIconRestore   ? DrawRestoreIcon(size)
                   : id == kIconLogViewer ? DrawLogIcon(size)
                                          : DrawMark(size, Qt::transparent);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QImage LoadSizedBitmap(const std::string& file, int width, int height, int fallbackId) {
  if (!file.empty()) {
    QImage image(QString::fromStdString(file));
    // A file of any other size is not scaled but ignored; a 100 by 300 image asked for a 164 by
    // 314 slot falls back to the drawn bitmap.
    if (!image.isNull() && image.width() == width && image.height() == height) return image;
  }
  return GetBitmap(fallbackId);
}

QIcon GetBigWindowIcon() {
  const std::string file = CSettings::GetInstance().GetIcon();
  if (!file.empty()) {
    QImage image(QString::fromStdString(file));
    if (!image.isNull()) {
      // Unlike LoadSizedBitmap, this accepts any size and stretches it to 64 by 64 without keeping
      // the aspect ratio.
      return QIcon(QPixmap::fromImage(
          image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
  }
  return GetIcon(kIconProgram);
}

}  // namespace UpdaterBitmaps

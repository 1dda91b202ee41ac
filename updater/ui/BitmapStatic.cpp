/*
 * Turns an image into a pixmap whose pixels of kTransparentColor are fully transparent, plus a
 * mask marking those pixels, and paints it at the widget's top-left corner. SetBitmap looks up a
 * numbered bitmap and hands it to SetImage, which rebuilds both members on every call.
 */
#include "ui/BitmapStatic.h"

#include <QPainter>

#include "ui/UpdaterBitmaps.h"

CBitmapStatic::CBitmapStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

bool CBitmapStatic::SetBitmap(int id) {
  return SetImage(UpdaterBitmaps::GetBitmap(id));
}

bool CBitmapStatic::SetImage(const QImage& image) {
  // Both are cleared first, so a null image leaves nothing drawn and an empty mask.
  m_bitmap = QPixmap();
  m_mask = QBitmap();
  if (image.isNull()) {
    update();
    return false;
  }
  // RGB32 stores every pixel with alpha 0xFF, so the comparisons against the opaque 0xFFFF00FF
  // below match however the source stored alpha.
  const QImage colours = image.convertToFormat(QImage::Format_RGB32);
  // Set bits where the transparent colour is.
  m_mask = QBitmap::fromImage(colours.createMaskFromColor(kTransparentColor, Qt::MaskInColor));
  // The picture with its transparent pixels cleared, drawn over the parent.
  QImage picture = colours.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      // Zero is fully transparent in ARGB32.
      if (line[x] == kTransparentColor) line[x] = 0;
    }
  }
  m_bitmap = QPixmap::fromImage(picture);
  update();
  return true;
}

void CBitmapStatic::paintEvent(QPaintEvent*) {
  if (m_bitmap.isNull()) return;
  QPainter painter(this);
  // A bitmap larger than the widget is cut at its right and bottom edges.
  const QSize size = m_bitmap.size().boundedTo(this->size());
  painter.drawPixmap(QPoint(0, 0), m_bitmap, QRect(QPoint(0, 0), size));
}

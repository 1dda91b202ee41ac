/*
 * Turns a picture into an ARGB image and a one-bit mask: every pixel matching the top-left pixel's
 * colour is cleared to transparent in the image and marked 0 in the mask, and the image is then
 * drawn at a given point.
 */
#include "TransparentBitmap.h"

#include <QPainter>

#include "Misc/ErrCode.h"
#include "Resources.h"

bool CTransparentBitmap::LoadBitmap(int nId) {
  return LoadImage(LoadResourceBitmap(nId));
}

bool CTransparentBitmap::LoadImage(const QImage& image) {
  if (image.isNull()) return false;
  QImage picture = image.convertToFormat(QImage::Format_ARGB32);
  // Alpha is forced opaque before comparing, so only a pixel's RGB decides whether it matches the
  // key.
  const QRgb key = picture.pixel(0, 0) | 0xFF000000u;
  QImage mask(picture.size(), QImage::Format_Mono);
  mask.setColor(0, qRgb(0, 0, 0));
  mask.setColor(1, qRgb(255, 255, 255));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const bool bKey = (picture.pixel(x, y) | 0xFF000000u) == key;
      mask.setPixel(x, y, bKey ? 0 : 1);
      if (bKey) picture.setPixel(x, y, 0);
    }
  }
  m_image = picture;
  m_mask = mask;
  return true;
}

void CTransparentBitmap::Draw(QPainter* pPainter, int x, int y) const {
  TORVANE_VERIFY(pPainter != nullptr && !m_image.isNull() && !m_mask.isNull(), "TransparentBitmap");
  pPainter->drawImage(x, y, m_image);
}

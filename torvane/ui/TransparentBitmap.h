// A bitmap drawn with the colour of its top-left pixel left out (the logo on
// the menu bar). Every pixel of that colour is transparent, inside the
// picture too.
#pragma once

#include <QImage>
#include <QSize>

class QPainter;

class CTransparentBitmap {
 public:
  CTransparentBitmap() = default;
  virtual ~CTransparentBitmap() = default;

  // Loads a bitmap resource by number (Resources.h) and builds the mask;
  // false when there is no such bitmap.
  bool LoadBitmap(int nId);
  // The same for a picture at hand.
  bool LoadImage(const QImage& image);

  // The picture's width and height.
  QSize GetBitmap() const { return m_image.size(); }
  // The mask: white (bit 1) where the picture shows, black (0) where it is
  // transparent.
  const QImage& GetMask() const { return m_mask; }

  // Draws the picture with its top-left corner at (x, y). A null painter or
  // a bitmap not loaded is a broken invariant.
  void Draw(QPainter* pPainter, int x, int y) const;

 private:
  QImage m_image;  // the picture, its key-coloured pixels made transparent
  QImage m_mask;   // one bit a pixel
};

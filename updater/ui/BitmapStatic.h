// A static that shows a bitmap whose magenta pixels are transparent, so the
// parent's background shows through them.
#pragma once

#include <QBitmap>
#include <QPixmap>
#include <QWidget>

class CBitmapStatic : public QWidget {
 public:
  static constexpr QRgb kTransparentColor = 0xFFFF00FF;

  explicit CBitmapStatic(QWidget* parent = nullptr);

  // One of Updater's numbered bitmaps; false (and nothing shown) for a
  // number that names none.
  bool SetBitmap(int id);
  // The picture itself; false for a null image.
  bool SetImage(const QImage& image);

  const QBitmap& GetMask() const { return m_mask; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_bitmap;
  QBitmap m_mask;
};

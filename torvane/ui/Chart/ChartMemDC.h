// The off-screen surface that every chart drawing goes into: an image with a
// painter, plus the small colour and rectangle types the chart code shares.
//
// The drawing keeps to the pixel rules the chart's arithmetic was made for:
// no antialiasing, 1-pixel pens with flat caps (a line leaves out its end
// pixel), rectangles with exclusive right and bottom edges, text anchored at
// its top-left corner. Colours are kept as 0x00BBGGRR words and converted
// when they reach the painter.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

using COLORREF = uint32_t;  // 0x00BBGGRR

constexpr COLORREF ChartRGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline int ChartRed(COLORREF c) {
  return static_cast<int>(c & 0xFF);
}
inline int ChartGreen(COLORREF c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
inline int ChartBlue(COLORREF c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
inline QColor ToQColor(COLORREF c) {
  return QColor(ChartRed(c), ChartGreen(c), ChartBlue(c));
}
// The colour of an image pixel (0xAARRGGBB) as a colour word.
inline COLORREF FromQRgb(QRgb rgb) {
  return ChartRGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// The area inside a polygon (even-odd rule), for hit and tip regions.
QRegion ChartPolygonRegion(const std::vector<QPoint>& points);

// Each of red, green and blue less 30, not below 0.
COLORREF DarkenColor(COLORREF color);
// Each of red, green and blue halved.
COLORREF HalveColor(COLORREF color);

// A rectangle whose right and bottom edges lie just outside it.
struct ChartRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  void Deflate(int n) {
    left += n;
    top += n;
    right -= n;
    bottom -= n;
  }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  bool Contains(QPoint p) const {
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
  }
  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  static ChartRect FromQRect(const QRect& r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
  }
  bool operator==(const ChartRect&) const = default;
};

class CChartMemDC {
 public:
  // A surface of that size; a size of 0 (or less) gives a one-pixel surface.
  // What it holds before the first drawing is undefined: fill it first.
  CChartMemDC(int width, int height);
  virtual ~CChartMemDC();
  CChartMemDC(const CChartMemDC&) = delete;
  CChartMemDC& operator=(const CChartMemDC&) = delete;

  const QImage& Image() const { return m_image; }
  // Ends the drawing and hands over the image without copying it.
  QImage TakeImage();
  QPainter& Painter() { return m_painter; }
  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }

  void SetPen(COLORREF color, int width = 1);
  void SetNullPen();
  void SetBrush(COLORREF color);
  void SetNullBrush();
  void SetFont(const QFont& font);
  const QFont& GetFont() const { return m_font; }
  void SetTextColor(COLORREF color) { m_textColor = color; }

  void MoveTo(int x, int y) { m_pos = QPoint(x, y); }
  // Draws from the current position to (x, y), leaving out (x, y) itself;
  // returns the previous position.
  QPoint LineTo(int x, int y);
  void FillSolidRect(const ChartRect& rect, COLORREF color);
  // Filled with the brush and outlined with the pen.
  void Polygon(const std::vector<QPoint>& points);
  // Each segment leaves out its end point, so the last point is not drawn.
  void Polyline(const std::vector<QPoint>& points);
  void Ellipse(const ChartRect& box);
  // A pie segment of the box's ellipse, clockwise from one angle to another
  // (degrees clockwise from 12 o'clock).
  void Pie(const ChartRect& box, double fromDegrees, double toDegrees);
  // Text in one line with its top-left corner at (x, y).
  void TextOut(int x, int y, const QString& text);
  QSize MeasureText(const QString& text) const;
  // Plain copy of an image with its top-left corner at (x, y).
  void BitBlt(int x, int y, const QImage& source);
  void BitBlt(int x, int y, const QImage& source, const QRect& sourceRect);
  void StretchBlt(const QRect& target, const QImage& source);
  void DrawIcon(int x, int y, const QImage& icon);

 private:
  QImage m_image;
  QPainter m_painter;
  QFont m_font;
  QFontMetrics m_metrics;
  COLORREF m_textColor = 0;
  QPoint m_pos;
};

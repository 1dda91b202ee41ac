/*
 * Wraps a QPainter on an off-screen 32-bit RGB image and gives it device-context-style drawing
 * calls. Colours come as COLORREF values, and a current position links LineTo and Polyline. Text
 * goes out in its own text colour, with metrics kept in step with the font. The painter stays
 * active from construction until TakeImage or destruction ends it. TakeImage moves the image out,
 * so it comes after all drawing. Antialiasing is off for shapes and text, keeping edges on whole
 * pixels.
 */
#include "Chart/ChartMemDC.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

QRegion ChartPolygonRegion(const std::vector<QPoint>& points) {
  return QRegion(QPolygon(QList<QPoint>(points.begin(), points.end())), Qt::OddEvenFill);
}

COLORREF DarkenColor(COLORREF color) {
  // Each channel drops by 30, stopping at 0: (20, 100, 250) becomes (0, 70, 220).
  auto down = [](int v) { return std::max(v - 30, 0); };
  return ChartRGB(down(ChartRed(color)), down(ChartGreen(color)), down(ChartBlue(color)));
}

COLORREF HalveColor(COLORREF color) {
  // Each channel is halved with integer division: (255, 101, 0) becomes (127, 50, 0).
  return ChartRGB(ChartRed(color) / 2, ChartGreen(color) / 2, ChartBlue(color) / 2);
}

CChartMemDC::CChartMemDC(int width, int height)
    : m_image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32),
      m_metrics(m_font, &m_image) {
  m_painter.begin(&m_image);
  m_painter.setRenderHint(QPainter::Antialiasing, false);
  m_painter.setRenderHint(QPainter::TextAntialiasing, false);
  // Starts with a pen of colour 0 and no brush, so filled shapes need SetBrush first.
  SetPen(0);
  SetNullBrush();
}

CChartMemDC::~CChartMemDC() {
  if (m_painter.isActive()) m_painter.end();
}

QImage CChartMemDC::TakeImage() {
  if (m_painter.isActive()) m_painter.end();
  return std::move(m_image);
}

void CChartMemDC::SetPen(COLORREF color, int width) {
  QPen pen(ToQColor(color));
  pen.setWidth(width);
  // Flat caps keep a line from reaching past its end points by half the pen width.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  m_painter.setPen(pen);
}

void CChartMemDC::SetNullPen() {
  m_painter.setPen(Qt::NoPen);
}

void CChartMemDC::SetBrush(COLORREF color) {
  m_painter.setBrush(ToQColor(color));
}

void CChartMemDC::SetNullBrush() {
  m_painter.setBrush(Qt::NoBrush);
}

void CChartMemDC::SetFont(const QFont& font) {
  // An equal font skips rebuilding the metrics. The metrics are taken against the image, so
  // measuring matches drawing.
  if (font == m_font) return;
  m_font = font;
  m_metrics = QFontMetrics(m_font, &m_image);
  m_painter.setFont(font);
}

QPoint CChartMemDC::LineTo(int x, int y) {
  const QPoint previous = m_pos;
  m_pos = QPoint(x, y);
  if (previous == m_pos) return previous;
  // The painter covers the span between the two points; a line drawn leftwards
  // or upwards must still start on its first pixel and stop short of its last.
  if (previous.y() == y && x < previous.x()) {
    // Moving left from (10, 5) to (3, 5) hands the painter (4, 5) to (11, 5).
    m_painter.drawLine(QPoint(x + 1, y), QPoint(previous.x() + 1, y));
  } else if (previous.x() == x && y < previous.y()) {
    m_painter.drawLine(QPoint(x, y + 1), QPoint(x, previous.y() + 1));
  } else {
    m_painter.drawLine(previous, m_pos);
  }
  return previous;
}

void CChartMemDC::FillSolidRect(const ChartRect& rect, COLORREF color) {
  if (rect.IsEmpty()) return;
  m_painter.fillRect(rect.ToQRect(), ToQColor(color));
}

void CChartMemDC::Polygon(const std::vector<QPoint>& points) {
  if (points.empty()) return;
  m_painter.drawPolygon(points.data(), static_cast<int>(points.size()));
}

void CChartMemDC::Polyline(const std::vector<QPoint>& points) {
  if (points.size() < 2) return;
  m_painter.drawPolyline(points.data(), static_cast<int>(points.size()));
  // The current position moves to the last point, so a following LineTo continues from there.
  // Fewer than two points leave it unchanged.
  m_pos = points.back();
}

void CChartMemDC::Ellipse(const ChartRect& box) {
  if (box.IsEmpty()) return;
  m_painter.drawEllipse(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
}

void CChartMemDC::Pie(const ChartRect& box, double fromDegrees, double toDegrees) {
  if (box.IsEmpty()) return;
  // Angles run clockwise from 12 o'clock. The span is brought into (0, 360], so 30 to 10 gives 340
  // and equal angles give a full circle.
  double span = toDegrees - fromDegrees;  // clockwise
  span = std::fmod(span, 360.0);
  if (span <= 0.0) span += 360.0;
  // The painter counts counter-clockwise from 3 o'clock in 1/16 degrees.
  const int start = static_cast<int>(std::lround((90.0 - fromDegrees) * 16.0));
  // From 0 to 90 gives start 1440 (12 o'clock) and extent -1440, a quarter turn clockwise to 3
  // o'clock.
  const int extent = -static_cast<int>(std::lround(span * 16.0));
  m_painter.drawPie(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1), start, extent);
}

void CChartMemDC::TextOut(int x, int y, const QString& text) {
  if (text.isEmpty()) return;
  const QPen pen = m_painter.pen();
  m_painter.setPen(ToQColor(m_textColor));
  // y is the top of the text, but the painter draws at the baseline, so the ascent is added. The
  // shape pen is restored afterwards.
  m_painter.drawText(QPoint(x, y + m_metrics.ascent()), text);
  m_painter.setPen(pen);
}

QSize CChartMemDC::MeasureText(const QString& text) const {
  return QSize(m_metrics.horizontalAdvance(text), m_metrics.height());
}

void CChartMemDC::BitBlt(int x, int y, const QImage& source) {
  const auto mode = m_painter.compositionMode();
  // Source mode copies the pixels as they are instead of blending them, and the mode that was in
  // use is put back.
  m_painter.setCompositionMode(QPainter::CompositionMode_Source);
  m_painter.drawImage(x, y, source);
  m_painter.setCompositionMode(mode);
}

void CChartMemDC::BitBlt(int x, int y, const QImage& source, const QRect& sourceRect) {
  const auto mode = m_painter.compositionMode();
  m_painter.setCompositionMode(QPainter::CompositionMode_Source);
  m_painter.drawImage(QPoint(x, y), source, sourceRect);
  m_painter.setCompositionMode(mode);
}

void CChartMemDC::StretchBlt(const QRect& target, const QImage& source) {
  if (target.isEmpty() || source.isNull()) return;
  const auto mode = m_painter.compositionMode();
  m_painter.setCompositionMode(QPainter::CompositionMode_Source);
  m_painter.drawImage(target, source);
  m_painter.setCompositionMode(mode);
}

void CChartMemDC::DrawIcon(int x, int y, const QImage& icon) {
  // The icon is drawn in the current composition mode, so it blends with what lies under it
  // instead of replacing it.
  if (!icon.isNull()) m_painter.drawImage(x, y, icon);
}

/*
 * Renders the plot and drives its mouse handling. Render and the export Draw both go through
 * DrawInto, which fills the surface and draws the axes, then hand the surface to the series list,
 * which draws series and icons and leaves hit and tip regions on the points. Render keeps the
 * result as the screen image that paintEvent only copies. In mode 512 the series list reads and
 * writes the scroll flag, the range flag and the saved data-area picture through pointers set by
 * SetChartType, so SetChartType must run before the first render in that mode.
 */
#include "Chart/ChartPlotWnd.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// Measured with the tip's own font, the one Draw later sets on the surface, so the centred text
// fits; e.g. an advance of 60 and a height of 14 give a 68 by 18 tip.
void CChartToolTipWnd::SetText(const QString& text) {
  const QFontMetrics fm(m_font);
  resize(fm.horizontalAdvance(text) + 8, fm.height() + 4);
  m_text = text;
  update();
}

// Fills the whole tip and centres the text one pixel below the middle, then draws a bevel: a black
// outer edge along the bottom and right, a darkened shadow one pixel inside it, and a white
// highlight along the left and top.
void CChartToolTipWnd::Draw(CChartMemDC& dc) {
  const ChartRect c{0, 0, width(), height()};
  dc.FillSolidRect(c, m_backColor);
  dc.SetFont(m_font);
  dc.SetTextColor(m_textColor);
  const QSize size = dc.MeasureText(m_text);
  dc.TextOut((c.Width() - size.width()) / 2, (c.Height() - size.height()) / 2 + 1, m_text);
  dc.SetPen(0);
  dc.MoveTo(c.left, c.bottom - 1);
  // LineTo leaves out its end pixel, so this row stops at right - 2 and the next segment, which
  // starts at right - 1, fills the corner.
  dc.LineTo(c.right - 1, c.bottom - 1);
  // Ends at top - 1 so that, with the end pixel left out, the right edge still reaches row 0.
  dc.LineTo(c.right - 1, c.top - 1);
  dc.SetPen(DarkenColor(m_backColor));
  dc.MoveTo(c.right - 2, c.top + 1);
  dc.LineTo(c.right - 2, c.bottom - 2);
  dc.LineTo(c.left, c.bottom - 2);
  dc.SetPen(0xFFFFFF);
  dc.MoveTo(c.left + 1, c.bottom - 3);
  dc.LineTo(c.left + 1, c.top + 1);
  dc.LineTo(c.right - 2, c.top + 1);
}

// Mouse tracking delivers move events with no button held, which the hover tips need.
CChartPlotWnd::CChartPlotWnd(QWidget* parent) : CChartElementWnd(parent), m_toolTip(this) {
  setMouseTracking(true);
  m_toolTip.hide();
  m_toolTip.SetBackColor(0xC6FFFF);
  m_toolTip.SetFont(10, QStringLiteral("Arial"), 0);
  // The tip only shows; the mouse belongs to the plot underneath.
  m_toolTip.setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Only mode 512 gets pointers to the plot's scroll flag, range flag and data-area picture; every
// other mode clears them, and the area drawing tests each pointer before use.
void CChartPlotWnd::SetChartType(int type) {
  m_drawType = m_seriesList.SetChartType(type);
  if (m_drawType == 512) {
    m_seriesList.m_pMayScroll = &m_mayScroll;
    m_seriesList.m_pRangeChanged = &m_rangeChanged;
    m_seriesList.m_pDataAreaImage = &m_dataAreaImage;
  } else {
    m_seriesList.m_pMayScroll = nullptr;
    m_seriesList.m_pRangeChanged = nullptr;
    m_seriesList.m_pDataAreaImage = nullptr;
  }
}

int CChartPlotWnd::SetFont(uint8_t size, const QString& faceName, int style) {
  const int result = CChartElementWnd::SetFont(size, faceName, style);
  m_verticalFont = m_font;  // turned by the painter where it is used
  m_axisSet.m_verticalFont = m_verticalFont;
  m_axisSet.m_labelFont = m_font;
  return result;
}

// Sets m_rect to the whole widget, which resizeEvent reads to tell whether a drawing has happened,
// and leaves a 5-pixel margin. DrawAxes gets the box by pointer, and the box it leaves is returned
// as the data area.
ChartRect CChartPlotWnd::DrawInto(CChartMemDC& dc) {
  m_rect = {0, 0, width(), height()};
  dc.FillSolidRect(m_rect, m_backColor);
  dc.SetFont(m_font);
  dc.SetTextColor(m_textColor);
  ChartRect box = m_rect;
  box.Deflate(5);
  // Bars are placed by point index: with 3 points the X range becomes 0 to 4 with one tick per
  // unit, so every index has its own slot and neither end bar touches the edge.
  if (m_drawType == 2) {
    double minimum = 0.0;
    double maximum = m_seriesList.GetMaxPointCount() + 1.0;
    m_axisSet.SetRange(CHART_X_AXIS, minimum, maximum);
    m_axisSet.SetTickSteps(CHART_X_AXIS, 1.0, 1.0);
  }
  m_axisSet.DrawAxes(&dc, &box);
  return box;
}

void CChartPlotWnd::Render() {
  CChartMemDC dc(width(), height());
  const ChartRect box = DrawInto(dc);
  // Tested after DrawAxes and before the series draw, which reads both flags: on a Y range change
  // the area drawing stops scrolling and draws its polygons in full.
  if (m_axisSet.m_yMin != m_axisSet.m_prevYMin || m_axisSet.m_yMax != m_axisSet.m_prevYMax) {
    m_mayScroll = false;
    m_rangeChanged = true;
  }
  m_seriesList.Draw(&dc, &m_axisSet);
  m_seriesList.DrawIcons(&dc, &m_axisSet);
  // Only an add that dropped the oldest point arms scrolling for the next render; otherwise the
  // flag keeps its value.
  if (m_seriesList.m_lastAddResult == 1 && m_drawType == 512) m_mayScroll = true;
  m_dataRect = box;
  // Only the rolling area drawing reads the data area back.
  if (m_drawType == 512)
    m_dataAreaImage = box.IsEmpty() ? QImage() : dc.Image().copy(box.ToQRect());
  // The data-area copy above has to come first, because TakeImage hands the surface's image over;
  // an empty data box stores a null image, which the area drawing skips.
  m_screenImage = dc.TakeImage();
  update();
}

// The range flag is set so an area chart draws each polygon in full instead of reusing the screen
// picture; m_screenImage and m_dataRect stay untouched.
void CChartPlotWnd::Draw(CChartMemDC& dc) {
  DrawInto(dc);
  m_rangeChanged = true;
  m_seriesList.Draw(&dc, &m_axisSet);
  m_seriesList.DrawIcons(&dc, &m_axisSet);
}

void CChartPlotWnd::paintEvent(QPaintEvent*) {
  // While frozen, nothing is painted, not even the cached image.
  if (m_frozen) return;
  QPainter painter(this);
  if (m_screenImage.isNull()) return;
  painter.drawImage(0, 0, m_screenImage);
}

// The saved data-area picture no longer fits the new size, so scrolling is turned off. m_rect
// stays empty until the first DrawInto, so a resize before any drawing renders nothing.
void CChartPlotWnd::resizeEvent(QResizeEvent*) {
  m_mayScroll = false;
  if (!m_rect.IsEmpty()) Render();
}

CChartPoint* CChartPlotWnd::HitTest(QPoint p) const {
  // Rolling modes keep no hit regions, and pie modes 5 and 6 search only series 0. Series and
  // points are searched newest first, so what was drawn last, and lies on top, wins.
  if (m_drawType == 256 || m_drawType == 512) return nullptr;
  const int seriesCount = m_seriesList.GetSeriesCount();
  const int last = (m_drawType == 5 || m_drawType == 6) ? std::min(seriesCount, 1) : seriesCount;
  const int maxPoints = m_seriesList.GetMaxPointCount();
  for (int s = last - 1; s >= 0; --s) {
    const auto& points = m_seriesList.m_series[s]->m_points;
    // Starts one past the longest series, a value the size test skips. In mode 513 only a series'
    // first point carries a region, so k stays 0.
    for (int i = maxPoints; i >= 0; --i) {
      const int k = m_drawType == 513 ? 0 : i;
      if (k >= static_cast<int>(points.size())) continue;
      CChartPoint* point = points[k].get();
      if (!point->hitRegion.isEmpty() && point->hitRegion.contains(p)) return point;
    }
  }
  return nullptr;
}

void CChartPlotWnd::ShowTip(QPoint p) {
  CChartPoint* point = HitTest(p);
  if (!point) {
    m_toolTip.hide();
    m_pLastTipPoint = nullptr;
    return;
  }
  // The same point keeps the tip where it already is, so the tip does not jump while the mouse
  // moves inside one point.
  if (point == m_pLastTipPoint) return;
  const QRect b = point->tipRegion.boundingRect();
  const ChartRect box = ChartRect::FromQRect(b);
  m_toolTip.SetText(popupText ? popupText(point) : QStringLiteral("MessageTextHere"));
  const int tw = m_toolTip.width();
  const int th = m_toolTip.height();
  int x = 0, y = 0;
  if (m_drawType == 5 || m_drawType == 6) {
    // Pie tips go left of and above the tip box, with their bottom-right corner at the box's
    // top-left; a box at or left of x = 0 (or y = 0) uses the negated edge instead.
    x = box.left < 1 ? -box.left : box.left - tw;
    y = box.top < 1 ? -box.top : box.top - th;
  } else {
    // The mask keeps the tool-tip bit, so these cases need it. Styles 0x101 to 0x108 put the tip
    // inside a corner of the box (the default 0x108 gives bottom right). Styles 0x111 to 0x118 put
    // it just above or below the box on the same side. Anything else centres it.
    switch (m_style & 0x11F) {
      case 0x101:
        x = box.left;
        y = box.top;
        break;
      case 0x102:
        x = box.left;
        y = box.bottom - th;
        break;
      case 0x104:
        x = box.right - tw;
        y = box.top;
        break;
      case 0x108:
        x = box.right - tw;
        y = box.bottom - th;
        break;
      case 0x111:
        x = box.left;
        y = box.top - th;
        break;
      case 0x112:
        x = box.left;
        y = box.bottom;
        break;
      case 0x114:
        x = box.right - tw;
        y = box.top - th;
        break;
      case 0x118:
        x = box.right - tw;
        y = box.bottom;
        break;
      default:
        x = (box.left + box.right) / 2 - tw / 2;
        y = (box.top + box.bottom) / 2 - th / 2;
        break;
    }
  }
  const ChartRect c{0, 0, width(), height()};
  // A tip past an edge is moved back to 10 pixels inside that edge; e.g. in a 300-wide plot, a
  // 68-wide tip at x 250 would end at 318, so it moves to 222.
  if (x < c.left) x = c.left + 10;
  if (y < c.top) y = c.top + 10;
  if (x + tw > c.right) x = c.right - tw - 10;
  if (y + th > c.bottom) y = c.bottom - th - 10;
  m_toolTip.move(x, y);
  m_toolTip.show();
  m_toolTip.raise();
  m_pLastTipPoint = point;
}

void CChartPlotWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Ctrl with the left button starts a drag that turns the view, except in modes 1 and 5; the
    // press is accepted either way.
    if (m_drawType != 1 && m_drawType != 5 && (event->modifiers() & Qt::ControlModifier))
      m_dragging = true;
    event->accept();
    return;
  }
  event->ignore();  // the chart takes the right button
}

void CChartPlotWnd::mouseReleaseEvent(QMouseEvent* event) {
  // The release is passed on so the parent sees it too.
  if (event->button() == Qt::LeftButton) m_dragging = false;
  event->ignore();
}

void CChartPlotWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // A left double-click on a point reports that point and stops here.
    if (CChartPoint* point = HitTest(event->position().toPoint())) {
      if (onPointClicked) onPointClicked(point);
      event->accept();
      return;
    }
  }
  event->ignore();  // on to the chart, which tells its parent
}

void CChartPlotWnd::mouseMoveEvent(QMouseEvent* event) {
  // Ignored first, so every move also reaches the parent whatever happens below.
  event->ignore();
  if (m_drawType == 256 || m_drawType == 512) return;
  const QPoint p = event->position().toPoint();
  if ((m_style & kPlotToolTips) && !m_dragging) {
    ShowTip(p);
  } else {
    m_toolTip.hide();
  }
  // A drag lasts only while both Ctrl and the left button are held.
  if (!((event->modifiers() & Qt::ControlModifier) && (event->buttons() & Qt::LeftButton)))
    m_dragging = false;
  if (!m_dragging || width() <= 0 || height() <= 0) return;
  // The position maps to 0 to 90 across each side: x 200 in a 400-wide plot gives 45. In mode 6
  // the same values set pie depth (kept within 0 to 100) and tilt (kept within 5 to 49.5), so y
  // 300 of 400 gives 67.5 and a tilt of 49.5.
  const double a = p.x() * 90.0 / width();
  const double b = p.y() * 90.0 / height();
  if (m_drawType != 6) {
    m_axisSet.m_angleX = a;
    m_axisSet.m_angleY = b;
  } else {
    m_seriesList.SetPieDepth(a);
    m_seriesList.SetPieTilt(b);
  }
  if (onRefreshRequest) onRefreshRequest();
}

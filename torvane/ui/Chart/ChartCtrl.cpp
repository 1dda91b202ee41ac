/*
 * Hosts a chart as a widget made of four child elements (title, footer, legend and plot) that
 * share one axis set and one series list. AddSeries and AddPoint feed both the legend and the
 * series list. Refresh re-applies the axis flags, rescales autoscaled axes from the list's bounds,
 * redraws the children and lays them out again in RecalcLayout. RenderImage composes the children
 * into one offscreen image, which SaveAsBitmap writes as a 32-bit BMP through WriteBmpFile. The
 * plot's callbacks are forwarded as the control's signals.
 */
#include "Chart/ChartCtrl.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Misc/TextFile.h"

namespace {

// The colours of the sunken border, outer and inner ring.
constexpr COLORREF kEdgeShadow = 0xA0A0A0;
constexpr COLORREF kEdgeHighlight = 0xFFFFFF;
constexpr COLORREF kEdgeDarkShadow = 0x696969;
constexpr COLORREF kEdgeLight = 0xE3E3E3;

void PutLe16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::filesystem::path ToPath(const QString& path) {
  return std::filesystem::path(path.toStdString());
}

}  // namespace

// Writes a 54-byte header (a 14-byte file header and a 40-byte info header), then the rows
// bottom-up as a positive height requires. Each pixel is blue, green, red and a zero byte, so rows
// need no padding. A 100 by 50 image has 400-byte rows and 20000 pixel bytes, giving a file size
// of 20054. Any failure removes the target file.
bool WriteBmpFile(const QString& path, const QImage& source) {
  const std::filesystem::path target = ToPath(path);
  auto fail = [&] {
    std::error_code ec;
    std::filesystem::remove(target, ec);
    return false;
  };
  if (source.isNull() || source.width() <= 0 || source.height() <= 0) return fail();
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const uint64_t rowBytes = static_cast<uint64_t>(image.width()) * 4;
  const uint64_t imageSize = rowBytes * static_cast<uint64_t>(image.height());
  // The file size field is 32 bits wide, so larger images are refused.
  if (imageSize + 54 > UINT32_MAX) return fail();

  std::array<unsigned char, 54> header{};
  header[0] = 'B';
  header[1] = 'M';
  PutLe32(&header[2], static_cast<uint32_t>(imageSize + 54));
  PutLe32(&header[10], 54);
  PutLe32(&header[14], 40);
  PutLe32(&header[18], static_cast<uint32_t>(image.width()));
  PutLe32(&header[22], static_cast<uint32_t>(image.height()));
  PutLe16(&header[26], 1);
  PutLe16(&header[28], 32);
  PutLe32(&header[30], 0);  // uncompressed
  PutLe32(&header[34], static_cast<uint32_t>(imageSize));

  CSafeFileWriter writer;
  if (!writer.Open(target)) return fail();
  FILE* fp = writer.Get();
  if (std::fwrite(header.data(), 1, header.size(), fp) != header.size()) return fail();
  std::vector<unsigned char> row(rowBytes);
  for (int y = image.height() - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      row[4 * x] = static_cast<unsigned char>(qBlue(line[x]));
      row[4 * x + 1] = static_cast<unsigned char>(qGreen(line[x]));
      row[4 * x + 2] = static_cast<unsigned char>(qRed(line[x]));
      row[4 * x + 3] = 0;
    }
    if (std::fwrite(row.data(), 1, row.size(), fp) != row.size()) return fail();
  }
  if (!writer.Commit()) return fail();
  return true;
}

CChartCtrl::CChartCtrl(QWidget* parent)
    : QWidget(parent), m_title(this), m_footer(this), m_legend(this), m_plot(this) {
  m_legend.m_arrangement = 1;
  // The children have zero size until the first RecalcLayout places them.
  for (CChartElementWnd* element :
       std::initializer_list<CChartElementWnd*>{&m_plot, &m_title, &m_footer, &m_legend}) {
    element->setGeometry(0, 0, 0, 0);
    element->SetFont(10, QStringLiteral("Arial"), 0);
    element->SetTextColor(0xFFFFFF);
    element->SetBackColor(0);
  }
  m_legend.SetMaxShares(20, 10);
  m_plot.onPointClicked = [this](CChartPoint* point) { emit pointClicked(point); };
  m_plot.popupText = [this](CChartPoint* point) { return GetPopupText(point); };
  m_plot.onRefreshRequest = [this] { Refresh(); };
}

CChartCtrl::~CChartCtrl() = default;

QString CChartCtrl::GetPopupText(CChartPoint* point) const {
  // The placeholder is returned unless both a popup callback and a point exist; the callback may
  // edit the text.
  QString text = QStringLiteral("MessageTextHere");
  if (m_popupText && point) m_popupText(*point, text);
  return text;
}

int CChartCtrl::AddSeries(const QString& name, COLORREF color) {
  m_legend.AddEntry(name, color);
  return SeriesList().AddSeries(name, color);
}

int CChartCtrl::AddPoint(CChartPoint* point, int series) {
  // Modes 256 and 512 are the rolling modes set by SetChartType. Outside them, each point of
  // series 0 gets a legend entry.
  const bool feedsLegend = series == 0 && m_chartMode != 256 && m_chartMode != 512;
  if (feedsLegend) m_legend.AddPointEntry(point->label, point->color);
  const int result = SeriesList().AddPoint(point, series);
  // A result of 1 removes legend entry 0. Any non-zero result marks the window full, which stops
  // the clock axis from labelling its exact ends.
  if (feedsLegend && result == 1) m_legend.RemovePointEntry(0);
  Axes().m_windowFull = result != 0;
  return result;
}

// In these modes the depth and angle setters do nothing.
bool CChartCtrl::IsFlatMode() const {
  const int m = m_chartMode;
  return m == 256 || m == 512 || m == 1 || m == 513 || m == 3 || m == 5;
}

void CChartCtrl::SetDepth(uint8_t pixels) {
  if (IsFlatMode()) return;
  Axes().m_depth = pixels;
  m_plot.update();
}

void CChartCtrl::SetDepthAngleX(double degrees) {
  if (IsFlatMode()) return;
  Axes().m_angleX = degrees;
  m_plot.update();
}

void CChartCtrl::SetDepthAngleY(double degrees) {
  if (IsFlatMode()) return;
  Axes().m_angleY = degrees;
  m_plot.update();
}

void CChartCtrl::SetChartType(int type) {
  // Cleared first so that IsFlatMode reads 0 and the depth setters below run whatever the previous
  // type was.
  m_chartMode = 0;
  if (type == 256) type = 16;
  if (type == 512) type = 17;
  // Types 2 and 6 get 50 px of depth at 50 degrees and a new X flag word; every other type is
  // flat.
  if (type == 2 || type == 6) {
    SetDepth(50);
    SetDepthAngleX(50.0);
    SetDepthAngleY(50.0);
    Axes().SetFlags(0x100001E3);
  } else {
    SetDepth(0);
    SetDepthAngleX(0.0);
    SetDepthAngleY(0.0);
  }
  // Types 5 and 6 get kModeNoAxes and the others get kModeDrawAxes. Rolling types add a clock bit
  // and record mode 256 or 512.
  uint32_t modeWord = (type == 5 || type == 6) ? 0x80000002 : 0x80000001;
  if (IsRollingLineType(type)) {
    modeWord += 0x100;
    m_chartMode = 256;
  } else if (IsRollingAreaType(type)) {
    modeWord += 0x200;
    m_chartMode = 512;
  } else {
    m_chartMode = type;
  }
  Axes().SetFlags(modeWord);
  m_plot.SetChartType(type);
}

void CChartCtrl::SetAxisFlags(uint32_t flags) {
  // A word without the X tag is taken as a Y word.
  if (!(flags & CHART_X_AXIS)) flags |= CHART_Y_AXIS;
  Axes().SetFlags(flags);
  if (flags & kAxisAutoScale) RescaleAxes(flags);
}

void CChartCtrl::SetChildColor(COLORREF color) {
  m_plot.SetBackColor(color);
  m_title.SetBackColor(color);
  m_footer.SetBackColor(color);
  m_legend.SetBackColor(color);
}

void CChartCtrl::RescaleAxes(uint32_t flags) {
  CChartSeriesList& list = SeriesList();
  CChartAxisSet& axes = Axes();
  if (flags & CHART_X_AXIS) {
    double minimum = 0.0, maximum = 0.0;
    bool scale = true;
    if (m_chartMode == 1 || m_chartMode == 513) {
      // In index modes the axis spans 0 to the last index rounded up, so 37 points give 36, which
      // rounds to 40.
      const int n = list.GetMaxPointCount();
      // Without points there is no last index to round; the axis keeps 0..10.
      maximum = n > 0 ? RoundToNiceValue(n - 1, false) : 10.0;
    } else if (m_chartMode == 256 || m_chartMode == 512) {
      minimum = list.m_xMin;
      maximum = list.m_xMax;
      // With no data, minimum is above maximum. Both ends are then set to the current time, and
      // SetRange widens them by its epsilon.
      if (minimum > maximum + kChartEpsilon) minimum = maximum = static_cast<double>(list.Now());
    } else {
      scale = false;
    }
    if (scale) {
      axes.SetRange(CHART_X_AXIS, minimum, maximum);
      // The list gets the same shift, so its values are in axis units.
      list.m_xOffset = axes.m_xShift;
      if (m_chartMode == 256 || m_chartMode == 512) {
        axes.SetTickSteps(CHART_X_AXIS, 1.0, 10.0);
      } else {
        axes.SetTickSteps(CHART_X_AXIS, 0.1 * maximum, 0.2 * maximum);
      }
    }
  }
  if (flags & CHART_Y_AXIS) {
    double minimum = 0.0, maximum = 10.0;
    // Without data (the bounds still at their empty extremes) the axis
    // keeps 0..10 rather than scaling to the largest doubles.
    if (list.m_yMin <= list.m_yMax) {
      // Bounds of 12..87 round to 10..90, and SetRange turns that into 0..80 and writes 80 back.
      // The tick steps are therefore 8 and 16.
      minimum = RoundToNiceValue((flags & kAxisFromZero) ? 0.0 : list.m_yMin, true);
      maximum = RoundToNiceValue(list.m_yMax, false);
    }
    axes.SetRange(CHART_Y_AXIS, minimum, maximum);
    list.m_yOffset = axes.m_yShift;
    axes.SetTickSteps(CHART_Y_AXIS, 0.1 * maximum, 0.2 * maximum);
  }
}

void CChartCtrl::RecalcLayout(const ChartRect* area) {
  ChartRect work{0, 0, width(), height()};
  if (HasBorder()) work.Deflate(2);
  // A given area replaces the border-inset rectangle.
  if (area) work = *area;
  const int h = work.Height();
  // Title and footer each take a tenth of the height. At 300 px the title ends at 30 and the
  // footer starts at 270.
  const int tenth = static_cast<int>(std::trunc(0.1 * h));
  const int ninth = static_cast<int>(std::trunc(0.9 * h));
  m_titleRect = m_footerRect = m_legendRect = m_plotRect = work;
  m_legend.SetRect(work);
  const bool side = m_legendPosition == LEGEND_LEFT || m_legendPosition == LEGEND_RIGHT;

  if (m_legendVisible) {
    if (side) {
      // A side legend is first shortened by the title and footer, so CalcSize measures against the
      // height that remains.
      ChartRect own = work;
      if (m_titleVisible) own.top += tenth;
      if (m_footerVisible) own.bottom -= tenth;
      m_legend.SetRect(own);
    }
    ChartRect need;
    m_legend.CalcSize(need);
    // The 20 px margin is added only where the legend needs space.
    const int needH = need.Height() != 0 ? need.Height() + 20 : 0;
    const int needW = need.Width() != 0 ? need.Width() + 20 : 0;
    switch (m_legendPosition) {
      case LEGEND_TOP:
        m_legendRect.bottom = needH;
        break;
      case LEGEND_BOTTOM:
        m_legendRect.top = h - needH;
        break;
      case LEGEND_LEFT:
        m_legendRect.right = needW;
        break;
      case LEGEND_RIGHT:
        m_legendRect.left = work.Width() - needW;
        break;
      default:
        break;
    }
    if (side) {
      if (m_titleVisible) m_legendRect.top = tenth;
      if (m_footerVisible) m_legendRect.bottom = ninth;
    }
  } else {
    m_legendRect = {};
  }

  if (m_titleVisible) {
    if (m_legendVisible && m_legendPosition == LEGEND_TOP) {
      // The title sits below a top legend: a legend 60 px high puts the title at 60..90.
      m_titleRect.top = m_legendRect.bottom;
      m_titleRect.bottom = m_legendRect.bottom + tenth;
    } else {
      m_titleRect.bottom = tenth;
    }
  } else {
    m_titleRect = {};
  }

  if (m_footerVisible) {
    if (m_legendVisible && m_legendPosition == LEGEND_BOTTOM) {
      m_footerRect.bottom = m_legendRect.top;
      m_footerRect.top = m_legendRect.top - tenth;
    } else {
      m_footerRect.top = ninth;
    }
  } else {
    m_footerRect = {};
  }

  if (m_legendVisible) {
    switch (m_legendPosition) {
      case LEGEND_TOP:
        m_plotRect.top = m_legendRect.bottom;
        break;
      case LEGEND_BOTTOM:
        m_plotRect.bottom = m_legendRect.top;
        break;
      case LEGEND_LEFT:
        m_plotRect.left = m_legendRect.right;
        break;
      case LEGEND_RIGHT:
        m_plotRect.right = m_legendRect.left;
        break;
      default:
        break;
    }
  }
  // Title and footer bound the plot last, after the legend.
  if (m_titleVisible) m_plotRect.top = m_titleRect.bottom;
  if (m_footerVisible) m_plotRect.bottom = m_footerRect.top;

  auto place = [](QWidget& w, const ChartRect& r) {
    // Sizes that come out negative when rectangles overlap are clamped to 0.
    w.setGeometry(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    w.show();
  };
  place(m_legend, m_legendRect);
  place(m_title, m_titleRect);
  place(m_footer, m_footerRect);
  place(m_plot, m_plotRect);
}

void CChartCtrl::Refresh() {
  // Each axis's stored word is re-applied, and autoscaled axes are rescaled from the current data
  // before drawing.
  for (uint32_t tag : {CHART_X_AXIS, CHART_Y_AXIS}) {
    const uint32_t flags = Axes().GetFlags(tag);
    Axes().SetFlags(flags);
    if (flags & kAxisAutoScale) RescaleAxes(flags);
  }
  m_title.update();
  m_footer.update();
  m_legend.update();
  m_plot.Render();
  RecalcLayout();
}

void CChartCtrl::InvalidateAll(bool relayout) {
  m_title.update();
  m_footer.update();
  m_legend.update();
  m_plot.update();
  if (relayout) RecalcLayout();
}

void CChartCtrl::DrawBorder(CChartMemDC& dc) const {
  const int w = width();
  const int h = height();
  // Draws a two-pixel sunken edge. The outer ring is shadow at top and left and highlight at
  // bottom and right; the inner ring uses dark shadow and light.
  dc.FillSolidRect({0, 0, w - 1, 1}, kEdgeShadow);
  dc.FillSolidRect({0, 0, 1, h - 1}, kEdgeShadow);
  dc.FillSolidRect({0, h - 1, w, h}, kEdgeHighlight);
  dc.FillSolidRect({w - 1, 0, w, h}, kEdgeHighlight);
  dc.FillSolidRect({1, 1, w - 2, 2}, kEdgeDarkShadow);
  dc.FillSolidRect({1, 1, 2, h - 2}, kEdgeDarkShadow);
  dc.FillSolidRect({1, h - 2, w - 1, h - 1}, kEdgeLight);
  dc.FillSolidRect({w - 2, 1, w - 1, h - 1}, kEdgeLight);
}

void CChartCtrl::paintEvent(QPaintEvent*) {
  if (!HasBorder() || width() <= 0 || height() <= 0) return;
  CChartMemDC dc(width(), height());
  dc.FillSolidRect({0, 0, width(), height()}, m_plot.GetBackColor());
  DrawBorder(dc);
  QPainter painter(this);
  const QImage& image = dc.Image();
  // Only the four border strips, each 2 px wide, are copied to the widget; the children cover the
  // interior.
  painter.drawImage(QRect(0, 0, width(), 2), image, QRect(0, 0, width(), 2));
  painter.drawImage(QRect(0, height() - 2, width(), 2), image, QRect(0, height() - 2, width(), 2));
  painter.drawImage(QRect(0, 0, 2, height()), image, QRect(0, 0, 2, height()));
  painter.drawImage(QRect(width() - 2, 0, 2, height()), image, QRect(width() - 2, 0, 2, height()));
}

QImage CChartCtrl::RenderImage() {
  CChartMemDC dc(width(), height());
  dc.FillSolidRect({0, 0, width(), height()}, m_plot.GetBackColor());
  const std::array<std::pair<CChartElementWnd*, const ChartRect*>, 4> parts{
      {{&m_title, &m_titleRect},
       {&m_plot, &m_plotRect},
       {&m_legend, &m_legendRect},
       {&m_footer, &m_footerRect}}};
  for (const auto& [element, rect] : parts) {
    if (rect->IsEmpty()) continue;
    // Each child draws into an image of its own size, which is then copied to its layout position.
    CChartMemDC part(rect->Width(), rect->Height());
    element->Draw(part);
    dc.BitBlt(rect->left, rect->top, part.Image());
  }
  if (HasBorder()) DrawBorder(dc);
  // copy() gives the result its own pixels, apart from dc, which is destroyed on return.
  return dc.Image().copy();
}

// Returns 0 on success and 1 on failure. A null image makes WriteBmpFile fail.
int CChartCtrl::SaveAsBitmap(const QString& path) {
  if (width() <= 0 || height() <= 0) {
    WriteBmpFile(path, QImage());  // leaves no older picture behind
    return 1;
  }
  return WriteBmpFile(path, RenderImage()) ? 0 : 1;
}

void CChartCtrl::resizeEvent(QResizeEvent*) {
  RecalcLayout();
}

void CChartCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Positions are reported in the parent's coordinates.
    emit rightClicked(mapToParent(event->position().toPoint()), event->modifiers());
  }
}

void CChartCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    emit doubleClicked(mapToParent(event->position().toPoint()), event->modifiers());
  }
}

/*
 * Shows a small HTML-like text in a widget, laid out and painted by CHtmlLayout through two Qt
 * adapters: CQtMeasurer supplies text sizes and font metrics, and CQtCanvas draws text runs and
 * filled rectangles. Each paint rebuilds m_links, the link rectangles that the hover timer and
 * mouse presses then test against, so the links reflect only the last paint. The hover timer polls
 * the cursor to switch between the hand and arrow cursors. A left click on a link emits linkOpened
 * and hands the target to OpenTarget.
 */
#include "ui/HtmlStatic.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/AsciiText.h"
#include "ui/HyperLink.h"
#include "ui/LinkTarget.h"

namespace {

// A negative height is taken by its magnitude and the pixel size is at least 1, so -13 and 13 both
// give 13 px and 0 gives 1 px.
QFont ToQFont(const SHtmlFont& font) {
  QFont qfont(QString::fromStdString(font.face));
  qfont.setPixelSize(std::max(1, font.height < 0 ? -font.height : font.height));
  qfont.setBold(font.bold);
  qfont.setItalic(font.italic);
  qfont.setUnderline(font.underline);
  qfont.setStrikeOut(font.strikeOut);
  return qfont;
}

class CQtMeasurer : public IHtmlMeasurer {
 public:
  // Builds fresh metrics on every call: the width is the horizontal advance of the UTF-8 text and
  // the height is the font's line height, not the height of the glyphs.
  SHtmlTextSize Measure(const SHtmlFont& font, std::string_view text) override {
    const QFontMetrics metrics(ToQFont(font));
    return {metrics.horizontalAdvance(QString::fromUtf8(text.data(), text.size())),
            metrics.height()};
  }
  int GetAscent(const SHtmlFont& font) override { return QFontMetrics(ToQFont(font)).ascent(); }
  int GetDescent(const SHtmlFont& font) override { return QFontMetrics(ToQFont(font)).descent(); }
};

class CQtCanvas : public IHtmlCanvas {
 public:
  explicit CQtCanvas(QPainter& painter) : m_painter(painter) {}
  void DrawText(const SHtmlFont& font, ColorRef color, int x, int y,
                std::string_view text) override {
    const QFont qfont = ToQFont(font);
    m_painter.setFont(qfont);
    m_painter.setPen(ToQColor(color));
    // The layout gives y as the top of the text box, but drawText expects a baseline, so the
    // ascent is added: y 10 with ascent 12 draws at baseline 22.
    m_painter.drawText(QPoint(x, y + QFontMetrics(qfont).ascent()),
                       QString::fromUtf8(text.data(), text.size()));
  }
  void FillRect(ColorRef color, int x, int y, int width, int height) override {
    m_painter.fillRect(QRect(x, y, width, height), ToQColor(color));
  }

 private:
  QPainter& m_painter;
};

// Only red, green and blue are kept; alpha is dropped.
ColorRef FromQColor(const QColor& color) {
  return MakeColorRef(color.red(), color.green(), color.blue());
}

}  // namespace

CHtmlStatic::CHtmlStatic(QWidget* parent) : QWidget(parent) {
  // Tracking makes mouseMoveEvent fire without a button held, so mouseHovered is emitted for every
  // move over the control.
  setMouseTracking(true);
  setAutoFillBackground(false);
  m_hoverTimer.setInterval(kHoverInterval);
  // The timer is started by paintEvent once links exist; each tick compares the cursor with
  // m_links.
  connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnHoverTimer(); });
  ResetColors();
}

void CHtmlStatic::ResetColors() {
  m_background = FromQColor(palette().color(QPalette::Window));
  m_textColor = FromQColor(palette().color(QPalette::WindowText));
}

void CHtmlStatic::SetWindowText(const QString& text) {
  // The links are cleared so rectangles of the old text cannot catch a click, and repaint runs the
  // paint at once, which rebuilds them for the new text.
  ResetColors();
  m_links.clear();
  m_overLink = false;
  unsetCursor();
  m_text = text;
  repaint();
}

ColorRef CHtmlStatic::SetBackgroundColorText(const std::string& color) {
  return SetBackgroundColor(CHtmlColor::Parse(color));
}

ColorRef CHtmlStatic::SetBackgroundColor(ColorRef color) {
  // Kept only: the text is always drawn over what lies beneath.
  const ColorRef previous = m_background;
  m_background = color;
  return previous;
}

ColorRef CHtmlStatic::SetTextColorText(const std::string& color) {
  return SetTextColor(CHtmlColor::Parse(color));
}

ColorRef CHtmlStatic::SetTextColor(ColorRef color) {
  const ColorRef previous = m_textColor;
  m_textColor = color;
  // Unlike the background setter, this schedules a paint, because the text colour goes into
  // CHtmlLayout::Paint.
  update();
  return previous;
}

void CHtmlStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  CQtMeasurer measurer;
  CQtCanvas canvas(painter);
  CHtmlLayout layout(measurer, &canvas);
  const QFont base = font();
  SHtmlFont baseFont;
  baseFont.face = base.family().toStdString();
  // Stored negative; uses the pixel size if the font has one, otherwise the metrics height (a
  // point-sized font reports no pixel size). ToQFont turns it positive again.
  baseFont.height = -(base.pixelSize() > 0 ? base.pixelSize() : QFontMetrics(base).height());
  layout.Paint(m_text.toStdString(), baseFont, m_textColor, width(), height());
  // Replaced on every paint, so hover and click tests always use the latest layout.
  m_links = layout.GetLinks();
  // The timer is started only when this paint produced links and it is not already running.
  if (!m_links.empty() && !m_hoverTimer.isActive()) m_hoverTimer.start();
}

void CHtmlStatic::OnHoverTimer() {
  if (m_links.empty()) return;
  // The global cursor position is mapped into widget coordinates to match the link rectangles.
  const QPoint at = mapFromGlobal(QCursor::pos());
  bool over = false;
  for (const SHtmlLink& link : m_links) {
    if (link.rect.Contains(at.x(), at.y())) over = true;
  }
  // The cursor changes only on a transition, so ticks while resting on or off a link do nothing;
  // leaving a link also repaints.
  if (over && !m_overLink) {
    setCursor(Qt::PointingHandCursor);
    m_overLink = true;
  } else if (!over && m_overLink) {
    unsetCursor();
    m_overLink = false;
    repaint();
  }
}

void CHtmlStatic::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  emit mouseHovered(event->position().toPoint());
}

void CHtmlStatic::mousePressEvent(QMouseEvent* event) {
  // Presses with any other button are ignored.
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // The first link whose rectangle holds the point wins; linkOpened is emitted before opening,
  // whatever OpenTarget returns.
  for (const SHtmlLink& link : m_links) {
    if (!link.rect.Contains(at.x(), at.y())) continue;
    emit linkOpened(QString::fromStdString(link.target));
    OpenTarget(link.target);
    return;
  }
}

bool CHtmlStatic::OpenTarget(const std::string& target) {
  std::string_view rest = target;
  // Only a leading quote is dropped, for the prefix test. OpenLinkTarget receives the unchanged
  // target and strips both quotes itself. "\"app:Close\"" matches the prefix without regard to
  // case and returns false.
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  // Application commands: the table of them is empty in Updater.
  if (rest.size() >= 4 && platform::AsciiEqualNoCase(rest.substr(0, 4), "APP:")) return false;
  return OpenLinkTarget(target);
}

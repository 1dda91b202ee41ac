/*
 * Implements the skinned notice window. The constructor settles the work area, builds the HTML
 * description child and wires two timers, then loads the skin, which sizes, places and masks the
 * window. Show switches to fade-in. Each fade tick raises the opacity until it passes the maximum,
 * then the hold timer counts down the show time in 100 ms ticks before FadeOut reuses the fade
 * timer to lower the opacity until the window hides. m_fadeState (0 in, 1 out) and m_hovered are
 * shared by the timers and the mouse handlers, which pause and resume the hold.
 */
#include "ui/NotifyDlg.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextLayout>

#include "platform/AsciiText.h"
#include "ui/HtmlStatic.h"
#include "ui/HyperLink.h"

namespace {

// Word-wrapped lines inside the rectangle; the last line that fits ends in
// an ellipsis when text is left over.
void DrawWrappedTitle(QPainter& painter, const QRect& rect, const QString& text) {
  if (rect.isEmpty() || text.isEmpty()) return;
  const QFontMetrics metrics(painter.font());
  QTextLayout layout(text, painter.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  struct SLine {
    int start;
    int length;
    qreal y;
  };
  std::vector<SLine> lines;
  bool cut = false;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(rect.width());
    // A line that overflows the height is dropped only when another line is already kept, so the
    // first line is always drawn, clipped, even in a rectangle shorter than it.
    if (y + line.height() > rect.height() && !lines.empty()) {
      cut = true;
      break;
    }
    lines.push_back({line.textStart(), line.textLength(), y});
    y += line.height();
  }
  layout.endLayout();
  painter.save();
  painter.setClipRect(rect);
  for (size_t i = 0; i < lines.size(); ++i) {
    const SLine& line = lines[i];
    QString part = text.mid(line.start, line.length);
    if (cut && i + 1 == lines.size()) {
      // The last kept line is elided from its start to the end of the whole text, so its ellipsis
      // stands for everything that did not fit.
      part = metrics.elidedText(text.mid(line.start), Qt::ElideRight, rect.width());
    }
    // line.y is the top of the line within the rectangle; adding the ascent turns it into the
    // baseline that drawText expects.
    painter.drawText(QPointF(rect.left(), rect.top() + line.y + metrics.ascent()), part);
  }
  painter.restore();
}

}  // namespace

CNotifyDlg::CNotifyDlg(const QString& skinPath, const QRect& workArea)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground, false);
  setMouseTracking(true);
  m_workArea = workArea;
  // The default empty rectangle means no work area was given; the primary screen's available
  // geometry is used instead.
  if (m_workArea.isEmpty()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      m_workArea = screen->availableGeometry();
  }
  m_description = new CHtmlStatic(this);
  m_description->setGeometry(QRect());
  // Hover over the description child counts as hover over the notice, so resting on the text also
  // holds it.
  connect(m_description, &CHtmlStatic::mouseHovered, this, [this](QPoint) { OnHover(); });

  m_fadeTimer.setInterval(kFadeTickMilliseconds);
  m_holdTimer.setInterval(kHoldTickMilliseconds);
  connect(&m_fadeTimer, &QTimer::timeout, this, [this] { OnFadeTimer(); });
  connect(&m_holdTimer, &QTimer::timeout, this, [this] { OnHoldTimer(); });
  // Starting at zero opacity makes the first Show fade in from invisible.
  setWindowOpacity(0);
  SetSkin(skinPath);
}

bool CNotifyDlg::SetSkin(const QString& path) {
  m_skin = path.isEmpty() ? QImage() : QImage(path);
  const QSize size = m_skin.isNull() ? QSize(0, 0) : m_skin.size();
  // For example, a 300 x 120 skin in a work area at (0, 0) of 1920 x 1040 moves to (1610, 910).
  setFixedSize(size);
  // From the work area's edges, wherever the area begins.
  move(m_workArea.x() + m_workArea.width() - size.width() - kEdgeGap,
       m_workArea.y() + m_workArea.height() - size.height() - kEdgeGap);
  UpdateMask();
  return !m_skin.isNull();
}

void CNotifyDlg::SetTitle(const QString& title) {
  m_title = title;
  repaint();
}

void CNotifyDlg::SetDescription(const QString& description) {
  m_description->SetWindowText(description);
}

void CNotifyDlg::SetTitleColor(ColorRef color) {
  m_titleColor = color;
}

void CNotifyDlg::SetTitleRect(const QRect& rect) {
  m_titleRect = rect;
}

void CNotifyDlg::SetDescriptionRect(const QRect& rect) {
  m_description->setGeometry(rect);
}

void CNotifyDlg::SetCloseRect(const QRect& rect) {
  m_closeRect = rect;
}

void CNotifyDlg::SetTransparency(int value) {
  // For example, 300 or -1 become 255, while 0 is kept and leaves the notice fully transparent.
  m_maxOpacity = value < 0 || value > 255 ? 255 : value;
}

void CNotifyDlg::SetTransparentColor(ColorRef color) {
  m_transparentColor = color;
  UpdateMask();
}

void CNotifyDlg::SetTitleFont(const std::string& face, int points, const std::string& style) {
  const std::string lower = platform::AsciiLower(style);
  QFont font(QString::fromStdString(face));
  if (points > 0) font.setPointSize(points);
  font.setItalic(lower.find("italic") != std::string::npos);
  // Matching is by substring, so "Bold Italic" turns on both bold and italic.
  font.setWeight(lower.find("bold") != std::string::npos ? QFont::Bold : QFont::Normal);
  font.setUnderline(lower.find("underline") != std::string::npos);
  font.setStrikeOut(lower.find("strikeout") != std::string::npos);
  m_titleFont = font;
}

void CNotifyDlg::Show() {
  m_fadeState = 0;
  m_holdTimer.stop();
  m_fadeTimer.start();
}

void CNotifyDlg::OnFadeTimer() {
  if (m_fadeState == 0) {
    // The window is shown on the first fade tick rather than in Show, and only when a skin is
    // loaded.
    if (!isVisible() && !m_skin.isNull()) show();
    m_opacity += m_fadeInStep;
    // With step 10 and maximum 200, tick 21 reaches 210 and is clamped to 200. A show time of 30
    // then lasts 31 hold ticks, since the counter must drop below zero.
    if (m_opacity > m_maxOpacity) {
      m_opacity = m_maxOpacity;
      m_fadeTimer.stop();
      m_holdCounter = m_showTime;
      // A mouse that already rests on the notice holds it.
      if (!m_hovered) m_holdTimer.start();
    }
  } else {
    m_opacity -= m_fadeOutStep;
    if (m_opacity < 0) {
      m_opacity = 0;
      // Hiding and stopping the fade timer together make IsShowing false once the fade-out
      // completes.
      hide();
      m_fadeTimer.stop();
    }
  }
  ApplyOpacity();
}

void CNotifyDlg::OnHoldTimer() {
  if (--m_holdCounter < 0) FadeOut();
}

void CNotifyDlg::FadeOut() {
  m_holdTimer.stop();
  m_fadeState = 1;
  m_fadeTimer.start();
}

void CNotifyDlg::ApplyOpacity() {
  setWindowOpacity(m_opacity / 255.0);
}

void CNotifyDlg::UpdateMask() {
  if (m_skin.isNull()) {
    clearMask();
    return;
  }
  const QColor key(GetRedValue(m_transparentColor), GetGreenValue(m_transparentColor),
                   GetBlueValue(m_transparentColor));
  // Pixels of the key colour, magenta by default, are cut out of the window's shape.
  const QImage mask = m_skin.createMaskFromColor(key.rgb(), Qt::MaskInColor);
  setMask(QBitmap::fromImage(mask));
}

void CNotifyDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_skin.isNull()) painter.drawImage(QPoint(0, 0), m_skin);
  painter.setFont(m_titleFont);
  painter.setPen(ToQColor(m_titleColor));
  DrawWrappedTitle(painter, m_titleRect, m_title);
}

void CNotifyDlg::OnHover() {
  // Hover during a fade-out is ignored, so a notice that is leaving cannot be held.
  if (m_fadeState != 0) return;
  m_hovered = true;
  m_holdTimer.stop();
}

void CNotifyDlg::enterEvent(QEnterEvent*) {
  OnHover();
}

void CNotifyDlg::leaveEvent(QEvent*) {
  if (!m_hovered) return;
  m_hovered = false;
  // The rest of the hold time runs on; a fade-in still running starts it.
  if (m_fadeState == 0 && !m_fadeTimer.isActive()) m_holdTimer.start();
}

void CNotifyDlg::mouseMoveEvent(QMouseEvent* event) {
  setCursor(m_closeRect.contains(event->position().toPoint()) ? Qt::PointingHandCursor
                                                              : Qt::ArrowCursor);
  OnHover();
}

void CNotifyDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_closeRect.contains(event->position().toPoint())) {
    // Clearing the hover flag keeps the next Show's fade-in from finding it set and skipping the
    // hold timer.
    m_hovered = false;
    FadeOut();
  }
}

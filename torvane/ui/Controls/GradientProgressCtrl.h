// A progress bar whose filled part is a multi-colour gradient, with the value
// as text over the bar (one colour over the filled part, one over the empty
// part), the same value in a tool tip, and a snake mode in which a block
// travels from end to end. Owners drive it with the progress-bar messages
// (Message) as they would the platform's own control: ranges are swapped
// into order, positions clamped, old ranges returned packed in two words.
//
// CProgressPainter holds the bar's state and paints it, knowing nothing of
// windows; CGradientProgressCtrl is the widget, whose style bits are its
// window style.
#pragma once

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "Controls/ColorGradient.h"

// Progress-bar messages and their packing.
constexpr unsigned PBM_SETRANGE = 0x0401;
constexpr unsigned PBM_SETPOS = 0x0402;
constexpr unsigned PBM_DELTAPOS = 0x0403;
constexpr unsigned PBM_SETSTEP = 0x0404;
constexpr unsigned PBM_STEPIT = 0x0405;
constexpr unsigned PBM_SETRANGE32 = 0x0406;
constexpr unsigned PBM_GETRANGE = 0x0407;
constexpr unsigned PBM_GETPOS = 0x0408;
constexpr unsigned PBM_SETBARCOLOR = 0x0409;
constexpr unsigned PBM_SETBKCOLOR = 0x2001;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_GETTEXT = 0x000D;
constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

struct PBRANGE {
  int iLow = 0;
  int iHigh = 0;
};

// Style bits of the bar.
constexpr uint32_t PBS_VERTICAL = 0x0004;
constexpr uint32_t PBS_TEXT_LEFT = 0x0010;
constexpr uint32_t PBS_TEXT_RIGHT = 0x0020;
constexpr uint32_t PBS_TEXT_TOP = 0x0040;
constexpr uint32_t PBS_TEXT_BOTTOM = 0x0080;
constexpr uint32_t PBS_TEXT_PERCENT = 0x0100;
constexpr uint32_t PBS_TEXT_POSITION = 0x0200;
constexpr uint32_t PBS_TEXT_INSIDE = 0x1000;  // inside the filled part, when it fits
constexpr uint32_t PBS_STRETCH_GRADIENT = 0x2000;
constexpr uint32_t PBS_REVERSED = 0x4000;
constexpr uint32_t PBS_SNAKE = 0x8000;

// The text of a value through a format with one integer conversion ("%d",
// "%5d"...): "%%" gives "%", the first integer conversion the value, and
// anything else stays as written.
std::string FormatIntegerText(const std::string& format, int nValue);

class CProgressPainter : public CColorGradient {
 public:
  CProgressPainter();
  ~CProgressPainter() override = default;

  virtual uint32_t GetStyle() const { return m_nStyle; }
  virtual void ModifyStyle(uint32_t nRemove, uint32_t nAdd) {
    m_nStyle = (m_nStyle & ~nRemove) | nAdd;
  }

  // Lower is the smaller of the two; the position is clamped into the range.
  void SetRange(int a, int b);
  int GetLower() const { return m_nLower; }
  int GetUpper() const { return m_nUpper; }
  int GetPos() const { return m_nPos; }
  // Each returns the old position.
  int SetPos(int nPos);
  int OffsetPos(int nDelta);
  int StepIt() { return OffsetPos(m_nStep); }
  int SetStep(int nStep);
  int GetSnakeTail() const { return m_nSnakeTail; }

  // Paints the whole bar over rect.
  void Draw(QPainter& painter, const QRect& rect);

  // The text shown for the current state (empty: none): the format applied
  // to the percentage or the position, as the style asks. An empty range
  // has no percentage.
  std::string GetDisplayText(const std::string& format, uint32_t nTextBits) const;

  COLORREF m_bkColor;
  COLORREF m_barTextColor;  // text over the filled part
  COLORREF m_bkTextColor;   // text over the empty part
  int m_nSnakeLength = 40;
  int m_nMarginLeft = 0;
  int m_nMarginTop = 0;
  int m_nMarginRight = 0;
  int m_nMarginBottom = 0;
  std::string m_strTextFormat;
  std::optional<QFont> m_font;
  int m_nRotation = 0;

 protected:
  virtual bool CanChangePos(int nPos) {
    (void)nPos;
    return true;
  }
  virtual void OnPosChanged(int nPos) { (void)nPos; }
  // Snake mode only (false otherwise): moves the block, bouncing at the ends.
  bool SetSnakePos(int nValue, bool bRelative);
  // The filled part's rectangle for a..b along the bar inside inner.
  QRect ExtentRect(const QRect& inner, uint32_t nStyle, int a, int b) const;
  void DrawText(QPainter& painter, const QRect& inner, uint32_t nStyle, int tail, int head);

 private:
  void ChangePos(int nPos);

  uint32_t m_nStyle = 0xF0;
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  int m_nStep = 10;
  int m_nSnakeTail = 0;
};

class CGradientProgressCtrl : public QWidget, public CProgressPainter {
 public:
  // Timers an owner may run on the bar: stepping, and turning the gradient.
  static constexpr int kStepTimer = 11;
  static constexpr int kRotateTimer = 12;

  explicit CGradientProgressCtrl(QWidget* parent = nullptr);

  uint32_t GetStyle() const override { return m_nWindowStyle; }
  void ModifyStyle(uint32_t nRemove, uint32_t nAdd) override;

  // The progress-bar messages, with their results.
  intptr_t Message(unsigned nMessage, uintptr_t wParam = 0, intptr_t lParam = 0);

  // A non-empty format with text bits (PBS_TEXT_PERCENT / PBS_TEXT_POSITION)
  // shows the text; anything else hides it.
  void SetTextFormat(const std::string& format, uint32_t nBits);
  const std::string& GetText() const { return m_strTextFormat; }
  void SetTooltipFormat(const std::string& format, uint32_t nBits);
  void UpdateTooltip(int nPos);
  void SetTextFont(const QFont& font);

  // What a timer of the bar does when it fires.
  void OnTimer(int nId);
  int m_nRotationSpeed = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void OnPosChanged(int nPos) override { UpdateTooltip(nPos); }

 private:
  uint32_t m_nWindowStyle = 0;
  std::string m_strTooltipFormat;
  uint32_t m_nTooltipBits = 0;
  bool m_bTooltipActive = false;
};

// The program's owner-drawn push button: twelve styles (flat, plain,
// hot-tracking, drop-down arrow, split arrow, toggle, check box, radio
// button, link, and their hot-tracking forms), a bitmap with a transparent
// colour, a text in one of four layouts and a vertical gradient face. It can
// show a popup menu below itself. Colours are 0x00BBGGRR words, turned into
// Qt colours at the painter. With the focus, Enter or Space presses it, and
// a drop-down arrow button also opens on Alt+Down and F4.
#pragma once

#include <QFont>
#include <QImage>
#include <QPushButton>

#include <optional>

#include "Chart/ChartMemDC.h"

class QMenu;

// The vertical (or horizontal) gradient as 255 solid bands: band i covers
// trunc(i x step) to trunc((i + 1) x step) from the top (left), step being
// the length x 1/255 in single precision, and each channel of band i is
// trunc(c1 + (c2 - c1) x i / 255). Most bands are empty on a short face.
void FillBandedGradient(QPainter& painter, const QRect& rect, COLORREF top, COLORREF bottom,
                        bool bVertical);

class CColorButton : public QPushButton {
 public:
  // Face colours of the gradient (top, bottom).
  static constexpr COLORREF kGradientTop = 0xFFFFFF;
  static constexpr COLORREF kGradientBottom = 0xD8C8C8;
  static constexpr COLORREF kHoverGradientTop = 0xFFFFFF;
  static constexpr COLORREF kHoverGradientBottom = 0xDCDCDC;
  static constexpr COLORREF kLinkColor = 0xE00000;
  // The arrow part of a split button: the rightmost pixels of the button.
  static constexpr int kSplitArrowWidth = 18;
  // The side of a check box or radio mark.
  static constexpr int kMarkSize = 13;

  explicit CColorButton(QWidget* parent = nullptr);

  // 0..11; a value above 11 turns the flat, arrow, hot-track and link looks
  // off and keeps the style number. Returns the style number now held.
  int SetButtonStyle(int nStyle);
  int GetButtonStyle() const { return m_nStyle; }
  // 0 no text, 1 one line from the left, 2 one line centred, 3 wrapped; any
  // other value shows no text.
  void SetTextMode(int nMode);
  // A bitmap resource of the program (Resources.h) drawn without the pixels
  // of the transparent colour; 0 draws none.
  int SetBitmap(int nId, COLORREF transparent = 0xFF00FF);
  // Styles 7 to 10 only; the others ignore it.
  void SetCheck(bool bChecked);
  bool GetCheck() const { return m_bChecked; }
  bool IsHovering() const { return m_bHovering; }
  bool IsArrowPressed() const { return m_bArrowPressed; }
  void SetTextColor(COLORREF color) {
    m_textColor = color;
    update();
  }

  // Shows the menu at the button's lower-left corner and returns the command
  // id of the chosen item (the action's data), 0 when dismissed or without
  // a menu.
  int ShowMenu(QMenu* pMenu);

  // Where the label's text is drawn now (its font's line box, the etched
  // copy of a disabled label included); empty without a shown text. The
  // focus mark keeps off it.
  QRect GetLabelRect() const;

  // Paint the gradient face; set by the owner after creating the button.
  bool m_bGradient = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The text's place, font and shown (elided) form; none when no text shows.
  struct TextLayout {
    QRect rect;
    int flags = 0;
    QString shown;
    QFont font;
  };
  std::optional<TextLayout> LayOutText(int x, bool bPressed) const;
  QPoint BitmapPosition(const QSize& size, bool bPressed) const;
  // The right end of the bitmap and the mark, where the text begins.
  int ContentRight(bool bPressed) const;
  void StartHover();
  void DrawFace(QPainter& painter, bool bPressed, bool bDisabled);
  int DrawBitmap(QPainter& painter, bool bPressed, bool bDisabled);
  int DrawMark(QPainter& painter, int x, bool bPressed, bool bDisabled);
  void DrawArrow(QPainter& painter, bool bPressed, bool bDisabled);
  void DrawPressedArrowPart(QPainter& painter);
  void DrawText(QPainter& painter, int x, bool bPressed, bool bDisabled);
  bool IsPlainLook() const;
  bool IsToggleStyle() const { return m_nStyle >= 7 && m_nStyle <= 10; }
  bool IsMarkStyle() const { return m_nStyle == 9 || m_nStyle == 10; }

  int m_nStyle = 1;
  int m_nTextMode = 2;
  COLORREF m_textColor = 0;
  bool m_bHovering = false;
  int m_nBitmapId = 0;
  COLORREF m_transparent = 0xFF00FF;
  bool m_bChecked = false;
  bool m_bFlat = false;
  bool m_bDropArrow = false;
  bool m_bSplitArrow = false;
  bool m_bArrowPressed = false;
  bool m_bHotTrack = false;
  bool m_bLink = false;
  bool m_bTextShown = true;
  bool m_bTextCentered = true;
  bool m_bTextWrapped = false;
};

// The focus mark a keyboard user sees at once: the style's own focus
// rectangle of the buttons (radio buttons, check boxes, push buttons, the
// own-drawn buttons), drawn as a solid two-pixel frame in the control's text
// colour, which stands out on the control's own background wherever the
// text does. The frame leaves the label's text alone: where a button is too
// short for a frame round its text, the frame stops short of it.
#pragma once

#include <QProxyStyle>

class QAbstractButton;

class CFocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // Where the button's label text is drawn (the line box its font gives
  // it); empty for a button without a text.
  QRect LabelRect(const QAbstractButton& button) const;
};

// Puts the program's style over the application's (once; again does nothing).
void InstallFocusStyle();

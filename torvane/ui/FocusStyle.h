// The focus mark a keyboard user sees at once: the style's own focus
// rectangle of the buttons (radio buttons, check boxes, push buttons, the
// own-drawn buttons), drawn as a solid two-pixel frame in the control's text
// colour, which stands out on the control's own background wherever the
// text does.
#pragma once

#include <QProxyStyle>

class CFocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Puts the program's style over the application's (once; again does nothing).
void InstallFocusStyle();

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "Controls/ColorButton.h"
#include "Resources.h"

namespace {

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Hover(QWidget& widget) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&widget, &enter);
}

void Leave(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

QRgb PaletteColor(const QWidget& widget, QPalette::ColorRole role) {
  return widget.palette().color(QPalette::Active, role).rgb();
}

}  // namespace

// The face of a 24-pixel button is filled over 21 rows: its first row is
// band 12 of 255 and its last row band 254.
TEST(ColorButton, HoverGradientFaceByPixel) {
  CColorButton button;
  button.resize(60, 24);
  button.SetButtonStyle(2);
  button.SetTextMode(0);
  button.m_bGradient = true;

  const struct {
    bool bHover;
    QRgb top, bottom;
  } cases[] = {
      {false, qRgb(252, 252, 253), qRgb(200, 200, 216)},
      {true, qRgb(253, 253, 253), qRgb(220, 220, 220)},
      {false, qRgb(252, 252, 253), qRgb(200, 200, 216)},
  };
  for (const auto& c : cases) {
    if (c.bHover)
      Hover(button);
    else
      Leave(button);
    EXPECT_EQ(button.IsHovering(), c.bHover);
    const QImage image = Grab(button);
    EXPECT_EQ(image.pixel(30, 1), c.top) << "hover " << c.bHover;
    EXPECT_EQ(image.pixel(30, 21), c.bottom) << "hover " << c.bHover;
  }
}

TEST(ColorButton, HotTrackingWithoutGradientIsFlatUntilHovered) {
  CColorButton button;
  button.resize(40, 20);
  button.SetButtonStyle(2);
  button.SetTextMode(0);
  const QRgb face = PaletteColor(button, QPalette::Button);
  EXPECT_EQ(Grab(button).pixel(0, 0), face);
  Hover(button);
  EXPECT_EQ(Grab(button).pixel(0, 0), PaletteColor(button, QPalette::Light));
  EXPECT_EQ(Grab(button).pixel(39, 19), PaletteColor(button, QPalette::Dark));
}

// A short face shows only as many distinct colours as it has rows.
TEST(ColorButton, BandedGradientHasOneColourPerRow) {
  QImage image(4, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  FillBandedGradient(painter, image.rect(), 0xFFFFFF, 0x000000, true);
  painter.end();
  QList<QRgb> colors;
  for (int y = 0; y < 20; ++y) colors.append(image.pixel(0, y));
  // Row y is band ceil((y + 1) x 255 / 20) - 1, a grey of about 255 - that
  // band; the single-precision 1/255 lies a little above it, so band 254
  // truncates to black.
  EXPECT_EQ(colors.first(), qRgb(243, 243, 243));
  EXPECT_EQ(colors.last(), qRgb(0, 0, 0));
  for (int y = 1; y < 20; ++y) EXPECT_LT(qRed(colors[y]), qRed(colors[y - 1])) << "row " << y;
}

TEST(ColorButton, ClickOnCheckAndRadioStyles) {
  const struct {
    int nStyle;
    bool bBefore, bAfter;
  } cases[] = {
      {9, true, false}, {9, false, true}, {10, true, true}, {10, false, true},
      {7, true, false}, {8, false, true},
  };
  for (const auto& c : cases) {
    CColorButton button;
    button.resize(80, 20);
    button.SetButtonStyle(c.nStyle);
    button.SetCheck(c.bBefore);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(button.GetCheck(), c.bAfter) << "style " << c.nStyle;
  }
  CColorButton plain;
  plain.SetCheck(true);
  EXPECT_FALSE(plain.GetCheck());
}

// The mark sits at the left, centred vertically, 13 pixels square.
TEST(ColorButton, CheckAndRadioMarksByPixel) {
  for (int nStyle : {9, 10}) {
    CColorButton button;
    button.resize(80, 21);
    button.SetButtonStyle(nStyle);
    button.SetTextMode(0);
    const QRgb window = PaletteColor(button, QPalette::Base);
    const QRgb text = PaletteColor(button, QPalette::ButtonText);
    const QPoint centre(6, 10);
    EXPECT_EQ(Grab(button).pixel(centre), window) << "style " << nStyle;
    button.SetCheck(true);
    EXPECT_EQ(Grab(button).pixel(centre), text) << "style " << nStyle;
    // The face is not drawn behind a mark.
    EXPECT_EQ(Grab(button).pixel(40, 0), PaletteColor(button, QPalette::Button));
  }
}

TEST(ColorButton, SplitArrowPressedInItsRightmost18Pixels) {
  const struct {
    int x;
    bool bArrowPressed;
  } cases[] = {{80 - 18, true}, {79, true}, {80 - 19, false}};
  for (const auto& c : cases) {
    CColorButton button;
    button.resize(80, 24);
    button.SetButtonStyle(5);
    button.SetTextMode(0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(c.x, 10));
    EXPECT_EQ(button.IsArrowPressed(), c.bArrowPressed) << "x " << c.x;
    const QImage image = Grab(button);
    // The main part stays raised in both cases.
    EXPECT_EQ(image.pixel(0, 0), PaletteColor(button, QPalette::Light)) << "x " << c.x;
    // The arrow part is pushed in (sunken: dark top edge) only when pressed.
    EXPECT_EQ(image.pixel(80 - 14, 0) == PaletteColor(button, QPalette::Shadow), c.bArrowPressed)
        << "x " << c.x;
    // The separator shows only while the arrow is not pressed.
    EXPECT_EQ(image.pixel(80 - 15, 8) == PaletteColor(button, QPalette::Dark), !c.bArrowPressed)
        << "x " << c.x;
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(c.x, 10));
    EXPECT_FALSE(button.IsArrowPressed());
  }
}

TEST(ColorButton, DropArrowAndAnUnknownStyle) {
  CColorButton button;
  button.resize(40, 20);
  button.SetTextMode(0);
  EXPECT_EQ(button.SetButtonStyle(3), 3);
  const QRgb text = PaletteColor(button, QPalette::ButtonText);
  const QRgb face = PaletteColor(button, QPalette::Button);
  // Rows of 5, 3 and 1 pixels from (right - 10, bottom - 8).
  const QImage image = Grab(button);
  for (int x = 30; x < 35; ++x) EXPECT_EQ(image.pixel(x, 12), text) << x;
  EXPECT_EQ(image.pixel(35, 12), face);
  EXPECT_EQ(image.pixel(31, 13), text);
  EXPECT_EQ(image.pixel(30, 13), face);
  EXPECT_EQ(image.pixel(32, 14), text);
  EXPECT_EQ(image.pixel(33, 14), face);
  // An unknown style drops the arrow and keeps the number.
  EXPECT_EQ(button.SetButtonStyle(12), 3);
  EXPECT_EQ(Grab(button).pixel(30, 12), face);
}

TEST(ColorButton, BitmapCentredWithoutTextElseFiveFromTheLeft) {
  const QImage bitmap = LoadResourceBitmap(172).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(bitmap.isNull());
  QPoint opaque(-1, -1);
  for (int y = 0; y < bitmap.height() && opaque.x() < 0; ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      if ((bitmap.pixel(x, y) & 0xFFFFFF) != 0xFF00FF) {
        opaque = QPoint(x, y);
        break;
      }
  ASSERT_GE(opaque.x(), 0);
  const struct {
    int nTextMode;
    int x;
  } cases[] = {{0, (41 - bitmap.width()) / 2}, {1, 5}};
  for (const auto& c : cases) {
    CColorButton button;
    button.resize(41, 21);
    button.SetTextMode(c.nTextMode);
    button.SetBitmap(172, 0xFF00FF);
    const QPoint at(c.x + opaque.x(), (21 - bitmap.height()) / 2 + opaque.y());
    EXPECT_EQ(Grab(button).pixel(at), bitmap.pixel(opaque)) << "mode " << c.nTextMode;
  }
}

TEST(ColorButton, ShowMenuReturnsTheChosenCommandAtTheLowerLeftCorner) {
  QWidget window;
  window.resize(200, 200);
  CColorButton button(&window);
  button.setGeometry(20, 30, 60, 22);
  window.show();
  EXPECT_EQ(button.ShowMenu(nullptr), 0);

  QMenu menu;
  menu.addAction(QStringLiteral("first"))->setData(33800);
  menu.addAction(QStringLiteral("second"))->setData(33801);
  QPoint shownAt;
  QTimer::singleShot(0, [&] {
    shownAt = menu.pos();
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
  });
  EXPECT_EQ(button.ShowMenu(&menu), 33801);
  EXPECT_EQ(shownAt, button.mapToGlobal(QPoint(0, 22)));

  QTimer::singleShot(0, [&] { QTest::keyClick(&menu, Qt::Key_Escape); });
  EXPECT_EQ(button.ShowMenu(&menu), 0);
}

// With the focus, Enter and Space press a colour button wherever it stands
// (no dialog makes it a default button here); Alt+Down and F4 press only a
// drop-down arrow button, which opens its menu on a press; a disabled
// button takes no key.
TEST(ColorButton, KeysPressTheFocusedButton) {
  const struct {
    const char* pszName;
    int nStyle;
    bool bEnabled;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int nPresses;
  } rows[] = {
      {"Enter", 2, true, Qt::Key_Return, Qt::NoModifier, 1},
      {"Enter on the keypad", 1, true, Qt::Key_Enter, Qt::KeypadModifier, 1},
      {"Space", 2, true, Qt::Key_Space, Qt::NoModifier, 1},
      {"Enter on a disabled button", 2, false, Qt::Key_Return, Qt::NoModifier, 0},
      {"Alt+Down on a drop-down button", 4, true, Qt::Key_Down, Qt::AltModifier, 1},
      {"F4 on a drop-down button", 3, true, Qt::Key_F4, Qt::NoModifier, 1},
      {"F4 on a plain button", 2, true, Qt::Key_F4, Qt::NoModifier, 0},
      {"Alt+Down on a plain button", 1, true, Qt::Key_Down, Qt::AltModifier, 0},
  };
  for (const auto& row : rows) {
    QWidget window;
    auto* pButton = new CColorButton(&window);
    pButton->SetButtonStyle(row.nStyle);
    pButton->setEnabled(row.bEnabled);
    int nPresses = 0;
    QObject::connect(pButton, &QPushButton::clicked, [&] { ++nPresses; });
    window.show();
    QApplication::setActiveWindow(&window);
    pButton->setFocus();
    QTest::keyClick(pButton, row.key, row.modifiers);
    EXPECT_EQ(nPresses, row.nPresses) << row.pszName;
  }
}

// The focus mark a keyboard user sees at once: a radio button, a check box,
// a push button and the input view's own colour buttons look plainly
// different with the focus, in the input view's own colours and in a
// dialog's standard ones, and the mark leaves every label's text as it is,
// also on the 15-pixel colour buttons. Two grabs of the same control are
// compared, and the label's place comes from the metrics the control draws
// it with, so the fonts do not matter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cstdlib>

#include "Controls/ColorButton.h"
#include "FocusStyle.h"
#include "torvane/ui/Views/InputFormFixture.h"

namespace {

// Pixels where two grabs differ by 96 or more in a channel: what a mark
// that stands out adds.
int StronglyDiffering(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return -1;
  int n = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
      if (d >= 96) ++n;
    }
  return n;
}

// Pixels of the rect where two grabs differ at all.
int DifferingIn(const QImage& a, const QImage& b, const QRect& rect) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return -1;
  const QRect inside = rect.intersected(x.rect());
  int n = 0;
  for (int row = inside.top(); row <= inside.bottom(); ++row)
    for (int col = inside.left(); col <= inside.right(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) ++n;
  return n;
}

// Where the control draws its label's text: the line box of its font,
// placed as the control places it.
QRect LabelOf(QWidget* pControl) {
  if (auto* pOwn = dynamic_cast<CColorButton*>(pControl)) {
    // A colour button without a bitmap centres its one line in itself.
    EXPECT_LE(pOwn->fontMetrics().horizontalAdvance(pOwn->text()), pOwn->width())
        << "the label is shown whole";
    return QFontMetrics(pOwn->font())
        .boundingRect(pOwn->rect(), Qt::AlignCenter | Qt::TextSingleLine, pOwn->text());
  }
  auto* pButton = qobject_cast<QAbstractButton*>(pControl);
  if (!pButton) return {};
  QStyleOptionButton option;
  option.initFrom(pButton);
  option.text = pButton->text();
  const QStyle* pStyle = pButton->style();
  const int nShown = Qt::TextShowMnemonic;
  if (qobject_cast<QRadioButton*>(pButton) || qobject_cast<QCheckBox*>(pButton)) {
    const QStyle::SubElement contents = qobject_cast<QRadioButton*>(pButton)
                                            ? QStyle::SE_RadioButtonContents
                                            : QStyle::SE_CheckBoxContents;
    return pStyle->itemTextRect(option.fontMetrics,
                                pStyle->subElementRect(contents, &option, pButton),
                                Qt::AlignLeft | Qt::AlignVCenter | nShown, true, option.text);
  }
  return pStyle->itemTextRect(
      option.fontMetrics, pStyle->subElementRect(QStyle::SE_PushButtonContents, &option, pButton),
      Qt::AlignCenter | nShown, true, option.text);
}

constexpr int kGiveUpMs = 60000;
constexpr int kLeastMark = 20;  // a frame round the control's text or face

// The control grabbed with the focus brought by Tab, then without it: the
// mark stands out, and the label's own pixels are the same in both.
// Tab from the control and Shift+Tab back bring the focus as a keyboard does.
void ExpectFocusSeen(QWidget* pControl, const char* pszName) {
  ASSERT_NE(pControl, nullptr) << pszName;
  pControl->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pControl->hasFocus(); }, kGiveUpMs)) << pszName;
  QTest::keyClick(pControl, Qt::Key_Tab);
  QWidget* pNext = QApplication::focusWidget();
  ASSERT_NE(pNext, pControl) << pszName;
  QTest::keyClick(pNext, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pControl->hasFocus(); }, kGiveUpMs)) << pszName;
  const QImage focused = pControl->grab().toImage();
  QTest::keyClick(pControl, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pControl->hasFocus(); }, kGiveUpMs)) << pszName;
  const QImage unfocused = pControl->grab().toImage();
  EXPECT_GE(StronglyDiffering(focused, unfocused), kLeastMark) << pszName;
  const qreal ratio = focused.devicePixelRatio();
  const QRect label = LabelOf(pControl);
  ASSERT_FALSE(label.isEmpty()) << pszName;
  const QRect shown(
      QPoint(qFloor(label.left() * ratio), qFloor(label.top() * ratio)),
      QPoint(qCeil((label.right() + 1) * ratio) - 1, qCeil((label.bottom() + 1) * ratio) - 1));
  EXPECT_EQ(DifferingIn(focused, unfocused, shown), 0)
      << pszName << ": the mark runs through the label";
}

}  // namespace

TEST_F(InputFormTest, TheFocusIsPlainlySeenOnTheSwitchesAndButtons) {
  InstallFocusStyle();
  InstallFocusStyle();  // once is enough
  EXPECT_TRUE(dynamic_cast<CFocusStyle*>(QApplication::style()));
  EXPECT_FALSE(
      dynamic_cast<CFocusStyle*>(static_cast<QProxyStyle*>(QApplication::style())->baseStyle()));
  const struct {
    int nId;
    const char* pszName;
  } controls[] = {{1203, "radio button"},
                  {1208, "check box"},
                  {2128, "Calculator button"},
                  {2126, "Port Flow button"}};
  for (const auto& control : controls)
    ExpectFocusSeen(View().GetControl(control.nId), control.pszName);
}

TEST(FocusStyle, TheFocusIsPlainlySeenInADialog) {
  InstallFocusStyle();
  QDialog dialog;
  auto* pLayout = new QVBoxLayout(&dialog);
  auto* pRadio = new QRadioButton(QStringLiteral("Piston Dome Known"), &dialog);
  auto* pCheck = new QCheckBox(QStringLiteral("Nitrous"), &dialog);
  auto* pButton = new QPushButton(QStringLiteral("Apply"), &dialog);
  // A colour button as the overview of all matching cams has them.
  auto* pLifter = new CColorButton(&dialog);
  pLifter->setText(QStringLiteral("Change To Hydraulic-Roller Lifter"));
  pLifter->setMinimumSize(230, 24);
  pLifter->setFocusPolicy(Qt::StrongFocus);
  auto* pLast = new QPushButton(QStringLiteral("Cancel"), &dialog);
  for (QWidget* p : {static_cast<QWidget*>(pRadio), static_cast<QWidget*>(pCheck),
                     static_cast<QWidget*>(pButton), static_cast<QWidget*>(pLifter),
                     static_cast<QWidget*>(pLast)})
    pLayout->addWidget(p);
  pButton->setAutoDefault(false);
  pLifter->setAutoDefault(false);
  pLast->setAutoDefault(false);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ExpectFocusSeen(pRadio, "radio button");
  ExpectFocusSeen(pCheck, "check box");
  ExpectFocusSeen(pButton, "push button");
  ExpectFocusSeen(pLifter, "lifter button");
}

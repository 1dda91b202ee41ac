// The focus mark a keyboard user sees at once: a radio button, a check box
// and a push button look plainly different with the focus, in the input
// view's own colours and in a dialog's standard ones. Two grabs of the same
// control are compared, so the fonts do not matter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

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

constexpr int kGiveUpMs = 60000;
constexpr int kLeastMark = 20;  // a frame round the control's text or face

// The control grabbed with the focus brought by Tab, then without it.
// Tab from the control and Shift+Tab back bring the focus as a keyboard does.
void ExpectFocusSeen(QWidget* pControl, const char* pszName) {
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
  } controls[] = {{1203, "radio button"}, {1208, "check box"}, {2128, "Calculator button"}};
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
  auto* pLast = new QPushButton(QStringLiteral("Cancel"), &dialog);
  for (QWidget* p : {static_cast<QWidget*>(pRadio), static_cast<QWidget*>(pCheck),
                     static_cast<QWidget*>(pButton), static_cast<QWidget*>(pLast)})
    pLayout->addWidget(p);
  pButton->setAutoDefault(false);
  pLast->setAutoDefault(false);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ExpectFocusSeen(pRadio, "radio button");
  ExpectFocusSeen(pCheck, "check box");
  ExpectFocusSeen(pButton, "push button");
}

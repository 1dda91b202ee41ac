// The skinned list's colours follow the focus; its header is drawn from the
// header bitmaps with the leftmost column's edge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "AppColors.h"
#include "Controls/SkinListCtrl.h"
#include "Resources.h"

// Two widgets share the window so that the focus can move between the list and a line edit. The
// app colours are reset at both ends so that the palette from InitAppColors(24) stays within this
// test.
TEST(SkinListCtrl, BodyAndSelectedRowFollowTheFocus) {
  ResetAppColorsForTest();
  InitAppColors(24);
  QWidget window;
  auto* pLayout = new QVBoxLayout(&window);
  auto* pOther = new QLineEdit(&window);
  auto* pList = new CSkinListCtrl(&window);
  pLayout->addWidget(pOther);
  pLayout->addWidget(pList);
  pList->setColumnCount(2);
  pList->setHeaderLabels({QStringLiteral("#"), QStringLiteral("A heading far too long for it")});
  pList->setColumnWidth(0, 30);
  pList->setColumnWidth(1, 60);
  pList->SetTextColor(ChartRGB(0, 206, 206));
  // Three rows labelled 1 to 3 are made; row 1 is selected and row 0 is the unselected reference.
  for (int i = 0; i < 3; ++i) (new QTreeWidgetItem(pList))->setText(0, QString::number(i + 1));
  pList->topLevelItem(1)->setSelected(true);
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window has to be active for setFocus to give real focus, and the list's colours depend on
  // that focus.
  QApplication::setActiveWindow(&window);

  struct Case {
    QWidget* m_pFocus;
    uint8_t m_nBody;
    QColor m_selectedBack;
  };
  // The focus goes away from the list, onto it, then away again, so the colours must switch both
  // ways. The selected row's background differs only while the list has the focus.
  const Case cases[] = {
      {pOther, 5, GetAppColor(5)}, {pList, 4, QColor(15, 12, 16)}, {pOther, 5, GetAppColor(5)}};
  for (const Case& c : cases) {
    c.m_pFocus->setFocus();
    QApplication::processEvents();
    const QImage image = pList->viewport()->grab().toImage();
    const QRect selected = pList->visualItemRect(pList->topLevelItem(1));
    const QRect plain = pList->visualItemRect(pList->topLevelItem(0));
    // The pixel two in from the bottom-right corner lies below the three rows, in the empty body.
    // x=20 falls inside the 30-pixel first column.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), GetAppColor(c.m_nBody));
    EXPECT_EQ(image.pixelColor(20, selected.center().y()), c.m_selectedBack);
    EXPECT_EQ(image.pixelColor(20, plain.center().y()), GetAppColor(c.m_nBody));
    EXPECT_EQ(pList->GetSelectedTextColor(), ChartRGB(229, 229, 100));
  }
  EXPECT_EQ(pList->GetFirstSelectedRow(), 1);

  // The header: the leftmost column carries bitmap 181, the others a column
  // of the face; the right edge 182 closes every column.
  const QImage header = pList->header()->viewport()->grab().toImage();
  // Column 0 is 30 pixels wide, so x=28 lies on its closing edge. After section 1 moves to the
  // front, the 60-pixel column leads and x=60 is the first pixel of the column that is no longer
  // leftmost.
  const QImage leftEdge = LoadResourceBitmap(181), rightEdge = LoadResourceBitmap(182);
  EXPECT_EQ(header.pixel(0, 8), leftEdge.pixel(0, 8));
  EXPECT_EQ(header.pixel(28, 8), rightEdge.pixel(0, 8));
  pList->header()->moveSection(1, 0);
  QApplication::processEvents();
  const QImage moved = pList->header()->viewport()->grab().toImage();
  EXPECT_EQ(moved.pixel(0, 8), leftEdge.pixel(0, 8));
  EXPECT_EQ(moved.pixel(60, 2), LoadResourceBitmap(180).pixel(0, 2));
  ResetAppColorsForTest();
}

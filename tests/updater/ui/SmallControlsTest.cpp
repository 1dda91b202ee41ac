// The small controls: hyperlink states, the bitmap's transparent colour,
// the transparent static's styles, the check tree's propagation and the
// HTML text control's links.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include "ui/BitmapStatic.h"
#include "ui/CheckTreeCtrl.h"
#include "ui/HtmlStatic.h"
#include "ui/HyperLink.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdaterBitmaps.h"

namespace {

// Without a URL the link shows kPlainColor and the arrow cursor. Once a URL is set it shows the
// pointing hand, and its colour moves between the link colour and the hover colour as the mouse
// enters and leaves.
TEST(HyperLink, IsBlackWithTheArrowWithoutAUrlAndColouredWithTheHandWithOne) {
  QWidget parent;
  CHyperLink link({}, false, &parent);
  link.SetId(1025);
  link.SetText("Visit us");
  EXPECT_EQ(link.GetCurrentColor(), CHyperLink::kPlainColor);
  EXPECT_EQ(link.cursor().shape(), Qt::ArrowCursor);
  // Without open URL a click still tells the parent, with the control's id.
  QSignalSpy clicked(&link, &CHyperLink::hyperlinkClicked);
  // QTest::mouseClick with no position clicks the widget's centre, so the widget needs a real size
  // for that point to lie inside it.
  link.resize(80, 20);
  QTest::mouseClick(&link, Qt::LeftButton);
  ASSERT_EQ(clicked.count(), 1);
  // The signal's only checked argument is the id given by SetId, 1025 here.
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 1025);

  link.SetUrl("https://example.org");
  link.SetLinkColor(MakeColorRef(1, 2, 3));
  link.SetHoverColor(MakeColorRef(4, 5, 6));
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  // Once a URL is set, the current colour is the link colour set at 33 rather than kPlainColor.
  EXPECT_EQ(link.GetCurrentColor(), MakeColorRef(1, 2, 3));
  QEvent leave(QEvent::Leave);
  // The event's local, scene and global positions are all (1,1). It is sent straight to the
  // widget, so no real cursor has to move.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.GetCurrentColor(), MakeColorRef(4, 5, 6));
  QApplication::sendEvent(&link, &leave);
  EXPECT_EQ(link.GetCurrentColor(), MakeColorRef(1, 2, 3));
}

// The widget starts at 10x10. After each paint its size must equal the font's single-line size for
// the new text. The long text comes first and the short one second, so the control is checked both
// growing and shrinking.
TEST(HyperLink, AutoSizeFollowsTheTextOnTheNextPaint) {
  CHyperLink link("https://example.org", true);
  link.resize(10, 10);
  link.SetSizeToText(true);
  const QFontMetrics metrics(link.font());
  for (const QString text : {QString("a rather long link text"), QString("short")}) {
    link.SetText(text);
    // grab() renders the widget, which runs its paint once, and the size is checked only after
    // that paint.
    link.grab();  // one paint
    EXPECT_EQ(link.size(), metrics.size(Qt::TextSingleLine, text)) << text.toStdString();
  }
}

// The four corners are set to (255,0,255) on a blue picture over a red parent. The grab must show
// red at the corners and blue at the centre.
TEST(BitmapStatic, MagentaPixelsShowTheParentsBackground) {
  QWidget parent;
  parent.resize(20, 20);
  // The parent fills its own background from the palette's Window colour, so any pixel the picture
  // leaves out shows up as red.
  parent.setAutoFillBackground(true);
  QPalette colours = parent.palette();
  colours.setColor(QPalette::Window, Qt::red);
  parent.setPalette(colours);
  CBitmapStatic picture(&parent);
  picture.setGeometry(0, 0, 8, 8);
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(Qt::blue));
  for (QPoint corner : {QPoint(0, 0), QPoint(7, 0), QPoint(0, 7), QPoint(7, 7)}) {
    image.setPixel(corner, qRgb(255, 0, 255));
  }
  ASSERT_TRUE(picture.SetImage(image));
  const QImage shown = parent.grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(7, 7), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(4, 4), QColor(Qt::blue));
  // Both corners get the same mask index, and the centre gets a different one.
  EXPECT_EQ(picture.GetMask().toImage().pixelIndex(0, 0),
            picture.GetMask().toImage().pixelIndex(7, 7));
  EXPECT_NE(picture.GetMask().toImage().pixelIndex(0, 0),
            picture.GetMask().toImage().pixelIndex(4, 4));

  // An id with no bitmap behind it makes SetBitmap fail, while a known UpdaterBitmaps id succeeds.
  EXPECT_FALSE(picture.SetBitmap(9999));
  EXPECT_TRUE(picture.SetBitmap(UpdaterBitmaps::kBitmapLanguage));
}

// Style 0 maps to word wrapping alone. SS_CENTERIMAGE maps to a single vertically centred line.
// The three ellipsis styles each add DT_WORD_ELLIPSIS and drop the word break. SS_SIMPLE and
// SS_LEFTNOWORDWRAP map to no flags at all.
TEST(TransparentStatic, MapsTheStaticStylesToDrawingFlags) {
  using namespace StaticStyle;
  using namespace DrawTextFlag;
  struct SCase {
    uint32_t style;
    uint32_t flags;
  };
  const SCase cases[] = {
      {0, DT_WORDBREAK},
      {SS_CENTER, DT_CENTER | DT_WORDBREAK},
      {SS_RIGHT | SS_NOPREFIX, DT_RIGHT | DT_NOPREFIX | DT_WORDBREAK},
      {SS_CENTERIMAGE, DT_VCENTER | DT_SINGLELINE},
      {SS_ENDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS},
      {SS_PATHELLIPSIS, DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS},
      {SS_WORDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS},
      {SS_SIMPLE, 0},
      {SS_LEFTNOWORDWRAP, 0},
  };
  for (const SCase& c : cases) {
    // std::hex prints a failing case's style in hexadecimal, so it can be matched against the
    // style constants.
    EXPECT_EQ(GetTransparentStaticDrawFlags(c.style), c.flags) << std::hex << c.style;
  }
}

// A
//   A1 (disabled)
//     A1a
//   A2
// B
struct STree {
  CCheckTreeCtrl tree;
  QTreeWidgetItem* a;
  QTreeWidgetItem* a1;
  QTreeWidgetItem* a1a;
  QTreeWidgetItem* a2;
  QTreeWidgetItem* b;

  // All five items get the same initial check state. A1 is the only item with a false third
  // argument, which makes it the disabled item in the drawing above. The last argument places A2
  // after A1 and B after A.
  explicit STree(bool checked) {
    a = tree.AddItem("A", checked, true);
    a1 = tree.AddItem("A1", checked, false, a);
    a1a = tree.AddItem("A1a", checked, true, a1);
    a2 = tree.AddItem("A2", checked, true, a, a1);
    b = tree.AddItem("B", checked, true, nullptr, a);
  }
  // The checked items, in tree order.
  std::string Checked() const {
    std::string out;
    // The fixed order and the trailing space give strings such as "A A1 A1a ", whatever order the
    // control keeps internally.
    for (const auto* item : {a, a1, a1a, a2, b}) {
      if (CCheckTreeCtrl::IsChecked(item)) out += item->text(0).toStdString() + " ";
    }
    return out;
  }
};

TEST(CheckTreeCtrl, ChecksPropagateDownAndUpAndClearsOnlyDown) {
  struct SCase {
    const char* what;
    bool allChecked;
    // A pointer to a member, so each case picks the same item out of its own fresh tree.
    QTreeWidgetItem* STree::*item;
    bool check;
    const char* checked;
  };
  const SCase cases[] = {
      {"checking a leaf checks its ancestors, a disabled one too", false, &STree::a1a, true,
       "A A1 A1a "},
      {"checking a parent checks its subtree", false, &STree::a, true, "A A1 A1a A2 "},
      {"clearing a parent clears its subtree", true, &STree::a, false, "B "},
      {"clearing a child leaves its parent", true, &STree::a2, false, "A A1 A1a B "},
      {"a disabled item's box cannot be toggled", false, &STree::a1, true, ""},
      {"nor cleared", true, &STree::a1, false, "A A1 A1a A2 B "},
  };
  for (const SCase& c : cases) {
    // Each case builds a new tree, so one case's toggle never affects the next. For example,
    // "clearing a parent" starts with everything checked, clears A, and so loses A1, A1a and A2,
    // leaving only "B ".
    STree t(c.allChecked);
    // The user's toggle, as the control makes it.
    (t.*c.item)->setCheckState(0, c.check ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(t.Checked(), c.checked) << c.what;
  }

  // The space key toggles the current item's box and propagates.
  STree t(false);
  // The tree is shown and expanded so that A1a is visible and can become the current item. The key
  // goes to the viewport, where the view handles it.
  t.tree.show();
  t.tree.expandAll();
  t.tree.setCurrentItem(t.a1a);
  QTest::keyClick(t.tree.viewport(), Qt::Key_Space);
  EXPECT_EQ(t.Checked(), "A A1 A1a ");
}

// With keep-expanded on, collapseItem and the Left key leave A and A1 open. The root also draws no
// expand decorations.
TEST(CheckTreeCtrl, KeepExpandedNeverLeavesAnItemCollapsed) {
  STree t(false);
  t.tree.SetKeepExpanded(true);
  t.tree.show();
  EXPECT_TRUE(t.a->isExpanded());
  t.tree.collapseItem(t.a);
  EXPECT_TRUE(t.a->isExpanded());
  t.tree.setCurrentItem(t.a1);
  QTest::keyClick(&t.tree, Qt::Key_Left);
  EXPECT_TRUE(t.a1->isExpanded());
  EXPECT_TRUE(t.a->isExpanded());
  EXPECT_FALSE(t.tree.rootIsDecorated());
}

TEST(HtmlStatic, ALinkClickOpensItsTargetAndAppCommandsDoNothing) {
  CHtmlStatic html;
  html.resize(300, 60);
  html.SetWindowText("Read <A HREF=\"APP:Run\">this</A> now");
  html.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&html));
  // The link list is read only after the window is exposed and a synchronous repaint has run.
  html.repaint();
  ASSERT_EQ(html.GetLinks().size(), 1u);
  const SHtmlRect& rect = html.GetLinks()[0].rect;
  QSignalSpy opened(&html, &CHtmlStatic::linkOpened);
  QSignalSpy hovered(&html, &CHtmlStatic::mouseHovered);
  // The link rectangle's midpoint, for example left 30 and right 50 give x 40. Moving the mouse
  // there first is what produces a hover.
  const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  QTest::mouseMove(&html, centre);
  QTest::mouseClick(&html, Qt::LeftButton, {}, centre);
  ASSERT_EQ(opened.count(), 1) << rect.left << "," << rect.top << " " << rect.right << ","
                               << rect.bottom;
  // The target comes through exactly as written in the HREF, quotes included.
  EXPECT_EQ(opened.at(0).at(0).toString(), "\"APP:Run\"");
  EXPECT_GE(hovered.count(), 1);
  // An APP: target is not opened, whether it is quoted or lower case.
  EXPECT_FALSE(CHtmlStatic::OpenTarget("\"APP:Run\""));
  EXPECT_FALSE(CHtmlStatic::OpenTarget("app:run"));
  // A new text leaves no links of the old one.
  html.SetWindowText("plain");
  // Setting new text empties the link list.
  EXPECT_TRUE(html.GetLinks().empty());
}

}  // namespace
